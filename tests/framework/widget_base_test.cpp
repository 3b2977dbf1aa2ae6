// The element base's input routing and state propagation, the form's part binding,
// and the button.
#include "framework/button.h"
#include "framework/form.h"
#include "framework/widget_types.h"
#include "skin/file/properties.h"
#include "skin/tessel.h"
#include "tests/framework/framework_fixture.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace threadly {
namespace {

// An element that records what reaches it and handles what it is told to.
class Probe : public Element {
public:
    // Every event is recorded, whether or not handles lets the probe take it.
    bool on_pointer_button(const PointerEvent& event) override {
        buttons.push_back(event);
        return handles;
    }
    bool on_pointer_move(const PointerEvent& event) override {
        moves.push_back(event);
        return handles;
    }
    bool on_key(const KeyEvent& event) override {
        keys.push_back(event);
        return handles;
    }
    std::vector<PointerEvent> buttons, moves;
    std::vector<KeyEvent> keys;
    bool handles = true;
};

// Only makes the protected insert_child callable from the tests.
class Root : public Element {
public:
    using Element::insert_child;
};

// A release and a move carry the same fields; only the handler they are sent to tells them apart.
PointerEvent press(int x, int y) { return PointerEvent{x, y, 0, 0, 1, 0}; }
PointerEvent release(int x, int y) { return PointerEvent{x, y, 0, 0, 0, 0}; }
PointerEvent move(int x, int y) { return PointerEvent{x, y, 0, 0, 0, 0}; }

// Itanium ABI: a pointer to a virtual member holds 1 + its byte offset in the table.
template <class F>
std::ptrdiff_t slot(F f) {
    std::ptrdiff_t raw = 0;
    // The first word of the member pointer is copied out as a raw number; with 8-byte pointers, a
    // raw value of 9 is slot (9 - 1) / 8 = 1.
    std::memcpy(&raw, &f, sizeof raw);
    return (raw - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

TEST(ElementBase, OperationsKeepTheirSlotOrder) {
    // Numbered from 1 with the destructor as 7; here the destructor takes two entries
    // (complete and deleting), so the later ones sit one further on.
    const struct {
        std::ptrdiff_t slot;
        int number;
    } cases[] = {
        {slot(&Element::remove_child), 1},        {slot(&Element::add_child), 2},
        {slot(&Element::child_changed), 3},       {slot(&Element::dump), 4},
        {slot(&Element::set_text_for_id), 5},     {slot(&Element::load), 6},
        {slot(&Element::on_enabled_changed), 8},  {slot(&Element::on_visibility_changed), 9},
        {slot(&Element::update), 10},             {slot(&Element::draw_children), 11},
        {slot(&Element::layout_x), 12},           {slot(&Element::layout_y), 13},
        {slot(&Element::measure_x), 14},          {slot(&Element::reserved_15), 15},
        {slot(&Element::measure_y), 16},          {slot(&Element::reserved_17), 17},
        {slot(&Element::hit_test), 18},           {slot(&Element::on_pointer_move), 19},
        {slot(&Element::on_pointer_button), 20},  {slot(&Element::reserved_21), 21},
        {slot(&Element::on_key), 22},             {slot(&Element::on_char), 23},
    };
    // slot is counted from 0: remove_child at 0 is number 1, so the numbers below 7 compare slot +
    // 1. The destructor fills 6 and 7, so on_enabled_changed at 8 is number 8 and from there on
    // the slot is compared directly.
    for (const auto& c : cases) EXPECT_EQ(c.number < 7 ? c.slot + 1 : c.slot, c.number) << c.number;
    // A plain element declines the reserved operations and characters.
    Element plain;
    EXPECT_FALSE(plain.reserved_15());
    EXPECT_FALSE(plain.reserved_17());
    EXPECT_FALSE(plain.reserved_21());
    EXPECT_FALSE(plain.on_char(u"a"));
}

// Two probes, one covering the root and one over its lower right quarter.
struct Tree {
    Tree() {
        // over is inserted after under, at index 1, and the press test shows the later child is
        // tried first.
        under = static_cast<Probe*>(root.insert_child(std::make_unique<Probe>(), 0));
        over = static_cast<Probe*>(root.insert_child(std::make_unique<Probe>(), 1));
        root.set_rect(Point{0, 0}, Size{100, 100});
        under->set_rect(Point{0, 0}, Size{100, 100});
        over->set_rect(Point{50, 50}, Size{50, 50});
    }
    Root root;
    Probe* under = nullptr;
    Probe* over = nullptr;
};

class ElementTree : public ::testing::Test, public Tree {};

// The rectangle is half-open: 50 to 99 is inside, 100 is outside on either axis, and 49 is outside
// on x.
TEST_F(ElementTree, HitTestIncludesTheTopLeftEdgeOnly) {
    const struct {
        int x, y;
        bool inside;
    } cases[] = {{50, 50, true}, {99, 99, true}, {100, 99, false}, {99, 100, false}, {49, 60, false}};
    for (const auto& c : cases) EXPECT_EQ(over->hit_test(Point{c.x, c.y}), c.inside) << c.x << "," << c.y;
}

TEST_F(ElementTree, PressGoesToTheTopMostChildAndItsMovesAndReleaseFollowIt) {
    // (60, 60) lies in both probes; the top-most one takes the press and holds the stylus.
    EXPECT_TRUE(root.on_pointer_button(press(60, 60)));
    EXPECT_EQ(root.captured_child(), over);
    // The release lands outside the child: it still goes there.
    EXPECT_TRUE(root.on_pointer_move(move(10, 10)));
    EXPECT_TRUE(root.on_pointer_button(release(10, 10)));
    // The press and the release both reached over, plus the one move, and under saw none of them.
    EXPECT_EQ(over->buttons.size(), 2u);
    EXPECT_EQ(over->moves.size(), 1u);
    EXPECT_TRUE(under->buttons.empty());
    EXPECT_EQ(root.captured_child(), nullptr);
    EXPECT_FALSE(root.on_pointer_move(move(10, 10)));  // nobody holds the stylus
}

// Each case builds its own Tree, so the change to over never carries over to the next case.
TEST_F(ElementTree, ChildrenThatDeclineHiddenOrDisabledAreSkipped) {
    const struct {
        const char* what;
        void (*set)(Probe&);
    } cases[] = {
        {"declines", [](Probe& p) { p.handles = false; }},
        {"hidden", [](Probe& p) { p.set_visible(false); }},
        {"disabled", [](Probe& p) { p.set_enabled(false); }},
    };
    for (const auto& c : cases) {
        Tree tree;
        c.set(*tree.over);
        EXPECT_TRUE(tree.root.on_pointer_button(press(60, 60))) << c.what;
        // The press falls through to under, which covers the same point.
        EXPECT_EQ(tree.root.captured_child(), tree.under) << c.what;
    }
}

TEST_F(ElementTree, PressThenHidingGivesOneCancelledRelease) {
    root.on_pointer_button(press(60, 60));
    // Hiding the root while over holds the stylus sends over one extra release, with down 0 and
    // cancelled 1.
    root.set_visible(false);
    ASSERT_EQ(over->buttons.size(), 2u);
    EXPECT_EQ(over->buttons[1].down, 0);
    EXPECT_EQ(over->buttons[1].cancelled, 1);
    EXPECT_EQ(root.captured_child(), nullptr);
    root.set_visible(true);
    root.set_visible(false);
    // Hiding again sends nothing, since the capture was already cleared.
    EXPECT_EQ(over->buttons.size(), 2u);
}

TEST_F(ElementTree, RemovingTheCapturedChildForgetsIt) {
    root.on_pointer_button(press(60, 60));
    // removed now owns the probe, which stays alive here while the root no longer refers to it.
    std::unique_ptr<Element> removed = root.remove_child(over);
    EXPECT_EQ(root.captured_child(), nullptr);
    EXPECT_FALSE(root.on_pointer_move(move(1, 1)));
}

TEST_F(ElementTree, EnabledAndVisibilityReachGrandchildren) {
    // enabled() and visible() report the element's own flag, while accepts_input() and shown()
    // also take in its ancestors.
    root.set_enabled(false);
    EXPECT_FALSE(over->accepts_input());
    EXPECT_TRUE(over->enabled());
    root.set_enabled(true);
    EXPECT_TRUE(over->accepts_input());
    root.set_visible(false);
    EXPECT_FALSE(under->shown());
    EXPECT_TRUE(under->visible());
}

TEST_F(ElementTree, KeysGoToVisibleChildrenInOrderUntilHandled) {
    // under declines but still sees the key, so the key goes on to over, which handles it; with
    // over hidden, no child handles it and the root returns false.
    under->handles = false;
    EXPECT_TRUE(root.on_key(KeyEvent{KEY_ENTER, 1, 1}));
    EXPECT_EQ(under->keys.size(), 1u);
    EXPECT_EQ(over->keys.size(), 1u);
    over->set_visible(false);
    EXPECT_FALSE(root.on_key(KeyEvent{KEY_ENTER, 1, 1}));
    EXPECT_EQ(over->keys.size(), 1u);
}

// A skin with a form whose button has its three state children.
constexpr char kSkin[] = R"(<skin>
  <node name="FormButtons" id="form">
    <node type="button" id="ok" bind_key="SOFT_LEFT" anchor_x="MIN_SIDE" anchor_y="MIN_SIDE">
      <point name="design_size" x="100" y="40"/>
      <string name="text" value="OK"/>
      <node type="color" id="#normal"><color name="color" value="#202020"/></node>
      <node type="color" id="#pressed"><color name="color" value="#E07A1F"/></node>
      <node type="color" id="#disabled"><color name="color" value="#555555"/></node>
    </node>
    <node type="button" id="bad_key" bind_key="NOT_A_KEY" anchor_x="MAX_SIDE" anchor_y="MAX_SIDE">
      <point name="design_size" x="10" y="10"/>
    </node>
  </node>
</skin>)";

// Each drag is copied before keep_x is written, so drags holds what the button reported, and
// keep_x is what the listener hands back.
class Recorder : public ButtonListener {
public:
    void on_click(Button&, const ButtonEvent& event) override { clicks.push_back(event); }
    void on_pressed_changed(Button& button, const ButtonEvent& event) override {
        changes.push_back(event);
        states.push_back(button.pressed());
    }
    void on_drag(Button&, ButtonDrag& drag) override {
        drags.push_back(drag);
        drag.keep_x = keep_x;
    }
    std::vector<ButtonEvent> clicks, changes;
    std::vector<bool> states;
    std::vector<ButtonDrag> drags;
    int keep_x = 0;
};

class ButtonTest : public testing::FrameworkTest {
protected:
    ButtonTest() {
        EXPECT_TRUE(properties.load_skin_bytes(compile_skin(kSkin), device_.app_dir(), 0, u"buttons.skin"));
        form.load_form(properties, u"FormButtons");
        // The ok button is anchored at the top left, 100 by 40, so it covers x 0 to 99 and y 0 to
        // 39 of the 200 by 100 form.
        form.place(Point{0, 0}, Size{200, 100});
        button = &form.bind_as<Button>(u"ok");
        button->set_listener(&recorder);
    }
    WidgetTypes types;
    Properties properties;
    Form form;
    Button* button = nullptr;
    Recorder recorder;
};

TEST_F(ButtonTest, FormBindsPartsAndReportsMissingOnes) {
    EXPECT_EQ(button->bind_key(), KEY_SOFT_LEFT);
    // An unknown key name binds to 0.
    EXPECT_EQ(form.bind_as<Button>(u"bad_key").bind_key(), 0u);
    EXPECT_EQ(button->label(), u"OK");
    EXPECT_THROW(form.bind(u"missing"), tessel::NodeNotFound);
    EXPECT_THROW(form.bind_as<Button>(u"#normal"), tessel::NodeNotFound);  // there, but not a button
    Form other;
    EXPECT_THROW(other.load_form(properties, u"FormNone"), tessel::NodeNotFoundInSkin);
}

TEST_F(ButtonTest, TapClicksOnceWithTheStateChildrenFollowing) {
    EXPECT_EQ(button->shown_state()->id(), u"#normal");
    form.on_pointer_button(press(10, 10));
    EXPECT_EQ(button->shown_state()->id(), u"#pressed");
    EXPECT_TRUE(button->find_by_id(u"#pressed")->visible());
    EXPECT_FALSE(button->find_by_id(u"#normal")->visible());
    form.on_pointer_button(release(12, 12));
    EXPECT_EQ(recorder.changes.size(), 2u);
    ASSERT_EQ(recorder.clicks.size(), 1u);
    // The click carries the release's position, not the press's.
    EXPECT_EQ(recorder.clicks[0].x, 12);
    EXPECT_EQ(recorder.clicks[0].flag, 1);
    EXPECT_EQ(button->shown_state()->id(), u"#normal");
}

TEST_F(ButtonTest, SlideOffThenReleaseChangesTwiceWithoutClick) {
    form.on_pointer_button(press(10, 10));
    // x = 150 lies beyond the 100-pixel button, so the button is reported released there and the
    // release outside clicks nothing.
    form.on_pointer_move(move(150, 10));
    form.on_pointer_button(release(150, 10));
    EXPECT_EQ(recorder.changes.size(), 2u);
    EXPECT_EQ(recorder.states, (std::vector<bool>{true, false}));
    EXPECT_TRUE(recorder.clicks.empty());
}

TEST_F(ButtonTest, HidingWhilePressedCancelsWithoutClick) {
    form.on_pointer_button(press(10, 10));
    form.set_visible(false);
    ASSERT_EQ(recorder.changes.size(), 2u);
    // The second change, caused by hiding, carries flag 1.
    EXPECT_EQ(recorder.changes[1].flag, 1);
    EXPECT_TRUE(recorder.clicks.empty());
}

TEST_F(ButtonTest, DragReportsMovesFromTheAnchorLessWhatTheListenerKept) {
    recorder.keep_x = 3;
    form.on_pointer_button(press(10, 10));
    form.on_pointer_move(move(20, 15));
    form.on_pointer_move(move(25, 15));
    ASSERT_EQ(recorder.drags.size(), 3u);
    // The press reports a drag of 0; the move to (20, 15) reports 10 and 5; the listener kept 3 of
    // x, so the anchor becomes 17, and the next move reports 25 - 17 = 8, while y, with nothing
    // kept, is 15 - 15 = 0.
    EXPECT_EQ(recorder.drags[0].dx, 0);
    EXPECT_EQ(recorder.drags[1].dx, 10);
    EXPECT_EQ(recorder.drags[1].dy, 5);
    EXPECT_EQ(recorder.drags[2].dx, 8);  // 25 - (20 - 3)
    EXPECT_EQ(recorder.drags[2].dy, 0);
}

TEST_F(ButtonTest, BoundKeyClicksWithoutHitTestOtherKeysPass) {
    // SOFT_RIGHT is bound to nothing on this form, so it passes unhandled.
    EXPECT_FALSE(form.on_key(KeyEvent{KEY_SOFT_RIGHT, 1, 1}));
    EXPECT_TRUE(form.on_key(KeyEvent{KEY_SOFT_LEFT, 1, 1}));
    EXPECT_TRUE(button->pressed());
    EXPECT_TRUE(form.on_key(KeyEvent{KEY_SOFT_LEFT, 0, 1}));
    ASSERT_EQ(recorder.clicks.size(), 1u);
    // A key click has no stylus position, so it reports the centre of the 100 by 40 button.
    EXPECT_EQ(recorder.clicks[0].x, 50);  // the centre
    EXPECT_EQ(recorder.clicks[0].y, 20);
}

TEST_F(ButtonTest, DisabledButtonShowsItsStateAndTakesNoPress) {
    button->set_enabled(false);
    EXPECT_EQ(button->shown_state()->id(), u"#disabled");
    // A disabled button ignores the press, so the press and release report no change at all.
    form.on_pointer_button(press(10, 10));
    form.on_pointer_button(release(10, 10));
    EXPECT_TRUE(recorder.changes.empty());
    // Disabled while held by a key: the release is reported cancelled and never clicks.
    button->set_enabled(true);
    form.on_key(KeyEvent{KEY_SOFT_LEFT, 1, 1});
    button->set_enabled(false);
    form.on_key(KeyEvent{KEY_SOFT_LEFT, 0, 1});
    ASSERT_EQ(recorder.changes.size(), 2u);
    EXPECT_EQ(recorder.changes[1].flag, 1);
    EXPECT_TRUE(recorder.clicks.empty());
}

}  // namespace
}  // namespace threadly
