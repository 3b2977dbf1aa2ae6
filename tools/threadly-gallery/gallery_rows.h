// The gallery's rows: names in alphabetical order (a given name per initial, numbered),
// a picture each, and the letters of the alphabet ruler with the first row of each.
// The order can be turned round; row numbers are always those shown.
#pragma once

#include "framework/vlist.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace threadly {
class Properties;
}

namespace threadly::gallery {

class RowNames {
public:
    static constexpr std::int32_t kDefaultCount = 1000;
    static constexpr std::size_t kPictures = 4;

    explicit RowNames(std::int32_t count = kDefaultCount) : count_(count < 0 ? 0 : count) {}

    std::int32_t count() const { return count_; }
    void set_count(std::int32_t count) { count_ = count < 0 ? 0 : count; }
    bool reversed() const { return reversed_; }
    void set_reversed(bool reversed) { reversed_ = reversed; }

    // "Kira 12": the given name of the row's initial and its number among them.
    std::u16string name(std::int32_t row) const;
    // "Row 413 of 1000".
    std::u16string detail(std::int32_t row) const;
    // Which of the pictures the row shows.
    std::size_t picture(std::int32_t row) const;
    // The initials in the order shown (A to Z, or Z to A when turned round).
    std::vector<std::u16string> letters() const;
    // The first row shown under the initial at that position of letters().
    std::int32_t first_row_of_letter(std::uint32_t letter) const;
    // The first row whose name starts with the character (either case); -1 when none.
    std::int32_t first_row_starting_with(char16_t c) const;

private:
    // The position in A-to-Z order of the row shown at `row`.
    std::int32_t sorted_index(std::int32_t row) const { return reversed_ ? count_ - 1 - row : row; }
    std::uint32_t initial_of(std::int32_t sorted) const;
    std::int32_t first_of_initial(std::uint32_t initial) const;

    std::int32_t count_;
    bool reversed_ = false;
};

// A row of the list, loaded from the skin node "GalleryRow": "picture" (a multinode
// with one picture per child), "name" and "detail".
class GalleryRow : public VListItem {
public:
    static constexpr char16_t kNode[] = u"GalleryRow";

    GalleryRow(const Properties& properties, const RowNames& names);
    void populate(VList& list, std::int32_t index) override;

private:
    const RowNames& names_;
};

// Creates the rows; a tap is passed to on_activated (may be empty).
class GalleryRows : public VListProvider {
public:
    GalleryRows(const Properties& properties, const RowNames& names) : properties_(properties), names_(names) {}
    void on_item_activated(VList& list, std::int32_t index) override;
    std::unique_ptr<VListItem> create_item(VList& list, std::int32_t index) override;

    std::function<void(std::int32_t)> on_activated;

private:
    const Properties& properties_;
    const RowNames& names_;
};

}  // namespace threadly::gallery
