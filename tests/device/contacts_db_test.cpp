/*
 * Exercises the contacts store through its direct calls, the phone-number matching rule, the
 * watcher that posts change messages to a MessageQueue, the built-in modules that expose lookup
 * and dialling, the PimApplication item interface and the threadly-phone command line. Each test
 * body runs with a ScratchDevice made by the fixture, and the tests expect the store to start
 * empty: exact counts such as two contacts or an empty JSON list only hold if nothing is left over
 * from another test. Tools run as separate processes, so their changes reach this process only as
 * messages posted by a watcher or a logged-on application. Anything that posts into a queue has to
 * be stopped before that queue is destroyed.
 */
#include "device/contacts_db.h"
#include "device/modules.h"
#include "device/pim.h"
#include "device/utf.h"
#include "tests/support/scratch_device.h"

#include <gtest/gtest.h>

#include <string>

namespace device {
namespace {

namespace cp = contact_property;
using threadly::testing::run_tool;
using threadly::testing::ScratchDevice;

// The fixture's only job is to build the scratch device before each test body and tear it down
// afterwards.
class ContactsDbTest : public ::testing::Test {
protected:
    ScratchDevice scratch;
};

// File-as is derived from the names: "Lee, Ann" while both names are present, only "Ann" once the
// last name is removed, and the company name "Acme" when the contact has no names.
TEST_F(ContactsDbTest, AddUpdateRemoveKeepsPropertiesAndFileAs) {
    // contacts_add returns the new object id, and 0 when it refuses the properties, so a non-zero
    // id here means both adds were stored.
    const std::uint32_t ann = contacts_add({{cp::kFirstName, u"Ann"}, {cp::kLastName, u"Lee"}, {cp::kMobileTel, u"+1 555 0100"}});
    const std::uint32_t acme = contacts_add({{cp::kCompany, u"Acme"}, {cp::kBusinessTel, u"555 0199"}});
    ASSERT_NE(ann, 0u);
    ASSERT_NE(acme, 0u);
    // Ids rise in creation order, which later lookups use to break ties in favour of the older
    // contact.
    EXPECT_LT(ann, acme);

    StoredContact read;
    ASSERT_TRUE(contacts_get(ann, read));
    EXPECT_EQ(read.properties.at(cp::kFileAs), u"Lee, Ann");
    EXPECT_EQ(read.properties.at(cp::kMobileTel), u"+1 555 0100");

    // An empty text removes a property; the file-as name follows the names.
    ASSERT_TRUE(contacts_update(ann, {{cp::kLastName, u""}, {cp::kHomeTel, u"555 0101"}}));
    ASSERT_TRUE(contacts_get(ann, read));
    EXPECT_EQ(read.properties.count(cp::kLastName), 0u);
    EXPECT_EQ(read.properties.at(cp::kFileAs), u"Ann");
    EXPECT_EQ(read.properties.at(cp::kHomeTel), u"555 0101");

    std::int32_t count = 0;
    ASSERT_TRUE(contacts_count(count));
    EXPECT_EQ(count, 2);
    // contacts_all returns contacts in id order, so Ann comes first and Acme second.
    const auto all = contacts_all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].oid, ann);
    EXPECT_EQ(all[1].properties.at(cp::kFileAs), u"Acme");

    ASSERT_TRUE(contacts_remove(ann));
    EXPECT_FALSE(contacts_get(ann, read));
    // Once the contact is removed, both a second remove and an update of that id fail rather than
    // recreating it.
    EXPECT_FALSE(contacts_remove(ann));
    EXPECT_FALSE(contacts_update(ann, {{cp::kFirstName, u"Ghost"}}));
    // Object ids are never given out twice.
    EXPECT_GT(contacts_add({{cp::kFirstName, u"Bo"}}), acme);
}

// A property id the store does not know, or the object id property itself, makes the whole add
// return 0. The count of 1 shows that only the Ann contact was stored.
TEST_F(ContactsDbTest, UnknownPropertiesAreRefused) {
    EXPECT_EQ(contacts_add({{0x12345678, u"x"}}), 0u);
    EXPECT_EQ(contacts_add({{cp::kOid, u"7"}}), 0u);
    const std::uint32_t oid = contacts_add({{cp::kFirstName, u"Ann"}});
    EXPECT_FALSE(contacts_update(oid, {{0x12345678, u"x"}}));
    std::int32_t count = 0;
    ASSERT_TRUE(contacts_count(count));
    EXPECT_EQ(count, 1);
}

// Every pair is checked both ways round, so the rule must be symmetric. Judging by the cases,
// numbers of seven or more digits match when their trailing digits agree, whatever the prefix or
// punctuation; shorter numbers match only an identical digit string; and text with no digits never
// matches, not even itself.
TEST(PhoneNumbersMatch, ComparesDigitsWithOrWithoutPrefix) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool match;
    };
    const Case cases[] = {
        {u"+44 (20) 7946-0018", u"02079460018", true},  // country prefix vs trunk prefix
        {u"+1 (555) 123-4567", u"5551234567", true},
        {u"555-1234567", u"+49 555 1234567", true},
        {u"1234567", u"9991234567", true},  // seven trailing digits are enough
        {u"234567", u"9991234567", false},  // six are not
        {u"12345", u"12345", true},         // a short code matches only itself
        {u"12345", u"6612345", false},
        {u"5551234567", u"5551234568", false},
        {u"n/a", u"n/a", false},  // no digits, no number
        {u"", u"", false},
    };
    for (const Case& c : cases) {
        // Labels any failure with the pair being compared, converted to UTF-8 for the log.
        SCOPED_TRACE(to_utf8(c.a) + " / " + to_utf8(c.b));
        EXPECT_EQ(phone_numbers_match(c.a, c.b), c.match);
        EXPECT_EQ(phone_numbers_match(c.b, c.a), c.match);
    }
}

// A lookup picks the contact whose number agrees in the most trailing digits. For "02079460018",
// Ann's 442079460018 shares ten trailing digits while Bob's 79460018 shares eight, so Ann wins.
TEST_F(ContactsDbTest, FindsTheOwnerOfANumberInAnySpelling) {
    const std::uint32_t ann = contacts_add({{cp::kFirstName, u"Ann"}, {cp::kHomeTel, u"+44 (20) 7946-0018"}});
    const std::uint32_t bob = contacts_add({{cp::kFirstName, u"Bob"}, {cp::kMobileTel, u"7946-0018"},
                                            {cp::kEmail1, u"79460018@example.com"}});
    const std::uint32_t taxi = contacts_add({{cp::kCompany, u"Taxi"}, {cp::kMobileTel, u"2323"}});
    std::uint32_t oid = 0, property = 0;
    ASSERT_TRUE(contacts_find_by_number(u"02079460018", oid, property));
    EXPECT_EQ(oid, ann);  // ten agreeing digits beat Bob's eight
    EXPECT_EQ(property, cp::kHomeTel);
    ASSERT_TRUE(contacts_find_by_number(u"79460018", oid, property));
    EXPECT_EQ(oid, ann);  // equal agreement: the older contact
    ASSERT_TRUE(contacts_find_by_number(u"2323", oid, property));
    EXPECT_EQ(oid, taxi);
    // The digits 12323 form a five-digit short code, and a short code only matches itself, so this
    // does not match Taxi's 2323.
    EXPECT_FALSE(contacts_find_by_number(u"+1 2323", oid, property));
    EXPECT_FALSE(contacts_find_by_number(u"Mum", oid, property));
    // E-mail addresses are not phone numbers.
    ASSERT_TRUE(contacts_remove(ann));
    // With Ann gone, Bob's mobile number is the only match; the digits in his e-mail address are
    // never considered.
    ASSERT_TRUE(contacts_find_by_number(u"+44 20 7946 0018", oid, property));
    EXPECT_EQ(oid, bob);
    EXPECT_EQ(property, cp::kMobileTel);
}

// The watcher is created after "Before" is added, so that add posts nothing. Plain tool edits
// arrive as Local messages and --synced ones as Remote, one message per change and in the order
// the changes were made.
TEST_F(ContactsDbTest, WatcherPostsChangesOfOtherProcesses) {
    const std::uint32_t before = contacts_add({{cp::kFirstName, u"Before"}});
    MessageQueue queue;
    ContactsWatcher watcher(queue, kNotifyLocal | kNotifyRemote, 20);
    ASSERT_TRUE(watcher.ok());

    std::string out;
    ASSERT_EQ(run_tool("threadly-phone", {"contact", "add", "--first", "Ann", "--mobile", "555 0100"}, &out), 0);
    // The tool prints the new id followed by a newline; stoul stops at that newline.
    const auto ann = static_cast<std::uint32_t>(std::stoul(out));
    // The substr drops the trailing newline so the id can be passed as a single argument.
    ASSERT_EQ(run_tool("threadly-phone", {"contact", "edit", out.substr(0, out.size() - 1), "--last", "Lee"}), 0);
    ASSERT_EQ(run_tool("threadly-phone", {"contact", "remove", std::to_string(before), "--synced"}), 0);
    ASSERT_EQ(run_tool("threadly-phone", {"contact", "edit", std::to_string(ann), "--synced", "--first", "Anne"}), 0);

    const PostedMessage expected[] = {
        {kPimItemCreatedLocal, ann},
        {kPimItemChangedLocal, ann},
        {kPimItemDeletedRemote, before},
        {kPimItemChangedRemote, ann},
    };
    for (const PostedMessage& e : expected) {
        PostedMessage got;
        ASSERT_TRUE(queue.wait_and_take(got, 10000));
        EXPECT_EQ(got.message, e.message);
        EXPECT_EQ(got.param, e.param);
    }
    PostedMessage extra;
    // Exactly four messages were posted, so nothing further may be waiting in the queue.
    EXPECT_FALSE(queue.take(extra));
}

// The watcher passes only local changes. The synced add, flagged by the second argument true,
// posts nothing, so the first message taken is the local add.
TEST_F(ContactsDbTest, WatcherPassesOnlyTheKindsAskedFor) {
    MessageQueue queue;
    ContactsWatcher watcher(queue, kNotifyLocal, 20);
    const std::uint32_t synced = contacts_add({{cp::kFirstName, u"Synced"}}, true);
    const std::uint32_t local = contacts_add({{cp::kFirstName, u"Local"}});
    PostedMessage got;
    ASSERT_TRUE(queue.wait_and_take(got, 10000));
    EXPECT_EQ(got.message, kPimItemCreatedLocal);
    EXPECT_EQ(got.param, local);
    EXPECT_NE(synced, local);
}

// The module is found both by a full path with an upper-case name here and by "pimstore.dll" in a
// later test. FindMatchingContact returns 0 with an item on a match, 1 with no item when nothing
// matches, and a negative result when the flags are 0.
TEST_F(ContactsDbTest, BuiltInModulesServeLookupAndCalls) {
    Module* pimstore = find_module("\\Windows\\PIMSTORE.DLL");
    ASSERT_NE(pimstore, nullptr);
    auto find = reinterpret_cast<FindMatchingContactFunction>(pimstore->exports.at("FindMatchingContact"));
    auto application = PimApplication::create();
    // The lookup needs a logged-on application, so the test stops here if logon fails.
    ASSERT_TRUE(application && application->logon(nullptr));
    const std::uint32_t ann = contacts_add({{cp::kFirstName, u"Ann"}, {cp::kMobileTel, u"+1 (555) 123-4567"}});

    std::unique_ptr<PimItem> item;
    std::uint32_t property = 0;
    ASSERT_EQ(find(application.get(), u"5551234567", kFindPhoneNumber, &item, &property), 0);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->oid(), ann);
    EXPECT_EQ(property, cp::kMobileTel);
    // Cleared so that the no-match call can be shown to leave the item empty.
    item.reset();
    EXPECT_EQ(find(application.get(), u"5550000000", kFindPhoneNumber, &item, &property), 1);
    EXPECT_FALSE(item);
    EXPECT_LT(find(application.get(), u"5551234567", 0, &item, &property), 0);

    Module* phone = find_module("phone.dll");
    ASSERT_NE(phone, nullptr);
    // PhoneMakeCall accepts a dialable number, refuses "voicemail", and refuses a record whose
    // size field does not match this device's record.
    auto call = reinterpret_cast<PhoneMakeCallFunction>(phone->exports.at("PhoneMakeCall"));
    PhoneMakeCallInfo info;
    info.flags = kMakeCallDefault;
    info.destination = u"+1 555 0100";
    EXPECT_EQ(call(&info), 0);
    info.destination = u"voicemail";
    EXPECT_NE(call(&info), 0);
    info.destination = u"555 0199";
    info.size = 24;  // a caller that does not know this device's record
    EXPECT_NE(call(&info), 0);
    // Only the one accepted call is recorded, with its number and a positive millisecond time.
    const auto calls = placed_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].number, u"+1 555 0100");
    EXPECT_GT(calls[0].time_ms, 0);
}

// A Module pointer taken before remove_module can still read its exports. PimApplication::create
// returns null while pimstore.dll is missing, and restore_builtin_modules brings the module back.
TEST_F(ContactsDbTest, TakenAwayModulesComeBackAndOldHandlesStayValid) {
    Module* before = find_module("pimstore.dll");
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(remove_module("pimstore.dll"));
    EXPECT_EQ(find_module("pimstore.dll"), nullptr);
    EXPECT_EQ(PimApplication::create(), nullptr);  // the service lives in that library
    EXPECT_EQ(before->exports.count("FindMatchingContact"), 1u);
    restore_builtin_modules();
    ASSERT_NE(find_module("pimstore.dll"), nullptr);
    EXPECT_NE(PimApplication::create(), nullptr);
}

// Item positions are 1-based: 1 is Ann and 2 is Bob, while 0 and 3 are refused. The buffer entries
// follow the order of the requested ids, and a property the contact lacks is marked with
// kPimPropNotFound instead of failing the call.
TEST_F(ContactsDbTest, ItemsAreReadByPositionAndById) {
    auto application = PimApplication::create();
    ASSERT_TRUE(application);
    EXPECT_EQ(application->folder_items(kContactsFolder), nullptr);  // not logged on
    ASSERT_TRUE(application->logon(nullptr));
    const std::uint32_t ann = contacts_add({{cp::kFirstName, u"Ann"}, {cp::kMobileTel, u"555"}});
    const std::uint32_t bob = contacts_add({{cp::kFirstName, u"Bob"}});
    auto items = application->folder_items(kContactsFolder);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->count(), 2);

    const std::uint32_t ids[] = {cp::kOid, cp::kFirstName, cp::kMobileTel};
    PimPropBuffer buffer;
    EXPECT_FALSE(items->get_props_at(1, 0, ids, 3, buffer));  // too small a buffer, not to be grown
    ASSERT_TRUE(items->get_props_at(1, kReallocateBuffer, ids, 3, buffer));
    EXPECT_EQ(buffer[0].number, ann);
    EXPECT_EQ(buffer[1].text, u"Ann");
    EXPECT_EQ(buffer[2].flags & kPimPropNotFound, 0);
    ASSERT_TRUE(items->get_props_at(2, kReallocateBuffer, ids, 3, buffer));
    EXPECT_EQ(buffer[0].number, bob);
    EXPECT_EQ(buffer[2].flags & kPimPropNotFound, kPimPropNotFound);
    EXPECT_FALSE(items->get_props_at(0, kReallocateBuffer, ids, 3, buffer));
    EXPECT_FALSE(items->get_props_at(3, kReallocateBuffer, ids, 3, buffer));

    // A contact removed after the collection was taken cannot be read.
    ASSERT_TRUE(contacts_remove(bob));
    // The collection keeps its positions, but reading a position whose contact has since been
    // removed fails.
    EXPECT_FALSE(items->get_props_at(2, kReallocateBuffer, ids, 3, buffer));
    EXPECT_EQ(application->item_from_oid(bob), nullptr);
    auto item = application->item_from_oid(ann);
    ASSERT_TRUE(item);
    // display() records the contact in shown_contacts, which is checked next.
    EXPECT_TRUE(item->display());
    ASSERT_EQ(shown_contacts().size(), 1u);
    EXPECT_EQ(shown_contacts()[0].oid, ann);
}

// Without a queue given at logon, setting the notification property fails, and an unknown property
// tag is refused as well. Only the notification property set with a queue makes the application
// post created messages to that queue.
TEST_F(ContactsDbTest, NotificationsNeedALoggedOnWindow) {
    auto application = PimApplication::create();
    ASSERT_TRUE(application->logon(nullptr));
    EXPECT_FALSE(application->set_folder_property(kContactsFolder, kFolderNotificationProperty, 3));
    application->logoff();
    MessageQueue queue;
    ASSERT_TRUE(application->logon(&queue));
    EXPECT_FALSE(application->set_folder_property(kContactsFolder, 0x12340013, 3));
    ASSERT_TRUE(application->set_folder_property(kContactsFolder, kFolderNotificationProperty, 3));
    const std::uint32_t oid = contacts_add({{cp::kFirstName, u"Ann"}});
    PostedMessage got;
    ASSERT_TRUE(queue.wait_and_take(got, 10000));
    EXPECT_EQ(got.message, kPimItemCreatedLocal);
    EXPECT_EQ(got.param, oid);
    application->logoff();  // stops the posting before the queue goes
}

// Adds a contact, edits it, lists it in both formats and then checks the tool's exit codes: 0 for
// success, 1 with a message on stderr for a missing contact, and 2 for a bad id, four e-mails
// (where two were accepted) or an unknown option. An empty value removes a field, and "--email"
// with an empty value clears every address, which is why the JSON shows an empty array. JSON
// escapes embedded quotes, while the plain list prints them unescaped.
TEST_F(ContactsDbTest, CommandLineEditsAndListsContacts) {
    std::string out, err;
    ASSERT_EQ(run_tool("threadly-phone", {"contact", "add", "--first", "Zoë", "--last", "Ames", "--mobile",
                                          "+1 555 0100", "--email", "z@example.com", "--email", "zo@example.com",
                                          "--pager", "555 0111"},
                       &out),
              0);
    // The add prints the id on its own line, so the id is taken up to the first newline.
    const std::string oid = out.substr(0, out.find('\n'));
    ASSERT_EQ(run_tool("threadly-phone", {"contact", "edit", oid, "--mobile", "", "--home", "555 0102", "--email", "",
                                          "--company", "Q \"Inc\""}),
              0);
    ASSERT_EQ(run_tool("threadly-phone", {"contact", "list", "--json"}, &out), 0);
    EXPECT_EQ(out, "[\n{\"oid\":" + oid +
                       ",\"first\":\"Zoë\",\"last\":\"Ames\",\"company\":\"Q \\\"Inc\\\"\",\"home\":\"555 0102\","
                       "\"pager\":\"555 0111\",\"email\":[],\"file_as\":\"Ames, Zoë\"}\n]\n");
    ASSERT_EQ(run_tool("threadly-phone", {"contact", "list"}, &out), 0);
    EXPECT_EQ(out, oid + "\tAmes, Zoë\tcompany=Q \"Inc\"\thome=555 0102\tpager=555 0111\n");

    EXPECT_EQ(run_tool("threadly-phone", {"contact", "edit", "999", "--first", "X"}, nullptr, &err), 1);
    EXPECT_NE(err.find("no contact 999"), std::string::npos);
    EXPECT_EQ(run_tool("threadly-phone", {"contact", "remove", "abc"}), 2);
    EXPECT_EQ(run_tool("threadly-phone", {"contact", "add", "--email", "a", "--email", "b", "--email", "c", "--email", "d"}),
              2);
    EXPECT_EQ(run_tool("threadly-phone", {"contact", "add", "--colour", "red"}), 2);
    ASSERT_EQ(run_tool("threadly-phone", {"contact", "remove", oid}), 0);
    ASSERT_EQ(run_tool("threadly-phone", {"contact", "list", "--json"}, &out), 0);
    EXPECT_EQ(out, "[]\n");
}

// The call log starts empty. After one recorded call, the JSON form holds the number and a time
// text beginning "20". The plain "calls" form prints a time ending in Z, then a tab and the
// number.
TEST_F(ContactsDbTest, CommandLineListsPlacedCalls) {
    std::string out;
    ASSERT_EQ(run_tool("threadly-phone", {"contact", "calls", "--json"}, &out), 0);
    EXPECT_EQ(out, "[]\n");
    ASSERT_TRUE(record_placed_call(u"+44 20 7946 0018"));
    ASSERT_EQ(run_tool("threadly-phone", {"contact", "calls", "--json"}, &out), 0);
    EXPECT_NE(out.find("\"number\":\"+44 20 7946 0018\""), std::string::npos);
    EXPECT_NE(out.find("\"time\":\"20"), std::string::npos);
    ASSERT_EQ(run_tool("threadly-phone", {"calls"}, &out), 0);
    EXPECT_NE(out.find("Z\t+44 20 7946 0018\n"), std::string::npos);
}

}  // namespace
}  // namespace device
