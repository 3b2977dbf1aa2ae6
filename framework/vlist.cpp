/*
 * A virtualised vertical list element. A provider supplies rows on demand via create_item and
 * receives on_item_activated; the list keeps only rows near the view in items_, whose indices run
 * consecutively from before_ + 1 to after_ - 1, and scroll_ is the offset of the first kept row's
 * top from the list's top. materialise adds and drops rows to cover the view, place_items stacks
 * them from scroll_, and most changes run those two then changed(). Pointer input presses rows,
 * drags and flings, with velocity decayed in update; arrow keys move a fractional highlight that
 * move_highlight animates and draw_children paints beneath the rows.
 */
#include "framework/vlist.h"

#include "framework/application.h"

#include "skin/draw/blender.h"
#include "skin/draw/draw_picture.h"
#include "skin/draw/render_surface.h"
#include "skin/elements/attribute_names.h"
#include "skin/file/properties.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace threadly {

// Rows that need content override this; the base fills nothing.
void VListItem::populate(VList&, std::int32_t) {}

// Shows the children for normal, pressed or selected looks: pressed wins over selected, and the
// normal child stays visible for a selected row when the skin has no selected child.
void VListItem::show_state(bool pressed, bool selected) {
    Element* normal = find_by_id(attr::kVListNormal);
    Element* pressed_child = find_by_id(attr::kVListPressed);
    Element* selected_child = find_by_id(attr::kVListSelected);
    if (pressed_child) pressed_child->set_visible(pressed);
    if (selected_child) selected_child->set_visible(selected && !pressed);
    if (normal) normal->set_visible(!pressed && !(selected && selected_child));
}

VList::VList() = default;
VList::~VList() = default;

void VList::load(const Properties& properties, const Node& node) {
    // Rows are released and discarded before the skin is reloaded, so pressed_ and items_ hold
    // nothing that delete_children could remove.
    reset(0);
    Element::load(properties, node);
    // The rows come from the provider; children written in the skin have no place.
    delete_children();
    items_.clear();
    top_margin_ = properties.get_point(node, u"scroll_border_min", Point{}).y;
    bottom_margin_ = properties.get_point(node, u"scroll_border_max", Point{}).y;
    grow_ = properties.get_int(node, attr::kGrow, 0) != 0;
    highlight_picture_ = properties.get_picture(node, u"highlight", PictureRef{});
    // The default 0xFFFFFFFF becomes -1 once converted, so a missing attribute, or any value with
    // its top bit set, picks the plain copy blender.
    highlight_alpha_ = static_cast<std::int32_t>(properties.get_int(node, u"highlight_alpha", 0xFFFFFFFFu));
    highlight_blender_ = highlight_alpha_ < 0 ? plain_copy_blender()
                                              : constant_alpha_blender(static_cast<std::uint32_t>(highlight_alpha_));
    scale_ = properties.scale();
    // The first row's top starts a top margin below the list's top.
    scroll_ = top_margin_;
}

// Any selection is dropped and the rows are rebuilt from the new provider with the current count.
void VList::set_provider(VListProvider* provider) {
    provider_ = provider;
    selected_ = -1;
    set_count(count_);
}

// Only empties the list and rewinds the scroll; callers run materialise and place_items
// themselves. A negative count becomes 0.
void VList::reset(std::int32_t count) {
    release_pressed(true);
    discard_from(0);
    count_ = std::max(count, 0);
    before_ = -1;
    after_ = 0;
    highlight_ = -1.0;
    highlight_speed_ = 0;
    scroll_ = top_margin_;
    velocity_ = 0;
    content_height_ = 0;
}

void VList::set_count(std::int32_t count) {
    reset(count);
    materialise();
    place_items();
    changed();
}

void VList::changed() {
    // A growing list's height comes from its rows, so the form must lay out again.
    if (grow_) invalidate_layout();
    set_needs_drawing();
}

std::int32_t VList::height_of(VListItem& item) {
    // A row of no height would let one screen hold every row.
    return std::max(item.vertical_measure().preferred, 1);
}

// position is the slot in items_ and among the children alike; index_ and selected_ are set before
// populate runs. Only the horizontal place is set here; place_items sets the vertical one.
VListItem* VList::add_item(std::unique_ptr<VListItem> item, std::int32_t index, std::size_t position) {
    item->index_ = index;
    item->selected_ = index == selected_;
    item->populate(*this, index);
    VListItem* raw = item.get();
    // Rows are placed by the list: adding one must not lay out the whole form again.
    adopt_child(std::move(item), position);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), raw);
    raw->place_x(position_.x, size_.width);
    update_states(*raw);
    return raw;
}

// A pressed row is released first so pressed_ cannot outlive the row; index_ -1 marks it as no
// longer part of the list.
void VList::discard(VListItem* item) {
    if (pressed_ == item) release_pressed(true);
    const auto it = std::find(items_.begin(), items_.end(), item);
    if (it != items_.end()) items_.erase(it);
    item->index_ = -1;
    item->selected_ = false;
    // Kept until the next update: a row may be dropped from inside its own handler.
    if (std::unique_ptr<Element> owned = release_child(item)) discarded_.push_back(std::move(owned));
}

// Discards from the end, so position 0 empties the list.
void VList::discard_from(std::size_t position) {
    while (items_.size() > position) discard(items_.back());
}

// How tall a list that grows with its rows may become: the work area, or a tall
// phone's screen when there is no shell.
static std::int32_t growth_room() {
    // The work area is never taken as less than 1 pixel tall.
    if (Application* app = Application::instance()) return std::max(app->work_area().height, 1);
    return 2048;
}

// Fills the view in four passes: append below, prepend above, then drop rows wholly above the top
// and wholly below the bottom, always keeping at least one row. The top and bottom tests use 0 and
// the full height, so rows under the margins are kept too.
void VList::materialise() {
    // A list that grows with its rows makes them while it has no height yet: its size
    // comes from them, so waiting for room would keep it empty for ever.
    if (!provider_ || (size_.height <= 0 && !grow_)) return;
    const double height = grow_ ? std::max(size_.height, growth_room()) : size_.height;
    content_height_ = 0;
    // Recomputed from the kept rows, whose heights may have changed since the last pass.
    for (VListItem* item : items_) content_height_ += height_of(*item);
    // Example: height 300, scroll_ 10, rows 40 tall: after seven rows 10 + 280 is still short of
    // 300, so an eighth is added and the loop stops at 330.
    while (after_ < count_ && scroll_ + content_height_ < height) {
        std::unique_ptr<VListItem> item = provider_->create_item(*this, after_);
        // create_item may change the list through its own operations, so after_ is checked again
        // against count_.
        if (!item || after_ >= count_) break;  // the provider may have shortened the list
        VListItem* added = add_item(std::move(item), after_, items_.size());
        content_height_ += height_of(*added);
        ++after_;
    }
    // Each row added above moves scroll_ up by its height, so rows already kept stay where they
    // are on screen.
    while (before_ >= 0 && before_ < count_ && scroll_ > 0) {
        std::unique_ptr<VListItem> item = provider_->create_item(*this, before_);
        if (!item || before_ >= count_) break;
        VListItem* added = add_item(std::move(item), before_, 0);
        const std::int32_t h = height_of(*added);
        scroll_ -= h;
        content_height_ += h;
        --before_;
    }
    // The first row's bottom is at or above the list's top.
    while (items_.size() > 1 && scroll_ + height_of(*items_.front()) <= 0) {
        const std::int32_t h = height_of(*items_.front());
        discard(items_.front());
        scroll_ += h;
        content_height_ -= h;
        ++before_;
    }
    // The last row starts at or below the view's bottom.
    while (items_.size() > 1 && scroll_ + content_height_ - height_of(*items_.back()) >= height) {
        content_height_ -= height_of(*items_.back());
        discard(items_.back());
        --after_;
    }
}

void VList::place_items() {
    // Flooring keeps row positions whole pixels while scroll_ moves in fractions; heights are
    // summed again because rows may have been refreshed.
    std::int32_t y = position_.y + static_cast<std::int32_t>(std::floor(scroll_));
    content_height_ = 0;
    for (VListItem* item : items_) {
        const std::int32_t h = height_of(*item);
        item->place_y(y, h);
        y += h;
        content_height_ += h;
    }
    set_needs_drawing();
}

void VList::layout_x() {
    for (VListItem* item : items_) item->place_x(position_.x, size_.width);
}

void VList::layout_y() {
    materialise();
    place_items();
}

// Example: margins 10 and 10 with 200 pixels of rows ask for at least 220.
void VList::measure_y(Measure& measure) {
    Element::measure_y(measure);
    if (grow_) {
        const std::int32_t need = top_margin_ + content_height_ + bottom_margin_;
        measure.preferred = std::max(measure.preferred, need);
    }
}

void VList::set_top_margin(std::int32_t margin) {
    if (margin == top_margin_) return;
    // Shifting scroll_ by the change keeps rows at the same distance below the new margin;
    // example, margin 10 to 30 adds 20.
    scroll_ += margin - top_margin_;
    top_margin_ = margin;
    materialise();
    place_items();
    changed();
}

// Estimates a scroll bar's extent from the average height of kept rows. Example: 10 rows, 400
// pixels, count 100: total 4000; view 300, before_ 19, scroll_ -15, margin 0: offset 815, start
// about 0.204, end about 0.279.
void VList::visible_fraction(double& start, double& end) const {
    start = 0;
    end = 1;
    if (count_ == 0 || items_.empty()) return;
    const double row = static_cast<double>(content_height_) / static_cast<double>(items_.size());
    const double total = row * count_;
    const double view = std::max(1, size_.height - top_margin_ - bottom_margin_);
    if (total <= view) return;
    const double offset = (before_ + 1) * row + (top_margin_ - scroll_);
    start = std::clamp(offset / total, 0.0, 1.0);
    end = std::clamp((offset + view) / total, start, 1.0);
}

void VList::set_scroll_position(double position) {
    scroll_ = position;
    materialise();
    place_items();
}

void VList::scroll_by(double dy) {
    if (dy == 0) return;
    scroll_ += dy;
    materialise();
    place_items();
}

// pressed_ is cleared before the row's handler runs, so a handler that reaches back into the list
// sees no press; a cancel sends the row a cancelled event with no position.
void VList::release_pressed(bool cancel) {
    if (!pressed_) return;
    VListItem* item = pressed_;
    pressed_ = nullptr;
    if (cancel) {
        PointerEvent event;
        event.x = event.y = kNoPointerPosition;
        event.cancelled = 1;
        item->on_pointer_button(event);
    }
    update_states(*item);
}

void VList::update_states(VListItem& item) {
    // A row whose child holds the capture does not show the pressed look.
    const bool pressed = &item == pressed_ && !item.captured_child();
    item.show_state(pressed, item.index_ >= 0 && item.index_ == selected_);
}

// An index matching no kept row, such as -1, leaves every row unselected.
void VList::set_selected(std::int32_t index) {
    selected_ = index;
    for (VListItem* item : items_) {
        item->selected_ = item->index_ == selected_;
        update_states(*item);
    }
}

// An index at or before before_ shifts every kept index and both bounds; one inside the kept range
// shifts the rows from its slot and makes the new row there; one at or past after_ changes nothing
// kept. Example: before_ 4, after_ 10, insert at 7 gives slot 2.
void VList::insert_item(std::int32_t index) {
    index = std::clamp(index, 0, count_);
    ++count_;
    // The selection moves with its row.
    if (selected_ >= index) ++selected_;
    if (index <= before_) {
        for (VListItem* item : items_) ++item->index_;
        ++before_;
        ++after_;
    } else if (index < after_) {
        const std::size_t position = static_cast<std::size_t>(index - before_ - 1);
        for (std::size_t k = position; k < items_.size(); ++k) ++items_[k]->index_;
        ++after_;
        std::unique_ptr<VListItem> item = provider_ ? provider_->create_item(*this, index) : nullptr;
        if (item) {
            add_item(std::move(item), index, position);
        } else {
            // Without the new row the rows below it would not be consecutive.
            discard_from(position);
            // Rows before_ + 1 .. index - 1 remain, so index is the next row to make.
            after_ = index;
        }
    }
    materialise();
    place_items();
    changed();
}

void VList::remove_item(std::int32_t index) {
    if (index < 0 || index >= count_) return;
    --count_;
    if (selected_ == index) selected_ = -1;
    else if (selected_ > index) --selected_;
    if (index <= before_) {
        for (VListItem* item : items_) --item->index_;
        --before_;
        --after_;
    } else if (index < after_) {
        const std::size_t position = static_cast<std::size_t>(index - before_ - 1);
        // After the discard, items_[position] is the row that followed, so re-indexing starts
        // there.
        discard(items_[position]);
        for (std::size_t k = position; k < items_.size(); ++k) --items_[k]->index_;
        --after_;
    }
    // A highlight past the new end moves to the last row, or off when the list is empty.
    if (highlight_ >= count_) highlight_ = count_ > 0 ? count_ - 1 : -1.0;
    materialise();
    place_items();
    changed();
}

// Rows not kept are populated when they are created, so only kept rows are refreshed.
void VList::refresh_item(std::int32_t index) {
    if (index <= before_ || index >= after_) return;
    VListItem* item = items_[static_cast<std::size_t>(index - before_ - 1)];
    item->populate(*this, index);
    // New content is laid out across first (a rich text makes its runs there), as when
    // the row was added; the rows are then placed down again.
    item->place_x(position_.x, size_.width);
    update_states(*item);
    place_items();
}

void VList::refresh_all() {
    // populate may drop rows through the list's own operations: walk by index.
    for (std::int32_t i = before_ + 1; i < after_; ++i) refresh_item(i);
}

void VList::wheel(int notches) {
    if (pressed_ || notches == 0) return;
    velocity_ = 0;
    // Each notch scrolls three rows of the first kept row's height, or 30 pixels with none kept.
    // Example: 40-pixel rows, one notch: 120 pixels.
    const double row = items_.empty() ? 30.0 : std::max(1, items_.front()->size().height);
    scroll_by(notches * 3 * row);
    changed();
}

// Rebuilds the kept rows starting at index, whose top then sits at the top margin; while a row is
// pressed nothing moves.
void VList::scroll_to(std::int32_t index) {
    if (pressed_) return;
    index = std::clamp(index, 0, count_);
    reset(count_);
    before_ = index - 1;
    after_ = index;
    materialise();
    place_items();
    changed();
}

// A kept row counts as visible, even one only partly in view or under a margin.
void VList::ensure_visible(std::int32_t index) {
    if (index > before_ && index < after_) return;
    scroll_to(index);
}

VListItem* VList::item_at(Point point) const {
    if (!hit_test(point)) return nullptr;
    for (VListItem* item : items_)
        if (item->hit_test(point)) return item;
    return nullptr;
}

// Positive when row 0 is kept and its top has been pulled below the top margin; zero whenever rows
// above are not kept.
double VList::over_top() const {
    if (before_ != -1) return 0;
    return scroll_ - top_margin_;
}

// Positive when the last row is kept and its bottom lies above the bottom margin; with height 300,
// no margins, 200 pixels of rows and scroll_ 0 it is 100.
double VList::over_bottom() const {
    if (after_ != count_) return 0;
    return (size_.height - bottom_margin_ - content_height_) - scroll_;
}

bool VList::on_pointer_button(const PointerEvent& event) {
    // A press starts drag tracking and cancels any earlier press; a row is pressed only while the
    // list is still.
    if (event.down && !event.cancelled) {
        tracker_.press(event.x, event.y, event.time, scale_);
        touching_ = true;
        last_y_ = event.y;
        release_pressed(true);
        if (velocity_ == 0) {
            if (VListItem* item = item_at(Point{event.x, event.y})) {
                pressed_ = item;
                item->on_pointer_button(event);
                // The row's handler may already have made the list release it.
                if (pressed_ == item) update_states(*item);
            }
        } else {
            velocity_ = 0;  // a tap on a moving list only stops it
        }
        return true;
    }
    if (!touching_) return false;
    touching_ = false;
    if (pressed_) {
        velocity_ = 0;
        VListItem* item = pressed_;
        // Released off the row or cancelled: the row's press is cancelled and nothing is
        // activated.
        if (event.cancelled || item_at(Point{event.x, event.y}) != item) {
            release_pressed(true);
        } else if (item->captured_child()) {
            pressed_ = nullptr;
            item->on_pointer_button(event);
            update_states(*item);
        } else {
            // The index is read before release: the provider may change or drop the row.
            const std::int32_t index = item->index_;
            release_pressed(false);
            // The provider may change the list; nothing of the row is touched after.
            if (provider_ && index >= 0) provider_->on_item_activated(*this, index);
        }
        return true;
    }
    // A fling starts only after a real drag and only while neither end is pulled past its margin.
    if (tracker_.dragging() && !event.cancelled && over_top() <= 0 && over_bottom() <= 0)
        velocity_ = std::clamp(-tracker_.vy(), -kMaxFling, kMaxFling);
    return true;
}

bool VList::on_pointer_move(const PointerEvent& event) {
    if (!touching_) return false;
    tracker_.move(event.x, event.y, event.time);
    // Below the drag threshold moves go to the pressed row; once dragging, the press is cancelled
    // and the highlight dropped.
    if (!tracker_.dragging()) {
        if (pressed_) pressed_->on_pointer_move(event);
        return true;
    }
    if (pressed_) release_pressed(true);
    highlight_ = -1.0;
    highlight_speed_ = 0;
    const double dy = event.y - last_y_;
    last_y_ = event.y;
    double k = 1;
    const double height = std::max(size_.height, 1);
    const double top = over_top(), bottom = over_bottom();
    // Pulling past an end meets growing resistance. Example: height 400, 100 pixels past the top
    // gives k = 0.5; at 200 movement stops.
    if (dy > 0 && top > 0) k = std::max(0.0, 1 - 2 * top / height);
    else if (dy < 0 && bottom > 0) k = std::max(0.0, 1 - 2 * bottom / height);
    scroll_by(dy * k);
    return true;
}

void VList::update(double dt) {
    // Rows discarded during the last frame's handlers are destroyed here, once no handler can
    // still be running on them.
    discarded_.clear();
    Element::update(dt);
    const double before_scroll = scroll_;
    if (velocity_ != 0) {
        scroll_ += velocity_ * dt;
        // Friction grows with speed; with a finger down and no row pressed it is five times
        // stronger. Example: velocity 1000, dt 0.016: friction 2009, step about 32.
        double friction = 2 * std::fabs(velocity_) + 9;
        if (touching_ && !pressed_) friction *= 5;
        const double step = friction * dt;
        velocity_ = velocity_ > 0 ? std::max(0.0, velocity_ - step) : std::min(0.0, velocity_ + step);
        materialise();
        const double top = over_top(), bottom = over_bottom();
        // Past an end, velocity toward it is drained by (overshoot + 1) * 50 per second; example,
        // 10 pixels past with dt 0.02 removes 11.
        if (velocity_ < 0 && bottom > 0) velocity_ = std::min(0.0, velocity_ + (bottom + 1) * 50 * dt);
        if (velocity_ > 0 && top > 0) velocity_ = std::max(0.0, velocity_ - (top + 1) * 50 * dt);
    } else if (!touching_) {
        // An end pulled past its margin goes back.
        const double step = kSettleSpeed * dt;
        const double top = over_top(), bottom = over_bottom();
        if (top > 0) scroll_ -= std::min(step, top);
        else if (bottom > 0 && top < 0) scroll_ += std::min({step, bottom, -top});
    }
    move_highlight(dt);
    if (scroll_ != before_scroll) {
        materialise();
        place_items();
    } else if (items_.empty()) {
        // An empty list keeps asking for rows, but only rows that appear are drawn: an
        // empty list at rest (a search that finds nothing) leaves the frame idle.
        materialise();
        if (!items_.empty()) place_items();
    }
}

// NaN for rows not kept; otherwise measured from the list's top.
double VList::item_top(std::int32_t index) const {
    if (index <= before_ || index >= after_) return std::numeric_limits<double>::quiet_NaN();
    return items_[static_cast<std::size_t>(index - before_ - 1)]->position().y - position_.y;
}

std::int32_t VList::first_visible() const {
    for (VListItem* item : items_) {
        const std::int32_t top = item->position().y - position_.y;
        if (top + item->size().height > top_margin_ && top < size_.height - bottom_margin_) return item->index_;
    }
    return -1;
}

std::int32_t VList::last_visible() const {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        const std::int32_t top = (*it)->position().y - position_.y;
        if (top + (*it)->size().height > top_margin_ && top < size_.height - bottom_margin_) return (*it)->index_;
    }
    return -1;
}

// highlight_ is a row index plus the fraction of that row's height, moved in pixels per second. At
// or below kKeySpeed it glides to the next row boundary with steady deceleration, no slower than
// 50, snapping within one pixel; above it, a held key moves it at constant speed.
void VList::move_highlight(double dt) {
    if (highlight_ < 0 || highlight_speed_ == 0) return;
    const double whole = std::floor(highlight_);
    const std::int32_t at = static_cast<std::int32_t>(whole);
    const double at_top = item_top(at);
    if (std::isnan(at_top)) {
        highlight_speed_ = 0;
        return;
    }
    const std::int32_t at_height = items_[static_cast<std::size_t>(at - before_ - 1)]->size().height;
    double y = at_top + (highlight_ - whole) * at_height;
    double& speed = highlight_speed_;
    if (std::fabs(speed) == 50 && highlight_ == whole) {
        speed = 0;
        return;
    }
    if (std::fabs(speed) <= kKeySpeed) {
        // Moving down aims at the next row; moving up aims at the previous row from a boundary, or
        // at the current row's top from inside it.
        const std::int32_t target = speed > 0 ? at + 1 : (highlight_ == whole ? at - 1 : at);
        const double target_y = item_top(target);
        if (std::isnan(target_y)) {
            y += speed * dt;
        } else {
            const double d = target_y - y;
            if (std::fabs(d) <= 1) {
                y = target_y;
                speed = 0;
            } else {
                // a = v^2 / 2d stops exactly at the target. Example: speed 400, distance 100: a =
                // 800, so speed falls by 16 over dt 0.02.
                const double a = speed * speed / (2 * d);
                speed -= a * dt;
                speed = speed > 0 ? std::max(speed, 50.0) : std::min(speed, -50.0);
                y = speed > 0 ? std::min(y + speed * dt, target_y) : std::max(y + speed * dt, target_y);
            }
        }
    } else {
        y += speed * dt;
    }
    // When the highlight moves past the view's centre toward its direction of travel, the list
    // scrolls to keep it centred, unless that end of the list is already in view.
    const double centre = top_margin_ + (size_.height - top_margin_ - bottom_margin_) / 2.0;
    const double delta = (y + at_height / 2.0) - centre;
    const bool end_down = after_ == count_ && scroll_ + content_height_ <= size_.height - bottom_margin_;
    const bool end_up = before_ == -1 && scroll_ >= top_margin_;
    if ((speed > 0 && delta > 0 && !end_down) || (speed < 0 && delta < 0 && !end_up)) {
        scroll_by(-delta);
        y -= delta;
    }
    // Back from pixels to item units.
    double position = -1;
    for (VListItem* item : items_) {
        const double top = item->position().y - position_.y;
        if (y >= top && y < top + item->size().height) {
            position = item->index_ + (y - top) / std::max(item->size().height, 1);
            break;
        }
    }
    if (position < 0 && !items_.empty()) {
        const double first_top = items_.front()->position().y - position_.y;
        // Above the first kept row it maps just below before_ + 1; below the last, to after_.
        position = y < first_top ? before_ + 1 - 1e-9 : after_;
    }
    // Off either end the highlight snaps to the first or last visible row and stops.
    if (position < 0) {
        highlight_ = first_visible();
        speed = 0;
    } else if (position >= count_) {
        highlight_ = last_visible();
        speed = 0;
    } else {
        highlight_ = position;
    }
    set_needs_drawing();
}

bool VList::on_key(const KeyEvent& event) {
    const bool up = event.code == KEY_UP, down = event.code == KEY_DOWN;
    if (!pressed_ && event.pressed) {
        if (up || down) {
            // The first arrow press starts at the last visible row going up or the first going
            // down; further presses add speed.
            if (highlight_ < 0) {
                const std::int32_t at = up ? last_visible() : first_visible();
                if (at >= 0) {
                    highlight_ = at;
                    highlight_speed_ = up ? -kKeySpeed : kKeySpeed;
                }
            } else if (up && highlight_ > 0) {
                highlight_speed_ -= kKeySpeed;
            } else if (down && highlight_ < count_ - 1) {
                highlight_speed_ += kKeySpeed;
            }
            set_needs_drawing();
            return true;
        }
        // Enter activates the row nearest the highlight.
        if (event.code == KEY_ENTER && highlight_ >= 0 && highlight_ <= count_ - 1) {
            if (provider_) provider_->on_item_activated(*this, static_cast<std::int32_t>(std::lround(highlight_)));
            return true;
        }
    }
    if (!event.pressed && (up || down)) {
        // Releasing the key drops back to glide speed, so the highlight comes to rest on a row
        // boundary.
        highlight_speed_ = std::clamp(highlight_speed_, -kKeySpeed, kKeySpeed);
        return true;
    }
    if (highlight_ >= 0) {
        // Other keys go first to the row nearest the highlight, then to the element itself.
        const std::int32_t at = static_cast<std::int32_t>(std::lround(highlight_));
        if (at > before_ && at < after_ && items_[static_cast<std::size_t>(at - before_ - 1)]->on_key(event))
            return true;
    }
    return Element::on_key(event);
}

void VList::draw_children(RenderSurface& surface, Point origin) {
    RenderSurface::ClipScope clip(surface, Point{position_.x + origin.x, position_.y + origin.y}, size_);
    // The highlight is painted before the rows, sized like the row at floor(highlight_) and placed
    // by its fraction.
    if (highlight_ >= 0 && !highlight_picture_.empty()) {
        const std::int32_t at = static_cast<std::int32_t>(std::floor(highlight_));
        const double top = item_top(at);
        if (!std::isnan(top)) {
            const VListItem& item = *items_[static_cast<std::size_t>(at - before_ - 1)];
            const double y = top + (highlight_ - at) * item.size().height;
            ::threadly::draw(highlight_picture_, surface,
                 Point{position_.x + origin.x, position_.y + origin.y + static_cast<std::int32_t>(std::lround(y))},
                 item.size(), highlight_blender_.get());
        }
    }
    Element::draw_children(surface, origin);
}

}  // namespace threadly
