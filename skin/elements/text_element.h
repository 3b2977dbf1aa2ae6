// "text": a label. Its text (translated) is drawn in its font and colour, one line or,
// with "wrap", broken into lines at the element's width, the block of lines aligned by
// "halign" and "valign". With "ellipsis" a line too long ends in "..."; with "wrap"
// too, lines that would end below the element give way to a single ellipsis. With
// "grow" the text's size counts toward the preferred size ("grow_min": the minimum
// too).
#pragma once

#include "skin/draw/color.h"
#include "skin/elements/element.h"
#include "skin/text/font.h"
#include "skin/text/text_draw.h"
#include "skin/text/text_segments.h"

#include <memory>
#include <string>
#include <vector>

namespace threadly {

// A stretch of a text, from where the previous one ended, drawn in its own colour.
struct ColorRun {
    std::size_t length = 0;
    Color color;
};

class TextElement : public Element {
public:
    void set_text_for_id(std::u16string_view id, std::u16string_view text) override;
    void load(const Properties& properties, const Node& node) override;
    void draw_children(RenderSurface& surface, Point origin) override;
    void measure_x(Measure& measure) override;
    void measure_y(Measure& measure) override;
    // A new text: measured and laid out again; a changed text drops the colour runs.
    virtual void set_text(std::u16string_view text);
    // Colours the text from its start: each run's stretch in its colour, the rest in
    // the element's colour. Only a single line (no "wrap") is drawn in runs; an empty
    // list draws the whole text in the element's colour.
    void set_color_runs(std::vector<ColorRun> runs);
    const std::vector<ColorRun>& color_runs() const { return runs_; }

    const std::u16string& text() const { return text_; }
    const std::shared_ptr<const FontRep>& font() const { return font_; }
    void set_font(std::shared_ptr<const FontRep> font);
    Color color() const { return color_; }
    void set_color(Color color);
    TextHAlign halign() const { return halign_; }
    TextVAlign valign() const { return valign_; }
    void set_alignment(TextHAlign halign, TextVAlign valign);
    void set_wrap(bool wrap);
    bool wrap() const { return wrap_; }
    void set_grow(bool grow, bool grow_min = false);
    void set_ellipsis(bool ellipsis);

    // The lines at the present width (the whole text without "wrap").
    const std::vector<TextLine>& lines();

private:
    void forget_lines();
    const std::vector<std::int32_t>& prefix_widths();
    std::int32_t line_height() const;
    void draw_runs(RenderSurface& surface, Point at);

    std::u16string text_;
    std::shared_ptr<const FontRep> font_;
    Color color_{0, 0, 0, 255};
    TextHAlign halign_ = TextHAlign::Left;
    TextVAlign valign_ = TextVAlign::VCenter;
    bool wrap_ = false;
    bool grow_ = false;
    bool grow_min_ = false;
    bool ellipsis_ = false;
    std::vector<ColorRun> runs_;

    // Measured once per text and font; the lines once per width.
    std::vector<std::int32_t> prefix_widths_;
    bool measured_ = false;
    std::vector<TextLine> lines_;
    std::int32_t lines_width_ = -1;
};

}  // namespace threadly
