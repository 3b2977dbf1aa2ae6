// The element base: a live interface object built from a skin node. Elements own their
// children, carry their placement and draw themselves onto a render surface.
//
// The virtual operations keep a fixed order; element classes append their own after
// them. Layout (measures and placement) and input routing join them in the same base.
#pragma once

#include "skin/draw/geometry.h"
#include "skin/elements/anchor.h"
#include "skin/elements/input.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace threadly {

class Element;
class Node;
class Properties;
class RenderSurface;
class RowBlender;
class VisibilityAnimation;

enum class Axis { X, Y };

// Told of every new placement of an element on one axis (screens watch the parts they
// bind). Never owned by the element.
class PlacementObserver {
public:
    virtual void on_placed(Element& element, Axis axis) = 0;

protected:
    ~PlacementObserver() = default;
};

class Element {
public:
    // Measures of one axis: preferred and minimum size; preferred kNotComputed until
    // computed.
    static constexpr std::int32_t kNotComputed = static_cast<std::int32_t>(0xFFFFFFFF);
    struct Measure {
        std::int32_t preferred = kNotComputed;
        std::int32_t minimum = 0;
        bool computed() const { return preferred != kNotComputed; }
        friend bool operator==(const Measure&, const Measure&) = default;
    };

    Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    // Forgets the child and hands it back to the caller, who may keep or drop it;
    // null when it is not a child. Marks the layout of this element and its ancestors.
    virtual std::unique_ptr<Element> remove_child(Element* child);
    // Inserts an already-loaded child at the index (clamped to the child count) and
    // takes ownership. The node and type are for classes that read the child's own
    // attributes (tables, "multinode"); the base ignores them.
    virtual void add_child(std::unique_ptr<Element> child, std::size_t index, const Properties& properties,
                           const Node& node, std::u16string_view type);
    // Called when a child's visibility changes.
    virtual void child_changed(Element* child);
    // One log line for this element, indented by depth tabs, then the children.
    virtual void dump(int depth) const;
    // Passes a text to the descendants with that id (text elements take it).
    virtual void set_text_for_id(std::u16string_view id, std::u16string_view text);
    // Reads the element's attributes and builds its children. Classes extend it: they
    // run the base load first, then read their own attributes.
    virtual void load(const Properties& properties, const Node& node);
    virtual ~Element();
    virtual void on_enabled_changed(bool effective);
    virtual void on_visibility_changed(bool effective);
    // Advances time by dt seconds: a running visibility animation, else the children.
    virtual void update(double dt);
    // draw_children: draws what the element shows, not only its children; the base draws its
    // children in order. Plain drawing
    // elements replace it with their own content.
    virtual void draw_children(RenderSurface& surface, Point origin);
    // Places every child on one axis inside the element's present rectangle; the base
    // uses the child rule (anchor, borders, preferred size) for each child, visible or
    // not.
    virtual void layout_x();
    virtual void layout_y();
    // The element's own measure rule for one axis, from a (0, 0) start; called only
    // through the cache (horizontal_measure, vertical_measure). The base takes the
    // design size and every child that counts toward its parent's size.
    virtual void measure_x(Measure& measure);
    // Kept free so that the slots after it stay where element classes expect them.
    virtual bool reserved_15();
    virtual void measure_y(Measure& measure);
    virtual bool reserved_17();
    // Whether the point (screen coordinates) lies inside the element's rectangle.
    virtual bool hit_test(Point point) const;
    // Stylus input. A press goes to the top-most child under it that is shown, accepts
    // input and handles it; that child holds the stylus (the captured child) until the
    // release or a cancelled event, and gets every move in between.
    virtual bool on_pointer_move(const PointerEvent& event);
    virtual bool on_pointer_button(const PointerEvent& event);
    virtual bool reserved_21();
    // Offered to each visible child in child order until one handles it.
    virtual bool on_key(const KeyEvent& event);
    // One typed character; the base does not handle it.
    virtual bool on_char(std::u16string_view text);

    // Reloads the element from a top-level node: false (and nothing changed) when the
    // skin has no such node; else the children are replaced by the node's.
    bool load_from_skin(const Properties& properties, std::u16string_view name);
    // The first direct child with that id, else the first hit in each child's subtree
    // in child order; null when none.
    Element* find_by_id(std::u16string_view id);
    // find_by_id that throws tessel::NodeNotFound (own id, wanted id) on a miss.
    Element& bind(std::u16string_view id);

    // Draws the element at its position moved by origin (surface coordinates =
    // screen coordinates + origin): through a running visibility animation, else,
    // when visible, through its drawing cache or directly.
    void draw(RenderSurface& surface, Point origin);
    // The drawing itself, through the cache when "cache" is on, whatever the
    // visibility (animations take their snapshots with it).
    void draw_body(RenderSurface& surface, Point origin);

    const std::u16string& id() const { return id_; }
    Element* parent() const { return parent_; }
    std::size_t child_count() const { return children_.size(); }
    Element* child(std::size_t i) const { return children_[i].get(); }
    std::size_t index_of(const Element* child) const;
    // Destroys every child.
    void delete_children();

    bool visible() const { return visible_; }
    bool enabled() const { return enabled_; }
    // Shown when the element and all its ancestors are visible.
    bool shown() const { return visible_ && parent_visible_; }
    bool accepts_input() const { return enabled_ && parent_enabled_; }
    void set_visible(bool visible);
    void set_enabled(bool enabled);

    bool needs_drawing() const { return needs_drawing_; }
    // Sets needs-drawing on the element and every ancestor.
    void set_needs_drawing();
    bool needs_layout() const { return needs_layout_; }
    // Marks both measures not computed and needs-layout on the element and every
    // ancestor.
    void invalidate_layout();

    Point position() const { return position_; }
    Size size() const { return size_; }
    Rect rect() const { return Rect{position_.x, position_.y, size_.width, size_.height}; }
    // Places the element (screen coordinates) without laying out its children;
    // redraws when anything changed.
    void set_rect(Point position, Size size);

    // The cached measures, computed first when not computed.
    Measure horizontal_measure();
    Measure vertical_measure();
    // A new placement on one axis, then the children on that axis. Nothing happens when
    // the placement is unchanged and the element does not need layout. The horizontal
    // pass runs first: it forgets the vertical measure, since heights may follow
    // widths; the vertical pass clears needs-layout.
    void place_x(std::int32_t x, std::int32_t width);
    void place_y(std::int32_t y, std::int32_t height);
    // Both passes, horizontal first.
    void place(Point position, Size size);
    void set_placement_observer(PlacementObserver* observer) { observer_ = observer; }
    PlacementObserver* placement_observer() const { return observer_; }

    Anchor anchor_x() const { return anchor_x_; }
    Anchor anchor_y() const { return anchor_y_; }
    Point border_min() const { return border_min_; }
    Point border_max() const { return border_max_; }
    Point design_size() const { return design_size_; }
    // Elements built in code rather than loaded (smiley frames, text runs) set their
    // layout attributes here; the layout of the chain is redone.
    void set_anchor(Anchor x, Anchor y);
    void set_borders(Point border_min, Point border_max);
    void set_design_size(Point design_size);
    bool has_cache() const { return cache_ != nullptr; }
    // The cache's alpha: kNoAlpha when it draws opaque.
    std::uint32_t cache_alpha() const;
    const VisibilityAnimation* visibility_animation() const { return animation_.get(); }
    // The child holding the stylus since the last press; null when none.
    Element* captured_child() const { return captured_; }

    // find_by_id of a part of one class: null when missing or of another class.
    template <class T>
    T* find_as(std::u16string_view id) {
        return dynamic_cast<T*>(find_by_id(id));
    }
    // A required part of one class: tessel::NodeNotFound (own id, part id) when it is
    // missing or of another class.
    template <class T>
    T& bind_as(std::u16string_view id) {
        T* found = find_as<T>(id);
        if (!found) throw_part_missing(id);
        return *found;
    }

protected:
    const std::vector<std::unique_ptr<Element>>& children() const { return children_; }
    // Inserts a child at the index (clamped) and takes ownership: what the base
    // add_child does, for classes that build children in code. Returns the child.
    Element* insert_child(std::unique_ptr<Element> child, std::size_t index);
    // The same without marking the layout of the chain: for children that the element
    // makes while laying itself out (runs of text), which it places itself.
    Element* adopt_child(std::unique_ptr<Element> child, std::size_t index);
    // Removes a child without marking the layout of the chain; null when not a child.
    std::unique_ptr<Element> release_child(Element* child);

    std::u16string id_;
    Anchor anchor_x_ = Anchor::BothSide;
    Anchor anchor_y_ = Anchor::BothSide;
    Point border_min_;
    Point border_max_;
    Point design_size_;
    Point position_;
    Size size_;
    Measure horizontal_;
    Measure vertical_;

private:
    struct DrawCache;

    [[noreturn]] void throw_part_missing(std::u16string_view id) const;

    std::vector<std::unique_ptr<Element>> children_;
    std::unique_ptr<VisibilityAnimation> animation_;
    Element* parent_ = nullptr;
    PlacementObserver* observer_ = nullptr;
    Element* captured_ = nullptr;
    bool visible_ = true;
    bool parent_visible_ = true;
    bool enabled_ = true;
    bool parent_enabled_ = true;
    bool needs_drawing_ = true;
    bool needs_layout_ = true;
    std::unique_ptr<DrawCache> cache_;
};

}  // namespace threadly
