// "progress": a bar. Its "#line" child (optional) is the filled part: it keeps its
// borders but its width follows value / total of the room between them. Everything
// else in the element is laid out as usual (a background, a caption).
#pragma once

#include "skin/elements/element.h"

#include <cstdint>

namespace threadly {

class Progress : public Element {
public:
    void load(const Properties& properties, const Node& node) override;
    void layout_x() override;

    // Clamped to 0..total; a total of 0 or less shows an empty bar.
    void set_progress(std::int32_t value, std::int32_t total);
    std::int32_t value() const { return value_; }
    std::int32_t total() const { return total_; }
    Element* line() const { return line_; }

private:
    void place_line();

    Element* line_ = nullptr;
    std::int32_t value_ = 0;
    std::int32_t total_ = 0;
};

}  // namespace threadly
