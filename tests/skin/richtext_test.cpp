/*
 * Exercises the rich-text and text elements: runs of text and embedded elements laid out into
 * lines, justification, unwrapped text, shrink-to-fit font sizing, links and animated smileys,
 * grow-to-content measuring and hidden items. The RichTextTest fixture owns one RichTextElement,
 * set in SetUp to wrap and align left and top. Each test adds paragraphs or elements, calls place
 * with an origin and a box, and then reads lines() and flow(); each line covers the flow items
 * from first up to, but not including, end. Expected widths come from text_extent of the same font
 * the element uses, so the checks follow the font's real metrics. TextElementTest instead compiles
 * skin source through the SkinTest fixture and binds loaded elements by id.
 */
#include "skin/elements/color_element.h"
#include "skin/elements/element_registry.h"
#include "skin/elements/image_element.h"
#include "skin/elements/multinode_element.h"
#include "skin/elements/richtext_element.h"
#include "skin/elements/text_element.h"
#include "skin/text/font.h"
#include "skin/text/text_draw.h"
#include "tests/skin/skin_fixture.h"

#include <filesystem>

namespace threadly::testing {
namespace {

// Builds the font every test measures against, so expected widths and heights agree with what the
// element lays out; fields other than size and face keep FontDesc's defaults.
std::shared_ptr<const FontRep> test_font(std::int32_t size = 10) {
    FontDesc desc;
    desc.size = size;
    desc.face = u"DejaVu Sans";
    return font_for(desc);
}

// Pixel width of the text in the test font of that size, used to pick box widths that make lines
// break at known words.
std::int32_t width_of(std::u16string_view text, std::int32_t size = 10) {
    return text_extent(test_font(size).get(), text).width;
}

// Long enough to wrap into at least three lines at the widths used below; words are split by
// single blanks, so rejoining lines with one blank rebuilds it exactly.
constexpr std::u16string_view kParagraph =
    u"The quick brown fox jumps over the lazy dog while the cat sleeps on the warm windowsill";

class RichTextTest : public SkinTest {
protected:
    SkinElementTypes types;
    RichTextElement rich;

    // Every RichTextTest starts wrapping and left/top aligned; tests that want other settings
    // change them before adding content.
    void SetUp() override {
        rich.set_wrap(true);
        rich.set_alignment(TextHAlign::Left, TextVAlign::Top);
    }
    // The text of every run on a line, in order.
    std::u16string line_text(const RichTextElement::Line& line) {
        std::u16string text;
        // end is exclusive, so a line whose first equals end gives an empty string.
        for (std::size_t i = line.first; i < line.end; ++i) text += rich.run_text(rich.flow()[i]);
        return text;
    }
};

TEST_F(RichTextTest, AParagraphAfterAnElementWrapsFromWhereTheElementEnds) {
    // The element takes 30 design pixels plus 2 and 3 of left and right border, 35 in all, which
    // the width below leaves room for.
    auto box = std::make_unique<ColorElement>();
    box->set_design_size(Point{30, 8});
    box->set_borders(Point{2, 0}, Point{3, 0});
    // Centre on the vertical axis places the box in the middle of its line's height rather than at
    // the top.
    box->set_anchor(Anchor::MinSide, Anchor::Center);
    Element* first = box.get();
    rich.add_element(std::move(box));
    rich.add_paragraph(kParagraph, test_font(), test_font(), Color{}, nullptr);
    // Room for the element's 35 pixels plus exactly the first four words, so the paragraph's first
    // piece must end after "fox".
    const std::int32_t width = width_of(u"The quick brown fox") + 35;
    rich.place(Point{10, 20}, Size{width, 400});

    ASSERT_GE(rich.lines().size(), 3u);
    const RichTextElement::Line& line0 = rich.lines()[0];
    EXPECT_EQ(rich.flow()[line0.first], first);
    const std::int32_t height = test_font()->height();
    ASSERT_GT(height, 8);
    // x is the origin 10 plus the left border 2; y centres the 8-high box in a line of font height
    // h, e.g. h = 12 gives 20 + 2 = 22.
    EXPECT_EQ(first->rect(), (Rect{12, 20 + (height - 8) / 2, 30, 8}));  // centred in the line
    // The first piece continues the element's line and starts where it ends.
    const Element* run = rich.flow()[line0.first + 1];
    // 10 + 2 + 30 + 3: the text starts right after the element's right border.
    EXPECT_EQ(run->position().x, 10 + 35);
    EXPECT_EQ(line_text(line0), u"The quick brown fox");
    // Every line fits, and the lines hold the whole text with one blank dropped at
    // each break.
    std::u16string joined;
    for (std::size_t l = 0; l < rich.lines().size(); ++l) {
        EXPECT_LE(rich.lines()[l].width, width) << "line " << l;
        if (l > 0) {
            // Each break dropped one blank, so one is put back before every later line to rebuild
            // the paragraph.
            joined += u' ';
            // Only the first line is shifted by the element; later lines start at the left edge x
            // = 10.
            EXPECT_EQ(rich.flow()[rich.lines()[l].first]->position().x, 10);
        }
        joined += line_text(rich.lines()[l]);
    }
    EXPECT_EQ(joined, kParagraph);
    // Lines stack one font height apart; the first is as high as its tallest item.
    EXPECT_EQ(rich.lines()[0].height, height);
    // The second line's top is the origin's y plus the first line's height, with no extra spacing.
    EXPECT_EQ(rich.flow()[rich.lines()[1].first]->position().y, 20 + rich.lines()[0].height);
}

TEST_F(RichTextTest, JustifySpreadsTheRoomOverTheGapsOfEveryLineButTheLast) {
    rich.set_alignment(TextHAlign::Justify, TextVAlign::Top);
    rich.add_paragraph(kParagraph, test_font(), test_font(), Color{}, nullptr);
    const std::int32_t width = 150;
    rich.place(Point{5, 0}, Size{width, 400});
    ASSERT_GE(rich.lines().size(), 3u);
    for (std::size_t l = 0; l < rich.lines().size(); ++l) {
        const RichTextElement::Line& line = rich.lines()[l];
        const std::size_t n = line.end - line.first;
        const bool last = l + 1 == rich.lines().size();
        // Starts at the placed x of 5 and adds each run's width, giving where the run would sit
        // unjustified.
        std::int32_t natural = 5;
        for (std::size_t k = 0; k < n; ++k) {
            const Element& word = *rich.flow()[line.first + k];
            // The spare width is spread so run k moves by spare * k / (n - 1), in integer
            // division: 10 spare pixels over 4 runs give 0, 3, 6 and 10. The last line and lines
            // of one run are not moved.
            const std::int32_t spread = (last || n == 1) ? 0 : (width - line.width) * static_cast<std::int32_t>(k) /
                                                                   static_cast<std::int32_t>(n - 1);
            EXPECT_EQ(word.position().x, natural + spread) << "line " << l << " word " << k;
            natural += word.size().width;
        }
        if (!last && n > 1) {
            // With the full spare width added to the last run, a justified line ends exactly at
            // the right edge 5 + width.
            const Element& end = *rich.flow()[line.end - 1];
            EXPECT_EQ(end.position().x + end.size().width, 5 + width) << "line " << l;
        }
    }
}

TEST_F(RichTextTest, WithoutWrapALineFeedIsABlankAndTheTextStaysOnOneLine) {
    rich.set_wrap(false);
    // Without wrap the line feed reads as a blank, so all the text goes on one line even though it
    // overflows the 40-pixel box.
    rich.add_paragraph(u"first line\nsecond line", test_font(), test_font(), Color{}, nullptr);
    rich.place(Point{}, Size{40, 100});
    ASSERT_EQ(rich.lines().size(), 1u);
    EXPECT_EQ(line_text(rich.lines()[0]), u"first line second line");
    // The line keeps its natural width; it is not cut to the box.
    EXPECT_GT(rich.lines()[0].width, 40);
}

TEST_F(RichTextTest, FitHeightShrinksByBisectionButNeverBelowItsSizeOrWhenEqual) {
    rich.set_font(test_font(20));
    rich.add_paragraph(kParagraph, test_font(20), test_font(20), Color{}, nullptr);
    // Three lines of a size-12 font: too low for the paragraph at size 20 in 160 pixels, as the
    // shrink below shows.
    const Size box{160, 3 * test_font(12)->height()};

    // Equal to the font size: never shrinks, even though it does not fit.
    rich.set_fit_height(20);
    // A fit height equal to the font size leaves no room to shrink, so the size stays 20 though
    // the text overflows.
    rich.place(Point{}, box);
    EXPECT_EQ(rich.fitted_size(), 20);

    // With a floor of 8 the fitted size lands between 8 and 20, and the laid-out lines then fit
    // the box's height.
    rich.set_fit_height(8);
    rich.place(Point{}, box);
    const std::int32_t fitted = rich.fitted_size();
    EXPECT_LT(fitted, 20);
    EXPECT_GE(fitted, 8);
    std::int32_t total = 0;
    for (const auto& line : rich.lines()) total += line.height;
    EXPECT_LE(total, box.height);
    // The runs are set in the fitted font.
    EXPECT_EQ(rich.flow()[0]->size().height, rich.lines()[0].height);

    // Room enough: the full size again.
    rich.place(Point{}, Size{2000, 500});
    // The fitted size is recomputed on every place; with ample room it returns to the full 20.
    EXPECT_EQ(rich.fitted_size(), 20);
}

// Records the text of each link click in order, so the test can tell how many calls happened.
class Clicks : public LinkListener {
public:
    std::vector<std::u16string> texts;
    void on_link_clicked(RichTextElement&, std::u16string_view text) override { texts.emplace_back(text); }
};

TEST_F(RichTextTest, RichTextMakesLinksThatCallTheListenerAndSmileysThatAnimate) {
    // A strip of three 6 x 6 frames and its mask; a picture too low for one frame.
    const std::string pictures = dir() + "/smiles/bin";
    // The smiley pictures are written under the app folder's smiles/bin, the folder the table
    // loads them from in this test.
    std::filesystem::create_directories(pictures);
    // An 18 x 6 strip makes three 6-wide frames; the first frame's pixels differ from the other
    // two.
    write_picture(pictures, "smile", 18, 6, [](int x, int) { return x < 6 ? 0xF800 : 0x07E0; });
    write_picture(pictures, "smile_mask", 18, 6, [](int, int) { return 0x001F; });
    // Zero height leaves no usable frame, so its code adds no element.
    write_picture(pictures, "flat", 6, 0, [](int, int) { return 0; });
    // Maps picture names to codes; "gone" has no picture file written at all.
    const SmileyTable smileys(LanguageDictionary{{u"smile", u":)"}, {u"flat", u":("}, {u"gone", u";)"}});
    Clicks clicks;
    rich.set_rich_text(u"hi :) see www.example.com :( ;) ok", smileys, test_font(), test_font(12), Color{},
                       Color{0, 0, 255, 255}, &clicks);
    rich.place(Point{}, Size{400, 100});

    // One element item (the smile); the flat and missing pictures add none.
    std::vector<MultinodeElement*> smileys_shown;
    for (Element* e : rich.flow()) {
        if (auto* m = dynamic_cast<MultinodeElement*>(e)) smileys_shown.push_back(m);
    }
    // Only ":)" has a usable picture; ":(" is zero high and ";)" has no file, so neither adds an
    // element item.
    ASSERT_EQ(smileys_shown.size(), 1u);
    MultinodeElement& smile = *smileys_shown[0];
    ASSERT_EQ(smile.child_count(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        auto& frame = static_cast<ImageElement&>(*smile.child(k));
        // Frame k shows the strip from x = 6k: 0, 6 and 12.
        EXPECT_EQ(frame.picture().a.x, static_cast<std::int32_t>(6 * k));
        EXPECT_EQ(frame.picture().natural_size(), (Size{6, 6}));
        EXPECT_EQ(frame.anchor_x(), Anchor::Center);
        EXPECT_EQ(frame.size(), (Size{6, 6}));
    }
    EXPECT_TRUE(smile.is_movie());
    // Two 0.2-second steps advance one frame each; the last frame then holds until a full second
    // has passed (0.9 plus 0.1), and the movie wraps to frame 0.
    smile.update(0.2);
    EXPECT_EQ(smile.shown_index(), 1u);
    smile.update(0.2);
    EXPECT_EQ(smile.shown_index(), 2u);
    smile.update(0.9);  // the last frame stays a whole second
    EXPECT_EQ(smile.shown_index(), 2u);
    smile.update(0.1);
    EXPECT_EQ(smile.shown_index(), 0u);

    // The link: a cancelled press calls nothing, a tap calls with the link's text.
    const Element* link = nullptr;
    for (Element* e : rich.flow()) {
        if (rich.run_text(e) == u"www.example.com") link = e;
    }
    ASSERT_NE(link, nullptr);
    // Two pixels inside the link run's top-left corner.
    const Point on_link{link->position().x + 2, link->position().y + 2};
    // A press outside any link returns false and starts nothing.
    EXPECT_FALSE(rich.press_link(Point{1, 1}));  // "hi " is no link
    EXPECT_TRUE(rich.press_link(on_link));
    // A release with true cancels: the listener is not called even though the point is on the
    // link.
    rich.release_link(on_link, true);
    EXPECT_TRUE(clicks.texts.empty());
    EXPECT_TRUE(rich.press_link(on_link));
    rich.release_link(Point{1, 1}, false);  // released off the link
    EXPECT_TRUE(clicks.texts.empty());
    EXPECT_TRUE(rich.press_link(on_link));
    // Only a press and an uncancelled release both on the link report its text, once.
    rich.release_link(on_link, false);
    EXPECT_EQ(clicks.texts, (std::vector<std::u16string>{u"www.example.com"}));
}

TEST_F(RichTextTest, GrowMeasuresTheTextOnOneLineAndTheLinesLaidOut) {
    rich.set_grow(true);
    rich.add_paragraph(u"alpha beta", test_font(), test_font(), Color{}, nullptr);
    rich.add_paragraph(u" gamma", test_font(), test_font(), Color{}, nullptr);
    // With grow the preferred width is the text on one line: both paragraphs' widths add up, the
    // leading blank of " gamma" included.
    EXPECT_EQ(rich.horizontal_measure().preferred, width_of(u"alpha beta") + width_of(u" gamma"));
    // A box only as wide as "alpha beta" pushes " gamma" onto a second line, so the preferred
    // height becomes two font heights.
    rich.place(Point{}, Size{width_of(u"alpha beta"), 10});
    EXPECT_EQ(rich.lines().size(), 2u);
    EXPECT_EQ(rich.vertical_measure().preferred, 2 * test_font()->height());
}

TEST_F(RichTextTest, HiddenItemsTakeNoRoomUntilShownAgain) {
    rich.set_wrap(false);
    auto box = std::make_unique<ColorElement>();
    box->set_design_size(Point{30, 8});
    Element* item = box.get();
    rich.add_paragraph(u"a", test_font(), test_font(), Color{}, nullptr);
    rich.add_element(std::move(box));
    rich.add_paragraph(u"b", test_font(), test_font(), Color{}, nullptr);
    rich.place(Point{}, Size{200, 50});
    ASSERT_EQ(rich.flow().size(), 3u);
    // The "b" run starts after "a" and the 30-wide box.
    EXPECT_EQ(rich.flow()[2]->position().x, width_of(u"a") + 30);

    item->set_visible(false);
    // Hiding a flow item marks the rich text for layout again.
    EXPECT_TRUE(rich.needs_layout());
    rich.place(Point{}, Size{200, 50});
    // A hidden item leaves the flow entirely rather than taking zero width, so "b" moves up to
    // just after "a".
    ASSERT_EQ(rich.flow().size(), 2u);
    EXPECT_EQ(rich.flow()[1]->position().x, width_of(u"a"));
    item->set_visible(true);
    rich.place(Point{}, Size{200, 50});
    EXPECT_EQ(rich.flow().size(), 3u);
    // Shown again, the item returns to its place between the two runs.
    EXPECT_EQ(rich.flow()[1], item);
}

class TextElementTest : public SkinTest {
protected:
    SkinElementTypes types;
    Element form;
};

TEST_F(TextElementTest, LoadsWrapsAndGrowsWithItsLines) {
    // A label set to wrap, grow and right-align, and a rich text whose text is the same key
    // "Greeting".
    load(R"(<node name="Form">
              <node type="text" id="label" anchor_y="MIN_SIDE">
                <string name="text" value="Greeting"/>
                <font name="font" spec="10 0 0 0 DejaVu Sans"/>
                <int name="wrap" value="1"/><int name="grow" value="1"/>
                <string name="halign" value="RIGHT"/>
              </node>
              <node type="richtext" id="bubble"><string name="text" value="Greeting"/></node>
            </node>)");
    // The skin's string is looked up as a key, so this translation, set before the form loads, is
    // the text that appears.
    properties.set_translation(u"Greeting", u"Good morning to all of you");
    ASSERT_TRUE(form.load_from_skin(properties, u"Form"));
    auto& label = static_cast<TextElement&>(form.bind(u"label"));
    EXPECT_EQ(label.text(), u"Good morning to all of you");
    EXPECT_EQ(label.halign(), TextHAlign::Right);
    // The preferred width is the whole translated text on one line.
    EXPECT_EQ(label.horizontal_measure().preferred, width_of(u"Good morning to all of you"));

    // A width of just "Good morning" breaks the label into two lines, and grow makes it two font
    // heights tall; the wide box below brings it back to one.
    form.place(Point{}, Size{width_of(u"Good morning"), 300});
    EXPECT_EQ(label.lines().size(), 2u);  // "Good morning", "to all of you"
    EXPECT_EQ(label.size().height, 2 * label.font()->height());
    form.place(Point{}, Size{1000, 300});
    EXPECT_EQ(label.lines().size(), 1u);
    EXPECT_EQ(label.size().height, label.font()->height());

    // Sets the text by id, replacing the translated text.
    form.set_text_for_id(u"label", u"Bye");
    EXPECT_EQ(label.text(), u"Bye");
    auto& bubble = static_cast<RichTextElement&>(form.bind(u"bubble"));
    // The rich text also shows the translation, as one paragraph that fits on one line.
    EXPECT_EQ(bubble.lines().size(), 1u);  // the translated text, one paragraph
}

}  // namespace
}  // namespace threadly::testing
