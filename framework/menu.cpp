/*
 * Implements the popup menu form and its rows. open asks the provider for the items of an id,
 * replaces items_, and then either shows the form or updates it in place. Activating a row, or one
 * of a row's buttons, feeds that id back into open, while Backspace or Cancel goes through back.
 * MenuRow reads the menu's items_ by index each time the list populates it, so items_ alone
 * decides what the rows show.
 */
#include "framework/menu.h"

#include "framework/application.h"
#include "skin/elements/text_element.h"
#include "skin/file/properties.h"
#include "skin/tessel.h"

namespace threadly {

Menu::Menu(const Properties& properties, MenuProvider* provider, std::u16string row_node, std::u16string menu_node)
    : properties_(properties), provider_(provider), row_node_(std::move(row_node)), menu_node_(std::move(menu_node)) {
    // Binds the skin elements at once, so a missing node throws from the constructor.
    layout_menu();
}

Menu::~Menu() {
    // A menu destroyed while shown must not stay on the form stack.
    if (Application* app = Application::instance(); app && is_open()) app->close_form(this, false);
}

void Menu::layout_menu() {
    // Cleared first so that a load that throws leaves no pointers into the elements of the
    // previous load.
    panel_ = nullptr;
    caption_ = nullptr;
    list_ = nullptr;
    cancel_ = nullptr;
    load_form(properties_, menu_node_);
    panel_ = &bind(u"panel");
    caption_ = find_as<TextElement>(u"caption");
    list_ = &bind_as<VList>(u"vlist");
    cancel_ = find_as<Button>(u"cancel");
    if (cancel_) cancel_->set_listener(&cancel_listener_);
    list_->set_provider(this);
    // Uses the current items_, so laying the menu out again keeps the rows already shown.
    list_->set_count(static_cast<std::int32_t>(items_.size()));
}

bool Menu::is_open() const {
    const Application* app = Application::instance();
    if (!app) return false;
    for (std::size_t i = 0; i < app->form_count(); ++i)
        if (app->form_at(i) == this) return true;
    return false;
}

void Menu::open(const std::u16string& id_in, const std::u16string& title_in, bool push) {
    // Copies: the id may be one of the items about to be replaced.
    const std::u16string id = id_in;
    const std::u16string title = title_in.empty() ? properties_.translate(id) : title_in;
    std::vector<MenuItem> items;
    if (provider_) provider_->get_items(*this, id, title, items);
    if (caption_) caption_->set_text(title);
    if (items.empty()) {
        close_menu();
        return;
    }
    if (items.size() > kMaxItems) items.erase(items.begin() + kMaxItems, items.end());
    // An open menu is changed in place even when push is asked for, so a second push does not show
    // the form twice.
    const bool in_place = !push || is_open();
    const bool same_count = in_place && items.size() == items_.size();
    items_ = std::move(items);
    // With the same row count only the rows' contents are refreshed; otherwise the list is resized
    // and the form is laid out again below.
    if (same_count) {
        list_->refresh_all();
    } else {
        list_->set_count(static_cast<std::int32_t>(items_.size()));
    }
    Application* app = Application::instance();
    if (!in_place && app) {
        // The panel comes in with its own animation once the form is up.
        panel_->set_visible(false);
        app->show_form(this, true, true);
        panel_->set_visible(true);
    } else if (!same_count) {
        invalidate_layout();
        place(position(), size());
    }
}

void Menu::back() {
    std::vector<MenuItem> none;
    if (provider_) provider_->get_items(*this, std::u16string(), std::u16string(), none);
    close_menu();
}

void Menu::command(const std::u16string& id) { open(id, std::u16string(), false); }

void Menu::close_menu() {
    if (Application* app = Application::instance()) app->close_form(this, true);
}

bool Menu::on_key(const KeyEvent& event) {
    if (event.code == KEY_BACKSPACE) {
        // Consumes both press and release, but acts only on the press.
        if (event.pressed) back();
        return true;
    }
    return Form::on_key(event);
}

void Menu::on_item_activated(VList&, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return;
    if (!items_[static_cast<std::size_t>(index)].enabled) return;
    // A copy, because open replaces items_ while it still uses the id and text.
    const MenuItem item = items_[static_cast<std::size_t>(index)];
    open(item.id, item.text, false);
}

std::unique_ptr<VListItem> Menu::create_item(VList&, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return nullptr;
    return std::make_unique<MenuRow>(*this);
}

void MenuRow::populate(VList& list, std::int32_t index) {
    VListItem::populate(list, index);
    const auto& items = menu_.items();
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return;
    const MenuItem& item = items[static_cast<std::size_t>(index)];
    std::u16string node = item.node.empty() ? menu_.row_node() : item.node;
    // For example, "MenuElement" becomes "MenuElementDisabled" for a disabled row.
    if (!item.enabled) node += u"Disabled";
    if (!load_from_skin(menu_.properties(), node)) throw tessel::NodeNotFoundInSkin{node};
    // The four-buttons row keeps its skin text; its buttons carry the commands instead.
    if (item.id != Menu::kFourButtonsId) {
        if (auto* text = find_as<TextElement>(u"#text"))
            text->set_text(item.text.empty() ? menu_.properties().translate(item.id) : item.text);
    }
    if (Element* separator = find_by_id(u"separator")) separator->set_visible(item.separator != 0);
    if (Element* checked = find_by_id(u"checked")) checked->set_visible(item.checked != 0);
    for (const char16_t* id : {u"Help", u"Minimize", u"Exit"})
        if (auto* button = find_as<Button>(id)) button->set_listener(this);
}

// The button's id is the command id, so the provider receives "Help", "Minimize" or "Exit" in
// get_items.
void MenuRow::on_click(Button& button, const ButtonEvent&) { menu_.command(button.id()); }

}  // namespace threadly
