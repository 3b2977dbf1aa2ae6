/*
 * Turns a shown row number into the texts and picture the gallery's list displays, and maps the
 * alphabet ruler's letters to rows. RowNames splits count_ rows into consecutive blocks, one per
 * initial in A-to-Z order, and passes a shown row through sorted_index first, so turning the order
 * round changes only that mapping. GalleryRow reads RowNames when the list populates it, and
 * GalleryRows creates one for each index in range and forwards taps.
 */
#include "tools/threadly-gallery/gallery_rows.h"

#include "skin/elements/multinode_element.h"
#include "skin/elements/text_element.h"
#include "skin/file/properties.h"
#include "skin/tessel.h"

#include <string>

namespace threadly::gallery {
namespace {

// Entry i stands for the i-th initial, and letters() takes each entry's first character as the
// ruler's letter.
constexpr const char16_t* kGivenNames[26] = {
    u"Anna", u"Boris", u"Clara", u"David", u"Elena", u"Felix", u"Greta", u"Hugo", u"Ines",
    u"Jonas", u"Kira", u"Leo", u"Mila", u"Nils", u"Olga", u"Paul", u"Quinn", u"Rosa",
    u"Sven", u"Tara", u"Uma", u"Vera", u"Walt", u"Xenia", u"Yuri", u"Zoe"};

std::u16string number(std::int64_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

// Rows are spread evenly over the 26 initials, in order.
std::uint32_t RowNames::initial_of(std::int32_t sorted) const {
    // Widened to 64 bits so sorted * 26 cannot overflow. With sorted below count_ the result stays
    // in 0..25. For 1000 rows, sorted 412 gives 10712 / 1000 = 10, the initial of Kira. Callers
    // check that count_ is above zero before it is divided by.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(sorted) * 26 / count_);
}

// This is a rounded-up division. For 1000 rows and initial 10 it gives (10000 + 25) / 26 = 385;
// 385 * 26 / 1000 is 10, while 384 gives 9.
std::int32_t RowNames::first_of_initial(std::uint32_t initial) const {
    // The smallest i with i * 26 / count >= initial.
    return static_cast<std::int32_t>((static_cast<std::int64_t>(initial) * count_ + 25) / 26);
}

// A row out of range gives an empty string. For 1000 rows in A-to-Z order, row 412 has initial 10,
// whose block starts at 385, so its name is Kira 28.
std::u16string RowNames::name(std::int32_t row) const {
    if (row < 0 || row >= count_) return {};
    const std::int32_t sorted = sorted_index(row);
    const std::uint32_t initial = initial_of(sorted);
    return std::u16string(kGivenNames[initial]) + u" " + number(sorted - first_of_initial(initial) + 1);
}

std::u16string RowNames::detail(std::int32_t row) const {
    return u"Row " + number(row + 1) + u" of " + number(count_);
}

// The picture uses the sorted position, so a row keeps its picture when the order is turned round.
std::size_t RowNames::picture(std::int32_t row) const {
    return row < 0 ? 0 : static_cast<std::size_t>(sorted_index(row)) % kPictures;
}

std::vector<std::u16string> RowNames::letters() const {
    std::vector<std::u16string> out;
    if (count_ == 0) return out;
    const std::uint32_t last = initial_of(count_ - 1);
    // The list runs from A through the last row's initial; for 1000 rows that is 999 * 26 / 1000 =
    // 25, all 26 letters.
    for (std::uint32_t i = 0; i <= last; ++i) out.emplace_back(1, kGivenNames[reversed_ ? last - i : i][0]);
    return out;
}

// Positions past the last letter are clamped. For 1000 rows turned round, position 15 is initial
// 10, whose A-to-Z block ends at 424, so the row is 1000 - 424 = 576. That shown row is sorted
// 423, a Kira.
std::int32_t RowNames::first_row_of_letter(std::uint32_t letter) const {
    if (count_ == 0) return 0;
    const std::uint32_t last = initial_of(count_ - 1);
    if (letter > last) letter = last;
    if (!reversed_) return first_of_initial(letter);
    // Turned round: the row after the last of the initial's block in A-to-Z order.
    const std::uint32_t initial = last - letter;
    const std::int32_t end = initial == last ? count_ : first_of_initial(initial + 1);
    return count_ - end;
}

// Only a to z are folded to upper case. A character missing from the ruler, or an empty list,
// gives -1.
std::int32_t RowNames::first_row_starting_with(char16_t c) const {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    const std::vector<std::u16string> shown = letters();
    for (std::uint32_t i = 0; i < shown.size(); ++i)
        if (shown[i][0] == c) return first_row_of_letter(i);
    return -1;
}

GalleryRow::GalleryRow(const Properties& properties, const RowNames& names) : names_(names) {
    if (!load_from_skin(properties, kNode)) throw tessel::NodeNotFoundInSkin{kNode};
}

void GalleryRow::populate(VList& list, std::int32_t index) {
    VListItem::populate(list, index);
    if (auto* name = find_as<TextElement>(u"name")) name->set_text(names_.name(index));
    if (auto* detail = find_as<TextElement>(u"detail")) detail->set_text(names_.detail(index));
    // The picture index is wrapped to the skin's child count, and a picture with no children is
    // left untouched, so there is never a modulo by zero.
    if (auto* picture = find_as<MultinodeElement>(u"picture"); picture && picture->child_count() > 0)
        picture->show_index(names_.picture(index) % picture->child_count());
}

void GalleryRows::on_item_activated(VList&, std::int32_t index) {
    if (on_activated) on_activated(index);
}

std::unique_ptr<VListItem> GalleryRows::create_item(VList&, std::int32_t index) {
    // Indexes outside the names' count get no item.
    if (index < 0 || index >= names_.count()) return nullptr;
    return std::make_unique<GalleryRow>(properties_, names_);
}

}  // namespace threadly::gallery
