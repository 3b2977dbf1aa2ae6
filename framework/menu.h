// A popup menu: a form with a list of rows that a provider fills by id. Item ids are
// also the language keys of their rows' texts. Activating a row asks the provider
// again with the row's id: it either runs a command (no items: the menu closes) or
// returns a submenu that replaces the list in place.
#pragma once

#include "framework/button.h"
#include "framework/form.h"
#include "framework/vlist.h"

#include <cstdint>
#include <string>
#include <vector>

namespace threadly {

class Menu;
class Properties;
class TextElement;

struct MenuItem {
    MenuItem(std::u16string id_, std::u16string text_) : id(std::move(id_)), text(std::move(text_)) {}

    std::u16string id;
    std::u16string text;  // empty: the translation of the id
    std::u16string extra;  // always empty
    std::u16string node;  // empty: the menu's default row node
    std::uint8_t enabled = 1;
    std::uint8_t separator = 0;
    std::uint8_t checked = 0;
};

// Never owned by the menu.
class MenuProvider {
public:
    virtual ~MenuProvider() = default;
    // Runs the command named id and/or fills the items of the submenu named id. No
    // items: the menu closes. An empty id: the menu is going away.
    virtual void get_items(Menu& menu, const std::u16string& id, const std::u16string& title,
                           std::vector<MenuItem>& items) = 0;
};

class Menu : public Form, private VListProvider {
public:
    // The row item whose text is replaced by its three buttons.
    static constexpr char16_t kFourButtonsId[] = u"Revad4Overore";
    // A menu may hold this many rows; a provider returning more is cut there.
    static constexpr std::size_t kMaxItems = 10000;

    Menu(const Properties& properties, MenuProvider* provider, std::u16string row_node = u"MenuElement",
         std::u16string menu_node = u"Menu");
    ~Menu() override;

    // Loads the menu from its node and binds "panel", "caption", "vlist", "cancel";
    // tessel::NodeNotFound / NodeNotFoundInSkin when they are missing.
    void layout_menu();
    // Title empty: the translation of id. With push the menu is shown as an overlay;
    // else the open menu changes in place.
    void open(const std::u16string& id, const std::u16string& title, bool push);
    // Lets the provider clean up (empty id) and closes the menu.
    void back();
    // A command from a row's own buttons ("Help", "Minimize", "Exit").
    void command(const std::u16string& id);

    bool on_key(const KeyEvent& event) override;

    const std::vector<MenuItem>& items() const { return items_; }
    const std::u16string& row_node() const { return row_node_; }
    const Properties& properties() const { return properties_; }
    MenuProvider* provider() const { return provider_; }
    VList* list() const { return list_; }
    TextElement* caption() const { return caption_; }
    // Whether the menu is on the form stack.
    bool is_open() const;

private:
    class CancelListener : public ButtonListener {
    public:
        explicit CancelListener(Menu& menu) : menu_(menu) {}
        void on_click(Button&, const ButtonEvent&) override { menu_.back(); }
        void on_pressed_changed(Button&, const ButtonEvent&) override {}
        void on_drag(Button&, ButtonDrag&) override {}

    private:
        Menu& menu_;
    };

    void on_item_activated(VList& list, std::int32_t index) override;
    std::unique_ptr<VListItem> create_item(VList& list, std::int32_t index) override;
    void close_menu();

    const Properties& properties_;
    MenuProvider* provider_;
    std::u16string row_node_;
    std::u16string menu_node_;
    std::vector<MenuItem> items_;
    Element* panel_ = nullptr;
    TextElement* caption_ = nullptr;
    VList* list_ = nullptr;
    Button* cancel_ = nullptr;
    CancelListener cancel_listener_{*this};
};

// One row of a menu, loaded from the item's node (with "Disabled" for a disabled item).
class MenuRow : public VListItem, private ButtonListener {
public:
    explicit MenuRow(Menu& menu) : menu_(menu) {}
    void populate(VList& list, std::int32_t index) override;

private:
    void on_click(Button& button, const ButtonEvent& event) override;
    void on_pressed_changed(Button&, const ButtonEvent&) override {}
    void on_drag(Button&, ButtonDrag&) override {}

    Menu& menu_;
};

}  // namespace threadly
