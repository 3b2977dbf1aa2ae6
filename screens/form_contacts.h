// FormContacts, the contact picker: the chat engine's contact directory as a list that
// narrows while the user types, an alphabet ruler that jumps by initial, and a field
// that takes a number no contact has. Two modes: single (one recipient: picking an
// entry hands it to the owner and closes) and multiple (the recipients of a
// conversation: entries are ticked on and off, closing hands the ticked set back).
//
// The picker lives as long as its owner; every opening goes through
// open_contact_picker. The ticks are the directory's `selected` flags and outlast it.
#pragma once

#include "chat/contact_directory.h"
#include "framework/alphabet_ruler.h"
#include "framework/button.h"
#include "framework/edit.h"
#include "framework/form.h"
#include "framework/vlist.h"
#include "screens/contact_filter.h"
#include "screens/contact_item.h"
#include "skin/file/properties.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace threadly {

class ChatEngine;
class FormContacts;
class TextElement;

// What the picker hands back. Never owned by the picker.
class ContactPickerListener {
public:
    // Single mode: the entry picked from the list, or made from a typed number. The
    // picker leaves the form stack right after (the owner may show a form here).
    virtual void on_contact_picked(FormContacts& picker, const DirectoryEntry& entry) = 0;
    // Multiple mode, on closing: the recipients are the directory's selected entries
    // (ChatEngine::selected_entries).
    virtual void on_recipients_chosen(FormContacts& picker) = 0;

protected:
    ~ContactPickerListener() = default;
};

class FormContacts : public Form,
                     public SkinReloadListener,
                     private VListProvider,
                     private ButtonListener,
                     private EditListener,
                     private RulerListener,
                     private ContactRowSource {
public:
    static constexpr char16_t kNode[] = u"FormContacts";
    static constexpr char16_t kLetterNode[] = u"AlphabetRulerText";

    // Builds the form from the skin (tessel:: exceptions for a missing node or part).
    FormContacts(Properties& properties, ContactPickerListener* owner);
    ~FormContacts() override;

    // Loads the form and binds its parts again (at creation and after a skin or
    // language change), keeping the mode and refreshing.
    void layout_form();
    // Re-reads the name order ("Sorting"; the directory is loaded anew when it
    // changed), sorts the directory (selected entries first in multiple mode), sets
    // the mode and shows the picker.
    void open_contact_picker(bool multiple);
    // Empties the field, hides the action button and refreshes.
    void set_mode(bool multiple);
    // Filters the directory by the field's text, fills the list, the title, the
    // buttons and the ruler's letters.
    void refresh();

    // Who hears the pick or the recipients (the main screen may hand the picker to a
    // conversation before opening it for recipients).
    void set_owner(ContactPickerListener* owner) { owner_ = owner; }
    ContactPickerListener* owner() const { return owner_; }
    bool multiple() const { return mode_ != 0; }
    const std::vector<std::uint32_t>& filtered() const { return filtered_; }
    const ContactFilter& filter() const { return filter_; }
    // The button of the mode: "btnAdd" in multiple mode, "btnWrite" in single mode.
    Button& action_button() const { return multiple() ? *add_ : *write_; }

    TextElement& title() const { return *title_; }
    VList& list() const { return *list_; }
    Edit& edit() const { return *edit_; }
    Button& close_button() const { return *close_; }
    Button& write_button() const { return *write_; }
    Button& add_button() const { return *add_; }
    Element& hint() const { return *hint_; }
    TextElement& hint_text() const { return *hint_text_; }
    AlphabetRuler& ruler() { return ruler_; }
    const ContactItemColors& item_colors() const { return colors_; }

    // Typed characters go to the field; Backspace takes its last character back.
    bool on_char(std::u16string_view text) override;
    bool on_key(const KeyEvent& event) override;
    void on_reload_skin(Properties& properties) override;
    // A contact added, changed or removed while the picker is up: the list is filtered
    // again where it stands, with the field's text and the ticks kept.
    void update(double dt) override;

    // Reached through the list, the buttons, the field and the ruler; public so that
    // the owner's keys and tests can drive them the same way.
    void on_item_activated(VList& list, std::int32_t index) override;
    void on_click(Button& button, const ButtonEvent& event) override;
    void on_ruler_letter(AlphabetRuler& ruler, const RulerEvent& event) override;

private:
    std::unique_ptr<VListItem> create_item(VList& list, std::int32_t index) override;
    void on_pressed_changed(Button&, const ButtonEvent&) override {}
    void on_drag(Button&, ButtonDrag&) override {}
    void on_text_changed(Edit& edit) override;
    bool contact_row(std::int32_t index, ContactRow& row) const override;

    // The directory's entry at a list position; null when there is none.
    const DirectoryEntry* entry_at(std::int32_t index) const;
    // Whether the entry is the conversation's own number.
    bool is_own_number(const DirectoryEntry& entry) const;
    void write_typed_number();
    void close_picker();

    ContactPickerListener* owner_;
    TextElement* title_ = nullptr;
    VList* list_ = nullptr;
    LabelEdit* label_edit_ = nullptr;
    Edit* edit_ = nullptr;
    Button* close_ = nullptr;
    Button* write_ = nullptr;
    Button* add_ = nullptr;
    Element* hint_ = nullptr;
    TextElement* hint_text_ = nullptr;
    std::uint8_t mode_ = 1;
    std::vector<std::uint32_t> filtered_;
    ContactFilter filter_;
    std::u16string own_key_;  // the key of the chat engine's recipient_filter
    std::uint64_t shown_revision_ = 0;  // the directory's revision the list was filled from
    ContactItemColors colors_;
    // Destroyed before the form's elements: it unhooks from the ruler's buttons.
    AlphabetRuler ruler_{this, kLetterNode};
};

}  // namespace threadly
