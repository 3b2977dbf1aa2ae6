// FormMain: the chat list the program lives on, newest first, one ChatItem per chat,
// kept in step with the engine's list position for position through the chat events.
// From it the user opens a conversation, starts a new one (btnNew) and reaches the
// main menu (btnMenu).
//
// It owns the screens it opens: the conversation screen, the contact picker and the
// templates screen, and it is where they hand back to one another (form_main_screens.cpp).
#pragma once

#include "chat/chat_engine.h"
#include "framework/button.h"
#include "framework/form.h"
#include "framework/menu.h"
#include "framework/reload_form.h"
#include "framework/vlist.h"
#include "screens/form_chat.h"
#include "screens/form_contacts.h"
#include "screens/form_templates.h"
#include "screens/message_dialog.h"
#include "skin/file/properties.h"

#include <memory>
#include <string>
#include <vector>

namespace threadly {

class FormSplash;

// The help document named by a language's "Help_link": "%app_path%/help/" and the name.
// A name that is not a plain file name (a separator, a leading dot, a control
// character) names nothing: a language file must not reach outside the help folder.
std::u16string help_document(const std::u16string& link);

class FormMain : public Form,
                 public ChatListener,
                 public SkinReloadListener,
                 private VListProvider,
                 private ButtonListener,
                 private MenuProvider,
                 private FormChatListener,
                 private ContactPickerListener,
                 private TemplatesListener {
public:
    // tessel::NodeNotFoundInSkin without "FormMain"; tessel::NodeNotFound without
    // "btnNew", "btnMenu" or "list".
    FormMain(Properties& properties, ChatEngine& engine);
    ~FormMain() override;

    // Opens the conversation with the entry's correspondent: a chat that does not exist
    // yet is made at the top; an existing one is marked read. An entry without a chat
    // key opens nothing (logged).
    void open_conversation(const DirectoryEntry& entry);

    // What the contact picker calls with the entry the user chose: without a recipient
    // filter the conversation with the entry opens; with one (the conversation asked for
    // more recipients) the entry's text, with the contact's other numbers and addresses,
    // becomes the engine's pending_insert for the conversation to take over.
    void on_entry_chosen(const DirectoryEntry& entry);

    void on_chat_event(const ChatEvent& event) override;
    void on_reload_skin(Properties& properties) override;
    void update(double dt) override;

    // The main menu's ids, answered as the menu asks.
    void get_items(Menu& menu, const std::u16string& id, const std::u16string& title,
                   std::vector<MenuItem>& items) override;

    VList& list() const { return *list_; }
    Button& new_button() const { return *new_; }
    Button& menu_button() const { return *menu_button_; }
    Menu& menu() const { return *menu_; }
    MessageDialog& message_dialog() const { return *message_; }
    ReloadForm& reload_form() { return reload_; }
    FormChat& conversation() const { return *conversation_; }
    FormContacts& contact_picker() const { return *contact_picker_; }
    FormTemplates& templates() const { return *templates_; }

private:
    // Loads the form and its owned screens from the current skin.
    void layout_form();

    // VListProvider.
    void on_item_activated(VList& list, std::int32_t index) override;
    std::unique_ptr<VListItem> create_item(VList& list, std::int32_t index) override;

    // ButtonListener.
    void on_click(Button& button, const ButtonEvent& event) override;
    void on_pressed_changed(Button&, const ButtonEvent&) override {}
    void on_drag(Button&, ButtonDrag&) override {}

    // The owned screens.
    void show_conversation(Chat& chat);
    void show_contact_picker();
    void show_templates();
    void show_pending_insert();

    // FormChatListener.
    void on_pick_recipients(FormChat& form) override;
    void on_insert_contact(FormChat& form) override;
    void on_insert_template(FormChat& form) override;
    void on_chat_closed(FormChat& form) override;
    // ContactPickerListener.
    void on_contact_picked(FormContacts& picker, const DirectoryEntry& entry) override;
    void on_recipients_chosen(FormContacts& picker) override;
    // TemplatesListener.
    void on_template_inserted(FormTemplates& form, const std::u16string& text) override;
    void on_template_send(FormTemplates& form, const std::u16string& text) override;

    bool is_new_chat(const Chat& chat) const;
    // The chat leaves the list at the next update.
    void forget_chat(const std::u16string& key);
    void open_contact_picker();
    void backup();
    void restore(const std::u16string& path);
    void show_message(const std::u16string& text);
    void toggle_alerts();

    Properties& properties_;
    ChatEngine& engine_;
    Button* new_ = nullptr;
    Button* menu_button_ = nullptr;
    VList* list_ = nullptr;
    Element* empty_ = nullptr;  // optional: shown while there is no chat
    std::unique_ptr<Menu> menu_;
    std::unique_ptr<MessageDialog> message_;
    // Made once; each loads itself again on a skin or language switch.
    std::unique_ptr<FormChat> conversation_;
    std::unique_ptr<FormContacts> contact_picker_;
    std::unique_ptr<FormTemplates> templates_;
    ReloadForm reload_;
    // Chats found without a readable message while their row was made: they leave the
    // list at the next update, outside the list's own work.
    std::vector<std::u16string> unreadable_chats_;
    // The chat last opened for a new correspondent: shown even while it has no message.
    std::u16string new_chat_key_;
};

}  // namespace threadly
