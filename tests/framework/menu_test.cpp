// The popup menu: rows filled from the provider's items, disabled rows, commands that
// close it, submenus that replace it in place, going back, and the button row.
#include "framework/menu.h"
#include "skin/elements/text_element.h"
#include "skin/file/properties.h"
#include "skin/tessel.h"
#include "tests/framework/shell_fixture.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace threadly {
namespace {

// The Menu node holds a 40-high cancel button anchored at the top and a list whose border_min y is
// 40. The MenuElement row carries "separator" and "checked" color nodes that are shown per item.
// The disabled and four-button rows are separate nodes picked per item.
constexpr char kSkin[] = R"(<skin>
  <node name="Menu" id="menu">
    <node type="node" id="panel">
      <node type="button" id="cancel" anchor_y="MIN_SIDE"><point name="design_size" x="200" y="40"/>
        <node type="text" id="caption"/>
      </node>
      <node type="vlist" id="vlist"><point name="border_min" x="0" y="40"/></node>
    </node>
  </node>
  <node name="MenuElement" id="row" anchor_y="MIN_SIDE">
    <point name="design_size" x="200" y="30"/>
    <node type="text" id="#text"/>
    <node type="color" id="separator"><color name="color" value="#808080"/></node>
    <node type="color" id="checked"><color name="color" value="#00FF00"/></node>
  </node>
  <node name="MenuElementDisabled" id="row_disabled" anchor_y="MIN_SIDE">
    <point name="design_size" x="200" y="30"/>
    <node type="text" id="#text"/>
  </node>
  <node name="MenuElement4Buttons" id="row_buttons" anchor_y="MIN_SIDE">
    <point name="design_size" x="200" y="30"/>
    <node type="text" id="#text"/>
    <node type="button" id="Exit" anchor_x="MAX_SIDE"><point name="design_size" x="40" y="30"/></node>
  </node>
</skin>)";

// Answers each id with the items stored for it; ids without an entry are commands.
class Provider : public MenuProvider {
public:
    // Logs every id and title it is asked for, including commands and the empty id sent on going
    // back. An unknown id leaves `items` untouched, and that empty result is what makes the id a
    // command.
    void get_items(Menu&, const std::u16string& id, const std::u16string& title,
                   std::vector<MenuItem>& items) override {
        asked.push_back(id);
        titles.push_back(title);
        const auto found = menus.find(id);
        if (found != menus.end()) items = found->second;
    }
    std::map<std::u16string, std::vector<MenuItem>> menus;
    std::vector<std::u16string> asked, titles;
};

// The flag is stored as an integer, 1 for enabled and 0 for disabled.
MenuItem item(std::u16string id, std::u16string text = {}, bool enabled = true) {
    MenuItem m(std::move(id), std::move(text));
    m.enabled = enabled ? 1 : 0;
    return m;
}

class MenuTest : public testing::ShellTest {
protected:
    MenuTest() {
        EXPECT_TRUE(properties.load_skin_bytes(compile_skin(kSkin), device_.app_dir(), 0, u"menu.skin"));
        MenuItem separator = item(u"Sep");
        separator.separator = 1;
        MenuItem checked = item(u"Check");
        checked.checked = 1;
        // "Main" has six rows at indices 0 to 5. Row 1 is disabled, row 2 is a separator, row 3 is
        // checked, and row 4 opens the "Sub" submenu.
        provider.menus[u"Main"] = {item(u"Open", u"Open it"), item(u"Off", u"", false), separator, checked,
                                   item(u"Sub"), item(u"Quit")};
        provider.menus[u"Sub"] = {item(u"One"), item(u"Two")};
        menu = std::make_unique<Menu>(properties, &provider);
    }
    ~MenuTest() override {
        menu.reset();
    }
    // `items()` holds only the rows created so far, so `update` must have run first; `at` throws
    // if row `i` was not created.
    VListItem& row(std::size_t i) { return *menu->list()->items().at(i); }
    std::u16string row_text(std::size_t i) { return row(i).find_as<TextElement>(u"#text")->text(); }
    // A tap at the middle of a row, in screen coordinates.
    void tap_row(std::size_t i) {
        // Laying out first keeps the row rectangles current, so the tap lands on the row that the
        // test means.
        menu->update(0);
        const Rect r = row(i).rect();
        const PointerEvent down{r.x + 10, r.y + r.height / 2, 1000, 0, 1, 0};
        // The release is the same event with `down` cleared, at the same spot.
        PointerEvent up = down;
        up.down = 0;
        menu->on_pointer_button(down);
        menu->on_pointer_button(up);
    }

    Properties properties;
    Provider provider;
    std::unique_ptr<Menu> menu;
};

TEST_F(MenuTest, OpenShowsTheRowsOverTheScreen) {
    menu->open(u"Main", u"", true);
    EXPECT_TRUE(menu->is_open());
    EXPECT_TRUE(app->top_is_overlay());
    // No language is loaded here, so translating the id "Main" gives back "Main".
    EXPECT_EQ(menu->caption()->text(), u"Main");  // the translation of the id
    EXPECT_EQ(menu->list()->count(), 6);
    menu->update(0);
    EXPECT_EQ(row_text(0), u"Open it");
    EXPECT_EQ(row_text(4), u"Sub");  // no text: the translated id
    struct Case {
        std::size_t row;
        const char16_t* node_id;
        bool separator, checked;
    };
    // Row 0 is plain, row 2 is a separator and row 3 is checked. Each flag shows only its own
    // color node, and all three rows use the normal "row" node.
    for (const Case c : {Case{0, u"row", false, false}, Case{2, u"row", true, false}, Case{3, u"row", false, true}}) {
        EXPECT_EQ(row(c.row).id(), c.node_id);
        EXPECT_EQ(row(c.row).find_by_id(u"separator")->visible(), c.separator) << c.row;
        EXPECT_EQ(row(c.row).find_by_id(u"checked")->visible(), c.checked) << c.row;
    }
}

TEST_F(MenuTest, ADisabledRowUsesItsOwnNodeAndDoesNothing) {
    menu->open(u"Main", u"", true);
    menu->update(0);
    EXPECT_EQ(row(1).id(), u"row_disabled");
    provider.asked.clear();
    // Tapping a disabled row asks the provider nothing and leaves the menu open.
    tap_row(1);
    EXPECT_TRUE(provider.asked.empty());
    EXPECT_TRUE(menu->is_open());
}

TEST_F(MenuTest, ACommandClosesTheMenuAndASubmenuKeepsItOpen) {
    menu->open(u"Main", u"", true);
    // "Sub" returns items, so it becomes a submenu that replaces the rows of "Main".
    tap_row(4);
    EXPECT_EQ(provider.asked.back(), u"Sub");
    EXPECT_TRUE(menu->is_open());
    EXPECT_EQ(menu->list()->count(), 2);
    EXPECT_EQ(menu->items()[1].id, u"Two");
    EXPECT_EQ(app->form_count(), 1u);  // replaced in place, not pushed again
    // "Two" has no entry in the provider, so it is a command: it is reported and the menu closes.
    tap_row(1);
    EXPECT_EQ(provider.asked.back(), u"Two");
    EXPECT_FALSE(menu->is_open());
}

TEST_F(MenuTest, BackByKeyOrCancelLetsTheProviderCleanUp) {
    // The loop runs the same check twice, once through the Backspace key and once through a tap on
    // the cancel button; each pass reopens "Main" first.
    for (bool by_key : {true, false}) {
        menu->open(u"Main", u"", true);
        provider.asked.clear();
        if (by_key) {
            EXPECT_TRUE(menu->on_key(KeyEvent{KEY_BACKSPACE, 1}));
        } else {
            const Rect r = menu->find_by_id(u"cancel")->rect();
            const PointerEvent down{r.x + 5, r.y + 5, 1000, 0, 1, 0};
            PointerEvent up = down;
            up.down = 0;
            menu->on_pointer_button(down);
            menu->on_pointer_button(up);
        }
        // Going back asks the provider once with an empty id, then the menu closes.
        EXPECT_EQ(provider.asked, std::vector<std::u16string>{u""}) << by_key;
        EXPECT_FALSE(menu->is_open()) << by_key;
    }
}

TEST_F(MenuTest, TheButtonRowReportsItsButtonsAsCommands) {
    // The four-button id uses the row node named in `node`; a tap on one of its buttons reports
    // the button's id ("Exit") as a command.
    MenuItem buttons(Menu::kFourButtonsId, u"");
    buttons.node = u"MenuElement4Buttons";
    provider.menus[u"Top"] = {buttons, item(u"Other")};
    menu->open(u"Top", u"", true);
    menu->update(0);
    EXPECT_EQ(row(0).id(), u"row_buttons");
    EXPECT_EQ(row_text(0), u"");  // its text is left alone
    const Rect r = row(0).find_by_id(u"Exit")->rect();
    const PointerEvent down{r.x + 5, r.y + 5, 1000, 0, 1, 0};
    PointerEvent up = down;
    up.down = 0;
    menu->on_pointer_button(down);
    menu->on_pointer_button(up);
    EXPECT_EQ(provider.asked.back(), u"Exit");
    EXPECT_FALSE(menu->is_open());
}

// The first open runs with true. Reopening the same id with false and the same item count
// refreshes the existing rows without waiting for `update`, so row 0's new check mark is visible
// at once.
TEST_F(MenuTest, SameCountInPlaceOnlyRefreshesTheRows) {
    menu->open(u"Main", u"", true);
    menu->update(0);
    EXPECT_FALSE(row(0).find_by_id(u"checked")->visible());
    provider.menus[u"Main"][0].checked = 1;
    menu->open(u"Main", u"", false);
    EXPECT_TRUE(row(0).find_by_id(u"checked")->visible());
    EXPECT_TRUE(menu->is_open());
}

TEST_F(MenuTest, ThousandsOfItemsCostOnlyTheVisibleRows) {
    std::vector<MenuItem> many;
    // 20000 items are cut to `Menu::kMaxItems`, and after a layout no more than 20 rows are
    // created.
    for (int i = 0; i < 20000; ++i) many.push_back(item(u"x"));
    provider.menus[u"Many"] = many;
    menu->open(u"Many", u"", true);
    EXPECT_EQ(static_cast<std::size_t>(menu->list()->count()), Menu::kMaxItems);
    menu->update(0);
    EXPECT_LE(menu->list()->items().size(), 20u);
}

// A submenu of thousands replacing the rows in place, and a small one replacing it
// again: the list is cut to the limit, only the visible rows exist, none is stale.
TEST_F(MenuTest, AHugeSubmenuInPlaceAndBackToASmallOne) {
    std::vector<MenuItem> many;
    for (int i = 0; i < 20000; ++i) many.push_back(item(u"Sub"));
    provider.menus[u"Sub"] = many;
    menu->open(u"Main", u"", true);
    // Every row of the huge "Sub" opens "Sub" again, so the tap on row 2 below asks the provider
    // for "Sub", which by then holds a single item.
    tap_row(4);  // "Sub": twenty thousand rows, each opening "Sub" again
    EXPECT_EQ(static_cast<std::size_t>(menu->list()->count()), Menu::kMaxItems);
    menu->update(0);
    EXPECT_LE(menu->list()->items().size(), 20u);
    provider.menus[u"Sub"] = {item(u"One")};
    tap_row(2);
    EXPECT_TRUE(menu->is_open());
    // Replacing the list in place with one item leaves exactly one created row and no stale row
    // from the huge list.
    EXPECT_EQ(menu->list()->count(), 1);
    menu->update(0);
    EXPECT_EQ(menu->list()->items().size(), 1u);
    EXPECT_EQ(row_text(0), u"One");
}

TEST_F(MenuTest, AMissingRowNodeIsReported) {
    MenuItem odd = item(u"Odd");
    odd.node = u"NoSuchRow";
    provider.menus[u"Odd"] = {odd};
    // The unknown row node may be looked up at `open` or at `update`, so both calls sit inside the
    // block that is expected to throw.
    EXPECT_THROW(
        {
            menu->open(u"Odd", u"", true);
            menu->update(0);
        },
        tessel::NodeNotFoundInSkin);
}

}  // namespace
}  // namespace threadly
