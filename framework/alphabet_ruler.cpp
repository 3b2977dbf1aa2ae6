/*
 * Keeps a column of letter cells inside a skin table sized to a button's height, and turns stylus
 * presses and drags on that button into letter events for a listener. attach() binds the button,
 * an optional second button and the table from a form, hooks itself as their listener and
 * placement observer, and measures one cell from the skin node. Each vertical placement of the
 * button calls layout(), which adds or removes cells to fit the room and spreads the letters over
 * them. Weak lifetime tokens from the buttons tell whether the bound tree still exists; every
 * accessor checks them first, and detach() unhooks only buttons that are still alive.
 */
#include "framework/alphabet_ruler.h"

#include "skin/elements/element_registry.h"
#include "skin/elements/text_element.h"
#include "skin/file/properties.h"
#include "skin/tessel.h"

#include <algorithm>
#include <utility>

namespace threadly {

AlphabetRuler::AlphabetRuler(RulerListener* listener, std::u16string letter_node)
    : listener_(listener), letter_node_(std::move(letter_node)) {}

AlphabetRuler::~AlphabetRuler() { detach(); }

void AlphabetRuler::detach() {
    // A button that outlives the ruler must not call it; a dead one is not touched.
    const auto unhook = [this](Button* button, const std::weak_ptr<const void>& alive) {
        // A hook is cleared only when it still points at this ruler, so a listener or observer set
        // by someone else later is left alone.
        if (!button || alive.expired()) return;
        if (button->listener() == this) button->set_listener(nullptr);
        if (button->placement_observer() == this) button->set_placement_observer(nullptr);
    };
    unhook(button_, button_alive_);
    unhook(button2_, button2_alive_);
    // The old cells died with (or stay in) the old tree; never touch them again.
    cells_.clear();
    button_ = button2_ = nullptr;
    button_alive_.reset();
    button2_alive_.reset();
    table_ = nullptr;
    cell_height_ = 0;
}

// Unlike alive(), drops the stale pointers once the tree is gone, so later calls see a fully
// detached ruler.
bool AlphabetRuler::attached() {
    if (alive()) return true;
    if (button_) detach();
    return false;
}

void AlphabetRuler::attach(Element& form, const Properties& properties) {
    // Unhooks from any earlier tree first, so its buttons stop calling this ruler.
    detach();
    properties_ = &properties;

    // The table and first button must exist; the second button is optional and stays null when
    // absent.
    Button& button = form.bind_as<Button>(kButton);
    Button* button2 = form.find_as<Button>(kButton2);
    Element& table = form.bind(kTable);
    button_ = &button;
    button_alive_ = button.lifetime();
    button2_ = button2;
    if (button2) button2_alive_ = button2->lifetime();
    table_ = &table;
    button_->set_listener(this);
    button_->set_placement_observer(this);
    if (button2_) button2_->set_listener(this);

    const Node* node = properties.find_node(letter_node_);
    // Throwing here leaves the parts bound and hooked but cell_height_ at 0, so layout() then fits
    // no cells.
    if (!node) throw tessel::NodeNotFoundInSkin{letter_node_};
    // A throwaway cell built only to read its preferred height.
    TextElement probe;
    probe.load(properties, *node);
    cell_height_ = probe.vertical_measure().preferred;
}

void AlphabetRuler::set_letters(std::vector<std::u16string> letters) {
    letters_ = std::move(letters);
    layout();
}

void AlphabetRuler::layout() {
    if (!attached() || !table_ || !properties_) return;
    // The room is the button's height less the table's top and bottom borders, never below 0.
    const std::int32_t room =
        std::max(button_->size().height - table_->border_min().y - table_->border_max().y, 0);
    const std::size_t count = letters_.size();
    std::size_t fit = 0;
    // Example: 200 of room with cells 20 high fits 10 cells even for 26 letters; with cell_height_
    // 0 no cells fit.
    if (cell_height_ > 0) fit = std::min(count, static_cast<std::size_t>(room / cell_height_));

    bool changed = false;
    // Surplus cells are removed from the end.
    while (cells_.size() > fit) {
        table_->remove_child(cells_.back());
        cells_.pop_back();
        changed = true;
    }
    const Node* node = properties_->find_node(letter_node_);
    // The node is looked up again each time; when it is missing, no cells are added.
    while (node && cells_.size() < fit) {
        auto cell = std::make_unique<TextElement>();
        cell->load(*properties_, *node);
        TextElement* raw = cell.get();
        table_->add_child(std::move(cell), table_->child_count(), *properties_, *node, element_type::kText);
        cells_.push_back(raw);
        changed = true;
    }
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        // Cell i shows letter i*count/cells. Example: 26 letters over 10 cells gives letters 0, 2,
        // 5, 7, 10, 13, 15, 18, 20, 23, so the first letter always has a cell.
        const std::u16string& letter = letters_[i * count / cells_.size()];
        if (cells_[i]->text() != letter) {
            cells_[i]->set_text(letter);
            changed = true;
        }
    }
    // Only when something changed: the ruler is laid out from the button's own
    // placement, and marking the chain each time would lay it out again for ever.
    if (changed) {
        table_->invalidate_layout();
        // Placing the table again at its own position and size makes it lay out its new or changed
        // cells.
        table_->place(table_->position(), table_->size());
    }
}

const std::vector<TextElement*>& AlphabetRuler::cells() const {
    // A static empty vector, so the returned reference stays valid after detaching.
    static const std::vector<TextElement*> none;
    return alive() ? cells_ : none;
}

std::optional<std::uint32_t> AlphabetRuler::letter_at(std::int32_t y) const {
    if (!alive() || cells_.empty() || !table_ || letters_.empty()) return std::nullopt;
    const std::int64_t height = table_->size().height;
    if (height < 1) return std::nullopt;
    const auto count = static_cast<std::int64_t>(letters_.size());
    // The offset into the table is scaled to the whole letter list, not to the cells; 64 bits keep
    // count times offset from overflowing. Example: table at y 100, 260 high, 26 letters, y 150
    // gives 26*50/260 = 5.
    const std::int64_t index = count * (static_cast<std::int64_t>(y) - table_->position().y) / height;
    // Touches above or below the table map to the first or last letter.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(index, 0, count - 1));
}

void AlphabetRuler::report(std::int32_t y, bool pressed, bool cancelled) {
    const std::optional<std::uint32_t> index = letter_at(y);
    // Without a letter under y or a listener, nothing is reported.
    if (!index || !listener_) return;
    RulerEvent event;
    event.index = *index;
    event.letter = letters_[*index];
    event.pressed = pressed ? 1 : 0;
    event.cancelled = cancelled ? 1 : 0;
    listener_->on_ruler_letter(*this, event);
}

// Clicks report nothing; presses and drags already did.
void AlphabetRuler::on_click(Button&, const ButtonEvent&) {}

void AlphabetRuler::on_pressed_changed(Button& button, const ButtonEvent& event) {
    // A nonzero flag on the event marks the press as cancelled.
    report(event.y, button.pressed(), event.flag != 0);
}

void AlphabetRuler::on_drag(Button&, ButtonDrag& drag) {
    // The keep values stay 0: every movement is used.
    report(drag.y, true, false);
}

void AlphabetRuler::on_placed(Element&, Axis axis) {
    // The room is a height; the vertical pass follows the horizontal one.
    if (axis == Axis::Y) layout();
}

}  // namespace threadly
