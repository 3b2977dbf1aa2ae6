/*
 * Tests the skin layout engine at three levels. place_child positions one child on one axis from
 * its anchor, preferred size and borders, and distribute shares a table's length among its cells.
 * Whole Element trees are built from skin markup, then measured and placed, and their rectangles
 * are read by id. Further tests check that measures stay cached until a change marks the tree,
 * that no placement callback comes when nothing changed, and how hidden table cells and growing
 * images are sized.
 */
#include "skin/elements/element.h"
#include "skin/elements/element_registry.h"
#include "skin/elements/image_element.h"
#include "skin/elements/layout.h"
#include "skin/elements/table_element.h"
#include "tests/skin/skin_fixture.h"

#include <utility>
#include <vector>

namespace threadly::testing {
namespace {

TEST(PlaceChildTest, EveryModeFollowsItsSizeAndOffsetRule) {
    struct Case {
        Anchor mode;
        std::int32_t parent, preferred, bmin, bmax;
        AxisSpan expected;
    };
    // Some traces. MaxSide in 200 with border_max 10 puts the 50 at 200 - 10 - 50 = 140, and in 40
    // the size is capped at 40 - 10 = 30. MinSide in 100 with border_min 10 caps 150 at 100 - 10 =
    // 90. Center with borders 10 and 30 centres 20 in the 60 between them, giving 10 + 20 = 30.
    const Case cases[] = {
        {Anchor::MaxSide, 200, 50, 0, 10, {140, 50}},
        {Anchor::MaxSide, 40, 50, 0, 10, {0, 30}},  // the offset 0 would be below 1
        {Anchor::Center, 100, 51, 0, 0, {24, 51}},  // 49 / 2 truncated
        {Anchor::CenterNoSize, 100, 150, 0, 0, {0, 150}},
        {Anchor::BothSide, 100, 30, 60, 60, {60, 0}},  // a negative size becomes 0
        {Anchor::BothSideNoSize, 100, 30, 10, 20, {10, 70}},
        {Anchor::MinSide, 100, 150, 10, 5, {10, 90}},
        {Anchor::MinSideNoSize, 100, 150, 10, 5, {10, 150}},
        {Anchor::MaxSideNoSize, 100, 30, 10, 5, {65, 30}},
        {Anchor::Ratio, 100, 150, 10, 5, {10, 85}},
        {Anchor::Center, 100, 20, 10, 30, {30, 20}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(place_child(c.mode, c.parent, c.preferred, c.bmin, c.bmax), c.expected)
            << "mode " << int(c.mode) << " in " << c.parent;
    }
}

// Keeps only the sizes, so a whole distribution can be compared against one vector.
std::vector<std::int32_t> sizes(const std::vector<AxisSpan>& spans) {
    std::vector<std::int32_t> out;
    for (const AxisSpan& s : spans) out.push_back(s.size);
    return out;
}

TEST(DistributeTest, FillsSaturatesSharesTheLeftoverAndShrinks) {
    std::vector<TableCell> cells(2);
    cells[0].preferred = 80;
    cells[0].minimum = 20;
    cells[1].preferred = 40;
    cells[1].minimum = 20;
    // Extra 60 in shares of 30: the second saturates at 40 and carries 10 to the first.
    EXPECT_EQ(sizes(distribute(cells, 100)), (std::vector<std::int32_t>{60, 40}));
    // The second cell starts right where the first one's 60 ends, since these cells have no
    // borders.
    EXPECT_EQ(distribute(cells, 100)[1].offset, 60);
    // Not even the minimums fit: in proportion to them.
    EXPECT_EQ(sizes(distribute(cells, 30)), (std::vector<std::int32_t>{15, 15}));
    // Room beyond the preferred sizes stays unused without ratios...
    EXPECT_EQ(sizes(distribute(cells, 200)), (std::vector<std::int32_t>{80, 40}));
    // ...and is shared by them.
    cells[0].ratio = cells[1].ratio = 1;
    // The 80 beyond the preferred 120 is shared 1 : 1, giving 80 + 40 and 40 + 40.
    EXPECT_EQ(sizes(distribute(cells, 200)), (std::vector<std::int32_t>{120, 80}));
    EXPECT_EQ(distribute(cells, 200)[1].offset, 120);
    // No room at all.
    EXPECT_EQ(sizes(distribute(cells, 0)), (std::vector<std::int32_t>{0, 0}));
}

TEST(DistributeTest, MarginsRatiosAboveOneAndOddMeasuresStayInsideTheTable) {
    std::vector<TableCell> cells(3);
    for (TableCell& c : cells) {
        c.preferred = 10;
        c.minimum = 10;
        c.border_min = 2;
        c.border_max = 3;
    }
    cells[1].ratio = 3;
    cells[2].ratio = 1;
    // 100 - 15 of margins - 30 preferred = 55 left over, shared 3 : 1.
    const std::vector<AxisSpan> spans = distribute(cells, 100);
    // Of the 55, the ratio-3 cell gets 55 x 3 / 4 = 41 truncated and the ratio-1 cell gets the 14
    // that remain. The sizes therefore add up to 85, and the table ends exactly at 100.
    EXPECT_EQ(sizes(spans), (std::vector<std::int32_t>{10, 51, 24}));
    EXPECT_EQ(spans[0].offset, 2);
    // 17 is 2 + 10 + 3 + 2: the first cell's border_min, size and border_max, then the second
    // cell's border_min.
    EXPECT_EQ(spans[1].offset, 17);
    EXPECT_EQ(spans[2].offset, 17 + 51 + 3 + 2);
    EXPECT_EQ(spans[2].offset + spans[2].size + 3, 100);

    // A cell whose minimum is above its preferred size neither stalls the filling
    // nor makes the others lose their shares.
    std::vector<TableCell> odd(2);
    odd[0].preferred = 10;
    odd[0].minimum = 30;
    odd[1].preferred = 50;
    odd[1].minimum = 10;
    // The first cell gets its minimum 30 even though it prefers 10, and the second takes the
    // remaining 30 of the 60.
    EXPECT_EQ(sizes(distribute(odd, 60)), (std::vector<std::int32_t>{30, 30}));
}

// Builds the Form element from markup loaded into the fixture's properties and places it at the
// origin; rect looks up a descendant by id.
class LayoutTest : public SkinTest {
protected:
    SkinElementTypes types;
    Element form;

    void build(const std::string& body, Size size) {
        load(body);
        ASSERT_TRUE(form.load_from_skin(properties, u"Form"));
        form.place(Point{}, size);
    }
    Rect rect(std::u16string_view id) { return form.bind(id).rect(); }
};

TEST_F(LayoutTest, ChildrenArePlacedByTheirAnchorsInsideTheParent) {
    build(R"(<node name="Form">
               <node type="node" id="panel">
                 <point name="border_min" x="10" y="20"/>
                 <point name="border_max" x="10" y="20"/>
                 <node type="color" id="right" anchor_x="MAX_SIDE" anchor_y="CENTER">
                   <point name="design_size" x="50" y="51"/>
                   <point name="border_max" x="10" y="0"/>
                 </node>
                 <node type="color" id="lower" anchor_x="center" anchor_y="MIN_SIDE">
                   <point name="design_size" x="50" y="10"/>
                 </node>
               </node>
             </node>)",
          Size{220, 140});
    // With no anchors the panel fills the form inside its borders: 220 - 10 - 10 wide and 140 - 20
    // - 20 high.
    EXPECT_EQ(rect(u"panel"), (Rect{10, 20, 200, 100}));
    EXPECT_EQ(rect(u"right"), (Rect{150, 44, 50, 51}));  // x 10 + 140, y 20 + 49 / 2
    // A keyword in lower case is no keyword: BOTH_SIDE fills the width.
    EXPECT_EQ(rect(u"lower"), (Rect{10, 20, 200, 10}));
}

TEST_F(LayoutTest, MeasuresTakeDesignSizesAndContributingChildrenOnly) {
    build(R"(<node name="Form">
               <node type="node" id="group" anchor_x="MIN_SIDE">
                 <point name="design_size" x="20" y="5"/>
                 <node type="color" anchor_x="MIN_SIDE">
                   <point name="design_size" x="30" y="5"/>
                   <point name="border_min" x="4" y="0"/>
                   <point name="border_max" x="6" y="0"/>
                 </node>
                 <node type="color" anchor_x="CENTER_NO_SIZE"><point name="design_size" x="500" y="5"/></node>
               </node>
             </node>)",
          Size{300, 100});
    Element& group = form.bind(u"group");
    EXPECT_EQ(group.horizontal_measure().preferred, 40);  // 4 + 30 + 6; the 500 does not count
    EXPECT_EQ(group.horizontal_measure().minimum, 40);
    // Anchored MIN_SIDE, the group takes its measured 40 rather than its design width 20.
    EXPECT_EQ(group.rect().width, 40);
    // The child anchored without size is centred in the group and keeps its width.
    EXPECT_EQ(group.child(1)->rect().width, 500);
    // Centring 500 in 40 would give a negative offset; it ends at 0, as in the CenterNoSize case
    // above.
    EXPECT_EQ(group.child(1)->rect().x, 0);
}

// Counts measure_x calls, so the test can see when a cached measure is reused instead of
// recomputed.
class CountingElement : public Element {
public:
    int measures = 0;
    void measure_x(Measure& measure) override {
        ++measures;
        Element::measure_x(measure);
    }
};

// Records the axis of each placement callback, in call order.
class CountingObserver : public PlacementObserver {
public:
    std::vector<Axis> placed;
    void on_placed(Element&, Axis axis) override { placed.push_back(axis); }
};

TEST_F(LayoutTest, MeasuresAreCachedAndPlacementRunsOnlyWhenSomethingChanged) {
    build(R"(<node name="Form"><node type="color" id="c"><point name="design_size" x="5" y="5"/></node></node>)",
          Size{100, 50});
    Element& c = form.bind(u"c");
    CountingObserver observer;
    c.set_placement_observer(&observer);

    // build already placed the form at this exact size.
    form.place(Point{}, Size{100, 50});
    EXPECT_TRUE(observer.placed.empty());  // unchanged: nothing happens
    form.place(Point{}, Size{80, 50});
    EXPECT_EQ(observer.placed, (std::vector<Axis>{Axis::X, Axis::Y}));  // x first
    // With no anchors the colour element fills the whole 80 x 50 form.
    EXPECT_EQ(c.rect(), (Rect{0, 0, 80, 50}));
    EXPECT_FALSE(form.needs_layout());

    auto owned = std::make_unique<CountingElement>();
    CountingElement* counting = owned.get();
    counting->set_design_size(Point{5, 5});
    // Inserting a child at index 0 marks the form as needing layout before anything is placed.
    form.add_child(std::move(owned), 0, properties, node(u"Form"), u"node");
    EXPECT_TRUE(form.needs_layout());
    observer.placed.clear();
    form.place(Point{}, Size{80, 50});
    EXPECT_EQ(counting->measures, 1);
    EXPECT_TRUE(observer.placed.empty());  // the sibling's placement did not change
    form.horizontal_measure();
    counting->horizontal_measure();
    // Both measures come from the cache, so the count stays at the one call made during placement.
    EXPECT_EQ(counting->measures, 1);

    // A change marks the chain up to the root; the next measure asks again.
    counting->set_design_size(Point{7, 7});
    EXPECT_TRUE(form.needs_layout());
    form.horizontal_measure();
    EXPECT_EQ(counting->measures, 2);
}

TEST_F(LayoutTest, TablesShareTheirLengthAndHiddenChildrenGiveUpTheirShare) {
    build(R"(<node name="Form">
               <node type="htable" id="row" anchor_y="MIN_SIDE">
                 <node type="color" id="a"><point name="design_size" x="80" y="10"/><int name="table_ratio" value="1"/></node>
                 <node type="color" id="b"><point name="design_size" x="40" y="12"/><int name="table_ratio" value="1"/></node>
               </node>
               <node type="vtable" id="column" anchor_x="MIN_SIDE" anchor_y="MIN_SIDE">
                 <point name="border_min" x="0" y="20"/>
                 <node type="color" id="top"><point name="design_size" x="7" y="15"/></node>
                 <node type="color" id="bottom"><point name="design_size" x="9" y="25"/></node>
               </node>
             </node>)",
          Size{200, 100});
    // Design sizes are both measures, so the leftover 80 is shared 40 and 40.
    EXPECT_EQ(rect(u"a"), (Rect{0, 0, 120, 12}));
    EXPECT_EQ(rect(u"b"), (Rect{120, 0, 80, 12}));
    // The row is anchored MIN_SIDE vertically, so its height is its tallest cell, 12. Both cells
    // take that height, even though a's design height is 10.
    EXPECT_EQ(form.bind(u"row").vertical_measure().preferred, 12);
    // The column stacks 15 + 25 = 40 below its border_min of 20, and it is as wide as its widest
    // child, 9.
    EXPECT_EQ(rect(u"column"), (Rect{0, 20, 9, 40}));
    EXPECT_EQ(rect(u"top"), (Rect{0, 20, 9, 15}));
    // bottom starts where top ends: 20 + 15 = 35.
    EXPECT_EQ(rect(u"bottom"), (Rect{0, 35, 9, 25}));

    form.bind(u"a").set_visible(false);
    form.place(Point{}, Size{200, 100});
    // With a hidden, b alone takes the whole 200.
    EXPECT_EQ(rect(u"b"), (Rect{0, 0, 200, 12}));
    EXPECT_EQ(rect(u"a"), (Rect{0, 0, 120, 12}));  // a hidden child keeps its old rectangle
    // The hidden cell no longer adds its 80 to the row's preferred width.
    EXPECT_EQ(form.bind(u"row").horizontal_measure().preferred, 40);
}

TEST_F(LayoutTest, GrowingImagesTakeThePictureSizeKeepingItsProportions) {
    // A 40 x 10 picture whose every pixel is 0xFFFF.
    write_picture(dir(), "wide", 40, 10, [](int, int) { return 0xFFFF; });
    build(R"(<node name="Form">
               <node type="image" id="plain" anchor_x="MIN_SIDE" anchor_y="MIN_SIDE">
                 <picture name="src" file="wide"/><int name="grow" value="1"/>
               </node>
               <node type="image" id="kept" anchor_x="BOTH_SIDE" anchor_y="MIN_SIDE">
                 <picture name="src" file="wide"/><int name="grow" value="1"/><int name="save_aspect_ratio" value="1"/>
               </node>
             </node>)",
          Size{20, 100});
    EXPECT_EQ(rect(u"plain"), (Rect{0, 0, 20, 10}));  // MIN_SIDE: min(40, 20)
    // The minimum width stays at the picture's 40 even though the element is placed 20 wide.
    EXPECT_EQ(form.bind(u"plain").horizontal_measure().minimum, 40);
    EXPECT_EQ(rect(u"kept"), (Rect{0, 0, 20, 5}));  // 20 x 10 / 40
    form.place(Point{}, Size{80, 100});
    // At width 80 the height stays at the picture's 10 instead of growing to 80 x 10 / 40 = 20.
    EXPECT_EQ(rect(u"kept"), (Rect{0, 0, 80, 10}));
}

}  // namespace
}  // namespace threadly::testing
