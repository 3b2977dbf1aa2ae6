/*
 * Builds the gallery's menus: menu_items returns the rows of the main menu, the Order submenu or
 * the Rows submenu for a menu id, with check marks taken from the MenuState, and an unknown id
 * gets no rows. rows_of_command maps a chosen row-count command back to its number of rows. Both
 * read the same kRowCounts table, so a count added there appears in the menu and is understood
 * when chosen.
 */
#include "tools/threadly-gallery/gallery_menu.h"

namespace threadly::gallery {
namespace {

// checked and the other flags are stored as 0 or 1 rather than bool.
MenuItem row(std::u16string id, std::u16string text, bool checked = false) {
    MenuItem item(std::move(id), std::move(text));
    item.checked = checked ? 1 : 0;
    return item;
}

// A row that opens a submenu: its own row node shows an arrow.
MenuItem submenu(std::u16string id, std::u16string text) {
    MenuItem item = row(std::move(id), std::move(text));
    item.node = u"MenuElementSub";
    return item;
}

// Each entry gives a command id, its label and the row count it selects, e.g. Rows1000 selects
// 1000.
constexpr struct {
    const char16_t* id;
    const char16_t* text;
    std::int32_t rows;
} kRowCounts[] = {{u"Rows100", u"100 rows", 100}, {u"Rows1000", u"1,000 rows", 1000},
                  {u"Rows100000", u"100,000 rows", 100000}};

}  // namespace

std::vector<MenuItem> menu_items(const std::u16string& id, const MenuState& state) {
    std::vector<MenuItem> items;
    if (id == kMainMenu) {
        items.push_back(submenu(u"Order", u"Order of the rows"));
        items.push_back(submenu(u"Rows", u"Number of rows"));
        items.push_back(row(u"Middle", u"Jump to the middle"));
        MenuItem clear = row(u"DeleteAll", u"Delete all rows");
        // The row is shown but disabled.
        clear.enabled = 0;
        items.push_back(clear);
        MenuItem exit = row(u"Exit", u"Exit");
        exit.separator = 1;
        items.push_back(exit);
    } else if (id == u"Order") {
        items.push_back(row(u"AtoZ", u"A to Z", !state.reversed));
        items.push_back(row(u"ZtoA", u"Z to A", state.reversed));
    } else if (id == u"Rows") {
        for (const auto& c : kRowCounts) items.push_back(row(c.id, c.text, state.row_count == c.rows));
    }
    return items;
}

std::int32_t rows_of_command(const std::u16string& id) {
    for (const auto& c : kRowCounts)
        if (id == c.id) return c.rows;
    // 0 means the id is not a row-count command.
    return 0;
}

}  // namespace threadly::gallery
