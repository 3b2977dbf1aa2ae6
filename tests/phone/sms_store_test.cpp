/*
 * Tests the SMS store that reads a phone's message folders through the faked MAPI calls of the
 * phone fixture. Each test fills the device, builds a fresh SmsStore, and checks results, MAPI
 * call counts and log lines. Some tests inject call faults first to force each failure path. The
 * store's folder, id-batch and message reads are checked against what the device holds, including
 * times shifted to the local zone and the read, delete and list operations.
 */
#include "phone/sms_store.h"
#include "tests/phone/phone_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace threadly {
namespace {

using testing::occurrences;
using testing::PhoneTest;

using SmsStoreTest = PhoneTest;

// With the only store renamed so that no name contains "SMS", every query gets a neutral answer.
// Even so, the missing store is logged exactly once across all these calls.
TEST_F(SmsStoreTest, PhoneWithoutSmsStoreAnswersNeutrallyAndSaysSoOnce) {
    PhoneTest::add(incoming(u"+1555", u"hidden"));
    // Renaming drops the capital "SMS" that the store lookup needs.
    ASSERT_TRUE(device::rename_message_store(u"SMS", u"Text messages"));
    SmsStore store;
    EXPECT_FALSE(store.has_store());
    Message m;
    // The id is real, so any failure below comes from the missing store and not from a bad id.
    m.id = id_of(device::list_messages().at(0).entry_id);
    for (int f = 0; f < kFolderCount; ++f) {
        EXPECT_EQ(store.get_length(f), 0u);
        EXPECT_TRUE(store.get_id(f, 0).empty());
    }
    EXPECT_FALSE(store.read_sms(m));
    EXPECT_FALSE(store.set_sms_read(m, true));
    EXPECT_FALSE(store.delete_sms(m));
    EXPECT_EQ(occurrences(log_text(), "SMS store not found\n"), 1u);
}

// Matching is a case-sensitive substring test: "ActiveSMSync" counts although SMS is not a
// separate word there, and lowercase "sms" does not.
TEST_F(SmsStoreTest, StoreNameMustContainSmsInCapitals) {
    struct Case {
        const char16_t* name;
        bool taken;
    } cases[] = {{u"My SMS box", true}, {u"sms", false}, {u"ActiveSMSync", true}};
    std::u16string current = u"SMS";
    for (const Case& c : cases) {
        // Each rename starts from the previous case's name, so the cases must run in order.
        ASSERT_TRUE(device::rename_message_store(current, c.name));
        current = c.name;
        SmsStore store;
        EXPECT_EQ(store.has_store(), c.taken) << to_utf8(c.name);
    }
}

// Reading 2500 ids in order takes ceil(2500 / 1000) = 3 QueryRows calls, one per batch of 0-999,
// 1000-1999 and 2000-2499. Each batch also reopens the contents table, so there are three
// GetContentsTable calls as well.
TEST_F(SmsStoreTest, IdsComeInBatchesOfAThousandRows) {
    std::vector<device::StoredMessage> many(2500, incoming(u"+1555", u"x"));
    ASSERT_TRUE(device::add_messages(many, true));
    SmsStore store;
    ASSERT_EQ(store.get_length(Inbox), 2500u);
    // The counts start here so that the row count taken by get_length is left out.
    device::reset_mapi_call_counts();
    for (int i = 0; i < 2500; ++i) {
        const entry_id id = store.get_id(Inbox, i);
        ASSERT_EQ(id, id_of(many[static_cast<std::size_t>(i)].entry_id)) << i;
    }
    EXPECT_EQ(device::mapi_call_count(device::MapiCall::QueryRows), 3u);
    EXPECT_EQ(device::mapi_call_count(device::MapiCall::GetContentsTable), 3u);
    // Going back before the held batch asks again.
    EXPECT_EQ(store.get_id(Inbox, 5), id_of(many[5].entry_id));
    EXPECT_EQ(device::mapi_call_count(device::MapiCall::QueryRows), 4u);

    // Index 2500 is one past the last row, so the query returns nothing and logs one failure line.
    EXPECT_TRUE(store.get_id(Inbox, 2500).empty());
    EXPECT_EQ(occurrences(log_text(), "QueryRows failed\n"), 1u);
    // At index 4000 the seek itself is made to fail, which takes the other failure path and its
    // own log line.
    device::inject_mapi_fault({device::MapiCall::SeekRow, device::kErrorCallFailed});
    EXPECT_TRUE(store.get_id(Inbox, 4000).empty());
    EXPECT_EQ(occurrences(log_text(), "SeekRow failed\n"), 1u);
}

// Carriage returns are dropped from the text, sender name and sender address, but recipient names
// keep theirs. Report kinds are 0 for a plain message, 1 for a delivery report and 2 for a
// non-delivery report.
TEST_F(SmsStoreTest, ReadSmsFillsIncomingOutgoingAndReports) {
    device::StoredMessage in = incoming(u"+44 7700\r 900123", u"two\r\nlines");
    in.sender_name = u"Ann\r";
    const std::string in_id = PhoneTest::add(in);
    // The fourth recipient row is empty on both sides, so it ends the list, and the fifth row is
    // never read.
    const std::string out_id = PhoneTest::add(outgoing({{u"A", u"1"}, {u"", u"2"}, {u"C\r", u""}, {u"", u""}, {u"E", u"5"}}, u"out"));
    device::StoredMessage report = incoming(u"+1", u"Delivered");
    report.message_class = device::kClassDeliveryReport;
    const std::string dr_id = PhoneTest::add(report);
    report.message_class = device::kClassNonDeliveryReport;
    const std::string ndr_id = PhoneTest::add(report);
    device::StoredMessage nameless = incoming(u"+1", u"no name");
    // Without a sender name the read fails and logs the tag it could not get.
    nameless.sender_name.reset();
    const std::string nameless_id = PhoneTest::add(nameless);
    device::StoredMessage modified_only = incoming(u"+1", u"t");
    modified_only.delivery_time.reset();
    // With no delivery time, the modification time is used instead.
    modified_only.modification_time = 133'000'000'000'000'000LL + 5;
    const std::string modified_id = PhoneTest::add(modified_only);

    SmsStore store;
    Message m;
    m.id = id_of(in_id);
    ASSERT_TRUE(store.read_sms(m));
    EXPECT_EQ(m.text(), u"two\nlines");
    EXPECT_EQ(m.sender().name, u"Ann");
    EXPECT_EQ(m.sender().address, u"+44 7700 900123");
    EXPECT_TRUE(m.incoming());
    EXPECT_TRUE(m.unread());
    EXPECT_EQ(m.report_kind, 0);

    // Recipients in table order, taken as they are; an empty row ends the list.
    Message out;
    out.id = id_of(out_id);
    ASSERT_TRUE(store.read_sms(out));
    ASSERT_EQ(out.recipients().size(), 3u);
    EXPECT_EQ(out.recipients()[0].name, u"A");
    EXPECT_EQ(out.recipients()[1].address, u"2");
    EXPECT_EQ(out.recipients()[2].name, u"C\r");

    Message dr, ndr, bad, modified;
    dr.id = id_of(dr_id);
    ndr.id = id_of(ndr_id);
    bad.id = id_of(nameless_id);
    modified.id = id_of(modified_id);
    ASSERT_TRUE(store.read_sms(dr));
    ASSERT_TRUE(store.read_sms(ndr));
    EXPECT_EQ(dr.report_kind, 1);
    EXPECT_EQ(ndr.report_kind, 2);
    EXPECT_FALSE(store.read_sms(bad));
    EXPECT_NE(log_text().find("error in get_text_tag " + std::to_string(static_cast<std::int32_t>(0x0C1A001F)) + "\n"),
              std::string::npos);
    ASSERT_TRUE(store.read_sms(modified));
    // The stored time is local: adding back the bias in minutes, at 600,000,000 hundred-nanosecond
    // units per minute, gives the UTC value set above. For example, a bias of -180 makes the local
    // time 180 minutes later than UTC.
    EXPECT_EQ(modified.time + static_cast<FileTime>(current_bias()) * 600'000'000ULL, 133'000'000'000'000'005ULL);

    // A message that vanished.
    ASSERT_TRUE(device::delete_message(in_id));
    Message gone;
    gone.id = id_of(in_id);
    EXPECT_FALSE(store.read_sms(gone));
    // Both lines appear together in this order: the failed open first, then read_sms reporting
    // that it has no message.
    EXPECT_NE(log_text().find("Unable to open the message\nNo message in read_sms\n"), std::string::npos);
}

// The zone in force during read_sms decides the shift. Nine o'clock UTC read under UTC+3 is stored
// as 12:00, and that hour is still there after TZ is restored.
TEST_F(SmsStoreTest, TimesReadInTheCurrentZone) {
    const char* old = std::getenv("TZ");
    // The value is copied because setenv may overwrite the string that getenv returned.
    const std::string saved = old ? old : "";
    setenv("TZ", "Etc/GMT-3", 1);  // UTC+3, bias -180
    // tzset makes the C library pick up the new TZ before the store converts times.
    tzset();
    SystemTime nine_utc;
    nine_utc.year = 2024;
    nine_utc.month = 5;
    nine_utc.day = 1;
    nine_utc.hour = 9;
    FileTime utc = 0;
    ASSERT_TRUE(system_time_to_file_time(nine_utc, utc));
    device::StoredMessage m = incoming(u"+1", u"t");
    m.delivery_time = static_cast<std::int64_t>(utc);
    const std::string id = PhoneTest::add(m);
    SmsStore store;
    Message read;
    read.id = id_of(id);
    ASSERT_TRUE(store.read_sms(read));
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    SystemTime local;
    // This conversion does no zone shift, so the hour seen is the one read_sms stored.
    ASSERT_TRUE(file_time_to_system_time(read.time, local));
    EXPECT_EQ(local.hour, 12);
}

// A new message starts unread. Marking it read costs one SetProps call, and marking it read again
// costs none because the flag already matches.
TEST_F(SmsStoreTest, SetReadWritesOnlyWhenTheFlagChanges) {
    const std::string id = PhoneTest::add(incoming(u"+1", u"t"));
    SmsStore store;
    Message m;
    m.id = id_of(id);
    device::reset_mapi_call_counts();
    ASSERT_TRUE(store.set_sms_read(m, true));
    EXPECT_EQ(device::mapi_call_count(device::MapiCall::SetProps), 1u);
    EXPECT_EQ(device::unread_inbox_count(), 0u);
    ASSERT_TRUE(store.set_sms_read(m, true));
    EXPECT_EQ(device::mapi_call_count(device::MapiCall::SetProps), 1u);

    // The busy fault makes the write fail, and the log line carries the error code.
    device::inject_mapi_fault({device::MapiCall::SetProps, device::kErrorBusy});
    EXPECT_FALSE(store.set_sms_read(m, false));
    EXPECT_NE(log_text().find("Unable to set read, code:" + std::to_string(device::kErrorBusy) + "\n"), std::string::npos);
    device::clear_mapi_faults();
    ASSERT_TRUE(device::delete_message(id));
    EXPECT_FALSE(store.set_sms_read(m, true));
    EXPECT_NE(log_text().find("No message in set_sms_read\n"), std::string::npos);
}

// The delete goes to the folder named in the message. A wrong folder fails just as a second delete
// of a removed message does, and each failure logs one line.
TEST_F(SmsStoreTest, DeleteTakesTheMessageFromItsFolder) {
    const std::string id = PhoneTest::add(incoming(u"+1", u"t"));
    SmsStore store;
    Message m;
    m.id = id_of(id);
    m.folder = SentItems;  // not where it lies
    EXPECT_FALSE(store.delete_sms(m));
    m.folder = Inbox;
    EXPECT_TRUE(store.delete_sms(m));
    EXPECT_EQ(store.get_length(Inbox), 0u);
    EXPECT_FALSE(store.delete_sms(m));
    EXPECT_EQ(occurrences(log_text(), "DeleteMessages failed\n"), 2u);
}

// Duplicate ids are dropped and the rest are removed in a single DeleteMessages call. A wrong
// folder or an id already deleted fails and logs, and the message that was kept survives.
TEST_F(SmsStoreTest, DeleteListTakesEachListedMessageOnceInOneCall) {
    const std::string a = PhoneTest::add(incoming(u"+1", u"a"));
    const std::string b = PhoneTest::add(incoming(u"+2", u"b"));
    const std::string kept = PhoneTest::add(incoming(u"+3", u"c"));
    SmsStore store;
    device::reset_mapi_call_counts();
    // A message sent to several numbers is listed once per chat.
    EXPECT_TRUE(store.delete_sms_list(Inbox, {id_of(b), id_of(a), id_of(b)}));
    EXPECT_EQ(device::mapi_call_count(device::MapiCall::DeleteMessages), 1u);
    ASSERT_EQ(device::list_messages().size(), 1u);
    EXPECT_EQ(device::list_messages()[0].entry_id, kept);

    EXPECT_FALSE(store.delete_sms_list(SentItems, {id_of(kept)}));  // not where it lies
    EXPECT_FALSE(store.delete_sms_list(Inbox, {id_of(a)}));         // already gone
    // Only the two failing calls log, so the successful list delete added no failure line.
    EXPECT_EQ(occurrences(log_text(), "DeleteMessages failed\n"), 2u);
    EXPECT_EQ(device::list_messages().size(), 1u);
}

// Each case breaks one step of opening the store and expects its log line. Where inbox_open is
// true, the store still opens the inbox and counts the one message.
TEST_F(SmsStoreTest, OpeningFailuresLeaveEmptyFoldersAndLogTheirLines) {
    PhoneTest::add(incoming(u"+1", u"t"));
    struct Case {
        device::MapiFault fault;
        const char* line;
        bool inbox_open;
    } cases[] = {
        {{device::MapiCall::Initialize}, "MAPIInitialize failed\n", false},
        {{device::MapiCall::Logon}, "MAPILogonEx failed", false},
        {{device::MapiCall::GetMsgStoresTable}, "GetMsgStoresTable failed\n", false},
        {{device::MapiCall::OpenMsgStore, device::kErrorCallFailed, 0, 0, 1}, "OpenMsgStore failed\n", true},
        {{device::MapiCall::GetProps, device::kErrorCallFailed, device::kPrDisplayName, 0, 1},
         "Unable to get DISPLAY_NAME\n", true},
        {{device::MapiCall::GetProps, device::kErrorCallFailed, device::kPrCeIpmInboxEntryId}, "Unable to GetProps\n",
         false},
        {{device::MapiCall::OpenEntry, device::kErrorCallFailed, 0, 0, 1}, "Unable to OpenEntry\n", false},
    };
    for (const Case& c : cases) {
        // Faults are cleared first so that each case sees only its own fault.
        device::clear_mapi_faults();
        device::inject_mapi_fault(c.fault);
        SmsStore store;
        EXPECT_NE(log_text().find(c.line), std::string::npos) << c.line;
        EXPECT_EQ(store.get_length(Inbox), c.inbox_open ? 1u : 0u) << c.line;
    }
    device::clear_mapi_faults();
    SmsStore store;
    // These faults hit get_length on a store that is already open. Each gives a count of zero and
    // a line of its own.
    device::inject_mapi_fault({device::MapiCall::GetRowCount});
    EXPECT_EQ(store.get_length(Inbox), 0u);
    device::inject_mapi_fault({device::MapiCall::GetContentsTable});
    EXPECT_EQ(store.get_length(Inbox), 0u);
    EXPECT_NE(log_text().find("GetRowCount failed\n"), std::string::npos);
    EXPECT_NE(log_text().find("GetContentsTable in get_length failed\n"), std::string::npos);
}

// Count and stamp come from one GetProps call. The add and delete cancel out in the count, but
// together with the second add they move the stamp by more than one.
TEST_F(SmsStoreTest, FolderStateGivesCountAndStampInOneCall) {
    SmsStore store;
    FolderState before, after;
    ASSERT_TRUE(store.get_folder_state(Inbox, before));
    const std::string id = PhoneTest::add(incoming(u"+1", u"a"));
    ASSERT_TRUE(device::delete_message(id));
    PhoneTest::add(incoming(u"+1", u"b"));
    device::reset_mapi_call_counts();
    ASSERT_TRUE(store.get_folder_state(Inbox, after));
    EXPECT_EQ(device::mapi_call_count(device::MapiCall::GetProps), 1u);
    EXPECT_EQ(after.count, before.count + 1);
    EXPECT_GT(after.stamp, before.stamp + 1);
    // A failing GetProps makes the whole folder state fail.
    device::inject_mapi_fault({device::MapiCall::GetProps, device::kErrorBusy});
    EXPECT_FALSE(store.get_folder_state(Inbox, after));
}

// Reading many messages together fills each exactly as reading it alone does, and what
// cannot be read together is read alone, with the same log lines: kinds of messages,
// properties missing, a message gone, an id of nowhere, an id asked twice, and runs
// broken by ids far apart.
TEST_F(SmsStoreTest, ReadingTogetherFillsWhatReadingOneByOneFills) {
    // Thirteen messages of different kinds, each missing or varying one property. The list indexes
    // below depend on this order.
    std::vector<device::StoredMessage> kinds;
    kinds.push_back(incoming(u"+15550001", u"plain"));
    kinds.back().sender_name = u"Ann";
    kinds.push_back(incoming(u"+15550002", u"two\r\nlines"));
    kinds.push_back(incoming(u"+15550003", u"no time of delivery"));
    kinds.back().delivery_time.reset();
    kinds.back().modification_time = 133'000'000'100'000'000LL;
    kinds.push_back(incoming(u"+15550004", u"no time at all"));
    kinds.back().delivery_time.reset();
    kinds.push_back(incoming(u"+15550005", u""));
    kinds.back().subject.reset();
    kinds.push_back(incoming(u"+15550006", u"no address"));
    kinds.back().sender_address.reset();
    kinds.push_back(incoming(u"+15550007", u"no flags"));
    kinds.back().flags.reset();
    kinds.push_back(incoming(u"+15550008", u"Delivered to +15550009"));
    kinds.back().message_class = device::kClassDeliveryReport;
    kinds.push_back(incoming(u"+15550008", u"Not delivered"));
    kinds.back().message_class = device::kClassNonDeliveryReport;
    kinds.push_back(incoming(u"+15550010", u"no class"));
    kinds.back().message_class.reset();
    kinds.push_back(outgoing({{u"Bob", u"+15550011"}, {u"", u"+15550012"}}, u"to two"));
    kinds.push_back(outgoing({{u"Only a name", u""}, {u"", u""}, {u"", u"+15550013"}}, u"stops at an empty row"));
    kinds.push_back(outgoing({}, u"to nobody"));
    kinds.back().folder = device::SmsFolder::Drafts;
    ASSERT_TRUE(device::add_messages(kinds));
    // Far apart: the rows between belong to nobody asked.
    std::vector<device::StoredMessage> between(700, incoming(u"+15550099", u"filler"));
    ASSERT_TRUE(device::add_messages(between, true));
    std::vector<device::StoredMessage> later(300, outgoing({{u"", u"+15550014"}}, u"later"));
    ASSERT_TRUE(device::add_messages(later, true));
    const std::string gone = PhoneTest::add(incoming(u"+15550015", u"gone"));

    std::vector<std::string> ids;
    for (const auto& m : kinds) ids.push_back(m.entry_id);
    // Every seventh of the 300 later rows gives 43 ids, spaced apart so that the runs are broken.
    for (std::size_t i = 0; i < later.size(); i += 7) ids.push_back(later[i].entry_id);
    ids.push_back(gone);
    // A made-up id of 13 bytes that names no message.
    ids.push_back(std::string(13, 'x'));
    ids.push_back(kinds.front().entry_id);  // twice
    ids.push_back(between[350].entry_id);
    // The id is deleted only after it is listed, so it stands for a message that vanished.
    ASSERT_TRUE(device::delete_message(gone));

    // Each pass gets new messages that hold only their ids, so no field carries over from an
    // earlier read.
    auto fresh = [&] {
        std::vector<Message> list(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) list[i].id = id_of(ids[i]);
        return list;
    };
    SmsStore store;
    std::vector<Message> alone = fresh();
    std::vector<std::uint8_t> alone_read;
    for (Message& m : alone) alone_read.push_back(store.read_sms(m) ? 1 : 0);
    const std::string alone_log = log_text();

    std::vector<Message> together = fresh();
    std::vector<Message*> pointers;
    for (Message& m : together) pointers.push_back(&m);
    std::vector<std::uint8_t> together_read;
    store.read_sms_list(pointers, together_read);
    // log_text accumulates, so this equality means the list read added exactly the lines the
    // single reads did, in the same order.
    EXPECT_EQ(log_text(), alone_log + alone_log);
    ASSERT_EQ(together_read, alone_read);
    // Six of the sixty ids fail to read, and the list read reports the same ones.
    EXPECT_EQ(std::count(alone_read.begin(), alone_read.end(), 0), 6);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Message& a = alone[i];
        const Message& b = together[i];
        SCOPED_TRACE(i);
        // A failed read leaves fields undefined for this comparison, so they are skipped.
        if (!alone_read[i]) continue;
        EXPECT_EQ(b.flags, a.flags);
        EXPECT_EQ(b.time, a.time);
        EXPECT_EQ(b.report_kind, a.report_kind);
        EXPECT_EQ(to_utf8(b.text()), to_utf8(a.text()));
        EXPECT_EQ(to_utf8(b.sender().name), to_utf8(a.sender().name));
        EXPECT_EQ(to_utf8(b.sender().address), to_utf8(a.sender().address));
        ASSERT_EQ(b.recipients().size(), a.recipients().size());
        for (std::size_t k = 0; k < a.recipients().size(); ++k) {
            EXPECT_EQ(b.recipients()[k].name, a.recipients()[k].name);
            EXPECT_EQ(b.recipients()[k].address, a.recipients()[k].address);
        }
    }
    EXPECT_EQ(to_utf8(together[1].text()), "two\nlines");
    // Index 10 is the message sent to two recipients, and index 11 stops at its empty second row
    // after one recipient.
    EXPECT_EQ(together[10].recipients().size(), 2u);
    EXPECT_EQ(together[11].recipients().size(), 1u);

    // A test's faults meet the calls they name: read together, the messages are read
    // alone, and the fault fails them.
    device::inject_mapi_fault({device::MapiCall::GetProps, device::kErrorBusy, device::kPrSubject});
    std::vector<Message> faulted = fresh();
    std::vector<Message*> faulted_pointers;
    for (Message& m : faulted) faulted_pointers.push_back(&m);
    // together_read is reused. No 1 survives from the earlier call, so the call refills the vector
    // instead of appending to it.
    store.read_sms_list(faulted_pointers, together_read);
    EXPECT_EQ(std::count(together_read.begin(), together_read.end(), 1), 0);
}

}  // namespace
}  // namespace threadly
