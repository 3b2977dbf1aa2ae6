// The animation an element runs when it is shown (forwards) or hidden (backwards).
#pragma once

#include "skin/draw/bitmap.h"
#include "skin/draw/geometry.h"

#include <memory>
#include <string_view>

namespace threadly {

class Element;
class RenderSurface;

class VisibilityAnimation {
public:
    enum class Kind { Scale, Pop, Right, Bottom, Left, Top, Flip };

    // The animation a word names ("scale", "pop", "right", "bottom", "left", "top",
    // "flip"); null for any other word.
    static std::unique_ptr<VisibilityAnimation> create(std::u16string_view word);

    explicit VisibilityAnimation(Kind kind);
    ~VisibilityAnimation();

    Kind kind() const { return kind_; }
    bool running() const { return direction_ != 0; }
    // Progress from 0 (hidden) to 1 (shown).
    double progress() const { return t_; }

    // Showing runs forwards from 0, hiding backwards from 1; a change while running
    // reverses the direction from where it is.
    void start(bool showing);
    // Advances by 5 x speed x dt; at the end the animation stops and releases its
    // snapshots.
    void advance(double dt);
    // Draws the element's rectangle for the present progress. The first draw of a run
    // takes the snapshots: what the rectangle showed before, and the element itself.
    void draw(Element& element, RenderSurface& surface, Point origin);

private:
    void stop();

    Kind kind_;
    double speed_;
    double t_ = 1.0;
    int direction_ = 0;
    std::unique_ptr<Bitmap> previous_;
    std::unique_ptr<RenderSurface> picture_;
};

}  // namespace threadly
