/*
 * Keeps the directory of named numbers that chats are named from and recipients are picked from.
 * Entries come from contacts (named by the registry's name order) or from chats that no entry
 * matches. by_tail_ files each entry's position under key_bucket of its key, so find tries one
 * bucket. add and append extend that index in place; removals and sorts shift positions, so they
 * rebuild it. revision_ moves on each add, append, clear, removal and sort, but not when an entry
 * is selected.
 */
#include "chat/contact_directory.h"

#include "chat/chat_keys.h"
#include "platform/registry.h"

#include <algorithm>

namespace threadly {
namespace {

bool has_digit(const std::u16string& text) {
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// An entry without a name, such as a lone number, is shown and sorted by its number.
const std::u16string& display_text(const DirectoryEntry& entry) {
    return entry.name.empty() ? entry.number : entry.name;
}

// The plain order: display text, then number, in code-unit order.
bool plain_before(const DirectoryEntry& a, const DirectoryEntry& b) {
    // Code-unit order, not a locale collation: u"Ann" sorts before u"ann" because 'A' (65) is
    // below 'a' (97).
    const int by_text = display_text(a).compare(display_text(b));
    if (by_text != 0) return by_text < 0;
    return a.number < b.number;
}

// The key a number is compared by: the one its own entry would have, so a number
// written with blanks or brackets matches like its digits.
std::u16string number_key(const std::u16string& number) { return entry_from_number({}, number, {}, -1).key; }

// The view points into key, so it is copied into an owned string that can serve as a map key:
// "5551234567" gives "1234567", and "12345" stays "12345".
std::u16string tail_of(const std::u16string& key) { return std::u16string(key_bucket(key)); }

}  // namespace

std::int32_t read_name_order() {
    std::uint32_t value = kDefaultNameOrder;
    // value is preset to the default and is the result unless reg_read_dword writes it; a stored
    // value above INT32_MAX turns negative, which contact_display_name treats like any unknown
    // order.
    reg_read_dword(kNameOrderKey, kNameOrderValue, value);
    return static_cast<std::int32_t>(value);
}

// Several field types share one label; unlisted types, including negative ones, give an empty
// label.
std::u16string directory_label(std::int32_t field_type) {
    switch (field_type) {
        case 0: return u"mobile";
        case 1:
        case 2:
        case 7:
        case 8: return u"business";
        case 3:
        case 4: return u"home";
        case 5: return u"car";
        case 6: return u"radio";
        default: return {};
    }
}

std::u16string join_by_blank(const std::u16string& first, const std::u16string& second) {
    if (first.empty()) return second;
    if (second.empty()) return first;
    return first + u' ' + second;
}

// For first "Ann", last "Lee", company "Acme": order 0 gives "Ann Lee", 1 "Lee Ann", 2 "Acme Ann
// Lee", and any other order "Acme".
std::u16string contact_display_name(const Contact& contact, std::int32_t name_order) {
    switch (name_order) {
        case 0: {
            std::u16string name = join_by_blank(contact.first_name, contact.last_name);
            return name.empty() ? contact.company : name;
        }
        case 1: {
            std::u16string name = join_by_blank(contact.last_name, contact.first_name);
            return name.empty() ? contact.company : name;
        }
        case 2: return join_by_blank(contact.company, join_by_blank(contact.first_name, contact.last_name));
        default: return contact.company;
    }
}

DirectoryEntry entry_from_number(std::u16string name, std::u16string number, std::u16string label,
                                 std::int32_t contact_oid) {
    DirectoryEntry entry;
    normalise_name_and_number(name, number);
    // Normalising first means an alphanumeric sender is keyed by its name; the key is taken before
    // name and number are moved out.
    entry.key = chat_key(name, number);
    entry.name = std::move(name);
    entry.number = std::move(number);
    entry.label = std::move(label);
    entry.contact_oid = contact_oid;
    return entry;
}

DirectoryEntry entry_from_chat(const Chat& chat) {
    DirectoryEntry entry;
    entry.name = chat.name;
    entry.number = chat.number;
    entry.key = chat.key;
    entry.contact_oid = chat.contact_oid;
    return entry;
}

// The new chat holds no messages.
std::unique_ptr<Chat> chat_from_entry(const DirectoryEntry& entry) {
    auto chat = std::make_unique<Chat>();
    chat->name = entry.name;
    chat->number = entry.number;
    chat->label = entry.label;
    chat->key = entry.key;
    chat->contact_oid = entry.contact_oid;
    chat->unread_count = 0;
    return chat;
}

std::size_t ContactDirectory::find(const std::u16string& key) const {
    auto it = by_tail_.find(tail_of(key));
    // No bucket means no match: keys in different buckets never satisfy keys_match.
    if (it == by_tail_.end()) return entries_.size();
    // Positions in a bucket are ascending, so the first match found is the first in list order.
    for (std::size_t position : it->second)
        if (keys_match(entries_[position].key, key)) return position;
    return entries_.size();
}

std::size_t ContactDirectory::add(DirectoryEntry entry) {
    // Only the first matching entry is replaced; any later entries that match it stay.
    const std::size_t at = find(entry.key);
    if (at == entries_.size()) return append(std::move(entry));
    // The new key matches the old one, so it files under the same tail.
    entries_[at] = std::move(entry);
    ++revision_;
    return at;
}

std::size_t ContactDirectory::append(DirectoryEntry entry) {
    entries_.push_back(std::move(entry));
    ++revision_;
    const std::size_t position = entries_.size() - 1;
    // The new position is the largest, so pushing it last keeps the bucket ascending.
    by_tail_[tail_of(entries_[position].key)].push_back(position);
    return position;
}

void ContactDirectory::rebuild_index() {
    ++revision_;  // every removal and every sort comes here
    by_tail_.clear();
    // Rebuilding in position order keeps every bucket ascending, which find relies on.
    for (std::size_t i = 0; i < entries_.size(); ++i) by_tail_[tail_of(entries_[i].key)].push_back(i);
}

bool ContactDirectory::add_contact(const Contact& contact, std::int32_t name_order) {
    const std::u16string name = contact_display_name(contact, name_order);
    if (name.empty()) return false;
    for (const ContactField& field : contact.fields) {
        // Fields without a digit, such as "n/a", give no entry; each number goes through add, so
        // it replaces an entry whose key matches, whether another contact's or a chat's.
        if (field.field_class != FieldClassTelephone || !has_digit(field.text)) continue;
        add(entry_from_number(name, field.text, directory_label(field.field_type),
                              static_cast<std::int32_t>(contact.oid)));
    }
    return true;
}

void ContactDirectory::remove_contact(std::int32_t contact_oid) {
    // An oid of -1 matches the entries made from chats and lone numbers. The index is rebuilt only
    // when something was erased.
    if (std::erase_if(entries_, [&](const DirectoryEntry& entry) { return entry.contact_oid == contact_oid; }) > 0)
        rebuild_index();
}

void ContactDirectory::clear() {
    entries_.clear();
    by_tail_.clear();
    ++revision_;
}

void ContactDirectory::set_selected(std::size_t position, bool selected) {
    // Selection changes no position, so revision_ stays.
    if (position < entries_.size()) entries_[position].selected = selected;
}

void ContactDirectory::select_matching(const std::u16string& number) {
    // number_key makes "(555) 123-4567" match like its digits; an empty number clears every
    // selection without computing a key.
    const std::u16string key = number.empty() ? std::u16string() : number_key(number);
    for (DirectoryEntry& entry : entries_) entry.selected = !number.empty() && keys_match(entry.key, key);
}

std::vector<DirectoryEntry> ContactDirectory::selected_entries() const {
    std::vector<DirectoryEntry> selected;
    for (const DirectoryEntry& entry : entries_)
        if (entry.selected) selected.push_back(entry);
    return selected;
}

void ContactDirectory::sort(bool by_selection, const std::u16string& filter_number) {
    if (!by_selection) {
        std::stable_sort(entries_.begin(), entries_.end(), plain_before);
        rebuild_index();
        return;
    }
    const std::u16string filter = filter_number.empty() ? std::u16string() : number_key(filter_number);
    auto matches_filter = [&](const DirectoryEntry& entry) {
        return !filter_number.empty() && keys_match(entry.key, filter);
    };
    // Stable, so entries equal in every rule keep their order. A selected "Zed" stands before an
    // unselected "Ann" that matches the filter, and she before an unmatched "Abe".
    std::stable_sort(entries_.begin(), entries_.end(), [&](const DirectoryEntry& a, const DirectoryEntry& b) {
        if (a.selected != b.selected) return a.selected;
        const bool a_matches = matches_filter(a), b_matches = matches_filter(b);
        if (a_matches != b_matches) return a_matches;
        return plain_before(a, b);
    });
    rebuild_index();
}

void ContactDirectory::rematch(std::vector<std::unique_ptr<Chat>>& chats,
                               const std::function<void(std::int32_t index, Chat& chat)>& changed) {
    for (std::size_t i = 0; i < chats.size(); ++i) {
        Chat& chat = *chats[i];
        // A chat with an empty key is neither named nor added.
        if (chat.key.empty()) continue;
        const std::size_t at = find(chat.key);
        if (at == entries_.size()) {
            // Chats with unknown numbers can still be picked as recipients.
            append(entry_from_chat(chat));
            continue;
        }
        const DirectoryEntry& entry = entries_[at];
        // contact_oid is always taken; changed hears only of name or label changes.
        chat.contact_oid = entry.contact_oid;
        if (chat.name == entry.name && chat.label == entry.label) continue;
        chat.name = entry.name;
        chat.label = entry.label;
        if (changed) changed(static_cast<std::int32_t>(i), chat);
    }
}

}  // namespace threadly
