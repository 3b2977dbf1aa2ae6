// FormChat: one conversation. Its messages in time order as SMSItem rows with day
// separators, the correspondent in the title, an editor with a live counter of SMS
// parts and room left, a line naming any further recipients, and the buttons to
// close, send and open the chat menu. It sends the editor's text to the selected
// directory entries and offers commands on one message (delete, forward, resend) and
// on the chat (recipients, call back, contact, insert a contact, templates, delete).
//
// The operations live in three files, one job each: form_chat.cpp (building, showing
// the chat, the engine's events, input, the counter and the scroll bar),
// form_chat_menu.cpp (the chat menu and the message menu), form_chat_actions.cpp
// (sending, closing, links and the contacts application).
#pragma once

#include "chat/message.h"
#include "framework/button.h"
#include "framework/edit.h"
#include "framework/form.h"
#include "framework/menu.h"
#include "framework/vlist.h"
#include "skin/elements/richtext_element.h"
#include "skin/file/properties.h"

#include <cstdint>
#include <memory>
#include <string>

namespace threadly {

class ChatEngine;
class FormChat;
class LinkDialog;
class MessageDialog;
class SmileyTable;
class TextElement;

// What the conversation asks of the screens around it (the contact picker and the
// templates live beside it, under the main screen). Never owned by the form.
class FormChatListener {
public:
    // The picker in its multiple-choice mode, to edit the recipients ("btnCopy",
    // "Recipients"); the form's refresh shows the new copy line.
    virtual void on_pick_recipients(FormChat& form) = 0;
    // The picker in its single-choice mode; the chosen numbers come back through the
    // engine's pending_insert and take_editor_text.
    virtual void on_insert_contact(FormChat& form) = 0;
    // The templates screen in its inserting mode; the text comes back the same way.
    virtual void on_insert_template(FormChat& form) = 0;
    // The form has left the form stack and shows no chat any more.
    virtual void on_chat_closed(FormChat& form) = 0;

protected:
    ~FormChatListener() = default;
};

class FormChat : public Form,
                 public SkinReloadListener,
                 private ChatListener,
                 private VListProvider,
                 private ButtonListener,
                 private EditListener,
                 private MenuProvider,
                 private LinkListener {
public:
    // Loads "FormChat" and binds its parts (tessel::NodeNotFoundInSkin /
    // tessel::NodeNotFound when the skin lacks one), builds the chat menu and the offer
    // dialog ("Menu", "FormLink"), and listens to the engine and to skin reloads.
    FormChat(Properties& properties, ChatEngine& engine, FormChatListener* listener = nullptr);
    ~FormChat() override;

    // Shows the chat (not owned; it lives in the engine's list): the editor takes its
    // text, the list starts at the last message.
    void set_chat(Chat* chat);
    // Null when no chat is shown, and while the shown chat is out of the engine's list.
    Chat* chat() const { return detached_ ? nullptr : chat_; }
    ChatEngine& engine() const { return engine_; }
    const SmileyTable& smileys() const { return *smileys_; }
    void set_listener(FormChatListener* listener) { listener_ = listener; }
    // Told of taps on the links of the rows' bodies.
    LinkListener* link_listener() { return this; }

    // The editor's text from the engine: a forwarded text replaces it, an inserted one
    // is appended to the chat's draft, else the draft. Both pending texts are cleared.
    void take_editor_text();
    // Title, type, the list from the last message, and the copy line.
    void refresh();
    void refresh_copy_line();
    // Sends the editor's text to the selected entries. False when nothing went (an
    // empty text, or the store refused: the text stays and the form says so).
    bool send();
    // Clears the recipient selection, leaves the form stack (animated) and forgets the chat.
    void close();
    // "btnTitle": the contact in the sibling contacts application, the contact card,
    // or the offer of that application.
    void show_contact();

    // Parts, for the screens around it and for tests.
    VList& list() const { return *list_; }
    Edit& edit() const { return *edit_; }
    TextElement* title() const { return title_; }
    TextElement* type() const { return type_; }
    TextElement* symbols() const { return symbols_; }
    Button& close_button() const { return *close_; }
    Button& title_button() const { return *title_button_; }
    Button& copy_button() const { return *copy_; }
    Button& menu_button() const { return *menu_button_; }
    Button& send_button() const { return *send_; }
    Element& scroll() const { return *scroll_; }
    Button& scroll_button() const { return *scroll_button_; }
    Element& scroll_indicator() const { return *scroll_indicator_; }
    Menu& menu() const { return *menu_; }
    LinkDialog& link_dialog() const { return *link_dialog_; }
    std::int32_t selected_message() const { return selected_; }
    // The copy line's entries, without the "Copy" caption; empty when hidden.
    const std::u16string& copy_line() const { return copy_line_; }

    void update(double dt) override;
    // Without the native edit, characters and Backspace edit the editor's text here.
    bool on_key(const KeyEvent& event) override;
    bool on_char(std::u16string_view text) override;
    void on_reload_skin(Properties& properties) override;

private:
    void layout_form();
    void refresh_title();
    void refresh_counter();
    void set_editor_text(const std::u16string& text);
    void caret_to_end();
    bool on_stack() const;
    bool chat_listed() const;
    // A chat taken out of the list and not filed again at once was removed: the form
    // closes. True when the form still shows a chat.
    bool settle_detached();
    // Brings the last message down to the list's bottom margin once the list has a size.
    void settle_to_end();
    // The selected message, when it is still the one the menu was opened on.
    Message* selected_message_if_valid();
    void mark_chat_read();
    // The shown chat left the engine's list: the form closes without touching it.
    void chat_gone();
    void delete_selected_message();
    void delete_chat();
    void open_offer_link(const std::u16string& key);

    void on_chat_event(const ChatEvent& event) override;
    void on_item_activated(VList& list, std::int32_t index) override;
    std::unique_ptr<VListItem> create_item(VList& list, std::int32_t index) override;
    void on_click(Button& button, const ButtonEvent& event) override;
    void on_pressed_changed(Button&, const ButtonEvent&) override {}
    void on_drag(Button& button, ButtonDrag& drag) override;
    void on_text_changed(Edit& edit) override;
    void get_items(Menu& menu, const std::u16string& id, const std::u16string& title,
                   std::vector<MenuItem>& items) override;
    void on_link_clicked(RichTextElement& element, std::u16string_view text) override;

    Properties& properties_;
    ChatEngine& engine_;
    FormChatListener* listener_;
    const SmileyTable* smileys_;
    Chat* chat_ = nullptr;
    // The engine takes a chat out of its list to file new messages into it and puts it
    // back at the top; a removed chat is destroyed before its event. So a chat missing
    // from the list is only known to be alive when its next MessageAdded comes at once.
    bool listed_ = false;
    bool detached_ = false;
    std::u16string shown_key_;
    bool to_end_ = false;
    // Whether the last frame showed the end of the list, and the list's height then: when
    // the list shrinks (the input panel comes up) the newest messages stay in view.
    bool at_end_ = false;
    std::int32_t last_list_height_ = 0;
    std::int32_t selected_ = -1;
    entry_id selected_id_;
    double scroll_request_ = -1.0;
    std::u16string copy_line_;

    TextElement* title_ = nullptr;
    TextElement* type_ = nullptr;
    TextElement* symbols_ = nullptr;
    VList* list_ = nullptr;
    Edit* edit_ = nullptr;
    Button* close_ = nullptr;
    Button* title_button_ = nullptr;
    Button* copy_ = nullptr;
    Button* menu_button_ = nullptr;
    Button* send_ = nullptr;
    Element* list_offset_ = nullptr;
    Element* scroll_ = nullptr;
    Button* scroll_button_ = nullptr;
    Element* scroll_indicator_ = nullptr;
    std::unique_ptr<Menu> menu_;
    std::unique_ptr<LinkDialog> link_dialog_;
    // Tells of a send the store refused; null when the skin has no "FormMessage" (the
    // title line says it then).
    std::unique_ptr<MessageDialog> message_dialog_;
};

}  // namespace threadly
