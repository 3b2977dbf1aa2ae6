/*
 * Tests the contact directory on its own: display names built from a contact's name parts under
 * each name order, labels by telephone type, one entry per telephone number, and what happens when
 * two contacts share a number. It also covers rematching chats against the entries, selection and
 * sorting, and a randomized check that `find` agrees with a scan in list order using `keys_match`.
 * `make_contact` and `make_chat` build the inputs, and `make_chat` derives the chat's key the way
 * chats elsewhere get one. Each test uses a fresh `ContactDirectory`, so no state passes between
 * tests.
 */
#include "chat/chat_keys.h"
#include "chat/contact_directory.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/scratch_device.h"

#include <gtest/gtest.h>

namespace threadly {
namespace {

// Each (type, text) pair becomes a field whose class comes from `contact_field_class(type)`.
// Taking the vectors and strings by value lets them be moved into the contact.
Contact make_contact(std::uint32_t oid, std::u16string first, std::u16string last, std::u16string company,
                     std::vector<std::pair<std::int32_t, std::u16string>> fields) {
    Contact contact;
    contact.oid = oid;
    contact.first_name = std::move(first);
    contact.last_name = std::move(last);
    contact.company = std::move(company);
    for (auto& [type, text] : fields)
        contact.fields.push_back(ContactField{contact_field_class(type), type, std::move(text)});
    return contact;
}

std::unique_ptr<Chat> make_chat(std::u16string name, std::u16string number) {
    auto chat = std::make_unique<Chat>();
    // Normalising comes before `chat_key`, so the key is computed from the normalised name and
    // number, not from the raw arguments.
    normalise_name_and_number(name, number);
    chat->key = chat_key(name, number);
    chat->name = std::move(name);
    chat->number = std::move(number);
    return chat;
}

TEST(ContactDirectoryNames, NameOrdersComposeTheDisplayName) {
    const Contact full = make_contact(1, u"Ann", u"Lee", u"Acme", {});
    const Contact first_only = make_contact(2, u"Ann", u"", u"Acme", {});
    const Contact company_only = make_contact(3, u"", u"", u"Acme", {});
    const Contact nameless = make_contact(4, u"", u"", u"", {});
    struct Case {
        const Contact* contact;
        std::int32_t order;
        const char16_t* name;
    };
    // Order 0 gives first then last, 1 gives last then first, and 2 puts the company before both.
    // Order 3 and out-of-range orders (-1, 5) give the company alone. Missing parts leave no stray
    // space: `first_only` under order 1 gives "Ann", not " Ann".
    const Case cases[] = {
        {&full, 0, u"Ann Lee"},         {&full, 1, u"Lee Ann"},       {&full, 2, u"Acme Ann Lee"},
        {&full, 3, u"Acme"},            {&full, -1, u"Acme"},         {&first_only, 0, u"Ann"},
        {&first_only, 1, u"Ann"},       {&first_only, 2, u"Acme Ann"}, {&company_only, 0, u"Acme"},
        {&company_only, 1, u"Acme"},    {&company_only, 2, u"Acme"},  {&nameless, 0, u""},
        {&nameless, 2, u""},            {&first_only, 5, u"Acme"},
    };
    for (const Case& c : cases) {
        // Tags any failure with the order being checked, since several cases share a contact.
        SCOPED_TRACE(c.order);
        EXPECT_EQ(contact_display_name(*c.contact, c.order), c.name);
    }
}

TEST(ContactDirectoryNames, LabelsByTelephoneType) {
    // Indexed by telephone type 0..8. Types 9 and -1 fall outside the table and give an empty
    // label.
    const char16_t* labels[] = {u"mobile", u"business", u"business", u"home", u"home",
                                u"car",    u"radio",    u"business", u"business"};
    for (std::int32_t type = 0; type < 9; ++type) EXPECT_EQ(directory_label(type), labels[type]) << type;
    EXPECT_EQ(directory_label(9), u"");
    EXPECT_EQ(directory_label(-1), u"");
}

TEST(ContactDirectoryNames, NameOrderComesFromTheContactsApplication) {
    // The scratch device starts without a "Sorting" value, so the first read shows the default of
    // 1. After that, each written value is returned unchanged.
    testing::ScratchDevice scratch;
    EXPECT_EQ(read_name_order(), 1);
    ASSERT_TRUE(reg_write_dword(kNameOrderKey, u"Sorting", 0));
    EXPECT_EQ(read_name_order(), 0);
    ASSERT_TRUE(reg_write_dword(kNameOrderKey, u"Sorting", 2));
    EXPECT_EQ(read_name_order(), 2);
}

TEST(ContactDirectoryEntries, ContactGivesOneEntryPerTelephoneNumber) {
    ContactDirectory directory;
    // Only the mobile (type 0) and home (type 3) numbers become entries. The e-mail, the car field
    // holding "n/a" and the type-12 field add none, which is why the size is 2.
    const Contact ann = make_contact(7, u"Ann", u"Lee", u"", {{9, u"ann@example.com"}, {0, u"+1 (555) 123-4567"},
                                                              {3, u"555 765 4321"}, {5, u"n/a"}, {12, u"555.example"}});
    EXPECT_TRUE(directory.add_contact(ann, 1));
    ASSERT_EQ(directory.size(), 2u);
    EXPECT_EQ(directory[0].name, u"Lee Ann");
    EXPECT_EQ(directory[0].label, u"mobile");
    EXPECT_EQ(directory[0].number, u"+1 (555) 123-4567");
    // Separators and the leading country code 1 are dropped, so "+1 (555) 123-4567" keys as
    // "5551234567".
    EXPECT_EQ(directory[0].key, u"5551234567");
    EXPECT_EQ(directory[0].contact_oid, 7);
    EXPECT_FALSE(directory[0].selected);
    EXPECT_EQ(directory[1].label, u"home");
    EXPECT_EQ(directory[1].key, u"5557654321");

    // No name in this order: nothing at all.
    EXPECT_FALSE(directory.add_contact(make_contact(8, u"", u"", u"", {{0, u"555 000 1111"}}), 0));
    // Order 3 shows only the company, and Bo has none, so the name is empty and nothing is added.
    EXPECT_FALSE(directory.add_contact(make_contact(9, u"Bo", u"", u"", {{0, u"555 000 2222"}}), 3));
    EXPECT_EQ(directory.size(), 2u);

    // A long name is kept whole.
    const std::u16string long_name(500, u'n');
    EXPECT_TRUE(directory.add_contact(make_contact(10, long_name, u"", u"", {{0, u"555 000 3333"}}), 0));
    EXPECT_EQ(directory[2].name, long_name);
}

TEST(ContactDirectoryEntries, ASharedNumberBelongsToTheContactAddedLast) {
    ContactDirectory directory;
    // Ann's "+44 20 7946 0018" and Bob's "020-7946-0018" reduce to one key. Bob, added later,
    // overwrites Ann's entry at index 0, and Ann's home number stays at index 1.
    directory.add_contact(make_contact(1, u"Ann", u"", u"", {{0, u"+44 20 7946 0018"}, {3, u"555 000 1111"}}), 0);
    directory.add_contact(make_contact(2, u"Bob", u"", u"", {{1, u"020-7946-0018"}}), 0);
    ASSERT_EQ(directory.size(), 2u);
    EXPECT_EQ(directory[0].name, u"Bob");  // replaced in place
    EXPECT_EQ(directory[0].label, u"business");
    EXPECT_EQ(directory[0].contact_oid, 2);
    EXPECT_EQ(directory[1].name, u"Ann");

    std::vector<std::unique_ptr<Chat>> chats;
    chats.push_back(make_chat(u"", u"+442079460018"));
    // A null callback is accepted. The chat still takes Bob's name and oid from the matching
    // entry.
    directory.rematch(chats, nullptr);
    EXPECT_EQ(chats[0]->name, u"Bob");
    EXPECT_EQ(chats[0]->contact_oid, 2);

    // Only Bob's entry goes. Ann's overwritten entry is not brought back, so the one left is Ann's
    // home number.
    directory.remove_contact(2);
    ASSERT_EQ(directory.size(), 1u);
    EXPECT_EQ(directory[0].contact_oid, 1);
}

TEST(ContactDirectoryEntries, NumbersAloneAndChatsMakeEntries) {
    // The arguments are name, number, label and contact oid, with -1 for no contact.
    const DirectoryEntry alone = entry_from_number(u"", u"+1 555 123 4567", u"", -1);
    EXPECT_EQ(alone.key, u"5551234567");
    EXPECT_EQ(alone.name, u"");
    const DirectoryEntry sender = entry_from_number(u"", u"BANK", u"", -1);
    EXPECT_EQ(sender.name, u"BANK");  // an alphanumeric sender is a name
    EXPECT_EQ(sender.number, u"");
    EXPECT_EQ(sender.key, u"BANK");

    Chat chat;
    chat.name = u"Ann";
    chat.number = u"+15551234567";
    chat.label = u"mobile";
    chat.key = u"5551234567";
    chat.contact_oid = 4;
    // The chat's name, key and oid carry over, but its label does not.
    const DirectoryEntry from_chat = entry_from_chat(chat);
    EXPECT_EQ(from_chat.name, u"Ann");
    EXPECT_EQ(from_chat.label, u"");
    EXPECT_EQ(from_chat.key, u"5551234567");
    EXPECT_EQ(from_chat.contact_oid, 4);

    DirectoryEntry entry = entry_from_number(u"Bo", u"555 000 1111", u"home", 9);
    // A chat started from an entry begins with no messages and no unread count, and takes the
    // entry's name, label, key and oid.
    const auto started = chat_from_entry(entry);
    EXPECT_EQ(started->name, u"Bo");
    EXPECT_EQ(started->label, u"home");
    EXPECT_EQ(started->key, u"5550001111");
    EXPECT_EQ(started->contact_oid, 9);
    EXPECT_EQ(started->unread_count, 0);
    EXPECT_TRUE(started->messages.empty());
}

TEST(ContactDirectoryRematch, NamesChatsAndListsUnknownOnes) {
    ContactDirectory directory;
    // Sets up one known contact and four chats: its number in another spelling, an unknown number,
    // an alphanumeric sender, and a chat with no key.
    directory.add_contact(make_contact(1, u"Ann", u"Lee", u"", {{0, u"+1 555 123 4567"}}), 0);
    std::vector<std::unique_ptr<Chat>> chats;
    chats.push_back(make_chat(u"", u"5551234567"));
    chats.push_back(make_chat(u"", u"+1 555 999 0000"));
    chats.push_back(make_chat(u"", u"BANK"));
    chats.push_back(std::make_unique<Chat>());  // no key: never looked at
    std::vector<std::int32_t> changed;
    // The callback receives the chat's index in `chats`, so `changed` records which positions were
    // renamed.
    auto record = [&](std::int32_t index, Chat&) { changed.push_back(index); };
    directory.rematch(chats, record);
    EXPECT_EQ(changed, std::vector<std::int32_t>{0});
    EXPECT_EQ(chats[0]->name, u"Ann Lee");
    EXPECT_EQ(chats[0]->label, u"mobile");
    EXPECT_EQ(chats[0]->contact_oid, 1);
    EXPECT_EQ(chats[1]->name, u"");
    EXPECT_EQ(chats[2]->name, u"BANK");
    // Ann's one entry plus the unknown number and "BANK". The keyless chat adds nothing.
    ASSERT_EQ(directory.size(), 3u);  // the two unknown chats can be picked
    EXPECT_EQ(directory[1].number, u"+1 555 999 0000");
    EXPECT_EQ(directory[2].name, u"BANK");

    // Nothing changed: no events and no more entries.
    changed.clear();
    // The second pass neither reports chat 0 again nor appends duplicates of the two unknown
    // chats.
    directory.rematch(chats, record);
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(directory.size(), 3u);
}

TEST(ContactDirectoryRematch, ASevenDigitKeyTakesTheFirstOfTwoNumbers) {
    ContactDirectory directory;
    directory.add_contact(make_contact(1, u"Ann", u"", u"", {{0, u"555 123 4567"}}), 0);
    directory.add_contact(make_contact(2, u"Bob", u"", u"", {{0, u"666 123 4567"}}), 0);
    // "123 4567" keys as the seven digits "1234567". That matches Ann's "5551234567" first in list
    // order, so Cy overwrites index 0 and Bob's entry is untouched.
    directory.add_contact(make_contact(3, u"Cy", u"", u"", {{0, u"123 4567"}}), 0);
    ASSERT_EQ(directory.size(), 2u);
    EXPECT_EQ(directory[0].name, u"Cy");  // matched Ann's first, replaced it
    EXPECT_EQ(directory[1].name, u"Bob");
    // Cy's seven digits match both ten-digit numbers: the first entry wins.
    EXPECT_EQ(directory.find(u"5551234567"), 0u);
    // Bob's full key still resolves to index 0, because Cy's seven-digit key there matches it
    // before Bob's own entry at index 1 is reached.
    EXPECT_EQ(directory.find(u"6661234567"), 0u);
    EXPECT_EQ(directory.find(u"+1 666 123 4567"), directory.size());  // keys, not numbers
    EXPECT_EQ(directory.find(u"234567"), directory.size());  // six characters are too few
}

TEST(ContactDirectorySelection, SelectsEntriesOfTheNumberInAnySpelling) {
    ContactDirectory directory;
    directory.add_contact(make_contact(1, u"Ann", u"", u"", {{0, u"+1 (555) 123-4567"}, {3, u"555 000 1111"}}), 0);
    // "+49 555 1234567" keys the same as Ann's mobile, so Bob overwrites that entry. With the
    // appended entry below, two entries carry "5551234567".
    directory.add_contact(make_contact(2, u"Bob", u"", u"", {{0, u"+49 555 1234567"}}), 0);  // shares Ann's mobile
    directory.add_contact(make_contact(3, u"Cy", u"", u"", {{0, u"555 222 3333"}}), 0);
    directory.append(entry_from_number(u"", u"5551234567", u"", -1));  // a chat's own entry

    directory.select_matching(u"5551234567");
    const auto selected = directory.selected_entries();
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0].name, u"Bob");
    EXPECT_EQ(selected[1].number, u"5551234567");

    // Separators in the number do not hide the match.
    directory.select_matching(u"+1 555 123-4567");
    EXPECT_EQ(directory.selected_entries().size(), 2u);

    // Selected entries come first, ordered by display text. An entry with no name shows its
    // number, and digits sort before letters, so the appended entry precedes Bob. Ann's home and
    // Cy follow.
    directory.sort(true, u"5551234567");
    EXPECT_TRUE(directory[0].selected);
    EXPECT_TRUE(directory[1].selected);
    EXPECT_EQ(directory[0].name, u"");  // display text is its number, "5551234567" < "Bob"
    EXPECT_EQ(directory[2].name, u"Ann");
    EXPECT_EQ(directory[3].name, u"Cy");

    // An empty filter selects nothing, clearing the earlier selection.
    directory.select_matching(u"");
    EXPECT_TRUE(directory.selected_entries().empty());
}

TEST(ContactDirectorySelection, SortOrdersByDisplayTextThenNumber) {
    ContactDirectory directory;
    directory.add_contact(make_contact(1, u"bob", u"", u"", {{0, u"555 000 0003"}}), 0);
    // Ann gives two entries with the same display text, so their numbers decide the order: 0001
    // before 0002. The nameless appended entry displays "+1 555 000 0009".
    directory.add_contact(make_contact(2, u"Ann", u"", u"", {{3, u"555 000 0002"}, {0, u"555 000 0001"}}), 0);
    directory.append(entry_from_number(u"", u"+1 555 000 0009", u"", -1));
    // The selection is set on bob's entry before sorting. The checks below show the flag moving
    // with the entry to its new position.
    directory.set_selected(0, true);
    directory.sort(false, {});
    ASSERT_EQ(directory.size(), 4u);
    EXPECT_EQ(directory[0].number, u"+1 555 000 0009");  // '+' sorts before letters
    EXPECT_EQ(directory[1].number, u"555 000 0001");
    EXPECT_EQ(directory[2].number, u"555 000 0002");
    EXPECT_EQ(directory[3].name, u"bob");  // code-unit order: lower case after upper
    EXPECT_TRUE(directory[3].selected);

    // With the selection first and then the filter's matches.
    directory.sort(true, u"555 000 0002");
    EXPECT_EQ(directory[0].name, u"bob");
    EXPECT_EQ(directory[1].number, u"555 000 0002");
    EXPECT_EQ(directory[2].number, u"+1 555 000 0009");
}

// The directory's index must find exactly what a scan in list order finds.
TEST(ContactDirectoryLookup, FindsWhatAScanInListOrderFinds) {
    // A fixed seed makes every run replay the same sequence of keys, oids and operations.
    std::uint32_t seed = 12345;
    auto next = [&](std::uint32_t bound) {
        // A linear congruential step. The low 8 bits are shifted off before reducing modulo
        // `bound`.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    // Keys from few digits, so that suffixes collide often, of lengths around seven.
    auto random_key = [&]() {
        std::u16string key;
        // Lengths run from 3 to 11, so keys fall on both sides of the seven-character minimum seen
        // in the seven-digit test.
        const std::uint32_t length = 3 + next(9);
        // Only the digits 0, 1 and 2 are used, so suffixes of different keys coincide often.
        for (std::uint32_t i = 0; i < length; ++i) key += static_cast<char16_t>(u'0' + next(3));
        // About one key in ten becomes an alphanumeric "Name" plus two digits.
        if (next(10) == 0) key = u"Name" + key.substr(0, 2);
        return key;
    };
    // The reference result: the first index in list order whose key `keys_match`es, else `size()`
    // as not found.
    auto scan = [](const ContactDirectory& directory, const std::u16string& key) {
        for (std::size_t i = 0; i < directory.size(); ++i)
            if (keys_match(directory[i].key, key)) return i;
        return directory.size();
    };
    ContactDirectory directory;
    for (int round = 0; round < 400; ++round) {
        DirectoryEntry entry;
        entry.key = random_key();
        entry.number = entry.key;
        entry.contact_oid = static_cast<std::int32_t>(next(40));
        const std::size_t old_size = directory.size();
        // About a quarter of rounds append without replacing anything, leaving duplicate keys that
        // the index must still resolve to the earliest position.
        if (next(4) == 0) {
            ASSERT_EQ(directory.append(entry), old_size);
        } else {
            // Replaces the entry a scan finds, else appends.
            const std::size_t expected = scan(directory, entry.key);
            ASSERT_EQ(directory.add(entry), expected);
            // `add` grows the list only when the scan found no match. Otherwise it overwrites in
            // place.
            ASSERT_EQ(directory.size(), expected == old_size ? old_size + 1 : old_size);
        }
        // Every 50th round removes a random oid in 0..39, so positions shift under the index.
        if (round % 50 == 49) directory.remove_contact(static_cast<std::int32_t>(next(40)));
        // Every 120th round sorts, with the selection-first flag set only on every 240th.
        if (round % 120 == 119) directory.sort(round % 240 == 239, u"1201201");
        for (int probe = 0; probe < 20; ++probe) {
            const std::u16string key = random_key();
            // The key is printed as UTF-8 so a failure shows which probe disagreed.
            ASSERT_EQ(directory.find(key), scan(directory, key)) << to_utf8(key);
        }
    }
}

}  // namespace
}  // namespace threadly
