/*
 * Tests how skin elements loaded from markup draw onto an 8 × 4 surface. It covers colour fills
 * and clips, cached subtrees that redraw only when marked, and images drawn by mask, constant
 * alpha or plain copy. It also covers aspect-ratio fitting, multinode children shown as a timed
 * movie, and visibility animations. The fixture loads the markup through SkinTest::load, loads the
 * node "Form" into form and gives every element, recursively, the whole surface, so each test then
 * narrows single elements with set_rect. Drawing starts at the origin, and results are read back
 * with at(x, y).
 */
#include "skin/draw/render_surface.h"
#include "skin/elements/color_element.h"
#include "skin/elements/element.h"
#include "skin/elements/element_registry.h"
#include "skin/elements/image_element.h"
#include "skin/elements/multinode_element.h"
#include "skin/elements/visibility_animation.h"
#include "tests/skin/skin_fixture.h"

namespace threadly::testing {
namespace {

class ElementDrawTest : public SkinTest {
protected:
    SkinElementTypes types;
    // Root element; tests may reload it from another node and then place it again.
    Element form;
    // gtest makes a fresh fixture, and so a fresh surface, for each test.
    RenderSurface surface{Size{8, 4}};

    // Loads the node "Form" and gives every element the whole surface.
    void build(const std::string& body, std::uint32_t scale = 0) {
        load(body, scale);
        // An ASSERT in a helper returns only from build, so the calling test goes on after a
        // failed load.
        ASSERT_TRUE(form.load_from_skin(properties, u"Form"));
        place(form);
    }
    void place(Element& e) {
        // The recursion reaches every descendant and overwrites any rect set earlier.
        e.set_rect(Point{}, surface.size());
        for (std::size_t i = 0; i < e.child_count(); ++i) place(*e.child(i));
    }
    std::uint16_t at(int x, int y) const { return surface.bitmap().pixel(x, y); }
};

TEST_F(ElementDrawTest, ColourElementsFillAndLaterChildrenDrawOnTop) {
    build(R"(<node name="Form">
               <node type="color"><color name="color" value="#FFFFFF"/></node>
               <node type="clip" id="clip"><node type="color"><color name="color" value="#0000FF"/></node></node>
             </node>)");
    // The clip covers x 2 to 4 and y 1 to 2. Its child still has the whole surface but draws only
    // inside it, so (4, 2) is blue while (5, 2) and (2, 3) stay white.
    form.bind(u"clip").set_rect(Point{2, 1}, Size{3, 2});
    form.draw(surface, Point{});
    EXPECT_EQ(at(0, 0), 0xFFFF);
    EXPECT_EQ(at(2, 1), 0x001F);  // the clip's child fills everything, but only inside the clip
    EXPECT_EQ(at(4, 2), 0x001F);
    EXPECT_EQ(at(5, 2), 0xFFFF);
    EXPECT_EQ(at(2, 3), 0xFFFF);

    // A hidden clip draws none of its children, and the white fill drawn first covers the old
    // blue.
    form.bind(u"clip").set_visible(false);
    form.draw(surface, Point{});
    EXPECT_EQ(at(2, 1), 0xFFFF);
}

TEST_F(ElementDrawTest, ACachedElementRedrawsOnlyWhenItNeedsDrawing) {
    build(R"(<node name="Form">
               <node type="node" id="cached"><int name="cache" value="1"/>
                 <node type="color" id="fill"><color name="color" value="#FF0000"/></node>
               </node>
             </node>)");
    // The first draw fills the cached node red, 0xF800.
    form.draw(surface, Point{});
    EXPECT_EQ(at(3, 3), 0xF800);
    auto& fill = static_cast<ColorElement&>(form.bind(u"fill"));
    // Changing a descendant's colour marks the cached ancestor as needing drawing; the next draw
    // repaints it green and clears the mark.
    fill.set_color(Color{0, 255, 0, 255});
    EXPECT_TRUE(form.bind(u"cached").needs_drawing());
    form.draw(surface, Point{});
    EXPECT_EQ(at(3, 3), 0x07E0);
    EXPECT_FALSE(form.bind(u"cached").needs_drawing());
}

TEST_F(ElementDrawTest, CacheAlphaBlendsTheCachedPicture) {
    // Without "cache_alpha" the key colour of an empty cache is copied as is; with
    // alpha 0 (colour key) the background shows through.
    build(R"(<node name="Form">
               <node type="color"><color name="color" value="#FFFFFF"/></node>
               <node type="node"><int name="cache" value="1"/></node>
               <node type="node" id="keyed"><int name="cache" value="1"/><int name="cache_alpha" value="0"/></node>
             </node>)");
    // Child 1 is the plain cache. Hidden, it leaves the white fill showing. Visible, its empty
    // cache is copied key colour and all, and the keyed sibling drawn after it lets that key show
    // through at (0, 0).
    form.child(1)->set_visible(false);
    form.draw(surface, Point{});
    EXPECT_EQ(at(0, 0), 0xFFFF);
    form.child(1)->set_visible(true);
    form.draw(surface, Point{});
    EXPECT_EQ(at(0, 0), kColorKey);
}

TEST_F(ElementDrawTest, ImagesUseMaskThenAlphaThenPlainCopy) {
    // Weight 0 on the left pixel and 31 on the right, held in the mask's blue bits.
    write_picture(dir(), "pic", 2, 1, [](int, int) { return 0x4208; });  // translucent pixels
    write_picture(dir(), "pic_mask", 2, 1, [](int x, int) { return x == 0 ? 0 : 31; });
    build(R"(<node name="Form">
               <node type="color"><color name="color" value="#FFFFFF"/></node>
               <node type="image" id="masked"><picture name="src" file="pic"/><picture name="mask" file="pic_mask"/></node>
             </node>
             <node name="Alpha">
               <node type="color"><color name="color" value="#FFFFFF"/></node>
               <node type="image"><picture name="src" file="pic"/><int name="alpha" value="256"/></node>
             </node>
             <node name="Plain">
               <node type="image"><picture name="src" file="pic"/></node>
             </node>)");
    form.draw(surface, Point{});
    EXPECT_EQ(at(0, 0), 0xFFFF);  // mask 0 keeps the background
    EXPECT_EQ(at(1, 0), 0x4208);  // mask 31 copies the source

    // The same form is reloaded from the node Alpha and placed again over the whole surface.
    ASSERT_TRUE(form.load_from_skin(properties, u"Alpha"));
    place(form);
    form.draw(surface, Point{});
    // Alpha 256 is constant-alpha level 4, the opaque-only rule, so the translucent picture is
    // skipped and white remains.
    EXPECT_EQ(at(1, 0), 0xFFFF);  // opaque only: translucent pixels are skipped

    ASSERT_TRUE(form.load_from_skin(properties, u"Plain"));
    place(form);
    form.draw(surface, Point{});
    // Without mask or alpha, the 2 × 1 picture is copied as is and stretched over the whole
    // surface, so even (5, 3) holds it.
    EXPECT_EQ(at(5, 3), 0x4208);
}

TEST_F(ElementDrawTest, SaveAspectRatioFitsAndCentres) {
    write_picture(dir(), "square", 2, 2, [](int, int) { return 0x0020; });
    build(R"(<node name="Form">
               <node type="color"><color name="color" value="#FFFFFF"/></node>
               <node type="image"><picture name="src" file="square"/><int name="save_aspect_ratio" value="1"/></node>
             </node>)");
    // The 2 × 2 square scales to the rect's height of 4, and (8 - 4) / 2 = 2 centres it.
    form.draw(surface, Point{});
    // An 8 x 4 rectangle shows a 4 x 4 square at x 2.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(at(x, 2), (x >= 2 && x < 6) ? 0x0020 : 0xFFFF) << x;
}

TEST_F(ElementDrawTest, MultinodeShowsOneChildAndRunsAsAMovie) {
    // The text "Go" is looked up as a translation, so caption() gives "Los".
    properties.set_translation(u"Go", u"Los");
    build(R"(<node name="Form">
               <node type="multinode" id="movie" delay="0.5" text="Go">
                 <int name="movie" value="1"/>
                 <node type="color" id="one"><color name="color" value="#FF0000"/></node>
                 <node type="color" id="two" delay="1e-1"><color name="color" value="#00FF00"/></node>
                 <node type="color" id="three" delay="never"><color name="color" value="#0000FF"/></node>
               </node>
             </node>)");
    auto& movie = static_cast<MultinodeElement&>(form.bind(u"movie"));
    EXPECT_EQ(movie.caption(), u"Los");
    EXPECT_TRUE(form.bind(u"one").visible());
    EXPECT_FALSE(form.bind(u"two").visible());
    EXPECT_FALSE(form.bind(u"three").visible());
    form.draw(surface, Point{});
    EXPECT_EQ(at(0, 0), 0xF800);

    // 0.4 s falls short of the multinode's delay of 0.5, and the next 0.1 s reaches it.
    form.update(0.4);
    EXPECT_EQ(movie.shown_index(), 0u);
    form.update(0.1);  // the first child's (default) delay of 0.5 s
    EXPECT_EQ(movie.shown_index(), 1u);
    form.update(0.1);  // the second's own delay
    EXPECT_EQ(movie.shown_index(), 2u);
    form.update(0.5);  // an unreadable delay falls back to the default
    EXPECT_EQ(movie.shown_index(), 0u);
    form.draw(surface, Point{});
    EXPECT_EQ(at(0, 0), 0xF800);

    // A hidden multinode does not advance, so even 5 s leaves the index at 0.
    movie.set_visible(false);
    form.update(5.0);
    EXPECT_EQ(movie.shown_index(), 0u);
    // parse_delay takes a plain number, exponent included, but rejects a unit suffix.
    EXPECT_FALSE(parse_delay(u"1.5s").has_value());
    EXPECT_DOUBLE_EQ(parse_delay(u"2.5e-1").value(), 0.25);
}

TEST_F(ElementDrawTest, VisibilityAnimationsRunBothWaysAndDrawTheirSnapshots) {
    build(R"(<node name="Form">
               <node type="color"><color name="color" value="#FFFFFF"/></node>
               <node type="color" id="slide" visibility_animation="right"><color name="color" value="#000000"/></node>
               <node type="node" id="none" visibility_animation="sideways"/>
             </node>)");
    // An unknown animation name yields no animation.
    EXPECT_EQ(form.bind(u"none").visibility_animation(), nullptr);
    Element& slide = form.bind(u"slide");
    ASSERT_NE(slide.visibility_animation(), nullptr);

    // Hiding starts the animation; 0.1 s is half, so a full run takes 0.2 s.
    slide.set_visible(false);
    ASSERT_TRUE(slide.visibility_animation()->running());
    form.update(0.1);  // half way back
    EXPECT_NEAR(slide.visibility_animation()->progress(), 0.5, 1e-9);
    form.draw(surface, Point{});
    // Half way: the previous picture (white) has left half to the left, the element
    // (black) fills the right half.
    EXPECT_EQ(at(0, 0), 0xFFFF);
    EXPECT_EQ(at(7, 0), 0x0000);

    // Showing again reverses from the current progress; 0.2 s is more than the 0.1 s left, so the
    // animation ends.
    slide.set_visible(true);  // reversed from where it is
    EXPECT_NEAR(slide.visibility_animation()->progress(), 0.5, 1e-9);
    form.update(0.2);
    EXPECT_FALSE(slide.visibility_animation()->running());
    form.draw(surface, Point{});
    EXPECT_EQ(at(0, 0), 0x0000);

    // create builds an animation from its name alone; start(true) begins it, and advance moves it
    // by elapsed time.
    auto scale = VisibilityAnimation::create(u"pop");
    ASSERT_NE(scale, nullptr);
    scale->start(true);
    scale->advance(0.2);  // pop and flip run at half speed
    EXPECT_NEAR(scale->progress(), 0.5, 1e-9);
}

}  // namespace
}  // namespace threadly::testing
