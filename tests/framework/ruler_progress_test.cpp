// The alphabet ruler (cells fitted to the room, letters spread over them, the letter
// under the stylus reported while pressed and dragged) and the progress bar.
#include "framework/alphabet_ruler.h"
#include "framework/button.h"
#include "framework/form.h"
#include "framework/progress.h"
#include "framework/widget_types.h"
#include "skin/elements/text_element.h"
#include "skin/file/properties.h"
#include "skin/tessel.h"
#include "tests/framework/framework_fixture.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace threadly {
namespace {

// In FormRuler, "ruler_button" is 20 wide at the right edge and holds the "ruler_table".
// "ruler_button2" is 20 wide at the left edge. FormNoTable lacks the table. Each letter cell is 20
// high. The progress bar's "#line" has a border of 2 on each side.
constexpr char kSkin[] = R"(<skin>
  <node name="FormRuler" id="form">
    <node type="button" id="ruler_button" anchor_x="MAX_SIDE"><point name="design_size" x="20" y="0"/>
      <node type="vtable" id="ruler_table"/>
    </node>
    <node type="button" id="ruler_button2" anchor_x="MIN_SIDE"><point name="design_size" x="20" y="0"/></node>
  </node>
  <node name="FormNoTable" id="form">
    <node type="button" id="ruler_button"/>
  </node>
  <node name="AlphabetRulerText" type="text" id="cell"><point name="design_size" x="20" y="20"/></node>
  <node name="FormProgress" id="form">
    <node type="progress" id="bar" anchor_y="MIN_SIDE"><point name="design_size" x="0" y="10"/>
      <node type="color" id="back"><color name="color" value="#000000"/></node>
      <node type="color" id="#line"><color name="color" value="#00FF00"/>
        <point name="border_min" x="2" y="0"/><point name="border_max" x="2" y="0"/>
      </node>
    </node>
  </node>
</skin>)";

// Returns `count` consecutive capital letters starting at A; the tests ask for at most 26.
std::vector<std::u16string> alphabet(std::size_t count) {
    std::vector<std::u16string> letters;
    for (std::size_t i = 0; i < count; ++i) letters.push_back(std::u16string(1, static_cast<char16_t>(u'A' + i)));
    return letters;
}

// The fifth field is the pressed flag: it is 1 for a press and 0 for a release or a move.
PointerEvent press(int x, int y) { return PointerEvent{x, y, 0, 0, 1, 0}; }
PointerEvent release(int x, int y) { return PointerEvent{x, y, 0, 0, 0, 0}; }
PointerEvent move(int x, int y) { return PointerEvent{x, y, 0, 0, 0, 0}; }

class Letters : public RulerListener {
public:
    // Each event is stored in order, so the tests can check press, drag, move and release one by
    // one.
    void on_ruler_letter(AlphabetRuler&, const RulerEvent& event) override { events.push_back(event); }
    std::vector<RulerEvent> events;
};

class SkinTest : public testing::FrameworkTest {
protected:
    SkinTest() { EXPECT_TRUE(properties.load_skin_bytes(compile_skin(kSkin), device_.app_dir(), 0, u"ruler.skin")); }
    WidgetTypes types;
    Properties properties;
};

class RulerTest : public SkinTest {
protected:
    RulerTest() {
        form.load_form(properties, u"FormRuler");
        // A form 260 high gives the table room for 13 cells of 20.
        form.place(Point{0, 0}, Size{100, 260});
        ruler.attach(form, properties);
    }
    // The cell texts are joined in order, so the result shows which letters were given a cell.
    std::u16string shown() const {
        std::u16string text;
        for (const TextElement* cell : ruler.cells()) text += cell->text();
        return text;
    }
    Form form;
    Letters letters;
    AlphabetRuler ruler{&letters, u"AlphabetRulerText"};
};

TEST_F(RulerTest, CellsFitTheRoomAndSpreadTheLetters) {
    const struct {
        std::size_t letters;
        int height;      // of the form and so of "ruler_button"
        int border;      // of "ruler_table", top and bottom
        const char16_t* shown;
    } cases[] = {
        {26, 260, 0, u"ACEGIKMOQSUWY"},  // 13 cells: every second letter
        {26, 280, 10, u"ACEGIKMOQSUWY"}, // the table's borders are not room
        {5, 260, 0, u"ABCDE"},           // room to spare: one cell a letter
        {26, 60, 0, u"AIR"},             // 3 cells: letters 0, 26/3, 52/3
        {26, 19, 0, u""},                // no room for one cell
        {26, 0, 0, u""},
        {0, 260, 0, u""},                // no letters
    };
    // Room is the table height minus both borders, divided into 20-high cells, with cell i showing
    // letter i*letters/cells. For example, at height 60 there are 3 cells, showing letters 0,
    // 26/3=8 (I) and 52/3=17 (R). With 280 high and borders of 10, 260 remain and give 13 cells
    // again.
    for (const auto& c : cases) {
        ruler.table()->set_borders(Point{0, c.border}, Point{0, c.border});
        ruler.set_letters(alphabet(c.letters));
        form.place(Point{0, 0}, Size{100, c.height});
        EXPECT_EQ(ruler.cell_height(), 20);
        EXPECT_EQ(shown(), c.shown) << c.letters << " letters, height " << c.height;
        // After every relayout, the table holds exactly one child per cell, so cells left over
        // from an earlier layout are removed.
        EXPECT_EQ(ruler.table()->child_count(), ruler.cells().size());
    }
}

TEST_F(RulerTest, TouchesMapTheTableOntoEveryLetter) {
    ruler.set_letters(alphabet(26));
    ASSERT_EQ(ruler.cells().size(), 13u);
    ASSERT_EQ(ruler.table()->size().height, 260);
    const struct {
        int y;
        std::uint32_t index;
    } cases[] = {
        {5, 0}, {15, 1},  // the lower half of the first cell: a letter without a cell
        {20, 2}, {259, 25}, {-40, 0}, {400, 25},  // outside: clamped
    };
    // The letter is y*26/260 over the 260-high table: 5 gives 0, 15 gives 1, 20 gives 2 and 259
    // gives 25. Positions above the table give 0 and positions below it give 25.
    for (const auto& c : cases) EXPECT_EQ(ruler.letter_at(c.y), c.index) << c.y;
}

TEST_F(RulerTest, PressDragAndReleaseReportTheLetterUnderTheStylus) {
    ruler.set_letters(alphabet(26));
    // At x=90 the stylus is on the right-hand "ruler_button". A press at y 15 gives B twice (the
    // press and its drag), a move to 55 gives F, and the release at 105 gives K with `pressed` 0.
    form.on_pointer_button(press(90, 15));
    form.on_pointer_move(move(90, 55));
    form.on_pointer_button(release(90, 105));
    const struct {
        std::u16string letter;
        std::uint8_t pressed;
    } expected[] = {{u"B", 1}, {u"B", 1}, {u"F", 1}, {u"K", 0}};  // press, its drag, a move, release
    ASSERT_EQ(letters.events.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(letters.events[i].letter, expected[i].letter) << i;
        EXPECT_EQ(letters.events[i].index, static_cast<std::uint32_t>(expected[i].letter[0] - u'A')) << i;
        EXPECT_EQ(letters.events[i].pressed, expected[i].pressed) << i;
        EXPECT_EQ(letters.events[i].cancelled, 0) << i;
    }
}

TEST_F(RulerTest, TheSecondButtonReportsTooAndHidingCancels) {
    ruler.set_letters(alphabet(26));
    // At x=5 the stylus is on the left-hand button, and y 255 gives Z. Hiding the form while
    // pressed ends with an event that has `pressed` 0 and `cancelled` 1.
    form.on_pointer_button(press(5, 255));
    form.set_visible(false);
    ASSERT_FALSE(letters.events.empty());
    EXPECT_EQ(letters.events.front().letter, u"Z");
    EXPECT_EQ(letters.events.back().pressed, 0);
    EXPECT_EQ(letters.events.back().cancelled, 1);
}

TEST_F(RulerTest, AnEmptyRulerReportsNothing) {
    const struct {
        std::size_t letters;
        int height;
    } cases[] = {{0, 260}, {26, 10}};
    for (const auto& c : cases) {
        ruler.set_letters(alphabet(c.letters));
        form.place(Point{0, 0}, Size{100, c.height});
        form.on_pointer_button(press(90, 5));
        form.on_pointer_move(move(90, 8));
        form.on_pointer_button(release(90, 8));
        EXPECT_TRUE(letters.events.empty()) << c.letters << " letters, height " << c.height;
        EXPECT_FALSE(ruler.letter_at(5).has_value());
    }
}

TEST_F(RulerTest, AttachingToANewTreeForgetsTheOldCells) {
    ruler.set_letters(alphabet(26));
    auto other = std::make_unique<Form>();
    other->load_form(properties, u"FormRuler");
    other->place(Point{0, 0}, Size{100, 60});
    // The ruler moves to a 60-high tree, so the next layout gives 3 cells there.
    ruler.attach(*other, properties);
    form.delete_children();  // the old cells die with their tree
    ruler.set_letters(alphabet(26));
    EXPECT_EQ(shown(), u"AIR");
    EXPECT_EQ(ruler.table(), other->find_by_id(u"ruler_table"));
}

// The screen owns the ruler and the form owns its buttons: either may go first, and
// neither is left calling the other (ASan checks the builds that run this).
TEST_F(SkinTest, RulerAndItsFormMayBeDestroyedInEitherOrder) {
    // `letters` outlives all three blocks, and the final check shows the first ruler of each block
    // reported nothing.
    Letters letters;
    {
        // The ruler first: the buttons outlive it and must not call it.
        Form form;
        form.load_form(properties, u"FormRuler");
        form.place(Point{0, 0}, Size{100, 260});
        auto ruler = std::make_unique<AlphabetRuler>(&letters, u"AlphabetRulerText");
        ruler->attach(form, properties);
        ruler->set_letters(alphabet(26));
        Button& button = form.bind_as<Button>(AlphabetRuler::kButton);
        Button& button2 = form.bind_as<Button>(AlphabetRuler::kButton2);
        // Destroying the ruler clears the listener and placement observer of both buttons. The
        // presses, moves and new placement that follow must therefore reach no one.
        ruler.reset();
        EXPECT_EQ(button.listener(), nullptr);
        EXPECT_EQ(button2.listener(), nullptr);
        EXPECT_EQ(button.placement_observer(), nullptr);
        form.on_pointer_button(press(90, 15));
        form.on_pointer_move(move(90, 55));
        form.on_pointer_button(release(90, 55));
        form.on_pointer_button(press(5, 15));
        form.on_pointer_button(release(5, 15));
        form.place(Point{0, 0}, Size{100, 300});  // a new height no longer reaches it
        EXPECT_TRUE(letters.events.empty());
    }
    {
        // The form first: the ruler forgets the tree and never touches it again.
        AlphabetRuler ruler(&letters, u"AlphabetRulerText");
        auto form = std::make_unique<Form>();
        form->load_form(properties, u"FormRuler");
        form->place(Point{0, 0}, Size{100, 260});
        ruler.attach(*form, properties);
        ruler.set_letters(alphabet(26));
        ASSERT_EQ(ruler.cells().size(), 13u);
        // Once the form is gone, the ruler holds no cells, button or table and finds no letter. It
        // still stores new letters and survives a layout without a tree.
        form.reset();
        EXPECT_TRUE(ruler.cells().empty());
        EXPECT_EQ(ruler.button(), nullptr);
        EXPECT_EQ(ruler.table(), nullptr);
        EXPECT_FALSE(ruler.letter_at(15).has_value());
        ruler.set_letters(alphabet(5));
        ruler.layout();
        EXPECT_EQ(ruler.letters().size(), 5u);
    }  // and the ruler's own destruction does not reach for the dead buttons
    {
        // A button whose listener was replaced keeps the new one.
        Form form;
        form.load_form(properties, u"FormRuler");
        Letters other;
        auto ruler = std::make_unique<AlphabetRuler>(&letters, u"AlphabetRulerText");
        auto replacement = std::make_unique<AlphabetRuler>(&other, u"AlphabetRulerText");
        ruler->attach(form, properties);
        Button& button = form.bind_as<Button>(AlphabetRuler::kButton);
        const ButtonListener* before = button.listener();
        // A second ruler attached to the same form takes over the button's listener. Destroying
        // the first ruler then leaves the new listener in place, and destroying the replacement
        // clears it.
        replacement->attach(form, properties);
        EXPECT_NE(button.listener(), before);
        ruler.reset();
        EXPECT_NE(button.listener(), nullptr);
        form.place(Point{0, 0}, Size{100, 260});
        replacement->set_letters(alphabet(26));
        form.on_pointer_button(press(90, 15));
        form.on_pointer_button(release(90, 15));
        EXPECT_EQ(other.events.size(), 3u);  // press, its drag, release
        replacement.reset();
        EXPECT_EQ(button.listener(), nullptr);
    }
    EXPECT_TRUE(letters.events.empty());
}

TEST_F(RulerTest, AttachingElsewhereUnhooksTheOldButtons) {
    ruler.set_letters(alphabet(26));
    Form other;
    other.load_form(properties, u"FormRuler");
    other.place(Point{0, 0}, Size{100, 260});
    ruler.attach(other, properties);
    // Once the ruler is attached to `other`, the buttons of the first form report nothing, and
    // only those of `other` do.
    ruler.set_letters(alphabet(26));
    form.on_pointer_button(press(90, 15));
    form.on_pointer_button(release(90, 15));
    EXPECT_TRUE(letters.events.empty());
    other.on_pointer_button(press(90, 15));
    other.on_pointer_button(release(90, 15));
    EXPECT_FALSE(letters.events.empty());
    ruler.attach(form, properties);  // back before `other` goes
}

TEST_F(SkinTest, RulerPartsAndLetterNodeAreRequired) {
    Letters letters;
    Form no_table;
    no_table.load_form(properties, u"FormNoTable");
    AlphabetRuler ruler(&letters, u"AlphabetRulerText");
    // A form without "ruler_table" throws NodeNotFound on attach. A cell node name missing from
    // the skin throws NodeNotFoundInSkin.
    EXPECT_THROW(ruler.attach(no_table, properties), tessel::NodeNotFound);
    Form form;
    form.load_form(properties, u"FormRuler");
    AlphabetRuler no_node(&letters, u"NoSuchNode");
    EXPECT_THROW(no_node.attach(form, properties), tessel::NodeNotFoundInSkin);
}

TEST_F(SkinTest, ProgressLineFollowsTheValueWithinItsBorders) {
    Form form;
    form.load_form(properties, u"FormProgress");
    // A width of 104 minus the line's 2+2 border leaves 100 for the line, which starts at x=2.
    form.place(Point{0, 0}, Size{104, 50});
    auto* bar = form.find_as<Progress>(u"bar");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->line(), nullptr);
    const struct {
        int value, total, width;
    } cases[] = {
        {0, 10, 0}, {5, 10, 50}, {10, 10, 100}, {15, 10, 100}, {-3, 10, 0}, {5, 0, 0},
        {1, 3, 33}, {2'000'000'000, 2'000'000'000, 100},
    };
    for (const auto& c : cases) {
        bar->set_progress(c.value, c.total);
        EXPECT_EQ(bar->line()->size().width, c.width) << c.value << "/" << c.total;
        EXPECT_EQ(bar->line()->position().x, 2);
        // Laid out again (a new width), the line keeps the same share.
        form.place(Point{0, 0}, Size{204, 50});
        EXPECT_EQ(bar->line()->size().width, c.total > 0 ? c.width * 2 : 0) << c.value << "/" << c.total;
        form.place(Point{0, 0}, Size{104, 50});
    }
}

}  // namespace
}  // namespace threadly
