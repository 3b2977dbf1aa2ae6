/*
 * Implements the element tree: owning children, loading from skin nodes, cached two-pass layout,
 * pointer and key routing, and drawing with an optional off-screen copy. Loading builds each child
 * through the element registry and marks layout. Measures are computed lazily and kept until
 * invalidate_layout walks up the chain; place_x then place_y set the rectangle and place the
 * children by anchor and borders. Each element stores its own visibility and enabledness plus a
 * copy of its parent's effective state, which on_visibility_changed and on_enabled_changed push
 * down. needs_drawing_ is set on the whole ancestor chain and cleared by draw_body.
 */
#include "skin/elements/element.h"

#include "platform/log.h"
#include "skin/draw/blender.h"
#include "skin/draw/color.h"
#include "skin/draw/draw_picture.h"
#include "skin/draw/render_surface.h"
#include "skin/elements/attribute_names.h"
#include "skin/elements/element_registry.h"
#include "skin/elements/layout.h"
#include "skin/elements/visibility_animation.h"
#include "skin/file/properties.h"
#include "skin/tessel.h"

#include <algorithm>

namespace threadly {

// Drawing through an off-screen copy: redrawn only when the element needs drawing,
// then copied onto the target with the cache's blender.
struct Element::DrawCache {
    // Sized to the element and drawn in element-local coordinates. It is released when the element
    // is hidden and rebuilt on the next draw, because its size then no longer matches.
    RenderSurface surface;
    // kNoAlpha selects the plain copy blender; any other value selects a constant-alpha blend at
    // that value.
    std::uint32_t alpha = kNoAlpha;
    std::unique_ptr<RowBlender> blender;
};

Element::Element() = default;

Element::~Element() {
    // Children go first, each told that it no longer has a parent.
    delete_children();
}

void Element::delete_children() {
    // Cleared first, so it never points at a destroyed child.
    captured_ = nullptr;
    while (!children_.empty()) {
        std::unique_ptr<Element> last = std::move(children_.back());
        children_.pop_back();
        // parent_ is cut before last is destroyed at the end of the iteration. The child's
        // destructor deletes its own children and invalidates layout up its chain, so that walk
        // stops at the child instead of reaching this element while it is being torn down.
        last->parent_ = nullptr;
    }
    invalidate_layout();
}

std::size_t Element::index_of(const Element* child) const {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (children_[i].get() == child) return i;
    }
    // children_.size() is the not-found value; callers compare against it.
    return children_.size();
}

std::unique_ptr<Element> Element::release_child(Element* child) {
    const std::size_t index = index_of(child);
    if (index == children_.size()) return nullptr;
    // Dropping the capture keeps later pointer events from going to a child that is no longer
    // here.
    if (captured_ == child) captured_ = nullptr;
    std::unique_ptr<Element> removed = std::move(children_[index]);
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
    removed->parent_ = nullptr;
    // Only drawing is marked; remove_child adds the layout invalidation.
    set_needs_drawing();
    return removed;
}

std::unique_ptr<Element> Element::remove_child(Element* child) {
    std::unique_ptr<Element> removed = release_child(child);
    if (removed) invalidate_layout();
    return removed;
}

void Element::add_child(std::unique_ptr<Element> child, std::size_t index, const Properties&, const Node&,
                        std::u16string_view) {
    insert_child(std::move(child), index);
}

Element* Element::insert_child(std::unique_ptr<Element> child, std::size_t index) {
    Element* added = adopt_child(std::move(child), index);
    if (added) invalidate_layout();
    return added;
}

Element* Element::adopt_child(std::unique_ptr<Element> child, std::size_t index) {
    if (!child) return nullptr;
    if (child->parent_) {
        // remove_child hands back a second owner of the same object. Releasing it leaves the
        // caller's child as the only owner and avoids a double delete, and the old parent's layout
        // is still invalidated.
        child->parent_->remove_child(child.get()).release();  // the caller's pointer owns it
    }
    Element* added = child.get();
    added->parent_ = this;
    // An index past the end appends: adding at 99 to three children inserts at 3.
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(std::min(index, children_.size())),
                     std::move(child));
    const bool was_shown = added->shown();
    // The child's inherited states now follow this element. If the move makes the child shown or
    // hidden, it gets on_visibility_changed, which passes the change down its subtree.
    added->parent_visible_ = shown();
    added->parent_enabled_ = accepts_input();
    if (added->shown() != was_shown) added->on_visibility_changed(added->shown());
    set_needs_drawing();
    return added;
}

void Element::child_changed(Element*) {}

void Element::dump(int depth) const {
    LogStream& out = log();
    for (int i = 0; i < depth; ++i) out << u"\t";
    out << u"{" << id_ << u"} position=" << position_.x << u"," << position_.y << u" size=" << size_.width << u","
        << size_.height << u" design_size=" << design_size_.x << u"," << design_size_.y << u" rs.size=";
    // An element without a cache reports 0,0 as its cached size.
    const Size cached = cache_ ? cache_->surface.size() : Size{};
    out << cached.width << u"," << cached.height << u"\n";
    for (const auto& child : children_) child->dump(depth + 1);
}

void Element::set_text_for_id(std::u16string_view id, std::u16string_view text) {
    for (const auto& child : children_) child->set_text_for_id(id, text);
}

void Element::load(const Properties& properties, const Node& node) {
    id_ = properties.get_string(node, attr::kId, u"");

    // A missing or unknown anchor keyword yields BothSide.
    anchor_x_ = parse_anchor(properties.get_string(node, attr::kAnchorX, u""));
    anchor_y_ = parse_anchor(properties.get_string(node, attr::kAnchorY, u""));

    // Without the Point group, the borders and design size already in the element stay as they
    // are.
    if (node.has_group(AttributeGroup::Point)) {
        border_min_ = properties.get_point(node, attr::kBorderMin, Point{});
        design_size_ = properties.get_point(node, attr::kDesignSize, Point{});
        border_max_ = properties.get_point(node, attr::kBorderMax, Point{});
    }

    // The cache is set or dropped only for nodes with an Integer or Font group; other nodes leave
    // any existing cache as it was.
    if (node.has_group(AttributeGroup::Integer) || node.has_group(AttributeGroup::Font)) {
        if (properties.get_int(node, attr::kCache, 0) != 0) {
            auto cache = std::make_unique<DrawCache>();
            cache->alpha = properties.get_int(node, attr::kCacheAlpha, kNoAlpha);
            cache->blender = cache->alpha == kNoAlpha ? plain_copy_blender() : constant_alpha_blender(cache->alpha);
            cache_ = std::move(cache);
        } else {
            cache_.reset();
        }
    }

    children_.reserve(children_.size() + node.child_count());
    for (std::size_t i = 0; i < node.child_count(); ++i) {
        const Node& child_node = properties.child(node, i);
        const std::u16string type = properties.get_string(child_node, attr::kType, u"");
        std::unique_ptr<Element> child = element_registry().create(type);
        // Each child is fully loaded before it is added. It is then appended through the virtual
        // add_child, so classes that read the child's node get it.
        child->load(properties, child_node);
        add_child(std::move(child), children_.size(), properties, child_node, type);
    }

    const std::u16string animation = properties.get_string(node, attr::kVisibilityAnimation, u"");
    // An empty name leaves any earlier animation in place.
    if (!animation.empty()) animation_ = VisibilityAnimation::create(animation);

    invalidate_layout();
    set_needs_drawing();
}

void Element::on_enabled_changed(bool effective) {
    for (const auto& child : children_) {
        const bool before = child->accepts_input();
        child->parent_enabled_ = effective;
        // Only children whose effective enabledness actually flips are told, and each one passes
        // the change on. An explicitly disabled child stops the walk for its subtree.
        if (child->accepts_input() != before) child->on_enabled_changed(child->accepts_input());
    }
    set_needs_drawing();
}

void Element::on_visibility_changed(bool effective) {
    for (const auto& child : children_) {
        const bool before = child->shown();
        child->parent_visible_ = effective;
        if (child->shown() != before) child->on_visibility_changed(child->shown());
    }
    // Hiding frees the off-screen copy's bitmap.
    if (!effective && cache_) cache_->surface.release();
    if (!effective && captured_) {
        // A hidden element gets no release: the child holding the stylus hears once
        // that its press ended without one.
        Element* captured = captured_;
        // Cleared before the call, so a handler that removes or hides elements never sees a stale
        // capture.
        captured_ = nullptr;
        PointerEvent cancel;
        // The cancel event carries no position and no pressed button.
        cancel.x = cancel.y = kNoPointerPosition;
        cancel.down = 0;
        cancel.cancelled = 1;
        captured->on_pointer_button(cancel);
    }
    set_needs_drawing();
}

void Element::update(double dt) {
    // While the visibility animation runs, the children are not updated; they resume once it
    // stops.
    if (animation_ && animation_->running()) {
        animation_->advance(dt);
        set_needs_drawing();
        return;
    }
    for (const auto& child : children_) child->update(dt);
}

void Element::draw_children(RenderSurface& surface, Point origin) {
    for (const auto& child : children_) child->draw(surface, origin);
}

namespace {

// The base measure rule on one axis: the design size, and every child that counts
// toward its parent's size with its borders.
template <class ChildMeasure>
void measure_axis(Element::Measure& measure, std::int32_t design, const std::vector<std::unique_ptr<Element>>& children,
                  ChildMeasure child_measure) {
    // Both measures start from the design size. Example with design 0: a MinSide child with
    // borders 5 and 10, preferred 50 and minimum 30 needs 65, so preferred becomes 65 and minimum
    // 65 + 30 - 50 = 45. A *_NO_SIZE child has need 0 and raises the minimum to at most its own
    // minimum minus its preferred.
    measure.preferred = std::max(measure.preferred, design);
    measure.minimum = std::max(measure.minimum, design);
    for (const auto& child : children) {
        Anchor anchor;
        std::int32_t bmin = 0, bmax = 0;
        const Element::Measure m = child_measure(*child, anchor, bmin, bmax);
        const std::int32_t need = anchor_contributes(anchor) ? bmin + m.preferred + bmax : 0;
        measure.preferred = std::max(measure.preferred, need);
        measure.minimum = std::max(measure.minimum, need + m.minimum - m.preferred);
    }
}

}  // namespace

void Element::layout_x() {
    for (const auto& child : children_) {
        // place_child gets the parent's width and the child's preferred width. Its offset is
        // relative to this element, so adding position_.x gives screen coordinates. Hidden
        // children are placed too.
        const AxisSpan span = place_child(child->anchor_x_, size_.width, child->horizontal_measure().preferred,
                                          child->border_min_.x, child->border_max_.x);
        child->place_x(position_.x + span.offset, span.size);
    }
}

void Element::layout_y() {
    for (const auto& child : children_) {
        const AxisSpan span = place_child(child->anchor_y_, size_.height, child->vertical_measure().preferred,
                                          child->border_min_.y, child->border_max_.y);
        child->place_y(position_.y + span.offset, span.size);
    }
}

void Element::measure_x(Measure& measure) {
    measure_axis(measure, design_size_.x, children_, [](Element& child, Anchor& anchor, std::int32_t& bmin,
                                                         std::int32_t& bmax) {
        anchor = child.anchor_x_;
        bmin = child.border_min_.x;
        bmax = child.border_max_.x;
        return child.horizontal_measure();
    });
}

void Element::measure_y(Measure& measure) {
    measure_axis(measure, design_size_.y, children_, [](Element& child, Anchor& anchor, std::int32_t& bmin,
                                                         std::int32_t& bmax) {
        anchor = child.anchor_y_;
        bmin = child.border_min_.y;
        bmax = child.border_max_.y;
        return child.vertical_measure();
    });
}

Element::Measure Element::horizontal_measure() {
    // A default Measure has preferred kNotComputed, so after invalidate_layout the rule runs again
    // from a zero start. Otherwise the stored value is returned without visiting the children.
    if (!horizontal_.computed()) {
        Measure measure{0, 0};
        measure_x(measure);
        horizontal_ = measure;
    }
    return horizontal_;
}

Element::Measure Element::vertical_measure() {
    if (!vertical_.computed()) {
        Measure measure{0, 0};
        measure_y(measure);
        vertical_ = measure;
    }
    return vertical_;
}

void Element::place_x(std::int32_t x, std::int32_t width) {
    // An unchanged placement still lays out when needs_layout_ is set, so invalidated children are
    // placed again.
    if (x == position_.x && width == size_.width && !needs_layout_) return;
    position_.x = x;
    size_.width = width;
    // Setting needs_layout_ here makes the following place_y run even when y and height are
    // unchanged, as the forgotten vertical measure requires; place_y clears it.
    needs_layout_ = true;
    set_needs_drawing();
    vertical_ = Measure{};
    // The observer hears of the placement before the children are placed.
    if (observer_) observer_->on_placed(*this, Axis::X);
    layout_x();
}

void Element::place_y(std::int32_t y, std::int32_t height) {
    if (y == position_.y && height == size_.height && !needs_layout_) return;
    position_.y = y;
    size_.height = height;
    needs_layout_ = false;
    set_needs_drawing();
    if (observer_) observer_->on_placed(*this, Axis::Y);
    layout_y();
}

void Element::place(Point position, Size size) {
    // Horizontal first, because place_y relies on the vertical measure and the needs-layout state
    // that place_x leaves.
    place_x(position.x, size.width);
    place_y(position.y, size.height);
}

void Element::set_anchor(Anchor x, Anchor y) {
    anchor_x_ = x;
    anchor_y_ = y;
    invalidate_layout();
}

void Element::set_borders(Point border_min, Point border_max) {
    border_min_ = border_min;
    border_max_ = border_max;
    invalidate_layout();
}

void Element::set_design_size(Point design_size) {
    design_size_ = design_size;
    invalidate_layout();
}

bool Element::hit_test(Point point) const {
    // The rectangle is half-open: a 10-wide element at x 0 contains x 0 to 9, not 10.
    return point.x >= position_.x && point.y >= position_.y && point.x < position_.x + size_.width &&
           point.y < position_.y + size_.height;
}

// Placeholders in the virtual order; each one handles nothing.
bool Element::reserved_15() { return false; }
bool Element::reserved_17() { return false; }
bool Element::reserved_21() { return false; }

bool Element::on_pointer_move(const PointerEvent& event) {
    return captured_ ? captured_->on_pointer_move(event) : false;
}

bool Element::on_pointer_button(const PointerEvent& event) {
    if (!captured_) {
        const Point point{event.x, event.y};
        // Walks from the last child to the first, so the child drawn on top gets the press first.
        for (std::size_t i = children_.size(); i-- > 0;) {
            Element* child = children_[i].get();
            if (!child->hit_test(point) || !child->shown() || !child->accepts_input()) continue;
            // A child that declines the press lets it fall through to the children below.
            if (!child->on_pointer_button(event)) continue;
            // The handler may have changed the children; capture only one still here.
            if (event.down && !event.cancelled && index_of(child) < children_.size()) captured_ = child;
            return true;
        }
        return false;
    }
    // While a child holds the stylus, every button event goes to it whatever the position, and is
    // reported as handled.
    Element* captured = captured_;
    if (!event.down || event.cancelled) captured_ = nullptr;  // cleared first: the handler may remove it
    captured->on_pointer_button(event);
    return true;
}

bool Element::on_key(const KeyEvent& event) {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        Element* child = children_[i].get();
        // Only the child's own visibility flag is checked, and the first child in order is asked
        // first.
        if (child->visible() && child->on_key(event)) return true;
    }
    return false;
}

bool Element::on_char(std::u16string_view) { return false; }

void Element::throw_part_missing(std::u16string_view id) const { throw tessel::NodeNotFound{id_, std::u16string(id)}; }

bool Element::load_from_skin(const Properties& properties, std::u16string_view name) {
    const Node* node = properties.find_node(name);
    if (!node) return false;
    // The node is found before anything is removed, so a missing node leaves the element intact.
    delete_children();
    load(properties, *node);
    invalidate_layout();
    return true;
}

// Direct children are checked before any subtree. If the first child has a grandchild "x" and the
// second child is "x", the second child wins.
Element* Element::find_by_id(std::u16string_view id) {
    for (const auto& child : children_) {
        if (child->id_ == id) return child.get();
    }
    for (const auto& child : children_) {
        if (Element* found = child->find_by_id(id)) return found;
    }
    return nullptr;
}

Element& Element::bind(std::u16string_view id) {
    // Unlike bind_as, this accepts an element of any class.
    Element* found = find_by_id(id);
    if (!found) throw tessel::NodeNotFound{id_, std::u16string(id)};
    return *found;
}

void Element::draw(RenderSurface& surface, Point origin) {
    // A running animation draws the element even while its flag is hidden, so hiding can animate
    // out.
    if (animation_ && animation_->running()) {
        animation_->draw(*this, surface, origin);
        return;
    }
    // Only the element's own flag: a hidden ancestor never gets here, and an ancestor
    // that animates its hiding still shows its children in its snapshot.
    if (!visible_) return;
    draw_body(surface, origin);
}

void Element::draw_body(RenderSurface& surface, Point origin) {
    if (cache_) {
        // The copy is repainted only when something marked drawing or the element's size changed;
        // otherwise the last copy is blitted again.
        if (needs_drawing_ || cache_->surface.size() != size_) {
            cache_->surface.recreate(size_);
            // Every pixel starts as kColorKey before the children draw over it.
            fill_all(cache_->surface, kColorKey);
            // Adding minus the position to the children's positions puts the element's top-left at
            // (0, 0) of the copy.
            draw_children(cache_->surface, Point{-position_.x, -position_.y});
        }
        blit(cache_->surface.bitmap(), surface, Point{position_.x + origin.x, position_.y + origin.y},
             *cache_->blender);
    } else {
        draw_children(surface, origin);
    }
    needs_drawing_ = false;
}

void Element::set_visible(bool visible) {
    if (visible_ == visible) return;
    const bool was_shown = shown();
    visible_ = visible;
    // The animation starts only when the parent is visible; a change under a hidden parent takes
    // effect without animating.
    if (animation_ && parent_visible_) animation_->start(visible);
    if (shown() != was_shown) on_visibility_changed(shown());
    // The parent hears of every change to the element's own flag, even one that does not change
    // what is shown.
    if (parent_) parent_->child_changed(this);
    set_needs_drawing();
}

void Element::set_enabled(bool enabled) {
    if (enabled_ == enabled) return;
    const bool before = accepts_input();
    enabled_ = enabled;
    if (accepts_input() != before) on_enabled_changed(accepts_input());
    set_needs_drawing();
}

void Element::set_needs_drawing() {
    // Walks to the root, so every cached ancestor knows to repaint its copy.
    for (Element* e = this; e; e = e->parent_) e->needs_drawing_ = true;
}

void Element::invalidate_layout() {
    // Every ancestor's measures are reset, since each one may include this element's.
    for (Element* e = this; e; e = e->parent_) {
        e->needs_layout_ = true;
        e->horizontal_ = Measure{};
        e->vertical_ = Measure{};
    }
}

void Element::set_rect(Point position, Size size) {
    // Only the rectangle is stored; the children are neither placed nor laid out.
    if (position == position_ && size == size_) return;
    position_ = position;
    size_ = size;
    set_needs_drawing();
}

std::uint32_t Element::cache_alpha() const { return cache_ ? cache_->alpha : kNoAlpha; }

}  // namespace threadly
