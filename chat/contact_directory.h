// The contact directory: every phone number the program knows by name, one entry per
// number of each contact and per chat that no contact owns. It names the chats and is
// the list from which recipients are picked.
#pragma once

#include "chat/message.h"
#include "phone/contact_store.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace threadly {

struct DirectoryEntry {
    std::u16string name;    // composed from the contact, or the chat's name
    std::u16string number;  // as written in the contact card or the chat
    std::u16string label;   // kind of the number; empty for chat entries
    std::u16string key;     // chat_key of the normalised name and number
    std::int32_t contact_oid = -1;
    bool selected = false;
};

// Where the sibling contacts application keeps "Sorting", read as the name order.
inline constexpr char16_t kNameOrderKey[] = u"HKEY_CURRENT_USER\\Software\\Orvano\\Kinlist";
inline constexpr char16_t kNameOrderValue[] = u"Sorting";
inline constexpr std::int32_t kDefaultNameOrder = 1;

// "Sorting", or 1 when the value is absent.
std::int32_t read_name_order();

// "mobile", "business", "home", "car" or "radio" for a telephone field type; empty
// for anything else.
std::u16string directory_label(std::int32_t field_type);

// The two texts joined by one blank when both are non-empty, else whichever is.
std::u16string join_by_blank(const std::u16string& first, const std::u16string& second);

// A contact's display name: 0 first and last, 1 last and first (the company when both
// are empty), 2 the company then first and last, any other value the company.
std::u16string contact_display_name(const Contact& contact, std::int32_t name_order);

// An entry for a number (a contact's, or one alone with empty name and label and
// contact_oid -1): the name and number normalised, the key from chat_key.
DirectoryEntry entry_from_number(std::u16string name, std::u16string number, std::u16string label,
                                 std::int32_t contact_oid);
// A chat's entry: its name, number, key and contact_oid as they are, no label.
DirectoryEntry entry_from_chat(const Chat& chat);
// A chat to start a conversation with the entry's correspondent.
std::unique_ptr<Chat> chat_from_entry(const DirectoryEntry& entry);

// The list of entries. A lookup finds the first entry in list order whose key matches
// by keys_match. Two keys that match agree in their last seven characters (or are
// equal, when one is shorter), so an index by those characters narrows a lookup to a
// few candidates without changing which entry it finds.
class ContactDirectory {
public:
    const std::vector<DirectoryEntry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const DirectoryEntry& operator[](std::size_t position) const { return entries_[position]; }

    // Position of the first entry whose key matches, or size().
    std::size_t find(const std::u16string& key) const;
    // Replaces the first matching entry in place, else appends; the entry's position.
    std::size_t add(DirectoryEntry entry);
    // Appends without looking for a match; the entry's position.
    std::size_t append(DirectoryEntry entry);
    // Adds an entry for each telephone field with a digit, named per name_order. False
    // (nothing added) when the contact has no display name in that order.
    bool add_contact(const Contact& contact, std::int32_t name_order);
    // Removes every entry of the contact.
    void remove_contact(std::int32_t contact_oid);
    void clear();

    void set_selected(std::size_t position, bool selected);
    // Selects exactly the entries whose key matches the number's key; an empty number
    // clears every selection.
    void select_matching(const std::u16string& number);
    std::vector<DirectoryEntry> selected_entries() const;
    // By display text (the name, else the number), then number; with by_selection the
    // selected entries first, then those matching the filter number.
    void sort(bool by_selection, const std::u16string& filter_number);

    // Names the chats after their entries: a chat whose entry is found takes its
    // contact_oid, and its name and label when they differ (changed is told of those);
    // a chat without one adds its own entry.
    void rematch(std::vector<std::unique_ptr<Chat>>& chats,
                 const std::function<void(std::int32_t index, Chat& chat)>& changed);

    // Moves whenever an entry comes, goes or changes, or the order changes (not when
    // one is ticked): a screen holding positions in the directory can tell that they
    // are stale.
    std::uint64_t revision() const { return revision_; }

private:
    void rebuild_index();

    std::vector<DirectoryEntry> entries_;
    // Positions of the entries, ascending, by the last seven characters of their key
    // (the whole key when shorter).
    std::unordered_map<std::u16string, std::vector<std::size_t>> by_tail_;
    std::uint64_t revision_ = 0;
};

}  // namespace threadly
