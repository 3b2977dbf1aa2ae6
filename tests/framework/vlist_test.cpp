// The virtual list: rows materialised only on screen, touch scrolling with the
// rubber band and flings, taps, keys, and changes of the count at awkward moments.
#include "framework/form.h"
#include "framework/inspector.h"
#include "framework/vlist.h"
#include "framework/widget_types.h"
#include "skin/draw/render_surface.h"
#include "skin/file/properties.h"
#include "tests/framework/shell_fixture.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace threadly {
namespace {

// Each Row is 30 pixels high, so ten rows exactly fill the 300-pixel list; the #vlist_pressed
// child is the one TapActivatesTheRowUnderTheStylus expects to be shown only while its row is
// held.
constexpr char kSkin[] = R"(<skin>
  <node name="FormList" id="form">
    <node type="vlist" id="list"><point name="design_size" x="200" y="300"/></node>
  </node>
  <node name="Row" id="row" anchor_y="MIN_SIDE">
    <point name="design_size" x="200" y="30"/>
    <node type="color" id="#vlist_normal"><color name="color" value="#202020"/></node>
    <node type="color" id="#vlist_pressed"><color name="color" value="#E07A1F"/></node>
    <node type="color" id="#vlist_selected"><color name="color" value="#3070A0"/></node>
  </node>
</skin>)";

// A provider that records every activation and counts every create_item call, and returns no row
// for any index at or above refuse_from.
class Rows : public VListProvider {
public:
    explicit Rows(const Properties& properties) : properties_(properties) {}
    void on_item_activated(VList& list, std::int32_t index) override {
        // The index is recorded before the hook runs, so activated holds it even when the hook
        // empties or reshapes the list.
        activated.push_back(index);
        if (on_activated) on_activated(list, index);
    }
    std::unique_ptr<VListItem> create_item(VList&, std::int32_t index) override {
        // Counted before the refusal check, so refused requests are counted too.
        ++created;
        // A null row ends the materialised rows at this index, as the refusal tests below expect.
        if (index >= refuse_from) return nullptr;
        auto item = std::make_unique<VListItem>();
        item->load_from_skin(properties_, u"Row");
        return item;
    }
    std::vector<std::int32_t> activated;
    std::function<void(VList&, std::int32_t)> on_activated;  // may change the list
    // 1 << 30 is far above any count these tests set, so by default every row is given.
    std::int32_t refuse_from = 1 << 30;
    int created = 0;

private:
    // Held by reference: the Properties must outlive this provider, which the fixtures ensure by
    // declaring properties before rows.
    const Properties& properties_;
};

// x is fixed at 100, inside the 200-pixel-wide list; the fifth field is the down flag and the
// remaining fields stay 0.
PointerEvent at(int y, std::uint32_t time, bool down) { return PointerEvent{100, y, time, 0, std::uint8_t(down), 0}; }

class VListTest : public testing::FrameworkTest {
protected:
    // rows is bound to properties before the skin is loaded; that works because Rows only reads it
    // later, in create_item.
    VListTest() : rows(properties) {
        EXPECT_TRUE(properties.load_skin_bytes(compile_skin(kSkin), device_.app_dir(), 0, u"list.skin"));
        form.load_form(properties, u"FormList");
        form.place(Point{0, 0}, Size{200, 300});
        list = &form.bind_as<VList>(u"list");
        list->set_provider(&rows);
        // With 1000 rows of 30 pixels on a 300-pixel list, only indices 0 to 9 exist afterwards.
        list->set_count(1000);
    }
    std::vector<std::int32_t> indices() const {
        std::vector<std::int32_t> out;
        for (const VListItem* item : list->items()) out.push_back(item->index());
        return out;
    }
    void tap(int y) {
        // The release is 50 ms after the press, and time keeps the later value, so each event of
        // the fixture is newer than the one before.
        form.on_pointer_button(at(y, time, true));
        form.on_pointer_button(at(y, time += 50, false));
    }
    // A drag from y0 to y1 in steps of 10 pixels, 20 ms apart.
    void drag(int y0, int y1, bool lift = true) {
        // With lift false the stylus stays down after the last move.
        form.on_pointer_button(at(y0, time, true));
        const int step = y1 > y0 ? 10 : -10;
        // From 250 to 50 this sends moves at 240, 230 … 50: 20 moves over 400 ms, ending exactly
        // on y1 because the distance is a whole number of steps.
        for (int y = y0 + step; step > 0 ? y <= y1 : y >= y1; y += step) form.on_pointer_move(at(y, time += 20, false));
        if (lift) form.on_pointer_button(at(y1, time, false));
    }
    WidgetTypes types;
    Properties properties;
    Rows rows;
    Form form;
    VList* list = nullptr;
    // Starts well above zero and only grows, so every event time stays positive and increasing.
    std::uint32_t time = 10000;
};

TEST_F(VListTest, OnlyTheRowsOnScreenExist) {
    // 300 / 30 gives exactly ten rows; before is the index just above them and after the index
    // just below, so -1 and 10 here, and row 3 sits at 3 × 30 = 90.
    EXPECT_EQ(indices(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(list->before(), -1);
    EXPECT_EQ(list->after(), 10);
    EXPECT_EQ(list->items()[3]->position().y, 90);
    EXPECT_EQ(list->child_count(), 10u);
}

TEST_F(VListTest, ScrollingThroughHundredThousandRowsKeepsTheRowCountFlat) {
    list->set_count(100000);
    std::size_t most = 0;
    for (int step = 0; step < 3000; ++step) {
        // A lower scroll position shows later rows: 3000 steps of 997 pixels is 2,991,000 pixels,
        // about 99,700 rows, which is why before ends past 90000.
        list->set_scroll_position(list->scroll_position() - 997);
        list->update(0.016);
        most = std::max(most, list->items().size());
        const auto got = indices();
        for (std::size_t i = 1; i < got.size(); ++i) ASSERT_EQ(got[i], got[i - 1] + 1);
    }
    // Ten rows fit the height, and an eleventh only appears when the rows at both ends are partly
    // shown.
    EXPECT_LE(most, 11u);
    EXPECT_GT(list->before(), 90000);
    // And back up in both directions with rows made on the way.
    list->set_scroll_position(list->scroll_position() + 5000);
    EXPECT_LE(list->items().size(), 11u);
}

TEST_F(VListTest, TapActivatesTheRowUnderTheStylus) {
    // y = 95 falls in row 3, which covers 90 to 119.
    form.on_pointer_button(at(95, time, true));
    EXPECT_EQ(list->pressed_item(), list->items()[3]);
    EXPECT_TRUE(list->items()[3]->find_by_id(u"#vlist_pressed")->visible());
    form.on_pointer_button(at(95, time + 50, false));
    EXPECT_EQ(rows.activated, (std::vector<std::int32_t>{3}));
    EXPECT_FALSE(list->items()[3]->find_by_id(u"#vlist_pressed")->visible());
}

TEST_F(VListTest, TapOnAMovingListStopsItWithoutActivating) {
    // The list is still coasting, so the first tap only stops it; the second tap, on a list at
    // rest, activates a row.
    list->set_velocity(-800);
    tap(95);
    EXPECT_TRUE(rows.activated.empty());
    EXPECT_EQ(list->velocity(), 0);
    tap(95);
    EXPECT_EQ(rows.activated.size(), 1u);
}

TEST_F(VListTest, DragCancelsThePressAndFlingsAgainstTheFinger) {
    // 200 pixels upwards in 400 ms: the drag itself cancels the press, so the release activates
    // nothing.
    drag(250, 50);
    EXPECT_TRUE(rows.activated.empty());
    EXPECT_EQ(list->pressed_item(), nullptr);
    // The finger went up: the list moves on upwards, within the fling limit.
    EXPECT_LT(list->velocity(), 0);
    EXPECT_GE(list->velocity(), -VList::kMaxFling);
    const double v = list->velocity();
    list->update(0.1);
    EXPECT_GT(list->velocity(), v);  // friction
    // Friction must bring the velocity to exactly 0, not merely near it, within 200 steps of 50
    // ms.
    for (int i = 0; i < 200 && list->velocity() != 0; ++i) list->update(0.05);
    EXPECT_EQ(list->velocity(), 0);
}

TEST_F(VListTest, RubberBandAtTheTop) {
    // The first row pulled 100 pixels down on a 300-pixel list: a third of the finger's way.
    form.on_pointer_button(at(50, time, true));
    // 20 pixels is enough to start a drag; the position is then set by hand so that the next
    // 30-pixel move shows the rubber band: 100 + 30 / 3 = 110.
    form.on_pointer_move(at(70, time += 20, false));
    ASSERT_TRUE(list->tracker().dragging());
    list->set_scroll_position(100);
    form.on_pointer_move(at(100, time += 20, false));
    EXPECT_NEAR(list->scroll_position(), 110, 1e-9);
    // Released beyond the end: no fling, and it settles back to the margin.
    form.on_pointer_button(at(100, time += 20, false));
    EXPECT_EQ(list->velocity(), 0);
    for (int i = 0; i < 100; ++i) list->update(0.02);
    EXPECT_EQ(list->scroll_position(), 0);
}

// Each expected velocity is exact and opposite in sign to the finger: in "slow", the samples from
// 1250 to 1500 ms cover 50 pixels in 250 ms, 200 pixels per second, so -200. The same holds at
// exactly 250 ms apart, while at 251 ms the earlier sample is too old and the result is 0.
TEST(DragTracker, FlingUsesOnlyTheLastQuarterSecond) {
    const struct {
        const char* what;
        std::vector<DragTracker::Sample> moves;
        double vy;
    } cases[] = {
        // 100 pixels down over 500 ms: only the samples from 1250 ms count.
        {"slow", {{0, 10, 1050}, {0, 20, 1100}, {0, 30, 1150}, {0, 40, 1200}, {0, 50, 1250}, {0, 60, 1300},
                  {0, 70, 1350}, {0, 80, 1400}, {0, 90, 1450}, {0, 100, 1500}}, -200},
        {"within 50 ms", {{0, 40, 1010}, {0, 80, 1030}, {0, 120, 1049}}, 0},
        {"250 ms apart", {{0, 20, 1000}, {0, 70, 1250}}, -200},
        {"251 ms apart", {{0, 20, 1000}, {0, 70, 1251}}, 0},
        {"under the threshold", {{0, 9, 1100}, {0, 5, 1200}}, 0},
    };
    for (const auto& c : cases) {
        DragTracker tracker;
        tracker.press(0, 0, 1000, 0);
        for (const auto& s : c.moves) tracker.move(s.x, s.y, s.time);
        // Compared with EXPECT_EQ, not EXPECT_NEAR, so the tracker must produce these values
        // exactly.
        EXPECT_EQ(tracker.vy(), c.vy) << c.what;
    }
    // The same press with a last argument of 1 keeps a 19-pixel move from starting a drag.
    DragTracker scaled;
    scaled.press(0, 0, 0, 1);
    scaled.move(0, 19, 10);
    EXPECT_FALSE(scaled.dragging());
}

TEST_F(VListTest, CountChangesWhilePressedOrFlungLeaveNoStaleRow) {
    form.on_pointer_button(at(95, time, true));
    // Removing the held row clears pressed_item; the rows below move up, so 0 to 9 still exist and
    // the count drops to 999.
    list->remove_item(3);
    EXPECT_EQ(list->pressed_item(), nullptr);
    form.on_pointer_button(at(95, time += 50, false));
    EXPECT_TRUE(rows.activated.empty());
    EXPECT_EQ(list->count(), 999);
    EXPECT_EQ(indices(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    form.on_pointer_button(at(95, time, true));
    // Shrunk to 5 while held: the move to 300 and the release there, below the last row, activate
    // nothing.
    list->set_count(5);
    form.on_pointer_move(at(300, time += 20, false));
    form.on_pointer_button(at(300, time += 20, false));
    EXPECT_TRUE(rows.activated.empty());

    list->set_count(1000);
    drag(250, 50);
    // Shrunk to 3 during the fling; a second of updates must leave exactly rows 0 to 2.
    list->set_count(3);
    for (int i = 0; i < 20; ++i) list->update(0.05);
    EXPECT_EQ(indices(), (std::vector<std::int32_t>{0, 1, 2}));
}

TEST_F(VListTest, InsertAndRemoveKeepTheRowsConsecutive) {
    const struct {
        bool insert;
        std::int32_t index;
    } steps[] = {{true, 0}, {true, 4}, {false, 2}, {false, 0}, {true, 9}, {false, 9}, {true, 50}, {false, 999}};
    std::int32_t count = 1000;
    for (const auto& s : steps) {
        if (s.insert) list->insert_item(s.index), ++count;
        else list->remove_item(s.index), --count;
        EXPECT_EQ(list->count(), count);
        EXPECT_EQ(indices(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << s.index;
    }
    list->scroll_to(500);
    EXPECT_EQ(indices().front(), 500);
    list->insert_item(0);
    // The row at the top stays in place but its index moves to 501 when a row is inserted above
    // it.
    EXPECT_EQ(indices().front(), 501);
    list->remove_item(0);
    // 503 is already visible, so nothing scrolls and the top stays at 500; 20 is above the rows
    // and is brought to the top.
    list->ensure_visible(503);
    EXPECT_EQ(indices().front(), 500);
    list->ensure_visible(20);
    EXPECT_EQ(indices().front(), 20);
}

TEST_F(VListTest, ProviderWithoutRowsShortensTheListOnScreen) {
    // With refuse_from at 4 only rows 0 to 3 exist; with 0 none do, and a tap on the empty list
    // activates nothing.
    rows.refuse_from = 4;
    list->set_count(1000);
    EXPECT_EQ(indices(), (std::vector<std::int32_t>{0, 1, 2, 3}));
    rows.refuse_from = 0;
    list->set_count(10);
    EXPECT_TRUE(indices().empty());
    tap(50);
    list->update(0.05);
    EXPECT_TRUE(rows.activated.empty());
}

// Rows refused on the way back up, or for an inserted index, end the rows on screen
// there; once the provider gives rows again they come back, always consecutive.
TEST_F(VListTest, RowsRefusedMidwayLeaveTheRowsConsecutive) {
    const auto consecutive = [&] {
        const auto got = indices();
        for (std::size_t i = 1; i < got.size(); ++i)
            if (got[i] != got[i - 1] + 1) return false;
        return true;
    };
    list->scroll_to(500);
    // Every row is now refused, so scrolling up cannot add rows above 500 and 500 stays first.
    rows.refuse_from = 0;
    list->set_scroll_position(list->scroll_position() + 100);  // wants rows above 500
    EXPECT_TRUE(consecutive());
    EXPECT_EQ(indices().front(), 500);
    // The inserted index 502 is refused, which ends the rows after 501.
    list->insert_item(502);
    EXPECT_TRUE(consecutive());
    EXPECT_EQ(indices(), (std::vector<std::int32_t>{500, 501}));
    list->set_scroll_position(list->scroll_position() - 400);  // wants rows below
    EXPECT_TRUE(consecutive());
    // The next movement asks again.
    rows.refuse_from = 1 << 30;
    // Rows are given again; a movement of a single pixel makes the list ask for them, and the
    // updates let it fill the list with at least ten consecutive rows.
    list->set_scroll_position(list->scroll_position() - 1);
    for (int i = 0; i < 100; ++i) list->update(0.02);
    EXPECT_TRUE(consecutive());
    EXPECT_GE(indices().size(), 10u);
}

// The provider may change the list from inside the tap's own call, and the count may
// change while a row is held: no row is touched after it is dropped (ASan checks).
TEST_F(VListTest, ListChangedWhileARowIsHeldOrFromItsOwnTap) {
    const struct {
        const char* what;
        std::function<void(VList&, std::int32_t)> change;
    } changes[] = {
        {"emptied", [](VList& l, std::int32_t) { l.set_count(0); }},
        {"own row removed", [](VList& l, std::int32_t i) { l.remove_item(i); }},
        {"row inserted above", [](VList& l, std::int32_t) { l.insert_item(0); }},
        {"grown", [](VList& l, std::int32_t) { l.set_count(100000); }},
        {"scrolled away", [](VList& l, std::int32_t) { l.scroll_to(700); }},
    };
    // Each change runs twice: once from inside the activation of row 3, and once between a press
    // and its release.
    for (const auto& c : changes) {
        list->set_count(1000);
        rows.activated.clear();
        // From inside the tap.
        rows.on_activated = c.change;
        tap(95);
        rows.on_activated = nullptr;
        list->update(0.02);
        // Still exactly {3}, because Rows records the index before calling the hook.
        EXPECT_EQ(rows.activated, (std::vector<std::int32_t>{3})) << c.what;
        // While the row is held: the release activates nothing or the row under it.
        list->set_count(1000);
        rows.activated.clear();
        form.on_pointer_button(at(95, time, true));
        ASSERT_NE(list->pressed_item(), nullptr) << c.what;
        c.change(*list, 3);
        form.on_pointer_button(at(95, time += 50, false));
        list->update(0.02);
        // The row now under the stylus, if any: whatever the release activated must be that row.
        const VListItem* under = list->item_at(Point{100, 95});
        if (!rows.activated.empty()) {
            ASSERT_NE(under, nullptr) << c.what;
            EXPECT_EQ(rows.activated, (std::vector<std::int32_t>{under->index()})) << c.what;
        }
        const auto got = indices();
        for (std::size_t i = 1; i < got.size(); ++i) ASSERT_EQ(got[i], got[i - 1] + 1) << c.what;
    }
}

TEST_F(VListTest, AListAtRestAsksForNoDrawingEvenWhenEmpty) {
    RenderSurface surface(Size{200, 300});
    // Counts 0, 1000 and 0 again: after a draw and one more update, nothing asks to be drawn.
    for (std::int32_t count : {0, 1000, 0}) {
        list->set_count(count);
        form.update(0.04);
        form.draw(surface, Point{0, 0});
        form.update(0.04);
        EXPECT_FALSE(form.needs_drawing()) << count;
    }
    // Rows the provider refused come once it gives them, and are drawn.
    rows.refuse_from = 0;
    list->set_count(5);
    form.update(0.04);
    form.draw(surface, Point{0, 0});
    // The provider refuses everything here, so the draw has no rows; once rows are given, the next
    // update makes rows 0 to 4 and asks for a draw.
    EXPECT_TRUE(list->items().empty());
    rows.refuse_from = 1 << 30;
    form.update(0.04);
    EXPECT_EQ(indices(), (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(form.needs_drawing());
}

TEST_F(VListTest, KeysMoveAHighlightThatEnterActivates) {
    // The second field is the down flag, as in the button tests; pressing KEY_DOWN puts the
    // highlight on row 0 and, after the release, it glides to row 1.
    EXPECT_TRUE(form.on_key(KeyEvent{KEY_DOWN, 1, 1}));
    EXPECT_EQ(list->highlight(), 0);
    EXPECT_TRUE(form.on_key(KeyEvent{KEY_DOWN, 0, 1}));
    for (int i = 0; i < 100 && list->highlight_speed() != 0; ++i) list->update(0.02);
    EXPECT_EQ(list->highlight_speed(), 0);
    EXPECT_EQ(list->highlight(), 1);  // it glides onto the next row and stops there
    EXPECT_TRUE(form.on_key(KeyEvent{KEY_ENTER, 1, 1}));
    EXPECT_EQ(rows.activated, (std::vector<std::int32_t>{1}));
    drag(250, 50);
    EXPECT_EQ(list->highlight(), -1.0);  // the stylus removes it
}

}  // namespace
}  // namespace threadly

namespace threadly {
namespace {

// A ShellTest gives the form a running application, so the inspector can dump the shown forms.
class VListDumpTest : public testing::ShellTest {};

TEST_F(VListDumpTest, DumpReportsCountAndMaterialisedIndices) {
    Properties properties;
    ASSERT_TRUE(properties.load_skin_bytes(compile_skin(kSkin), device_.app_dir(), 0, u"list.skin"));
    Form form;
    form.load_form(properties, u"FormList");
    Rows rows(properties);
    VList& list = form.bind_as<VList>(u"list");
    list.set_provider(&rows);
    app->show_form(&form, false, false);
    app->tick(true);
    list.set_count(1000);
    list.set_scroll_position(-65);  // rows 2.. from the top of a 536-pixel list
    ShellInspector inspector(*app);
    const std::string dump = inspector.dump_json();
    EXPECT_NE(dump.find("\"type\": \"vlist\", \"id\": \"list\""), std::string::npos) << dump;
    // 65 / 30 puts rows 0 and 1 above the top; 65 + 536 = 601 and 601 / 30 is just over 20, so
    // rows 2 to 20, nineteen in all, are materialised.
    EXPECT_NE(dump.find("\"count\": 1000, \"items\": [2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20]"), std::string::npos)
        << dump;
    app->close_form(&form, false);
}


// A list that grows with its rows (a menu's sheet) takes the height of its rows, also
// when it starts empty and has no height to make rows in.
TEST_F(VListTest, AGrowingListTakesTheHeightOfItsRows) {
    // The list sits at the top of a vertical column with grow set; the colour node takes the rest
    // of the column.
    constexpr char kGrowSkin[] = R"(<skin>
  <node name="FormGrow" id="form">
    <node type="vtable" id="column">
      <node type="vlist" id="list" anchor_y="MIN_SIDE"><int name="grow" value="1"/></node>
      <node type="color" id="rest"><color name="color" value="#000000"/></node>
    </node>
  </node>
  <node name="Row" id="row" anchor_y="MIN_SIDE"><point name="design_size" x="200" y="30"/></node>
</skin>)";
    Properties grow_properties;
    ASSERT_TRUE(grow_properties.load_skin_bytes(compile_skin(kGrowSkin), device_.app_dir(), 0, u"grow.skin"));
    Rows grow_rows(grow_properties);
    Form grow_form;
    grow_form.load_form(grow_properties, u"FormGrow");
    grow_form.place(Point{0, 0}, Size{200, 300});
    VList& grown = grow_form.bind_as<VList>(u"list");
    grown.set_provider(&grow_rows);
    const struct {
        std::int32_t count;
        std::int32_t height;
    } cases[] = {{3, 90}, {1, 30}, {0, 0}, {20, 300}, {2, 60}};
    for (const auto& c : cases) {
        grown.set_count(c.count);
        // Placed again after each count change so that the new height is laid out.
        grow_form.place(Point{0, 0}, Size{200, 300});
        EXPECT_EQ(grown.size().height, c.height) << c.count << " rows";
        // Only up to ten rows fit in 300 pixels, so only then must every row exist.
        if (c.count <= 10) {
            EXPECT_EQ(grown.items().size(), static_cast<std::size_t>(c.count)) << c.count << " rows";
        }
    }
}

}  // namespace
}  // namespace threadly
