// "multinode": a sequence of children of which one is shown at a time. With "movie"
// on it runs by itself, each child staying its "delay" (seconds; the element's own
// "delay" is the default); pressing a child of type "button" shows the next one.
#pragma once

#include "skin/elements/element.h"

#include <optional>
#include <string>
#include <vector>

namespace threadly {

// Seconds of a "delay" text: a decimal number with optional fraction and exponent;
// none when the text is not exactly such a number.
std::optional<double> parse_delay(std::u16string_view text);

class MultinodeElement : public Element {
public:
    void load(const Properties& properties, const Node& node) override;
    void add_child(std::unique_ptr<Element> child, std::size_t index, const Properties& properties,
                   const Node& node, std::u16string_view type) override;
    std::unique_ptr<Element> remove_child(Element* child) override;
    void update(double dt) override;

    std::size_t shown_index() const { return shown_; }
    void show_index(std::size_t index);
    // Index (present + 1) modulo the number of children.
    void show_next();
    // Whether pressing the child shows the next one (its type is "button").
    bool advances_on_press(const Element* child) const;

    bool is_movie() const { return movie_; }
    void set_movie(bool movie) { movie_ = movie; }
    // Appends a child built in code, shown for delay seconds when it is its turn.
    void append_frame(std::unique_ptr<Element> frame, double delay);
    // The caption its "button" children show (translated "text").
    const std::u16string& caption() const { return caption_; }

private:
    struct Slot {
        std::optional<double> delay;
        bool is_button = false;
    };

    std::vector<Slot> slots_;  // one per child, in child order
    std::size_t shown_ = 0;
    double clock_ = 0.0;
    std::optional<double> delay_;
    bool movie_ = false;
    std::u16string caption_;
};

}  // namespace threadly
