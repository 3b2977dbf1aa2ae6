/*
 * Draws a text label and reports its size to layout, sharing two caches between measuring and
 * drawing: cumulative widths per code unit, measured once per text and font, and the wrapped
 * lines, rebuilt when the width changes. Setters that can change widths or lines go through
 * forget_lines, which drops both caches and asks for layout and drawing; setters that change only
 * colour or placement ask just for drawing. Drawing takes one of two paths: coloured runs on a
 * single unwrapped line, or the plain block of lines.
 */
#include "skin/elements/text_element.h"

#include "skin/draw/render_surface.h"
#include "skin/elements/attribute_names.h"
#include "skin/file/properties.h"
#include "skin/text/text_alignment.h"

#include <algorithm>
#include <limits>

namespace threadly {
namespace {

constexpr std::u16string_view kEllipsis = u"\u2026";

// The width of a line from the cumulative widths is the width up to its last unit minus the width
// before its first. Empty lines and lines reaching past the measured text count 0. For widths [5,
// 12, 20] and a line starting at 1 of length 2, that is 20 - 5 = 15.
std::int32_t line_width(const std::vector<std::int32_t>& prefix, const TextLine& line) {
    if (line.length == 0 || line.start + line.length > prefix.size()) return 0;
    const std::int32_t before = line.start == 0 ? 0 : prefix[line.start - 1];
    return prefix[line.start + line.length - 1] - before;
}

}  // namespace

void TextElement::load(const Properties& properties, const Node& node) {
    Element::load(properties, node);
    text_ = properties.translate(properties.get_string(node, attr::kText, u""));
    FontDesc fallback;
    // The fallback font is used only when the node names none, and its multiplier follows the
    // skin's scale as a power of two.
    fallback.multiplier = 1 << properties.scale();
    font_ = properties.get_font(node, attr::kFont, nullptr);
    if (!font_) font_ = font_for(fallback);
    color_ = properties.get_color(node, attr::kColor, Color{0, 0, 0, 255});
    halign_ = parse_halign(properties.get_string(node, attr::kHAlign, u""), TextHAlign::Left);
    valign_ = parse_valign(properties.get_string(node, attr::kVAlign, u""), TextVAlign::VCenter);
    wrap_ = properties.get_int(node, attr::kWrap, 0) != 0;
    grow_ = properties.get_int(node, attr::kGrow, 0) != 0;
    grow_min_ = properties.get_int(node, attr::kGrowMin, 0) != 0;
    ellipsis_ = properties.get_int(node, attr::kEllipsis, 0) != 0;
    // Clears the caches so the next measure or draw uses the text and font just loaded.
    forget_lines();
}

void TextElement::set_text_for_id(std::u16string_view id, std::u16string_view text) {
    // Only a matching id sets this element's text, but the base version is called either way.
    if (id == id_) set_text(text);
    Element::set_text_for_id(id, text);
}

void TextElement::set_text(std::u16string_view text) {
    // An unchanged text returns early, so its colour runs survive.
    if (text == text_) return;
    text_ = std::u16string(text);
    runs_.clear();
    forget_lines();
}

void TextElement::set_color_runs(std::vector<ColorRun> runs) {
    runs_ = std::move(runs);
    set_needs_drawing();
}

void TextElement::set_font(std::shared_ptr<const FontRep> font) {
    if (font == font_) return;
    font_ = std::move(font);
    forget_lines();
}

void TextElement::set_color(Color color) {
    if (color == color_) return;
    color_ = color;
    set_needs_drawing();
}

void TextElement::set_alignment(TextHAlign halign, TextVAlign valign) {
    halign_ = halign;
    valign_ = valign;
    set_needs_drawing();
}

void TextElement::set_wrap(bool wrap) {
    if (wrap == wrap_) return;
    wrap_ = wrap;
    forget_lines();
}

void TextElement::set_grow(bool grow, bool grow_min) {
    grow_ = grow;
    grow_min_ = grow_min;
    // Growth changes only what measuring reports, so the cached widths and lines stay.
    invalidate_layout();
}

void TextElement::set_ellipsis(bool ellipsis) {
    ellipsis_ = ellipsis;
    set_needs_drawing();
}

void TextElement::forget_lines() {
    measured_ = false;
    prefix_widths_.clear();
    lines_.clear();
    lines_width_ = -1;
    invalidate_layout();
    set_needs_drawing();
}

const std::vector<std::int32_t>& TextElement::prefix_widths() {
    if (!measured_) {
        prefix_widths_.clear();
        text_extent(font_.get(), text_, -1, &prefix_widths_);
        // The widths that text_extent leaves are resized to one entry per code unit, with any
        // missing ones taking the last width, so indexing by any position below the text's length
        // stays inside the vector.
        prefix_widths_.resize(text_.size(), prefix_widths_.empty() ? 0 : prefix_widths_.back());
        measured_ = true;
    }
    return prefix_widths_;
}

std::int32_t TextElement::line_height() const { return font_ ? font_->height() : 0; }

const std::vector<TextLine>& TextElement::lines() {
    if (!wrap_) {
        // Without wrap there is one line over the whole text, built once and kept until
        // forget_lines clears it.
        if (lines_.empty()) lines_.push_back(TextLine{0, text_.size()});
        return lines_;
    }
    // lines_width_ is -1 after forget_lines, so the first call after a change always wraps; later
    // calls wrap again only when the element's width differs from the one last used.
    if (lines_width_ != size_.width || lines_.empty()) {
        lines_ = word_wrap(text_, size_.width, prefix_widths(), 0);
        lines_width_ = size_.width;
    }
    return lines_;
}

void TextElement::measure_x(Measure& measure) {
    Element::measure_x(measure);
    if (!grow_) return;
    const std::vector<std::int32_t>& prefix = prefix_widths();
    std::int32_t width = 0;
    if (wrap_) {
        // Only line feeds break a line that has no width limit.
        for (const TextLine& line : word_wrap(text_, std::numeric_limits<int>::max(), prefix, 0))
            width = std::max(width, line_width(prefix, line));
    } else {
        width = prefix.empty() ? 0 : prefix.back();
    }
    measure.preferred = std::max(measure.preferred, width);
    if (grow_min_) measure.minimum = std::max(measure.minimum, width);
}

void TextElement::measure_y(Measure& measure) {
    Element::measure_y(measure);
    if (!grow_) return;
    // With wrap the line count depends on the width set by the x layout, so this height follows
    // the present width.
    const std::int32_t height = line_height() * static_cast<std::int32_t>(lines().size());
    measure.preferred = std::max(measure.preferred, height);
    if (grow_min_) measure.minimum = std::max(measure.minimum, height);
}

// One line in stretches of colour, each drawn where the whole line puts it. The
// stretches are clipped to the element; with "ellipsis" a line too long is cut where
// "..." still fits, and the dots take the colour of the first character cut.
void TextElement::draw_runs(RenderSurface& surface, Point at) {
    const std::vector<std::int32_t>& prefix = prefix_widths();
    const std::int32_t height = line_height();
    std::int32_t top = 0;
    if (valign_ == TextVAlign::VCenter) top = std::max((size_.height - height) / 2, 0);
    if (valign_ == TextVAlign::Bottom) top = size_.height - height;
    const auto before = [&prefix](std::size_t i) { return i == 0 ? 0 : prefix[i - 1]; };

    std::size_t shown = text_.size();
    std::int32_t width = before(shown);
    std::int32_t dots = 0;
    // The cut happens only with ellipsis on and a text wider than the element. Example: widths
    // [10, 20, 30, 40], element width 25, dots 8: unit 0 is kept (10 + 8 fits) and unit 1 stops
    // the loop (28 > 25), so one unit is shown and the drawn width is 10 + 8 = 18.
    if (ellipsis_ && width > size_.width) {
        dots = text_extent(font_.get(), kEllipsis).width;
        shown = 0;
        while (shown < text_.size() && prefix[shown] + dots <= size_.width) ++shown;
        // Never half a surrogate pair: both halves hold the pair's end width.
        if (shown > 0 && shown < text_.size() && prefix[shown] == prefix[shown - 1]) --shown;
        width = before(shown) + dots;
    }
    // Horizontal placement uses the drawn width, dots included, and never starts left of the
    // element.
    std::int32_t left = 0;
    if (halign_ == TextHAlign::Center) left = (size_.width - width) / 2;
    if (halign_ == TextHAlign::Right) left = size_.width - width;
    left = std::max(left, 0);

    // Each piece is placed where it falls in the whole line and clipped to the room on its right;
    // a piece starting at or past the right edge is skipped.
    const auto draw_piece = [&](std::size_t start, Color color, std::u16string_view text) {
        const std::int32_t x = left + before(start);
        if (x >= size_.width) return;
        draw_text(font_.get(), surface, color, text, Point{at.x + x, at.y + top}, Size{size_.width - x, height},
                  TextHAlign::Left, TextVAlign::Top, false);
    };
    std::size_t start = 0;
    Color cut_color = color_;
    // The extra pass with r equal to the run count draws what follows the last run in the
    // element's colour. The loop ends early once the runs cover the text, and a run reaching past
    // the text is cut at its end.
    for (std::size_t r = 0; r <= runs_.size() && start < text_.size(); ++r) {
        const bool rest = r == runs_.size();
        const Color color = rest ? color_ : runs_[r].color;
        const std::size_t end = rest ? text_.size() : std::min(text_.size(), start + runs_[r].length);
        // The run that holds the first cut unit gives its colour to the dots.
        if (start <= shown && shown < end) cut_color = color;
        const std::size_t stop = std::min(end, shown);
        if (stop > start)
            draw_piece(start, color, std::u16string_view(text_).substr(start, stop - start));
        start = end;
    }
    if (dots > 0) draw_piece(shown, cut_color, kEllipsis);
}

void TextElement::draw_children(RenderSurface& surface, Point origin) {
    const Point at{position_.x + origin.x, position_.y + origin.y};
    // Runs are used only for a single unwrapped line; in every other case the whole text goes
    // through the line block in the element's colour.
    if (!text_.empty() && font_ && !wrap_ && !runs_.empty()) {
        draw_runs(surface, at);
    } else if (!text_.empty() && font_) {
        const std::vector<TextLine>& shown = lines();
        const std::int32_t height = line_height();
        // The block of lines is aligned as a whole, so all lines share one top.
        const std::int32_t block = height * static_cast<std::int32_t>(shown.size());
        std::int32_t top = 0;
        if (valign_ == TextVAlign::VCenter) top = std::max((size_.height - block) / 2, 0);
        if (valign_ == TextVAlign::Bottom) top = size_.height - block;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const std::int32_t y = top + static_cast<std::int32_t>(i) * height;
            // The first wrapped line whose bottom would pass the element's bottom is replaced by a
            // lone ellipsis at the element's bottom, and no later line is drawn.
            if (wrap_ && ellipsis_ && y + height > size_.height) {
                draw_text(font_.get(), surface, color_, kEllipsis, at, size_, halign_, TextVAlign::Bottom, false);
                break;
            }
            const std::u16string_view line = std::u16string_view(text_).substr(shown[i].start, shown[i].length);
            draw_text(font_.get(), surface, color_, line, Point{at.x, at.y + y}, Size{size_.width, height}, halign_,
                      TextVAlign::Top, ellipsis_);
        }
    }
    // Children are drawn after the text, over it.
    Element::draw_children(surface, origin);
}

}  // namespace threadly
