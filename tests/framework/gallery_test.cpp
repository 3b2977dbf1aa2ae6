// A small gallery form (a button, a list of 1,000 rows, a label edit, a progress bar
// and an alphabet ruler) laid out by the shell headless, checked through the
// inspector's dump.
#include "framework/alphabet_ruler.h"
#include "framework/button.h"
#include "framework/inspector.h"
#include "framework/progress.h"
#include "framework/vlist.h"
#include "skin/elements/text_element.h"
#include "skin/file/properties.h"
#include "tests/framework/shell_fixture.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace threadly {
namespace {

// Skin source compiled when each test starts. The layout tests below rely on its numbers: a 200×40
// "OK" button at the top left, a list, a label edit and a 20-high progress bar that stop 40 short
// of the right edge, and a ruler button 40 wide on the right. It also defines 30-high "Row" items
// and 40×40 "AlphabetRulerText" letter cells.
constexpr char kSkin[] = R"(<skin>
  <node name="FormGallery" id="gallery">
    <node type="color" id="background"><color name="color" value="#1E2A38"/></node>
    <node type="button" id="ok" text="OK" anchor_x="MIN_SIDE" anchor_y="MIN_SIDE">
      <point name="design_size" x="200" y="40"/>
      <node type="color" id="#normal"><color name="color" value="#3070A0"/></node>
      <node type="color" id="#pressed"><color name="color" value="#E07A1F"/></node>
    </node>
    <node type="vlist" id="list"><point name="border_min" x="0" y="40"/><point name="border_max" x="40" y="100"/></node>
    <node type="label_edit" id="search" text="Search" anchor_y="MAX_SIDE">
      <point name="design_size" x="0" y="30"/><point name="border_max" x="40" y="60"/>
      <node type="edit" id="#edit"/>
      <node type="text" id="#text"/>
    </node>
    <node type="progress" id="bar" anchor_y="MAX_SIDE">
      <point name="design_size" x="0" y="20"/><point name="border_max" x="40" y="20"/>
      <node type="color" id="#line"><color name="color" value="#00FF00"/></node>
    </node>
    <node type="button" id="ruler_button" anchor_x="MAX_SIDE"><point name="design_size" x="40" y="0"/>
      <node type="vtable" id="ruler_table"/>
    </node>
  </node>
  <node name="Row" id="row" anchor_y="MIN_SIDE">
    <point name="design_size" x="0" y="30"/>
    <node type="color" id="#vlist_normal"><color name="color" value="#202020"/></node>
  </node>
  <node name="AlphabetRulerText" type="text" id="letter"><point name="design_size" x="40" y="40"/></node>
</skin>)";

// Every list row is built from the skin's "Row" node, so each row is 30 high. Activating a row
// does nothing here.
class Rows : public VListProvider {
public:
    // Keeps a reference to the fixture's properties, so those properties must be constructed
    // before this provider and outlive it.
    explicit Rows(const Properties& properties) : properties_(properties) {}
    void on_item_activated(VList&, std::int32_t) override {}
    std::unique_ptr<VListItem> create_item(VList&, std::int32_t) override {
        auto item = std::make_unique<VListItem>();
        item->load_from_skin(properties_, u"Row");
        return item;
    }

private:
    const Properties& properties_;
};

// A listener that ignores every letter. It only exists because the ruler is constructed with a
// listener pointer.
class Letters : public RulerListener {
public:
    void on_ruler_letter(AlphabetRuler&, const RulerEvent&) override {}
};

// The dumped fields of the element with that id, up to its children.
std::string fields(const std::string& dump, const std::string& id) {
    // An id that does not appear gives an empty string, and the caller's find on it then fails.
    const std::size_t at = dump.find("\"id\": \"" + id + "\"");
    if (at == std::string::npos) return {};
    // Walks back from the id to the opening of the object that holds it, since "type" is dumped
    // ahead of "id".
    const std::size_t type = dump.rfind("{\"type\": ", at);
    // Stops at the element's own children list, so a child's fields are not counted as its
    // parent's. For example, "#line" is not matched inside "bar".
    return dump.substr(type, dump.find(", \"children\"", at) - type);
}

class GalleryTest : public testing::ShellTest {
protected:
    // The order matters: the skin is loaded before the form, and the provider is set before the
    // count, so rows can be created. Progress 1 of 4 gives the quarter-width line checked below.
    // The ruler is attached only once the form exists.
    GalleryTest() : rows(properties) {
        EXPECT_TRUE(properties.load_skin_bytes(compile_skin(kSkin), device_.app_dir(), 0, u"gallery.skin"));
        form.load_form(properties, u"FormGallery");
        form.bind_as<VList>(u"list").set_provider(&rows);
        form.bind_as<VList>(u"list").set_count(1000);
        form.bind_as<Progress>(u"bar").set_progress(1, 4);
        ruler.attach(form, properties);
        std::vector<std::u16string> letters;
        for (char16_t c = u'A'; c <= u'Z'; ++c) letters.emplace_back(1, c);
        ruler.set_letters(letters);
    }
    // Closes every form still on the app before the fixture's form member is destroyed.
    ~GalleryTest() override {
        while (app->form_count() > 0) app->close_form(app->top_form(), false);
    }
    // Declared ahead of rows, which binds to it, and letters is declared ahead of ruler, which
    // points at it.
    Properties properties;
    Rows rows;
    Form form;
    Letters letters;
    AlphabetRuler ruler{&letters, u"AlphabetRulerText"};
};

TEST_F(GalleryTest, EachWidgetIsLaidOutAndDumped) {
    app->set_direct(0);
    app->show_form(&form, false, false);
    // One tick lays out the shown form before the inspector dumps it.
    app->tick(true);
    const std::string dump = ShellInspector(*app).dump_json();
    const Size size = form.size();
    // The form must be tall enough for the button, several rows, the edit and the bar.
    ASSERT_GT(size.height, 400) << dump;
    // The width left once the 40-wide ruler column is taken off, which the list and the bar are
    // both expected to span.
    const int width = size.width - 40;

    // Each case pairs an element id with a piece of text its dumped fields must contain.
    const struct {
        std::string id, has;
    } cases[] = {
        {"ok", "{\"type\": \"button\", \"id\": \"ok\""},
        {"ok", "\"w\": 200, \"h\": 40"},
        {"list", "{\"type\": \"vlist\", \"id\": \"list\""},
        {"list", "\"w\": " + std::to_string(width)},
        {"list", "\"count\": 1000, \"items\": [0, 1, 2, "},
        {"search", "{\"type\": \"label_edit\", \"id\": \"search\""},
        {"#edit", "{\"type\": \"edit\", \"id\": \"#edit\""},
        {"#text", "\"text\": \"Search\""},
        {"bar", "{\"type\": \"progress\", \"id\": \"bar\""},
        {"bar", "\"w\": " + std::to_string(width) + ", \"h\": 20"},
        {"#line", "\"w\": " + std::to_string(width / 4) + ", \"h\": 20"},
        {"ruler_button", "{\"type\": \"button\", \"id\": \"ruler_button\""},
        {"ruler_table", "{\"type\": \"vtable\", \"id\": \"ruler_table\""},
        {"ruler_table", "\"w\": 40, \"h\": " + std::to_string(size.height)},
    };
    // Each case is checked on its own element's fields, not on the whole dump, so a match in a
    // neighbour does not count.
    for (const auto& c : cases) EXPECT_NE(fields(dump, c.id).find(c.has), std::string::npos) << c.id << ": " << dump;

    // Only the rows on screen exist.
    const std::string list = fields(dump, "list");
    // The item indices sit in the list's "items" array. The count of commas is one less than the
    // number of rows that exist.
    const std::size_t open = list.find("\"items\": [");
    ASSERT_NE(open, std::string::npos);
    const std::string items = list.substr(open, list.find(']', open) - open);
    // At most 30 indices of the 1000, so rows are only created for the visible part of the list.
    EXPECT_LT(std::count(items.begin(), items.end(), ','), 30) << items;
    // As many letter cells as fit, the first letter first, spread over the alphabet.
    const std::size_t cells = static_cast<std::size_t>(size.height / 40);
    // One 40-high cell per 40 pixels of height, capped at the 26 letters. For example, a height of
    // 640 gives 16 cells.
    ASSERT_EQ(ruler.cells().size(), std::min<std::size_t>(cells, 26));
    // The letter cell sits in the ruler column at the form's right edge.
    EXPECT_NE(dump.find("\"id\": \"letter\", \"x\": " + std::to_string(size.width - 40)), std::string::npos) << dump;
    EXPECT_EQ(ruler.cells().front()->text(), u"A");
    // Cell i shows letter i*26/cells. With 16 cells, the last one is 15*26/16 = 24, which is 'Y'.
    EXPECT_EQ(ruler.cells().back()->text(), std::u16string(1, static_cast<char16_t>(u'A' + (cells - 1) * 26 / cells)));
}

// A desktop's mouse wheel scrolls the list under the pointer, three rows a notch, and
// leaves everything else alone.
TEST_F(GalleryTest, TheMouseWheelScrollsTheListUnderThePointer) {
    app->set_direct(0);
    app->show_form(&form, false, false);
    app->tick(true);
    VList& list = form.bind_as<VList>(u"list");
    ASSERT_FALSE(list.items().empty());
    // The wheel is injected in screen coordinates, so form positions are offset by the window's
    // top-left corner.
    const device::Rect at = device::window_rect(window());
    const Rect r = list.rect();
    const int row = list.items().front()->size().height;
    // Sends one wheel event and drains the event queue, so the list has already reacted when the
    // lambda returns.
    const auto wheel = [&](int x, int y, int notches) {
        device::input_wheel(at.left + x, at.top + y, notches);
        drain();
    };

    const auto first = [&] { return list.items().front()->index(); };
    // Zero when the first row's top lines up with the list's top. It is positive when the list has
    // been pulled down past its start.
    const auto top_offset = [&] { return list.items().front()->position().y - r.y; };
    // Row height comes from the skin's "Row" design size. The notch arithmetic below assumes 30.
    ASSERT_EQ(row, 30);
    // Negative notches scroll towards the end: -2 notches × 3 rows gives first row 6, landing on a
    // row boundary.
    wheel(r.x + r.width / 2, r.y + 5, -2);  // towards the end: six rows
    EXPECT_EQ(first(), 6);
    EXPECT_EQ(top_offset(), 0);
    // One notch back moves 3 rows: 6 − 3 = 3.
    wheel(r.x + r.width / 2, r.y + 5, 1);
    EXPECT_EQ(first(), 3);
    // Over the button, not the list: nothing moves.
    const Rect button = form.bind_as<Button>(u"ok").rect();
    wheel(button.x + 1, button.y + 1, -5);
    EXPECT_EQ(first(), 3);
    // Past the start the list settles back.
    wheel(r.x + r.width / 2, r.y + 5, 4);
    EXPECT_GT(top_offset(), 0);
    // Steps the list at 0.02 s a frame, for at most 500 frames (10 s), until it settles.
    for (int frame = 0; frame < 500 && top_offset() != 0; ++frame) list.update(0.02);
    EXPECT_EQ(top_offset(), 0);
    EXPECT_EQ(list.items().front()->index(), 0);
}

}  // namespace
}  // namespace threadly
