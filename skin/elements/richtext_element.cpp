/*
 * Lays out a mixed flow of text paragraphs and element items as lines of child elements. Items
 * keep the content in the order it was added. Each layout (flow_items, called from layout_x and,
 * when fitting, again from layout_y) drops the previous TextRun children, cuts the paragraphs into
 * new runs, groups the runs and visible element items into lines, then places them along x and
 * later along y. Runs find their paragraph by its index in items_, so removing an item or clearing
 * drops every run first. Pressing a link stores its item index in pressed_, which each run of that
 * paragraph reads when drawing.
 */
#include "skin/elements/richtext_element.h"

#include "skin/elements/attribute_names.h"
#include "skin/elements/image_element.h"
#include "skin/elements/multinode_element.h"
#include "skin/file/properties.h"
#include "skin/text/text_alignment.h"
#include "skin/text/text_segments.h"

#include <algorithm>

namespace threadly {
namespace {

// Every smiley frame stays 0.2 seconds, except the last, which stays a full second before the
// animation starts over.
constexpr double kFrameSeconds = 0.2;
constexpr double kLastFrameSeconds = 1.0;

// Treats control characters, the blank and the zero-width space as gaps between words. JUSTIFY
// uses it to cut a piece into one run per word.
bool is_break(char16_t c) { return c <= 32 || c == u'\u200B'; }

// prefix[i] is the width of the text up to and including character i, so a span's width is a
// difference of two entries. With prefix {5, 9, 14}, start 1 and length 2 give 14 - 5 = 9. An
// empty span, or one that runs past the end, gives 0.
std::int32_t span_width(const std::vector<std::int32_t>& prefix, std::size_t start, std::size_t length) {
    if (length == 0 || start + length > prefix.size()) return 0;
    return prefix[start + length - 1] - (start == 0 ? 0 : prefix[start - 1]);
}

// A smiley's picture is a strip of square frames; the item shows them in turn.
std::unique_ptr<Element> make_smiley(const SmileyTable& smileys, std::size_t index, std::uint32_t scale) {
    // On a dense screen the smiley's own variant is drawn pixel for pixel: the frame
    // rectangles stay in screen pixels and index it directly.
    const SmileyPictures& pictures = smileys.pictures(index, scale);
    const std::shared_ptr<const Picture>& picture = pictures.picture;
    const std::shared_ptr<const Picture>& mask = pictures.mask;
    // A missing or empty picture yields no item, and set_rich_text then leaves the smiley out.
    if (!picture || picture->height <= 0) return nullptr;
    // With base set, nothing is replicated and the side is the height shifted down by scale.
    // Otherwise the replication is scale and the side is the full height. For height 32 and scale
    // 1, base gives side 16, and no base gives side 32.
    const std::uint32_t replicate = picture->base ? 0 : scale;
    const std::int32_t side = picture->height >> (scale - replicate);
    if (side <= 0) return nullptr;
    // Frames are squares as wide as the strip is high. Columns left over at the right are ignored,
    // and a strip narrower than it is high gives no frames.
    const std::int32_t frames = picture->width / picture->height;
    if (frames <= 0) return nullptr;
    // The mask is used only when it has exactly the picture's dimensions; otherwise the frames are
    // drawn unmasked.
    const bool masked = mask && mask->width == picture->width && mask->height == picture->height;
    auto item = std::make_unique<MultinodeElement>();
    item->set_movie(true);
    for (std::int32_t k = 0; k < frames; ++k) {
        auto frame_of = [&](std::shared_ptr<const Picture> source) {
            PictureRef ref = PictureRef::whole(std::move(source), replicate);
            // Frame k spans columns k*side to (k+1)*side, shifted up by scale. Corner a gets the
            // near corner, and b, c and d all get the far one.
            ref.a = Point{(k * side) << scale, 0};
            ref.b = ref.c = ref.d = Point{((k + 1) * side) << scale, side << scale};
            return ref;
        };
        auto image = std::make_unique<ImageElement>();
        image->set_picture(frame_of(picture));
        if (masked) image->set_mask(frame_of(mask));
        image->set_grow(true);
        image->set_anchor(Anchor::Center, Anchor::Center);
        // Turning movie on lets the multinode step through the frames by itself, using the delay
        // given to each frame here.
        item->append_frame(std::move(image), k + 1 == frames ? kLastFrameSeconds : kFrameSeconds);
    }
    return item;
}

// Shrinks a font by a fixed number of size units and never goes below size 1. From size 12, a
// shrink of 4 gives 8 and a shrink of 20 gives 1. A negative shrink enlarges the font, and a null
// font or a zero shrink returns the font unchanged.
std::shared_ptr<const FontRep> resized(const std::shared_ptr<const FontRep>& font, std::int32_t shrink) {
    if (!font || shrink == 0) return font;
    return font_with_size(*font, std::max(font->desc().size - shrink, 1));
}

}  // namespace

// One entry of the flow in add order. base_font and base_pressed_font are the fonts the paragraph
// was given, while font and pressed_font are the ones currently in use after fitting.
struct RichTextElement::Item {
    Element* element = nullptr;  // an element item; null for a paragraph
    std::u16string text;
    std::shared_ptr<const FontRep> base_font;
    std::shared_ptr<const FontRep> base_pressed_font;
    std::shared_ptr<const FontRep> font;
    std::shared_ptr<const FontRep> pressed_font;
    Color color;
    LinkListener* listener = nullptr;
    std::vector<std::int32_t> prefix;  // in the present font
    bool measured = false;
    std::int32_t base_width = -1;  // the whole text in the base font

    // Measures lazily in the current font. The result is cut or padded to exactly one entry per
    // character, padded with the last width or 0, so span_width can index any character of the
    // text.
    const std::vector<std::int32_t>& prefix_widths() {
        if (!measured) {
            prefix.clear();
            text_extent(font.get(), text, -1, &prefix);
            prefix.resize(text.size(), prefix.empty() ? 0 : prefix.back());
            measured = true;
        }
        return prefix;
    }
    void set_fonts(std::shared_ptr<const FontRep> regular, std::shared_ptr<const FontRep> pressed) {
        // Only a new regular font invalidates the cached widths. The pressed font is drawn inside
        // the run sizes measured with the regular one.
        if (regular != font) measured = false;
        font = std::move(regular);
        pressed_font = std::move(pressed);
    }
};

// One piece of a paragraph on one line.
class RichTextElement::TextRun : public Element {
public:
    // The run stores its item's index and its width at creation. Both stay valid only until the
    // next build_lines, which replaces every run.
    TextRun(const RichTextElement& owner, std::size_t item, std::size_t start, std::size_t length, std::int32_t width)
        : owner_(owner), item_(item), start_(start), length_(length), width_(width) {}

    std::size_t item() const { return item_; }
    std::u16string_view text() const {
        return std::u16string_view(owner_.items_[item_]->text).substr(start_, length_);
    }

    void measure_x(Measure& measure) override { measure.preferred = measure.minimum = width_; }
    void measure_y(Measure& measure) override {
        const FontRep* font = owner_.items_[item_]->font.get();
        measure.preferred = measure.minimum = font ? font->height() : 0;
    }
    void draw_children(RenderSurface& surface, Point origin) override {
        const Item& item = *owner_.items_[item_];
        // The check compares item indexes, so every run of the pressed link, even across several
        // lines, switches to the pressed font together. Without a pressed font the run keeps its
        // regular font.
        const bool pressed = owner_.pressed_ == static_cast<std::ptrdiff_t>(item_) && item.pressed_font;
        draw_text(pressed ? item.pressed_font.get() : item.font.get(), surface, item.color, text(),
                  Point{position_.x + origin.x, position_.y + origin.y}, size_, TextHAlign::Left, TextVAlign::VCenter,
                  false);
    }

private:
    const RichTextElement& owner_;
    std::size_t item_;
    std::size_t start_;
    std::size_t length_;
    std::int32_t width_;
};

RichTextElement::RichTextElement() = default;

RichTextElement::~RichTextElement() = default;

// Clearing runs, lines and pressed_ here keeps nothing pointing into the old items.
void RichTextElement::load(const Properties& properties, const Node& node) {
    // A reload replaced the children: the items and runs pointing at them are gone.
    items_.clear();
    runs_.clear();
    flow_.clear();
    lines_.clear();
    pressed_ = -1;
    // scale_ is stored before the base load, so smileys added later use the loaded scale.
    scale_ = properties.scale();
    Element::load(properties, node);
    grow_ = properties.get_int(node, attr::kGrow, 0) != 0;
    wrap_ = properties.get_int(node, attr::kWrap, 0) != 0;
    font_ = properties.get_font(node, attr::kFont, nullptr);
    color_ = properties.get_color(node, attr::kColor, Color{0, 0, 0, 255});
    halign_ = parse_halign(properties.get_string(node, attr::kHAlign, u""), TextHAlign::Center);
    valign_ = parse_valign(properties.get_string(node, attr::kVAlign, u""), TextVAlign::VCenter);
    // The default 0xFFFFFFFF becomes -1 as a 32-bit int, and a negative value turns fitting off in
    // flow_items.
    fit_height_ = static_cast<std::int32_t>(properties.get_int(node, attr::kFitHeight, 0xFFFFFFFF));
    const std::u16string text = properties.get_string(node, attr::kText, u"");
    // The translated "text" becomes the last paragraph, after any items that exist by then. It
    // uses the element's font as both its regular and pressed font, with no listener.
    if (!text.empty()) add_paragraph(properties.translate(text), font_, font_, color_, nullptr);
}

void RichTextElement::add_child(std::unique_ptr<Element> child, std::size_t index, const Properties& properties,
                                const Node& node, std::u16string_view type) {
    // The raw pointer is kept before the move so the result can be checked afterwards.
    Element* added = child.get();
    Element::add_child(std::move(child), index, properties, node, type);
    // An item is made only when the child really ended up under this element. It is always
    // appended at the end of the items, whatever the index.
    if (!added || added->parent() != this) return;
    auto item = std::make_unique<Item>();
    item->element = added;
    items_.push_back(std::move(item));
}

std::unique_ptr<Element> RichTextElement::remove_child(Element* child) {
    std::unique_ptr<Element> removed = Element::remove_child(child);
    if (!removed) return removed;
    // Runs are children too, so a run can be removed through this path without being an item.
    const auto run = std::find(runs_.begin(), runs_.end(), child);
    if (run != runs_.end()) {
        // A run taken away from outside: the next layout makes the runs again.
        drop_runs();
        flow_.clear();
        lines_.clear();
        return removed;
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->element != child) continue;
        // The runs name items by position: they are made again at the next layout.
        drop_runs();
        flow_.clear();
        lines_.clear();
        // pressed_ is an item index, and erasing shifts every later index, so the pressed state is
        // dropped as well.
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
        pressed_ = -1;
        break;
    }
    return removed;
}

void RichTextElement::child_changed(Element*) { invalidate_layout(); }

void RichTextElement::add_paragraph(std::u16string_view text, std::shared_ptr<const FontRep> font,
                                    std::shared_ptr<const FontRep> pressed_font, Color color, LinkListener* listener) {
    auto item = std::make_unique<Item>();
    item->text = std::u16string(text);
    // Line feeds are replaced once, when the paragraph is added, so a later set_wrap(true) does
    // not bring them back.
    if (!wrap_) std::replace(item->text.begin(), item->text.end(), u'\n', u' ');
    item->base_font = font;
    item->base_pressed_font = pressed_font;
    item->font = std::move(font);
    item->pressed_font = std::move(pressed_font);
    item->color = color;
    item->listener = listener;
    items_.push_back(std::move(item));
    invalidate_layout();
    set_needs_drawing();
}

void RichTextElement::add_element(std::unique_ptr<Element> element) {
    // The element goes after all existing children, and an item is appended only if the insert
    // succeeded.
    Element* added = insert_child(std::move(element), child_count());
    if (!added) return;
    auto item = std::make_unique<Item>();
    item->element = added;
    items_.push_back(std::move(item));
}

void RichTextElement::set_rich_text(std::u16string_view text, const SmileyTable& smileys,
                                    std::shared_ptr<const FontRep> font, std::shared_ptr<const FontRep> link_font,
                                    Color color, Color link_color, LinkListener* listener) {
    // The text is appended, not replaced, so callers clear first if they want only this text. A
    // plain segment uses the same font for pressed and regular. A link is drawn in the link
    // colour, with the link font used only while it is pressed.
    for (const Segment& s : segment(text, smileys)) {
        const std::u16string_view part = text.substr(s.start, s.length);
        switch (s.kind) {
            case SegmentKind::Plain: add_paragraph(part, font, font, color, nullptr); break;
            case SegmentKind::Link: add_paragraph(part, font, link_font, link_color, listener); break;
            case SegmentKind::Smiley:
                if (auto item = make_smiley(smileys, static_cast<std::size_t>(s.smiley), scale_))
                    add_element(std::move(item));
                break;
        }
    }
}

void RichTextElement::clear() {
    drop_runs();
    flow_.clear();
    lines_.clear();
    pressed_ = -1;
    // items_ is emptied before any child is released, so nothing in the element still names the
    // children being destroyed.
    std::vector<std::unique_ptr<Item>> items = std::move(items_);
    items_.clear();
    for (const auto& item : items) {
        if (item->element) release_child(item->element);  // destroyed here
    }
    invalidate_layout();
    set_needs_drawing();
}

void RichTextElement::set_wrap(bool wrap) {
    wrap_ = wrap;
    invalidate_layout();
}

void RichTextElement::set_grow(bool grow) {
    grow_ = grow;
    invalidate_layout();
}

void RichTextElement::set_alignment(TextHAlign halign, TextVAlign valign) {
    halign_ = halign;
    valign_ = valign;
    invalidate_layout();
}

void RichTextElement::set_fit_height(std::int32_t fit_height) {
    fit_height_ = fit_height;
    invalidate_layout();
}

void RichTextElement::set_font(std::shared_ptr<const FontRep> font) {
    font_ = std::move(font);
    invalidate_layout();
}

void RichTextElement::drop_runs() {
    // runs_ is emptied before the releases, for the same reason as in clear.
    std::vector<TextRun*> runs = std::move(runs_);
    runs_.clear();
    for (TextRun* run : runs) release_child(run);
}

void RichTextElement::build_lines() {
    drop_runs();
    flow_.clear();
    lines_.clear();
    // used is the width already taken on the current line, including the borders of element items.
    const std::int32_t width = size_.width;
    std::int32_t used = 0;
    auto open_line = [&] {
        lines_.push_back(Line{flow_.size(), flow_.size(), 0, 0});
        used = 0;
    };
    auto append = [&](Element* element, std::int32_t need) {
        flow_.push_back(element);
        lines_.back().end = flow_.size();
        used += need;
    };

    for (std::size_t index = 0; index < items_.size(); ++index) {
        Item& item = *items_[index];
        if (item.element) {
            Element& e = *item.element;
            if (!e.visible()) continue;
            const std::int32_t need = e.border_min().x + e.horizontal_measure().preferred + e.border_max().x;
            // A line that holds something yet is never left empty by a wide item.
            const bool full = wrap_ && used > 0 && need > width - used;
            if (lines_.empty() || full) open_line();
            append(&e, need);
            continue;
        }
        if (item.text.empty()) continue;
        const std::vector<std::int32_t>& prefix = item.prefix_widths();
        // word_wrap is given the width already used, and its first piece continues the current
        // line. Each later piece opens a line of its own. Without wrap the whole paragraph is a
        // single piece.
        const std::vector<TextLine> pieces = wrap_ ? word_wrap(item.text, width, prefix, used)
                                                   : std::vector<TextLine>{TextLine{0, item.text.size()}};
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            if (k > 0 || lines_.empty()) open_line();
            const TextLine& piece = pieces[k];
            std::size_t start = piece.start;
            const std::size_t end = piece.start + piece.length;
            while (start < end) {
                // With JUSTIFY every word (with the blanks after it) is a run of its own.
                std::size_t stop = end;
                if (halign_ == TextHAlign::Justify) {
                    stop = start;
                    while (stop < end && !is_break(item.text[stop])) ++stop;
                    while (stop < end && is_break(item.text[stop])) ++stop;
                }
                // Run widths are differences in the paragraph's own prefix widths, so they always
                // come from the font the text is set in now.
                const std::int32_t run_width = span_width(prefix, start, stop - start);
                auto run = std::make_unique<TextRun>(*this, index, start, stop - start, run_width);
                TextRun* made = run.get();
                // Runs are appended after all other children, and runs_ remembers them so
                // drop_runs can release exactly these.
                adopt_child(std::move(run), child_count());
                runs_.push_back(made);
                append(made, run_width);
                start = stop;
            }
        }
    }
}

void RichTextElement::place_items_x() {
    for (std::size_t l = 0; l < lines_.size(); ++l) {
        const Line& line = lines_[l];
        // This depends on line.width, so measure_line_widths must run first, as lay in flow_items
        // does. When a line overflows, room is negative, and Right or Center then move the line to
        // the left.
        const std::int32_t room = size_.width - line.width;
        std::int32_t offset = 0;
        if (halign_ == TextHAlign::Right) offset = room;
        if (halign_ == TextHAlign::Center) offset = room / 2;
        const std::size_t count = line.end - line.first;
        // Justification skips the last line, lines with a single element and lines that overflow.
        // Left and Justify both start at offset 0.
        const bool justified = halign_ == TextHAlign::Justify && l + 1 < lines_.size() && count > 1 && room > 0;
        std::int32_t x = position_.x + offset;
        for (std::size_t k = 0; k < count; ++k) {
            Element& e = *flow_[line.first + k];
            // Element k is shifted by room*k/(count-1), computed in 64 bits. With room 30 and 4
            // elements the shifts are 0, 10, 20 and 30, so the last element ends at the right
            // edge.
            const std::int32_t spread =
                justified ? static_cast<std::int32_t>(std::int64_t{room} * static_cast<std::int64_t>(k) /
                                                      static_cast<std::int64_t>(count - 1))
                          : 0;
            const std::int32_t width = e.horizontal_measure().preferred;
            e.place_x(x + spread + e.border_min().x, width);
            x += e.border_min().x + width + e.border_max().x;
        }
    }
}

void RichTextElement::measure_line_widths() {
    for (Line& line : lines_) {
        line.width = 0;
        for (std::size_t i = line.first; i < line.end; ++i) {
            Element& e = *flow_[i];
            line.width += e.border_min().x + e.horizontal_measure().preferred + e.border_max().x;
        }
    }
}

void RichTextElement::measure_line_heights() {
    for (Line& line : lines_) {
        line.height = 0;
        for (std::size_t i = line.first; i < line.end; ++i) {
            Element& e = *flow_[i];
            line.height = std::max(line.height, e.border_min().y + e.vertical_measure().preferred + e.border_max().y);
        }
    }
}

void RichTextElement::set_paragraph_fonts(std::int32_t size) {
    // Every paragraph shrinks by the same amount from its own base fonts, which keeps the size
    // differences between them. With font_ at 14 and a target of 10, a paragraph based on 18
    // becomes 14. Element items keep their size.
    const std::int32_t shrink = font_ ? font_->desc().size - size : 0;
    for (const auto& item : items_) {
        if (item->element) continue;
        item->set_fonts(resized(item->base_font, shrink), resized(item->base_pressed_font, shrink));
    }
    fitted_size_ = size;
}

void RichTextElement::flow_items() {
    const std::int32_t base_size = font_ ? font_->desc().size : 0;
    // Each layout starts again from the base size, undoing a fit made for an earlier size of the
    // element.
    if (fitted_size_ != base_size) set_paragraph_fonts(base_size);
    auto lay = [&] {
        build_lines();
        measure_line_widths();
        place_items_x();
        measure_line_heights();  // heights may follow the widths just given
    };
    lay();
    if (fit_height_ < 0 || !font_) return;

    // Bisection between the font's size and "fit_height" until the text fits.
    double step = static_cast<double>(base_size) - fit_height_;
    std::int32_t size = base_size;
    while (step != 0) {
        std::int32_t total = 0;
        bool too_wide = false;
        for (const Line& line : lines_) {
            total += line.height;
            too_wide = too_wide || line.width > size_.width;
        }
        if (total > size_.height || too_wide) {
            // At or below fit_height, no smaller size is tried, and the layout stays as it is even
            // though it overflows.
            if (size <= fit_height_) break;
            // Conversion to int truncates, so a step below 1 still removes one whole size unit
            // from a size that does not fit.
            size = static_cast<std::int32_t>(size - step);
        } else {
            if (size >= base_size || step < 1) break;
            size = static_cast<std::int32_t>(size + step);
        }
        set_paragraph_fonts(size);
        lay();
        step /= 2;
    }
}

void RichTextElement::layout_x() { flow_items(); }

void RichTextElement::layout_y() {
    // The fitting needs the height, known only now.
    if (fit_height_ >= 0 && font_) flow_items();
    std::int32_t total = 0;
    for (const Line& line : lines_) total += line.height;
    std::int32_t top = 0;
    // For Top the block starts at 0. The clamp below keeps text taller than the element starting
    // at the top edge rather than above it.
    if (valign_ == TextVAlign::VCenter) top = (size_.height - total) / 2;
    if (valign_ == TextVAlign::Bottom) top = size_.height - total;
    top = std::max(top, 0);
    for (const Line& line : lines_) {
        for (std::size_t i = line.first; i < line.end; ++i) {
            Element& e = *flow_[i];
            // Far below the element an item that is already out of sight stays put.
            if (top > size_.height && e.position().y - position_.y > size_.height) continue;
            const std::int32_t bmin = e.border_min().y;
            const std::int32_t bmax = e.border_max().y;
            const std::int32_t preferred = e.vertical_measure().preferred;
            std::int32_t y = top + bmin;
            std::int32_t height = preferred;
            switch (e.anchor_y()) {
                // Line height 20, borders 2 and 2, preferred 10: Center gives top + 2 + (20 - 2 -
                // 2 - 10) / 2 = top + 5.
                case Anchor::Center: y = top + bmin + (line.height - bmin - bmax - preferred) / 2; break;
                case Anchor::MaxSide: y = top + line.height - bmax - preferred; break;
                // BothSide starts at top plus the upper border and stretches to the line height
                // minus both borders, never below 0.
                case Anchor::BothSide: height = std::max(line.height - bmin - bmax, 0); break;
                default: break;
            }
            e.place_y(position_.y + y, height);
        }
        top += line.height;
    }
}

// Without grow only the design size counts. With grow the preferred width is everything set on one
// unwrapped line in the base fonts, whatever fitting did.
void RichTextElement::measure_x(Measure& measure) {
    measure.preferred = std::max(measure.preferred, design_size_.x);
    measure.minimum = std::max(measure.minimum, design_size_.x);
    if (!grow_) return;
    std::int32_t width = 0;
    for (const auto& item : items_) {
        if (item->element) {
            Element& e = *item->element;
            if (e.visible()) width += e.border_min().x + e.horizontal_measure().preferred + e.border_max().x;
            continue;
        }
        // The base width is measured once per paragraph and cached, because the base font never
        // changes after the paragraph is added.
        if (item->base_width < 0) item->base_width = text_extent(item->base_font.get(), item->text).width;
        width += item->base_width;
    }
    measure.preferred = std::max(measure.preferred, width);
}

void RichTextElement::measure_y(Measure& measure) {
    measure.preferred = std::max(measure.preferred, design_size_.y);
    measure.minimum = std::max(measure.minimum, design_size_.y);
    if (!grow_) return;
    std::int32_t height = 0;
    // This uses the lines of the last layout, so before any layout only the design size counts.
    for (const Line& line : lines_) height += line.height;
    measure.preferred = std::max(measure.preferred, height);
}

const RichTextElement::TextRun* RichTextElement::run_at(Point point) const {
    for (const TextRun* run : runs_) {
        // The first visible run that contains the point wins, in the order the runs were made.
        if (run->visible() && run->hit_test(point)) return run;
    }
    return nullptr;
}

bool RichTextElement::press_link(Point point) {
    const TextRun* run = run_at(point);
    // Only runs of paragraphs with a listener can be pressed. A press elsewhere leaves pressed_ as
    // it was and returns false.
    if (!run || !items_[run->item()]->listener) return false;
    pressed_ = static_cast<std::ptrdiff_t>(run->item());
    set_needs_drawing();
    return true;
}

void RichTextElement::release_link(Point point, bool cancelled) {
    if (pressed_ < 0) return;
    const std::size_t pressed = static_cast<std::size_t>(pressed_);
    // The pressed state ends and is redrawn before the listener runs, even when the release is
    // cancelled or happens elsewhere.
    pressed_ = -1;
    set_needs_drawing();
    const TextRun* run = run_at(point);
    // The listener is called only when the release lands on a run of the same paragraph that was
    // pressed, which may be a different run of that paragraph.
    if (cancelled || !run || run->item() != pressed) return;
    const Item& item = *items_[pressed];
    // The listener may change this element: it gets its own copy of the text.
    const std::u16string text = item.text;
    if (item.listener) item.listener->on_link_clicked(*this, text);
}

bool RichTextElement::on_pointer_button(const PointerEvent& event) {
    const Point point{event.x, event.y};
    if (event.down && !event.cancelled) return press_link(point);
    // Releases and cancelled presses matter only while a link is pressed. A cancelled press then
    // ends that link without calling its listener.
    if (pressed_ < 0) return false;
    release_link(point, event.cancelled != 0);
    return true;
}

std::u16string_view RichTextElement::run_text(const Element* element) const {
    for (const TextRun* run : runs_) {
        // The view points into the paragraph's own text, so it is valid only as long as that item
        // exists.
        if (run == element) return run->text();
    }
    return {};
}

}  // namespace threadly
