/*
 * Tests ContactStore against a scratch device with a listener that records each callback. They
 * cover field-type names and classes, reading one contact and enumerating all with progress, and
 * failing quietly when the contacts module is gone. They also cover PIM notifications and their
 * log lines, changes made by another process arriving through a watched message queue, lookup by
 * phone number, showing contacts and placing calls. Each TEST_F gets a fresh ScratchDevice and
 * RecordingListener, and several tests turn on the log with start_log before building the store.
 */
#include "device/contacts_db.h"
#include "device/modules.h"
#include "phone/contact_store.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/scratch_device.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace threadly {
namespace {

namespace cp = device::contact_property;
using testing::from_utf16le_file;
using testing::occurrences;
using testing::read_bytes;
using testing::run_tool;
using testing::ScratchDevice;

// Records what the store tells its listener, one line per call.
class RecordingListener : public ContactListener {
public:
    // Every callback appends to calls, so one vector keeps the order across kinds; sources gets an
    // entry for added, changed and removed but not for progress.
    void on_contact_added(ContactStore& source, const Contact& contact) override {
        sources.push_back(&source);
        added.push_back(contact);
        calls.push_back("added " + std::to_string(contact.oid));
    }
    void on_contacts_progress(ContactStore&, std::int32_t index, std::int32_t count) override {
        calls.push_back("progress " + std::to_string(index) + "/" + std::to_string(count));
    }
    void on_contact_changed(ContactStore& source, std::uint32_t oid) override {
        sources.push_back(&source);
        calls.push_back("changed " + std::to_string(oid));
    }
    void on_contact_removed(ContactStore& source, std::uint32_t oid) override {
        sources.push_back(&source);
        calls.push_back("removed " + std::to_string(oid));
    }

    // Tests compare calls as a whole, while added keeps full Contact copies so the delivered
    // content can be checked.
    std::vector<std::string> calls;
    std::vector<Contact> added;
    std::vector<ContactStore*> sources;
};

class ContactStoreTest : public ::testing::Test {
protected:
    // Tests remove pimstore.dll, phone.dll or single exports, and restoring the built-in modules
    // here keeps those removals from reaching later tests.
    ~ContactStoreTest() override { device::restore_builtin_modules(); }

    // Switches the diagnostic log on for this device root.
    void start_log() {
        log();  // leave any stream of an earlier device root
        // ASSERT_TRUE in a void helper returns only from start_log, so a failed write ends this
        // helper and the test goes on.
        ASSERT_TRUE(reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Orvano", u"Log", 1));
        log();
    }
    // The log as ASCII (the lines written here are).
    std::string log_text() const {
        // Rereads the whole UTF-16LE file on each call, so the text holds everything logged up to
        // that point.
        return to_utf8(from_utf16le_file(read_bytes(scratch.path("Temp/test_phone.txt"))));
    }

    ScratchDevice scratch;
    RecordingListener listener;
};

TEST(ContactFields, TypesHaveTheirNamesAndClasses) {
    struct Case {
        std::int32_t type;
        const char16_t* name;
        std::int32_t field_class;
    };
    // Pairs such as 8/9, 11/12 and 12/13 sit on either side of a class change, and 23, -1 and 99
    // show that any type outside the named ones gives "Unknown" with class 4.
    const Case cases[] = {
        {0, u"Mobile", 0},         {8, u"AssistantTel", 0}, {9, u"Email1", 1},  {11, u"Email3", 1},
        {12, u"WebPage", 2},       {13, u"MiddleName", 4},  {22, u"FileAs", 4}, {23, u"Unknown", 4},
        {-1, u"Unknown", 4},       {99, u"Unknown", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::u16string(contact_field_type_name(c.type)), c.name) << c.type;
        EXPECT_EQ(contact_field_class(c.type), c.field_class) << c.type;
    }
    // A default ContactField matches the unknown case: type 23, class 4.
    const ContactField field;
    EXPECT_EQ(field.field_type, 23);
    EXPECT_EQ(field.field_class, 4);
}

TEST_F(ContactStoreTest, FieldsComeInRequestOrderWhateverTheEntryOrder) {
    ContactStore store(&listener);
    // Entered e-mail first, the mobile number last.
    const std::uint32_t ann = device::contacts_add({{cp::kEmail2, u"ann@work.example"},
                                                    {cp::kEmail1, u"ann@example.com"},
                                                    {cp::kFirstName, u"Ann"},
                                                    {cp::kMobileTel, u"+1 555 0100"}});
    // A contact with only a last name and a pager number, used to show what a second read leaves
    // behind.
    const std::uint32_t pager = device::contacts_add({{cp::kLastName, u"Page"}, {cp::kPagerNumber, u"555 0111"}});
    Contact contact;
    ASSERT_TRUE(store.read_contact(ann, contact));
    EXPECT_EQ(contact.oid, ann);
    EXPECT_EQ(contact.first_name, u"Ann");
    EXPECT_EQ(contact.last_name, u"");
    // Four properties went in but three fields come out, because the first name goes into
    // first_name rather than fields; the order is mobile (0), Email1 (9), Email2 (10).
    ASSERT_EQ(contact.fields.size(), 3u);
    EXPECT_EQ(contact.fields[0].field_type, 0);
    EXPECT_EQ(contact.fields[0].field_class, 0);
    EXPECT_EQ(contact.fields[0].text, u"+1 555 0100");
    EXPECT_EQ(contact.fields[1].field_type, 9);
    EXPECT_EQ(contact.fields[1].field_class, 1);
    EXPECT_EQ(contact.fields[2].field_type, 10);
    EXPECT_EQ(contact.fields[2].text, u"ann@work.example");

    // Reading into a used record replaces everything.
    ASSERT_TRUE(store.read_contact(pager, contact));
    // The pager number yields no field, so fields is empty and the first name from the earlier
    // read is cleared.
    EXPECT_EQ(contact.first_name, u"");
    EXPECT_EQ(contact.last_name, u"Page");
    EXPECT_TRUE(contact.fields.empty());

    // An oid with no contact reads as false.
    EXPECT_FALSE(store.read_contact(pager + 100, contact));
}

TEST_F(ContactStoreTest, EnumerationReportsProgressEveryTwentyFiveContacts) {
    // Sixty contacts, so progress at every 25th index gives reports at 0, 25 and 50, each with
    // count 60.
    for (int i = 0; i < 60; ++i)
        ASSERT_NE(device::contacts_add({{cp::kFirstName, u"C" + number_text(i)}, {cp::kMobileTel, u"555 01" + number_text(i)}}), 0u);
    ContactStore store(&listener);
    // Starts with three default entries to show enumerate_contacts replaces the contents rather
    // than appending.
    std::vector<Contact> contacts(3);
    store.enumerate_contacts(contacts);
    ASSERT_EQ(contacts.size(), 60u);
    EXPECT_EQ(contacts[59].first_name, u"C59");
    // "555 01" plus "59" gives "555 0159", and the mobile number is field 0.
    EXPECT_EQ(contacts[59].fields.at(0).text, u"555 0159");
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"progress 0/60", "progress 25/60", "progress 50/60"}));
}

TEST_F(ContactStoreTest, WithoutTheContactsServiceEverythingFailsQuietly) {
    device::contacts_add({{cp::kFirstName, u"Ann"}, {cp::kMobileTel, u"555 0100"}});
    // With the contacts module removed before the store is built, every operation below does
    // nothing and reports failure where it returns a value.
    ASSERT_TRUE(device::remove_module("pimstore.dll"));
    ContactStore store(&listener);
    EXPECT_FALSE(store.available());
    std::vector<Contact> contacts(2);
    store.enumerate_contacts(contacts);
    // Enumeration leaves the vector as it was instead of clearing it.
    EXPECT_EQ(contacts.size(), 2u);  // untouched
    Contact contact;
    EXPECT_FALSE(store.read_contact(1, contact));
    device::MessageQueue queue;
    EXPECT_FALSE(store.watch_contacts(&queue));
    store.show_contact(1);
    EXPECT_TRUE(device::shown_contacts().empty());
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(ContactStoreTest, NotificationsReachTheListenerWithTimingLines) {
    start_log();
    ContactStore store(&listener);
    const std::uint32_t ann = device::contacts_add({{cp::kFirstName, u"Ann"}, {cp::kMobileTel, u"555 0100"}});
    // Each message returns 0, whether it is local, remote or unrelated.
    EXPECT_EQ(store.on_pim_message(PIM_ITEM_CREATED_LOCAL, ann), 0);
    EXPECT_EQ(store.on_pim_message(PIM_ITEM_CHANGED_REMOTE, ann), 0);
    EXPECT_EQ(store.on_pim_message(PIM_ITEM_DELETED_LOCAL, ann), 0);
    EXPECT_EQ(store.on_pim_message(PIM_ITEM_DELETED_REMOTE, ann), 0);
    // Created and gone again before the message was handled: still announced.
    EXPECT_EQ(store.on_pim_message(PIM_ITEM_CREATED_REMOTE, 4711), 0);
    // This number is none of the PIM_ITEM values, so nothing reaches the listener.
    EXPECT_EQ(store.on_pim_message(0x8103, ann), 0);  // not a contacts message
    const std::string a = std::to_string(ann);
    EXPECT_EQ(listener.calls,
              (std::vector<std::string>{"added " + a, "changed " + a, "removed " + a, "removed " + a, "added 4711"}));
    ASSERT_EQ(listener.added.size(), 2u);
    EXPECT_EQ(listener.added[0].first_name, u"Ann");
    // The item 4711 does not exist, so the added contact is empty: no name, no fields.
    EXPECT_EQ(listener.added[1].first_name, u"");
    EXPECT_TRUE(listener.added[1].fields.empty());
    for (ContactStore* source : listener.sources) EXPECT_EQ(source, &store);

    const std::string text = log_text();
    // The log names each remote message by its local name: CREATED_LOCAL counts the local and the
    // remote create, and CHANGED_REMOTE is logged as CHANGED_LOCAL.
    EXPECT_EQ(occurrences(text, "PIM_ITEM_CREATED_LOCAL = "), 2u);
    EXPECT_EQ(occurrences(text, "PIM_ITEM_CHANGED_LOCAL = "), 1u);
    EXPECT_EQ(occurrences(text, "PIM_ITEM_DELETED_LOCAL = "), 2u);
    EXPECT_EQ(text.find("REMOTE"), std::string::npos);
}

TEST_F(ContactStoreTest, WatchedChangesOfAnotherProcessArriveAsMessages) {
    ContactStore store(&listener);
    device::MessageQueue window;
    ASSERT_TRUE(store.watch_contacts(&window));
    // What the program's thread does with its window's messages.
    auto handle_until = [&](std::size_t calls) {
        while (listener.calls.size() < calls) {
            device::PostedMessage message;
            if (!window.wait_and_take(message, 10000)) return false;
            store.on_pim_message(message.message, message.param);
        }
        return true;
    };
    std::string out;
    ASSERT_EQ(run_tool("threadly-phone", {"contact", "add", "--first", "Ann", "--mobile", "555 0100"}, &out), 0);
    // The tool prints the new contact's oid on the first line of its output.
    const std::string oid = out.substr(0, out.find('\n'));
    ASSERT_TRUE(handle_until(1));
    EXPECT_EQ(listener.added.at(0).first_name, u"Ann");
    ASSERT_EQ(run_tool("threadly-phone", {"contact", "edit", oid, "--last", "Lee"}), 0);
    ASSERT_EQ(run_tool("threadly-phone", {"contact", "remove", oid, "--synced"}), 0);
    // Edit and remove run before pumping again, so both messages wait in the queue and arrive in
    // order as calls 2 and 3.
    ASSERT_TRUE(handle_until(3));
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"added " + oid, "changed " + oid, "removed " + oid}));
    // The store still reads after switching application objects.
    std::vector<Contact> contacts;
    store.enumerate_contacts(contacts);
    // The only contact was removed by the tool, so an empty result shows the store reads the
    // current contacts.
    EXPECT_TRUE(contacts.empty());
}

TEST_F(ContactStoreTest, FindsTheContactOfANumberInAnotherSpelling) {
    start_log();
    ContactStore store(&listener);
    const std::uint32_t ann = device::contacts_add({{cp::kFirstName, u"Ann"}, {cp::kHomeTel, u"+44 (20) 7946-0018"}});
    Contact contact;
    // The stored number and the query are spelled differently ("+44 (20) 7946-0018" against "020
    // 7946 0018") and still match.
    ASSERT_TRUE(store.find_contact_by_phone(u"020 7946 0018", contact));
    EXPECT_EQ(contact.oid, ann);
    EXPECT_EQ(contact.first_name, u"Ann");
    Contact untouched;
    untouched.first_name = u"kept";
    EXPECT_FALSE(store.find_contact_by_phone(u"+1 555 0100", untouched));
    // A failed lookup leaves the output contact as it was.
    EXPECT_EQ(untouched.first_name, u"kept");
    // Only the miss logs "bad result"; the successful lookup above logs nothing of that kind.
    EXPECT_EQ(occurrences(log_text(), "find_contact_by_phone: bad result\n"), 1u);
}

TEST_F(ContactStoreTest, MissingLookupFunctionIsLoggedEachTime) {
    start_log();
    device::contacts_add({{cp::kFirstName, u"Ann"}, {cp::kMobileTel, u"555 0100"}});
    ContactStore store(&listener);
    // The export is removed after the store is built and lookups still fail, so it is not bound
    // when the store is constructed.
    ASSERT_TRUE(device::remove_export("pimstore.dll", "FindMatchingContact"));
    Contact contact;
    EXPECT_FALSE(store.find_contact_by_phone(u"555 0100", contact));
    EXPECT_FALSE(store.find_contact_by_phone(u"555 0100", contact));
    // Two calls give two lines, one for each failed lookup.
    EXPECT_EQ(occurrences(log_text(), "find_contact_by_phone: no function\n"), 2u);
}

TEST_F(ContactStoreTest, MissingLibraryIsLogged) {
    // The library stays loaded once found, so this runs in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            start_log();
            device::remove_module("pimstore.dll");
            ContactStore store(&listener);
            Contact contact;
            const bool found = store.find_contact_by_phone(u"555 0100", contact);
            const bool logged = log_text().find("find_contact_by_phone: library not valid\n") != std::string::npos;
            std::exit(!found && logged ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ContactStoreTest, ShowsContactsAndPlacesCalls) {
    const std::uint32_t ann = device::contacts_add({{cp::kFirstName, u"Ann"}});
    ContactStore store(&listener);
    store.show_contact(ann);
    // Only the existing contact is recorded as shown.
    store.show_contact(ann + 50);  // gone: nothing happens
    ASSERT_EQ(device::shown_contacts().size(), 1u);
    EXPECT_EQ(device::shown_contacts()[0].oid, ann);

    // Only a non-empty number places a call, and only while phone.dll and its PhoneMakeCall export
    // are present.
    EXPECT_TRUE(store.make_call(u"+1 (555) 010-0"));
    EXPECT_FALSE(store.make_call(u""));
    ASSERT_TRUE(device::remove_export("phone.dll", "PhoneMakeCall"));
    EXPECT_FALSE(store.make_call(u"555 0101"));
    ASSERT_TRUE(device::remove_module("phone.dll"));
    EXPECT_FALSE(store.make_call(u"555 0102"));
    const auto calls = device::placed_calls();
    ASSERT_EQ(calls.size(), 1u);
    // The number reaches the platform exactly as given, without being normalized.
    EXPECT_EQ(calls[0].number, u"+1 (555) 010-0");
}

TEST_F(ContactStoreTest, OddContactsAreReadAsTheyAre) {
    const std::u16string long_name(500, u'x');
    // A 500-character name, a mobile "number" that is not digits, and a web page.
    const std::uint32_t odd = device::contacts_add({{cp::kFirstName, long_name}, {cp::kMobileTel, u"n/a"},
                                                    {cp::kWebPage, u"https://example.com"}});
    // A contact with no name is still enumerated.
    const std::uint32_t nameless = device::contacts_add({{cp::kCarTel, u"555 0100"}});
    ContactStore store(&listener);
    std::vector<Contact> contacts;
    store.enumerate_contacts(contacts);
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].oid, odd);
    EXPECT_EQ(contacts[0].first_name, long_name);
    // Mobile comes before the web page, and the web page field has the web-page class.
    ASSERT_EQ(contacts[0].fields.size(), 2u);
    EXPECT_EQ(contacts[0].fields[1].field_class, FieldClassWebPage);
    EXPECT_EQ(contacts[1].oid, nameless);
    // The car phone field has type 5.
    EXPECT_EQ(contacts[1].fields.at(0).field_type, 5);
}

}  // namespace
}  // namespace threadly
