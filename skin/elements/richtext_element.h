// "richtext": a flow of text paragraphs, links, smileys and other elements, broken
// into lines at the element's width ("wrap"), aligned by "halign" (JUSTIFY widens the
// gaps of every line but the last) and "valign", and, with "fit_height", set in a
// smaller font until it fits the element's height.
//
// Paragraphs are laid out as runs of text, one per wrapped piece (one per word with
// JUSTIFY); the runs are children the element makes and places itself at every
// layout. Element items (smileys, children from the skin) keep their place in the
// flow; invisible ones take no room.
#pragma once

#include "skin/draw/color.h"
#include "skin/elements/element.h"
#include "skin/text/font.h"
#include "skin/text/smiley_table.h"
#include "skin/text/text_draw.h"

#include <memory>
#include <string>
#include <vector>

namespace threadly {

class RichTextElement;

// Told when a link of a rich text is tapped. Never owned by the element.
class LinkListener {
public:
    virtual void on_link_clicked(RichTextElement& element, std::u16string_view text) = 0;

protected:
    ~LinkListener() = default;
};

class RichTextElement : public Element {
public:
    RichTextElement();
    ~RichTextElement() override;

    // Children from the skin become element items, in order.
    void add_child(std::unique_ptr<Element> child, std::size_t index, const Properties& properties,
                   const Node& node, std::u16string_view type) override;
    std::unique_ptr<Element> remove_child(Element* child) override;
    void child_changed(Element* child) override;
    void load(const Properties& properties, const Node& node) override;
    void layout_x() override;
    void layout_y() override;
    void measure_x(Measure& measure) override;
    void measure_y(Measure& measure) override;

    // Appends a paragraph. Without "wrap" its line feeds become blanks. With a
    // listener its pieces are a link: drawn in the pressed font while pressed, and a
    // tap calls the listener with the paragraph's text.
    void add_paragraph(std::u16string_view text, std::shared_ptr<const FontRep> font,
                       std::shared_ptr<const FontRep> pressed_font, Color color, LinkListener* listener);
    // Appends an element item and takes ownership.
    void add_element(std::unique_ptr<Element> element);
    // Appends a message text: plain runs as paragraphs, links and phone numbers as link
    // paragraphs (the link font is their pressed font), smileys as animated pictures.
    void set_rich_text(std::u16string_view text, const SmileyTable& smileys, std::shared_ptr<const FontRep> font,
                       std::shared_ptr<const FontRep> link_font, Color color, Color link_color,
                       LinkListener* listener);
    // Removes every item.
    void clear();

    // The stylus on a link: a press on a link's run presses the whole link (true);
    // the release calls its listener when it ends on the same link, not cancelled.
    bool press_link(Point point);
    void release_link(Point point, bool cancelled);
    // The stylus reaches the links by itself: a press on a link is taken (its
    // container then keeps the stylus for the release); a press elsewhere is not.
    bool on_pointer_button(const PointerEvent& event) override;

    bool wraps() const { return wrap_; }
    void set_wrap(bool wrap);
    void set_grow(bool grow);
    void set_alignment(TextHAlign halign, TextVAlign valign);
    void set_fit_height(std::int32_t fit_height);
    const std::shared_ptr<const FontRep>& font() const { return font_; }
    void set_font(std::shared_ptr<const FontRep> font);
    Color color() const { return color_; }

    // One laid-out line: the flow elements [first, end), its height and width.
    struct Line {
        std::size_t first = 0;
        std::size_t end = 0;
        std::int32_t height = 0;
        std::int32_t width = 0;
    };
    const std::vector<Line>& lines() const { return lines_; }
    // The elements of the lines in flow order: runs of text and element items.
    const std::vector<Element*>& flow() const { return flow_; }
    // The font size the text is set in after fitting (the element's font's size when
    // nothing was fitted; 0 without a font).
    std::int32_t fitted_size() const { return fitted_size_; }
    // The text a run shows (empty for an element item).
    std::u16string_view run_text(const Element* element) const;

private:
    class TextRun;
    struct Item;

    void flow_items();
    void build_lines();
    void place_items_x();
    void measure_line_widths();
    void measure_line_heights();
    void set_paragraph_fonts(std::int32_t size);
    const TextRun* run_at(Point point) const;
    void drop_runs();

    bool grow_ = false;
    bool wrap_ = false;
    std::shared_ptr<const FontRep> font_;
    Color color_{0, 0, 0, 255};
    TextHAlign halign_ = TextHAlign::Center;
    TextVAlign valign_ = TextVAlign::VCenter;
    std::int32_t fit_height_ = -1;
    std::uint32_t scale_ = 0;

    std::vector<std::unique_ptr<Item>> items_;
    std::vector<TextRun*> runs_;  // children made by the layout
    std::vector<Element*> flow_;
    std::vector<Line> lines_;
    std::int32_t fitted_size_ = 0;
    std::ptrdiff_t pressed_ = -1;  // the item of the pressed link
};

}  // namespace threadly
