// A single line drawn in stretches of colour: each stretch where the whole line puts
// it, the rest in the element's colour, kept inside the element, cut with "...".
#include "skin/draw/render_surface.h"
#include "skin/elements/element_registry.h"
#include "skin/elements/text_element.h"
#include "skin/text/text_draw.h"
#include "tests/skin/skin_fixture.h"

namespace threadly::testing {
namespace {

constexpr Color kBlue{0, 0, 255, 255};
constexpr Color kRed{255, 0, 0, 255};
constexpr std::uint16_t kBlue565 = 0x001F;
constexpr std::uint16_t kRed565 = 0xF800;
constexpr std::uint16_t kWhite565 = 0xFFFF;

class TextRunsTest : public SkinTest {
protected:
    void SetUp() override {
        load(R"(<node name="Form">
                  <node type="text" id="label">
                    <font name="font" spec="12 1 0 0 DejaVu Sans"/>
                    <color name="color" value="#0000FF"/>
                    <int name="ellipsis" value="1"/>
                  </node>
                </node>)");
        ASSERT_TRUE(form.load_from_skin(properties, u"Form"));
        label = &static_cast<TextElement&>(form.bind(u"label"));
    }
    // Draws the form at that width into a white surface wider than it.
    void draw(std::int32_t width) {
        form.place(Point{}, Size{width, 40});
        fill_all(surface, kWhite565);
        form.draw(surface, Point{});
    }
    // How many pixels of exactly that value lie in columns [from, to).
    int count(std::uint16_t pixel, std::int32_t from, std::int32_t to) const {
        int n = 0;
        for (std::int32_t y = 0; y < 40; ++y)
            for (std::int32_t x = from; x < to; ++x) n += surface.bitmap().row(y)[x] == pixel ? 1 : 0;
        return n;
    }
    std::int32_t width_of(std::u16string_view text) const { return text_extent(label->font().get(), text).width; }

    SkinElementTypes types;
    Element form;
    TextElement* label = nullptr;
    RenderSurface surface{Size{400, 40}};
};

TEST_F(TextRunsTest, EachStretchTakesItsColourWhereTheLinePutsIt) {
    label->set_text(u"Jo Anders");
    label->set_color_runs({{3, kBlue}, {2, kRed}});
    draw(300);
    const std::int32_t before = width_of(u"Jo "), match = width_of(u"Jo An");
    EXPECT_EQ(count(kRed565, 0, before), 0);
    EXPECT_GT(count(kRed565, before, match + 1), 10);
    EXPECT_GT(count(kBlue565, 0, before), 10);
    EXPECT_GT(count(kBlue565, match, 300), 10);  // the rest in the element's colour
    EXPECT_EQ(count(kRed565, match + 2, 400), 0);
}

TEST_F(TextRunsTest, OneRunInTheOwnColourDrawsLikeNoRuns) {
    label->set_text(u"Anna Berg +49 170");
    draw(300);
    std::vector<std::uint16_t> plain;
    for (std::int32_t y = 0; y < 40; ++y) plain.insert(plain.end(), surface.bitmap().row(y), surface.bitmap().row(y) + 400);
    label->set_color_runs({{5, kBlue}, {4, kBlue}});
    draw(300);
    for (std::int32_t y = 0; y < 40; ++y)
        for (std::int32_t x = 0; x < 400; ++x) ASSERT_EQ(surface.bitmap().row(y)[x], plain[static_cast<std::size_t>(y * 400 + x)]) << x << "," << y;
}

TEST_F(TextRunsTest, ALongLineStaysInsideTheElementAndEndsInDots) {
    label->set_text(u"Maximilian Alexander von Habsburg-Lothringen");
    label->set_color_runs({{10, kRed}});
    draw(120);
    EXPECT_GT(count(kRed565, 0, 120), 10);
    EXPECT_EQ(count(kBlue565, 120, 400), 0);
    EXPECT_EQ(count(kRed565, 120, 400), 0);
    // The cut falls after the red stretch: the dots take the blue of the first cut
    // character, at the element's end.
    EXPECT_GT(count(kBlue565, 120 - width_of(u"\u2026"), 120), 0);

    // Runs longer than the text, and an empty text, draw what there is.
    label->set_text(u"Jo");
    label->set_color_runs({{50, kRed}, {7, kBlue}});
    draw(120);
    EXPECT_GT(count(kRed565, 0, 120), 5);
    label->set_text(u"");
    label->set_color_runs({{3, kRed}});
    draw(120);
    EXPECT_EQ(count(kRed565, 0, 400), 0);
}

TEST_F(TextRunsTest, ANewTextDropsTheRuns) {
    label->set_text(u"Jo Anders");
    label->set_color_runs({{9, kRed}});
    label->set_text(u"Jo Anders");
    EXPECT_EQ(label->color_runs().size(), 1u);
    label->set_text(u"Diana");
    EXPECT_TRUE(label->color_runs().empty());
    draw(300);
    EXPECT_EQ(count(kRed565, 0, 400), 0);
}

}  // namespace
}  // namespace threadly::testing
