// The chat engine's contact directory: loading the phone's contacts, naming the chats
// after them, following contact changes and serving the recipient picker.
#include "chat/chat_engine.h"
#include "platform/log.h"

namespace threadly {

void ChatEngine::load_contacts() {
    std::vector<Contact> contacts;
    contacts_->enumerate_contacts(contacts);
    for (const Contact& contact : contacts) add_contact(contact);
    rematch_chats();
}

bool ChatEngine::add_contact(const Contact& contact) { return directory.add_contact(contact, name_order); }

void ChatEngine::rematch_chats() {
    directory.rematch(chats, [this](std::int32_t index, Chat& chat) { send_event(ChatChanged, index, &chat); });
}

void ChatEngine::select_matching(const std::u16string& number) {
    recipient_filter = number;
    directory.select_matching(number);
    sort_directory(!number.empty());
}

void ChatEngine::sort_directory(bool by_selection) { directory.sort(by_selection, recipient_filter); }

std::vector<DirectoryEntry> ChatEngine::selected_entries() const { return directory.selected_entries(); }

std::size_t ChatEngine::find_or_add_entry(const DirectoryEntry& entry) {
    const std::size_t at = directory.find(entry.key);
    return at < directory.size() ? at : directory.append(entry);
}

void ChatEngine::clear_directory() { directory.clear(); }

bool ChatEngine::refresh_name_order() {
    const std::int32_t order = read_name_order();
    if (order == name_order) return false;
    name_order = order;
    clear_directory();
    load_contacts();
    return true;
}

void ChatEngine::on_contact_added(ContactStore& source, const Contact& contact) {
    if (&source != contacts_.get()) return;
    log() << u"on_contact_added for id:" << contact.oid << u"\n";
    if (add_contact(contact)) rematch_chats();
}

void ChatEngine::on_contacts_progress(ContactStore&, std::int32_t, std::int32_t) {}

void ChatEngine::on_contact_changed(ContactStore& source, std::uint32_t oid) {
    if (&source != contacts_.get()) return;
    log() << u"on_contact_changed for id:" << oid << u"\n";
    directory.remove_contact(static_cast<std::int32_t>(oid));
    // A contact that cannot be read any more stays empty: it has no name and adds
    // nothing, and the chats keep their names.
    Contact contact;
    contacts_->read_contact(oid, contact);
    if (add_contact(contact)) rematch_chats();
}

void ChatEngine::on_contact_removed(ContactStore& source, std::uint32_t oid) {
    if (&source != contacts_.get()) return;
    log() << u"on_contact_removed for id:" << oid << u"\n";
    directory.remove_contact(static_cast<std::int32_t>(oid));
    rematch_chats();
}

}  // namespace threadly
