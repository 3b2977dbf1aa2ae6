/*
 * Builds each contact picker row from a ContactRow that a ContactRowSource supplies for the list
 * position. populate asks the source, and fill writes the title and number texts with colour runs
 * that mark where the ContactFilter matched. It then sets the active mark, the checkbox and the
 * checkbox space for the recipients mode. The highlight and kind colours are read from the skin by
 * ContactItemColors::from_skin and travel inside each row.
 */
#include "screens/contact_item.h"

#include "platform/letter_case.h"
#include "screens/contact_filter.h"
#include "skin/elements/attribute_names.h"
#include "skin/elements/text_element.h"
#include "skin/file/properties.h"
#include "skin/tessel.h"

#include <vector>

namespace threadly {
namespace {

// The first node under `node` (depth first) with that id; null when none.
const Node* find_child_node(const Properties& properties, const Node& node, std::u16string_view id) {
    // The search is pre-order: a child is tested before its subtree, and a whole earlier subtree
    // before later siblings. A deep match under the first child therefore wins over a direct match
    // under the second.
    for (std::size_t i = 0; i < node.child_count(); ++i) {
        const Node& child = properties.child(node, i);
        if (properties.get_string(child, attr::kId, u"") == id) return &child;
        if (const Node* found = find_child_node(properties, child, id)) return found;
    }
    return nullptr;
}

Color color_of(const Properties& properties, const Node* item, std::u16string_view id) {
    const Color black{0, 0, 0, 255};
    const Node* node = item ? find_child_node(properties, *item, id) : nullptr;
    return node ? properties.get_color(*node, attr::kColor, black) : black;
}

// Up to three runs: before the match in the element's own colour, the match in the
// filtered colour, the rest in the element's own colour (given by leaving it out).
void add_match_runs(std::vector<ColorRun>& runs, Color own, Color filtered, std::size_t length, std::size_t match,
                    std::size_t match_length) {
    // The run lengths always add up to length. With length 10, match 3 and match_length 4, the
    // runs are 3 own, 4 filtered, 3 own. A match at 3 of length 4 in a text of length 5 is cut to
    // 2, giving 3 own and 2 filtered.
    if (match == kNoMatch || match >= length) {
        runs.push_back({length, own});
        return;
    }
    if (match > 0) runs.push_back({match, own});
    const std::size_t matched = std::min(match_length, length - match);
    runs.push_back({matched, filtered});
    if (match + matched < length) runs.push_back({length - match - matched, own});
}

void show_part(Element* element, bool visible) {
    if (element) element->set_visible(visible);
}

}  // namespace

ContactItemColors ContactItemColors::from_skin(const Properties& properties) {
    const Node* item = properties.find_node(ContactItem::kNode);
    return ContactItemColors{color_of(properties, item, u"filtered_color"), color_of(properties, item, u"type_color")};
}

ContactItem::ContactItem(const Properties& properties, const ContactRowSource& source) : source_(source) {
    if (!load_from_skin(properties, kNode)) throw tessel::NodeNotFoundInSkin{kNode};
    title_ = find_as<TextElement>(u"title");
    number_ = find_as<TextElement>(u"number");
    active_ = find_by_id(u"active");
    checkbox_ = find_by_id(u"checkbox");
    checkbox_place_ = find_by_id(u"checkbox_place");
}

void ContactItem::populate(VList& list, std::int32_t index) {
    VListItem::populate(list, index);
    ContactRow row;
    // When the source reports the position gone, fill is not called and the row keeps what it
    // showed before.
    if (source_.contact_row(index, row)) fill(row);
}

void ContactItem::fill(const ContactRow& row) {
    if (!row.entry) return;
    const DirectoryEntry& entry = *row.entry;
    const ContactFilter none;
    // Without a filter an empty one is used. Its matchers return kNoMatch, so each text gets a
    // single run in its own colour.
    const ContactFilter& filter = row.filter ? *row.filter : none;

    if (title_) {
        title_->set_visible(!row.repeated);
        std::vector<ColorRun> runs;
        // The name becomes the title only when it adds something. A missing name, or one equal to
        // the number, puts the number there, matched as a number.
        if (!entry.name.empty() && entry.name != entry.number) {
            title_->set_text(entry.name);
            add_match_runs(runs, title_->color(), row.colors.filtered, entry.name.size(),
                           filter.match_in_name(lower_case(entry.name)), filter.length());
        } else {
            title_->set_text(entry.number);
            add_match_runs(runs, title_->color(), row.colors.filtered, entry.number.size(),
                           filter.match_in_number(lower_case(entry.number)), filter.length());
        }
        title_->set_color_runs(std::move(runs));
    }
    if (number_) {
        const bool shown = !entry.name.empty() && !entry.number.empty() && entry.name != entry.number;
        number_->set_visible(shown);
        if (shown) {
            std::u16string text = entry.number;
            std::vector<ColorRun> runs;
            add_match_runs(runs, number_->color(), row.colors.filtered, entry.number.size(),
                           filter.match_in_number(lower_case(entry.number)), filter.length());
            // The blank run keeps the number's colour and only the label takes the kind colour, so
            // the runs still cover the whole text.
            if (!entry.label.empty()) {
                text += u' ';
                text += entry.label;
                runs.push_back({1, number_->color()});
                runs.push_back({entry.label.size(), row.colors.type});
            }
            number_->set_text(text);
            number_->set_color_runs(std::move(runs));
        }
    }
    // Both marks are hidden first, so a reused row drops its earlier state. In the recipients mode
    // at most one is shown, and the active mark wins over the checkbox.
    show_part(active_, false);
    show_part(checkbox_, false);
    if (row.multiple) {
        if (row.active) show_part(active_, true);
        else if (entry.selected) show_part(checkbox_, true);
    }
    // The checkbox place shows on every row in the recipients mode, checked or not.
    show_part(checkbox_place_, row.multiple);
}

}  // namespace threadly
