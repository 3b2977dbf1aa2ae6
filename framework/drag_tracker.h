// Follows one stylus press: whether it became a drag, and the velocity of its last
// quarter second, for flinging lists.
#pragma once

#include <cstdint>
#include <deque>

namespace threadly {

class DragTracker {
public:
    struct Sample {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t time = 0;
    };
    static constexpr std::size_t kMaxSamples = 25;
    static constexpr std::uint32_t kWindowMs = 250;  // older samples do not count
    static constexpr std::uint32_t kMinSpanMs = 50;  // shorter spans give no velocity

    // scale: the skin's scale shift; the drag threshold is 10 pixels at scale 0.
    void press(std::int32_t x, std::int32_t y, std::uint32_t time, std::uint32_t scale);
    void move(std::int32_t x, std::int32_t y, std::uint32_t time);

    bool dragging() const { return dragging_; }
    // Pixels per second, against the finger's motion; 0 when the samples span too
    // little time.
    double vx() const { return vx_; }
    double vy() const { return vy_; }
    const std::deque<Sample>& samples() const { return samples_; }

private:
    void compute_velocity();

    Sample press_;
    std::deque<Sample> samples_;
    std::int32_t threshold_ = 10;
    double vx_ = 0;
    double vy_ = 0;
    bool dragging_ = false;
};

}  // namespace threadly
