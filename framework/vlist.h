// "vlist": a scrolling list of virtual rows. Only the rows on screen exist as
// elements; the provider creates them by index and they fill themselves from the
// index (populate), so a list of any length costs only its visible rows. It scrolls
// by dragging and flinging with a rubber band at the ends, and by keys with a
// moving highlight.
#pragma once

#include "framework/drag_tracker.h"
#include "skin/draw/picture.h"
#include "skin/elements/element.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace threadly {

class RowBlender;
class VList;

// One row. Its state children "#vlist_normal", "#vlist_pressed", "#vlist_selected"
// (each optional) show whether it is pressed or selected.
class VListItem : public Element {
public:
    // Fills the row from the index; may run again at any time.
    virtual void populate(VList& list, std::int32_t index);

    std::int32_t index() const { return index_; }
    bool selected() const { return selected_; }
    // Shows the state child for the state.
    void show_state(bool pressed, bool selected);

private:
    friend class VList;
    std::int32_t index_ = -1;
    bool selected_ = false;
};

class VListProvider {
public:
    virtual ~VListProvider() = default;
    // A tap on a row, or Enter on the highlight.
    virtual void on_item_activated(VList& list, std::int32_t index) = 0;
    // A new row for the index, or null (the list then stops materialising that way).
    virtual std::unique_ptr<VListItem> create_item(VList& list, std::int32_t index) = 0;
    virtual bool reserved_4() { return false; }
};

class VList : public Element {
public:
    static constexpr double kMaxFling = 2000;  // pixels per second
    static constexpr double kSettleSpeed = 400;
    static constexpr double kKeySpeed = 200;

    VList();
    ~VList() override;

    void load(const Properties& properties, const Node& node) override;
    void update(double dt) override;
    void draw_children(RenderSurface& surface, Point origin) override;
    void layout_x() override;
    void layout_y() override;
    void measure_y(Measure& measure) override;
    bool on_pointer_move(const PointerEvent& event) override;
    bool on_pointer_button(const PointerEvent& event) override;
    bool on_key(const KeyEvent& event) override;

    void set_provider(VListProvider* provider);
    VListProvider* provider() const { return provider_; }
    void set_count(std::int32_t count);
    std::int32_t count() const { return count_; }
    void insert_item(std::int32_t index);
    void remove_item(std::int32_t index);
    void refresh_item(std::int32_t index);
    void refresh_all();
    void scroll_to(std::int32_t index);
    // A desktop's mouse wheel: three rows a notch, positive towards the start; past an
    // end the list settles back as after a drag.
    void wheel(int notches);
    void ensure_visible(std::int32_t index);

    void set_selected(std::int32_t index);
    std::int32_t selected() const { return selected_; }
    // The skin's scale shift, for the drag threshold.
    void set_scale(std::uint32_t scale) { scale_ = scale; }

    // What the list holds now, for tests and the inspector.
    const std::deque<VListItem*>& items() const { return items_; }
    std::int32_t before() const { return before_; }
    std::int32_t after() const { return after_; }
    double scroll_position() const { return scroll_; }
    void set_scroll_position(double position);
    double velocity() const { return velocity_; }
    void set_velocity(double velocity) { velocity_ = velocity; }
    std::int32_t content_height() const { return content_height_; }
    double highlight() const { return highlight_; }
    double highlight_speed() const { return highlight_speed_; }
    VListItem* pressed_item() const { return pressed_; }
    std::int32_t top_margin() const { return top_margin_; }
    // A margin that follows something above the rows (a bar of changing height): the
    // rows move with it.
    void set_top_margin(std::int32_t margin);
    // The part of the whole content the list shows, as fractions of it; rows that do not
    // exist are counted at the average height of those that do. [0, 1] when all fits.
    void visible_fraction(double& start, double& end) const;
    std::int32_t bottom_margin() const { return bottom_margin_; }
    bool touching() const { return touching_; }
    const DragTracker& tracker() const { return tracker_; }
    // The row under a point (screen coordinates), null when none.
    VListItem* item_at(Point point) const;
    // How far the first row is pulled below the top margin, and the end above the
    // bottom margin (positive only while that end is materialised and pulled).
    double over_top() const;
    double over_bottom() const;

private:
    std::int32_t height_of(VListItem& item);
    // Creates rows where the content leaves room and destroys rows scrolled out.
    void materialise();
    // Places the rows from the scroll position.
    void place_items();
    void discard(VListItem* item);
    void discard_from(std::size_t position);
    VListItem* add_item(std::unique_ptr<VListItem> item, std::int32_t index, std::size_t position);
    void reset(std::int32_t count);
    void release_pressed(bool cancel);
    void update_states(VListItem& item);
    void changed();
    void scroll_by(double dy);
    double item_top(std::int32_t index) const;  // relative to the list's top; NaN when not materialised
    void move_highlight(double dt);
    std::int32_t first_visible() const;
    std::int32_t last_visible() const;

    VListProvider* provider_ = nullptr;
    std::int32_t count_ = 0;
    std::deque<VListItem*> items_;  // owned as children
    std::vector<std::unique_ptr<Element>> discarded_;  // freed at the next update
    std::int32_t before_ = -1;
    std::int32_t after_ = 0;
    double scroll_ = 0;
    double velocity_ = 0;
    std::int32_t content_height_ = 0;
    VListItem* pressed_ = nullptr;
    std::int32_t selected_ = -1;
    double highlight_ = -1.0;
    double highlight_speed_ = 0;
    DragTracker tracker_;
    bool touching_ = false;
    std::int32_t last_y_ = 0;
    std::int32_t top_margin_ = 0;
    std::int32_t bottom_margin_ = 0;
    bool grow_ = false;
    PictureRef highlight_picture_;
    std::int32_t highlight_alpha_ = -1;
    std::unique_ptr<RowBlender> highlight_blender_;
    std::uint32_t scale_ = 0;
};

}  // namespace threadly
