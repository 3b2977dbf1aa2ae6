/*
 * Follows one stylus press. press resets the state and sets the slop threshold, and move ignores
 * points until one leaves the threshold square. After that, move keeps a list of samples bounded
 * in count and age, and recomputes the velocity from it on each call.
 */
#include "framework/drag_tracker.h"

#include <cstdlib>

namespace threadly {

void DragTracker::press(std::int32_t x, std::int32_t y, std::uint32_t time, std::uint32_t scale) {
    press_ = Sample{x, y, time};
    samples_.clear();
    vx_ = vy_ = 0;
    dragging_ = false;
    // 10 shifted by the scale, capped at 4: scale 2 gives 40, scale 9 gives 160.
    threshold_ = 10 << (scale > 4 ? 4 : scale);
}

void DragTracker::move(std::int32_t x, std::int32_t y, std::uint32_t time) {
    if (!dragging_) {
        // Both axes must stay under the threshold; once dragging, every move is recorded.
        if (std::abs(x - press_.x) < threshold_ && std::abs(y - press_.y) < threshold_) return;
        dragging_ = true;
    }
    samples_.push_back(Sample{x, y, time});
    if (samples_.size() > kMaxSamples) samples_.pop_front();
    // Unsigned differences: a clock that wrapped still measures the right age.
    while (!samples_.empty() && time - samples_.front().time > kWindowMs) samples_.pop_front();
    compute_velocity();
}

void DragTracker::compute_velocity() {
    vx_ = vy_ = 0;
    if (samples_.size() < 2) return;
    const Sample& oldest = samples_.front();
    const Sample& newest = samples_.back();
    // Unsigned subtraction before widening keeps a wrapped clock's span positive.
    const std::int64_t span = static_cast<std::uint32_t>(newest.time - oldest.time);
    if (span < kMinSpanMs) return;
    // Oldest minus newest: x from 100 to 40 over 100 ms gives 600. Integer division truncates
    // before the conversion to double.
    vx_ = static_cast<double>((std::int64_t{oldest.x} - newest.x) * 1000 / span);
    vy_ = static_cast<double>((std::int64_t{oldest.y} - newest.y) * 1000 / span);
}

}  // namespace threadly
