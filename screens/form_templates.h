// FormTemplates: ready-made message texts, the user's own first, then the language's
// defaults. Opened from a conversation (insert mode) a tap hands the template over and
// closes; opened from the main menu a tap offers "Delete" (own templates only),
// "Send" (to a recipient still to be picked) and "Cancel". New templates go in front
// and every change of the user's own list is stored at once.
#pragma once

#include "framework/button.h"
#include "framework/edit.h"
#include "framework/form.h"
#include "framework/menu.h"
#include "framework/vlist.h"
#include "skin/file/properties.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace threadly {

class FormTemplates;
class TextElement;

// What the templates screen hands over; the chat engine's pending_insert holds the
// template when either is called. Never owned by the screen.
class TemplatesListener {
public:
    // Insert mode: append the template to the message being written. The screen
    // closes right after.
    virtual void on_template_inserted(FormTemplates& form, const std::u16string& text) = 0;
    // "Send": open the contact picker for one recipient (open_contact_picker(false));
    // the conversation that the pick opens takes the template. The screen closes
    // right after.
    virtual void on_template_send(FormTemplates& form, const std::u16string& text) = 0;

protected:
    ~TemplatesListener() = default;
};

// A row: the template's text in its "text" part.
class TemplateItem : public VListItem {
public:
    static constexpr char16_t kNode[] = u"TemplateItem";

    // tessel::NodeNotFoundInSkin when the skin has no "TemplateItem".
    TemplateItem(const Properties& properties, const FormTemplates& form);
    void populate(VList& list, std::int32_t index) override;

private:
    const FormTemplates& form_;
};

class FormTemplates : public Form,
                      public SkinReloadListener,
                      private VListProvider,
                      private ButtonListener,
                      private MenuProvider {
public:
    static constexpr char16_t kNode[] = u"FormTemplates";
    static constexpr char16_t kMenuId[] = u"Templates";

    // Builds the form from the skin and reads the templates (tessel:: exceptions for a
    // missing node or part).
    FormTemplates(Properties& properties, TemplatesListener* owner);
    ~FormTemplates() override;

    // Loads the form, binds its parts and reads the templates again (at creation and
    // after a skin or language change).
    void layout_form();
    void open_templates(bool insert_mode);
    // The personal templates from the registry, then the language's defaults.
    void load_templates();
    // Stores the personal templates, or deletes the value when there are none.
    bool save_templates();

    void set_owner(TemplatesListener* owner) { owner_ = owner; }
    TemplatesListener* owner() const { return owner_; }
    const std::vector<std::u16string>& templates() const { return templates_; }
    std::int32_t user_count() const { return user_count_; }
    std::int32_t selected() const { return selected_; }
    bool insert_mode() const { return insert_mode_ != 0; }
    // The template at a list position; empty when there is none.
    std::u16string template_at(std::int32_t index) const;

    VList& list() const { return *list_; }
    Edit& edit() const { return *edit_; }
    Button& add_button() const { return *add_; }
    Button& close_button() const { return *close_; }
    Menu& menu() const { return *menu_; }

    void on_reload_skin(Properties& properties) override;
    // Reached through the list, the buttons and the popup menu; public so that the
    // owner's keys and tests can drive them the same way.
    void on_item_activated(VList& list, std::int32_t index) override;
    void on_click(Button& button, const ButtonEvent& event) override;
    void get_items(Menu& menu, const std::u16string& id, const std::u16string& title,
                   std::vector<MenuItem>& items) override;

private:
    std::unique_ptr<VListItem> create_item(VList& list, std::int32_t index) override;
    void on_pressed_changed(Button&, const ButtonEvent&) override {}
    void on_drag(Button&, ButtonDrag&) override {}

    void add_template();
    void delete_selected();
    void send_selected();
    void close_screen();

    TemplatesListener* owner_;
    std::unique_ptr<Menu> menu_;
    Button* close_ = nullptr;
    Button* add_ = nullptr;
    VList* list_ = nullptr;
    Edit* edit_ = nullptr;
    std::vector<std::u16string> templates_;
    std::int32_t user_count_ = 0;
    std::int32_t selected_ = -1;
    std::uint8_t insert_mode_ = 0;
};

}  // namespace threadly
