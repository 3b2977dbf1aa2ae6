// The alphabet ruler beside a list: a column of letter cells over a button. Pressing
// or dragging over it reports the letter under the stylus, so the screen can jump its
// list and show the letter as a hint while it is held. When fewer cells fit than there
// are letters, the shown letters are spread over the list and the touch still maps
// onto every letter, including those without a cell of their own.
//
// Not an element: the screen owns it, the form owns its parts and cells. Either may go
// first: destroyed (or attached elsewhere) the ruler unhooks itself from buttons that
// still live, and once "ruler_button" is destroyed it forgets every part of that tree
// (the table and cells die with the same form).
#pragma once

#include "framework/button.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace threadly {

class AlphabetRuler;
class Properties;
class TextElement;

struct RulerEvent {
    std::uint32_t index = 0;  // position in the letters
    std::u16string letter;
    std::uint8_t pressed = 0;
    std::uint8_t cancelled = 0;
};

// Never owned by the ruler.
class RulerListener {
public:
    virtual void on_ruler_letter(AlphabetRuler& ruler, const RulerEvent& event) = 0;

protected:
    ~RulerListener() = default;
};

class AlphabetRuler final : private ButtonListener, private PlacementObserver {
public:
    static constexpr std::u16string_view kButton = u"ruler_button";
    static constexpr std::u16string_view kButton2 = u"ruler_button2";
    static constexpr std::u16string_view kTable = u"ruler_table";

    // letter_node: the top-level skin node each letter cell is loaded from.
    AlphabetRuler(RulerListener* listener, std::u16string letter_node);
    ~AlphabetRuler();
    AlphabetRuler(const AlphabetRuler&) = delete;
    AlphabetRuler& operator=(const AlphabetRuler&) = delete;

    // Binds the parts inside the form element ("ruler_button" and "ruler_table"
    // required: tessel::NodeNotFound) and measures one cell for the cell height
    // (tessel::NodeNotFoundInSkin when the letter node is missing). The previous
    // cells belonged to the previous tree and are only forgotten.
    void attach(Element& form, const Properties& properties);
    // Keeps a copy and lays the cells out.
    void set_letters(std::vector<std::u16string> letters);
    // Fits the cells to the room and spreads the letters over them.
    void layout();

    // The index of the letter under y (screen coordinates); none without cells,
    // letters or table height, or once the attached tree is gone.
    std::optional<std::uint32_t> letter_at(std::int32_t y) const;

    const std::vector<std::u16string>& letters() const { return letters_; }
    // Empty once the attached tree is gone.
    const std::vector<TextElement*>& cells() const;
    std::int32_t cell_height() const { return cell_height_; }
    // The parts; null once the attached tree is gone.
    Button* button() const { return alive() ? button_ : nullptr; }
    Button* button2() const { return alive() ? button2_ : nullptr; }
    Element* table() const { return alive() ? table_ : nullptr; }

private:
    void on_click(Button& button, const ButtonEvent& event) override;
    void on_pressed_changed(Button& button, const ButtonEvent& event) override;
    void on_drag(Button& button, ButtonDrag& drag) override;
    void on_placed(Element& element, Axis axis) override;
    void report(std::int32_t y, bool pressed, bool cancelled);
    // Unhooks from the buttons that still live and forgets the parts.
    void detach();
    // Whether the attached tree still lives ("ruler_button" stands for it).
    bool alive() const { return button_ && !button_alive_.expired(); }
    // The same, forgetting the parts once the tree is gone.
    bool attached();

    RulerListener* listener_ = nullptr;
    std::u16string letter_node_;
    const Properties* properties_ = nullptr;
    std::int32_t cell_height_ = 0;
    Button* button_ = nullptr;
    Button* button2_ = nullptr;
    std::weak_ptr<const void> button_alive_;
    std::weak_ptr<const void> button2_alive_;
    Element* table_ = nullptr;
    std::vector<TextElement*> cells_;
    std::vector<std::u16string> letters_;
};

}  // namespace threadly
