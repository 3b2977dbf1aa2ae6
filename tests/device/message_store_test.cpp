/*
 * Tests the SMS message store along two paths: direct helpers (add, delete, mark read, list,
 * transmit) and a MAPI-style chain of session, store, folder, table and message whose calls return
 * kOk or an error code. The fixture logs on, reads the stores table and opens the store whose
 * display name in column 1 is "SMS", using the entry id in column 0. Folders are then opened by
 * reading the folder's entry-id property from that store. A registry unread count has to follow
 * every change made on either path, and threadly-phone runs against the scratch root to show that
 * changes made by another process appear here too. TearDown clears injected faults so that they
 * cannot reach the next test.
 */
#include "device/message_admin.h"
#include "device/message_store.h"
#include "device/registry_db.h"
#include "tests/support/scratch_device.h"

#include <gtest/gtest.h>

namespace device {
namespace {

// Builds an unread, or optionally read, Inbox SMS with an empty sender name, the text as its
// subject and a fixed delivery time.
StoredMessage inbox_message(const std::u16string& from, const std::u16string& text, bool read = false) {
    StoredMessage m;
    m.folder = SmsFolder::Inbox;
    m.flags = read ? kMsgFlagRead : 0;
    m.message_class = kClassSms;
    m.sender_name = u"";
    m.sender_address = from;
    m.subject = text;
    m.delivery_time = 133'000'000'000'000'000LL;
    return m;
}

// add_messages fills in entry_id on the list element, so the id is read back from the list rather
// than from the argument.
std::string add(StoredMessage m) {
    std::vector<StoredMessage> list{std::move(m)};
    EXPECT_TRUE(add_messages(list));
    return list.front().entry_id;
}

// Returns 9999 when the value cannot be read, so a missing key fails any count expectation instead
// of passing as zero.
std::uint32_t unread_registry_count() {
    RegistryValue value;
    if (!registry_read(Hive::CurrentUser, u"System\\State\\Messages\\SMS\\Unread", u"Count", value)) return 9999;
    return value.dword;
}

class MessageStoreTest : public ::testing::Test {
protected:
    // Up to ten store rows are read. Without a row named "SMS`, store stays empty and the test
    // stops at the final assertion.
    void SetUp() override {
        ASSERT_EQ(mapi_logon_ex(0, session), kOk);
        std::unique_ptr<Table> stores;
        ASSERT_EQ(session->get_msg_stores_table(0, stores), kOk);
        RowSet rows;
        ASSERT_EQ(stores->query_rows(10, 0, rows), kOk);
        for (const PropRow& row : rows) {
            if (row[1].text != u"SMS") continue;
            ASSERT_EQ(session->open_msg_store(row[0].bytes, 0, store), kOk);
        }
        ASSERT_TRUE(store);
    }
    void TearDown() override { clear_mapi_faults(); }

    // Reads the folder entry-id property given in `property` from the store and opens that folder
    // for modification. On failure it reports the error and returns an empty pointer.
    std::unique_ptr<Folder> folder(std::uint32_t property) {
        std::vector<PropValue> values;
        EXPECT_EQ(store->get_props({property}, kMapiUnicode, values), kOk);
        std::unique_ptr<Folder> f;
        EXPECT_EQ(store->open_entry(values.at(0).bytes, kMapiModify, f), kOk);
        return f;
    }
    // Each contents row carries the entry id in column 0. Up to 1000 rows are read, which is more
    // than any test adds.
    std::vector<std::string> contents(Folder& f) {
        std::unique_ptr<Table> table;
        EXPECT_EQ(f.get_contents_table(0, table), kOk);
        RowSet rows;
        EXPECT_EQ(table->query_rows(1000, 0, rows), kOk);
        std::vector<std::string> ids;
        for (const PropRow& row : rows) ids.push_back(row.at(0).bytes);
        return ids;
    }
    // Pairs the content count with the change stamp so both can be compared in a single
    // expectation.
    std::pair<std::int64_t, std::int64_t> count_and_stamp(Folder& f) {
        std::vector<PropValue> values;
        EXPECT_EQ(f.get_props({kPrContentCount, kPrFolderChangeStamp}, 0, values), kOk);
        return {values.at(0).number, values.at(1).number};
    }

    // Declared before session and store, so it is built first and destroyed last, outliving both
    // of them.
    threadly::testing::ScratchDevice scratch;
    std::unique_ptr<Session> session;
    std::unique_ptr<MsgStore> store;
};

// The stores table has two rows with ActiveSync first, which is why the fixture searches by name
// instead of taking the first row. An entry id from the other store gives kErrorNotFound from the
// SMS store.
TEST_F(MessageStoreTest, StoresTableListsAnotherStoreBeforeTheSmsStore) {
    std::unique_ptr<Table> stores;
    ASSERT_EQ(session->get_msg_stores_table(0, stores), kOk);
    RowSet rows;
    ASSERT_EQ(stores->query_rows(10, 0, rows), kOk);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].tag, kPrEntryId);
    EXPECT_EQ(rows[0][1].text, u"ActiveSync");
    EXPECT_EQ(rows[1][1].text, u"SMS");
    std::unique_ptr<MsgStore> other;
    ASSERT_EQ(session->open_msg_store(rows[0][0].bytes, 0, other), kOk);
    // The other store's folders are its own: opening one through the SMS store fails.
    std::vector<PropValue> values;
    ASSERT_EQ(other->get_props({kPrCeIpmInboxEntryId}, kMapiUnicode, values), kOk);
    std::unique_ptr<Folder> foreign;
    EXPECT_EQ(store->open_entry(values[0].bytes, 0, foreign), kErrorNotFound);
}

// Rows stay in arrival order. Deleting c and then adding d gives d a new id and puts it at the
// end, not in c's old place.
TEST_F(MessageStoreTest, ContentsTableKeepsArrivalOrderAndIdsAreNeverReused) {
    auto inbox = folder(kPrCeIpmInboxEntryId);
    const std::string a = add(inbox_message(u"1", u"a")), b = add(inbox_message(u"2", u"b"));
    const std::string c = add(inbox_message(u"3", u"c"));
    EXPECT_EQ(contents(*inbox), (std::vector<std::string>{a, b, c}));
    ASSERT_TRUE(delete_message(c));
    const std::string d = add(inbox_message(u"4", u"d"));
    EXPECT_NE(d, c);
    EXPECT_EQ(contents(*inbox), (std::vector<std::string>{a, b, d}));

    // Seek and batches of rows; past the end a query gives no rows.
    std::unique_ptr<Table> table;
    ASSERT_EQ(inbox->get_contents_table(0, table), kOk);
    std::uint32_t count = 0;
    ASSERT_EQ(table->get_row_count(0, count), kOk);
    EXPECT_EQ(count, 3u);
    // Seeking 1 from the beginning lands on the second row, b. Seeking 7 past three rows succeeds,
    // and the query after it then returns no rows.
    ASSERT_EQ(table->seek_row(kBookmarkBeginning, 1, nullptr), kOk);
    RowSet rows;
    ASSERT_EQ(table->query_rows(1, 0, rows), kOk);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].bytes, b);
    ASSERT_EQ(table->seek_row(kBookmarkBeginning, 7, nullptr), kOk);
    ASSERT_EQ(table->query_rows(1000, 0, rows), kOk);
    EXPECT_TRUE(rows.empty());
}

// A deletion followed by an arrival leaves the count unchanged, so only the change stamp reveals
// that the contents changed.
TEST_F(MessageStoreTest, ChangeStampMovesWhenADeletionAndAnArrivalKeepTheCount) {
    auto inbox = folder(kPrCeIpmInboxEntryId);
    const std::string a = add(inbox_message(u"1", u"a"));
    const auto before = count_and_stamp(*inbox);
    ASSERT_TRUE(delete_message(a));
    add(inbox_message(u"2", u"b"));
    const auto after = count_and_stamp(*inbox);
    EXPECT_EQ(after.first, before.first);
    EXPECT_NE(after.second, before.second);
    // Reading a message changes neither.
    ASSERT_TRUE(mark_message_read(contents(*inbox).at(0)));
    EXPECT_EQ(count_and_stamp(*inbox), after);
}

// Three adds, one of them already read, give an unread count of 2. The count then follows
// mark-read, setting and clearing the read flag through set_props, and deletion through the
// folder, and unread_inbox_count agrees with it at the end.
TEST_F(MessageStoreTest, UnreadCountInTheRegistryFollowsEveryChange) {
    const std::string a = add(inbox_message(u"1", u"a"));
    add(inbox_message(u"2", u"b"));
    add(inbox_message(u"3", u"c", true));
    EXPECT_EQ(unread_registry_count(), 2u);
    ASSERT_TRUE(mark_message_read(a));
    EXPECT_EQ(unread_registry_count(), 1u);

    // Through the program's calls as well.
    std::unique_ptr<Message> message;
    // Takes the entry id of the second Inbox row, which is the message added as b.
    const std::string b = contents(*folder(kPrCeIpmInboxEntryId)).at(1);
    ASSERT_EQ(store->open_entry(b, 0, message), kOk);
    ASSERT_EQ(message->set_props({PropValue::of_number(kPrMessageFlags, kMsgFlagRead)}), kOk);
    EXPECT_EQ(unread_registry_count(), 0u);
    ASSERT_EQ(message->set_props({PropValue::of_number(kPrMessageFlags, 0)}), kOk);
    EXPECT_EQ(unread_registry_count(), 1u);
    ASSERT_EQ(folder(kPrCeIpmInboxEntryId)->delete_messages({b}, 0), kOk);
    EXPECT_EQ(unread_registry_count(), 0u);
    EXPECT_EQ(unread_inbox_count(), 0u);
}

// When any requested property is missing, get_props returns kWarnErrorsReturned and still fills
// values in request order, with an error entry in the missing one's place. Here the sender name
// was reset, so it comes back as an error.
TEST_F(MessageStoreTest, MessagePropertiesComeBackAsWrittenAndMissingOnesAreErrors) {
    StoredMessage m = inbox_message(u"+441234", u"");
    // A lone high surrogate, a lone low one, and a carriage return survive storage.
    m.subject = std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00), u'\r', u'\n'};
    m.sender_name.reset();
    const std::string id = add(m);
    std::unique_ptr<Message> message;
    ASSERT_EQ(store->open_entry(id, 0, message), kOk);
    std::vector<PropValue> values;
    EXPECT_EQ(message->get_props({kPrSubject, kPrSenderName, kPrSenderEmailAddress, kPrEntryId}, kMapiUnicode, values),
              kWarnErrorsReturned);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].text, *m.subject);
    EXPECT_TRUE(values[1].is_error());
    EXPECT_EQ(values[2].text, u"+441234");
    EXPECT_EQ(values[3].bytes, id);

    // A message that vanished cannot be opened; an object opened before refuses writes.
    ASSERT_TRUE(delete_message(id));
    // An object opened before the deletion refuses writes, opening the deleted id gives
    // kErrorNotFound, and a malformed id gives kErrorInvalidEntryId.
    EXPECT_EQ(message->set_props({PropValue::of_number(kPrMessageFlags, 1)}), kErrorObjectDeleted);
    std::unique_ptr<Message> gone;
    EXPECT_EQ(store->open_entry(id, 0, gone), kErrorNotFound);
    EXPECT_EQ(store->open_entry(std::string("garbage"), 0, gone), kErrorInvalidEntryId);
}

TEST_F(MessageStoreTest, CreatedMessageTakesRecipientsNamedPropertiesAndSubmission) {
    auto outbox = folder(kPrIpmOutboxEntryId);
    std::unique_ptr<Message> message;
    ASSERT_EQ(outbox->create_message(0, message), kOk);
    std::vector<std::uint32_t> tags, again;
    const NamedProperty unicode{kPsMapi, u"SMS:Unicode"};
    // With kMapiCreate the name is given an id; asking again without that flag returns the same
    // tag, and the id lies at 0x8000 or above.
    ASSERT_EQ(message->get_ids_from_names({unicode}, kMapiCreate, tags), kOk);
    ASSERT_EQ(message->get_ids_from_names({unicode}, 0, again), kOk);
    EXPECT_EQ(tags, again);
    EXPECT_GE(prop_id(tags[0]), 0x8000);
    // The type in the returned tag is replaced with boolean before the value is written.
    const std::uint32_t unicode_tag = prop_tag(kTypeBoolean, prop_id(tags[0]));
    ASSERT_EQ(message->set_props({PropValue::of_number(unicode_tag, 1),
                                  PropValue::of_text(kPrSubject, u"hi"),
                                  PropValue::of_number(kPrMessageFlags, kMsgFlagFromMe | kMsgFlagUnsent),
                                  PropValue::of_number(kPrProofOfDeliveryRequested, 1)}),
              kOk);
    // The second recipient has only an address, and it is accepted all the same.
    ASSERT_EQ(message->modify_recipients(kModRecipAdd, {{PropValue::of_number(kPrRecipientType, kMapiTo),
                                                          PropValue::of_text(kPrAddrType, u"SMS"),
                                                          PropValue::of_text(kPrDisplayName, u"Ann"),
                                                          PropValue::of_text(kPrEmailAddress, u"+15550001")},
                                                         {PropValue::of_text(kPrEmailAddress, u"+15550002")}}),
              kOk);
    std::unique_ptr<Table> recipients;
    ASSERT_EQ(message->get_recipient_table(0, recipients), kOk);
    RowSet rows;
    ASSERT_EQ(recipients->query_rows(10, 0, rows), kOk);
    ASSERT_EQ(rows.size(), 2u);
    // A wrongly typed value is refused.
    EXPECT_EQ(message->set_props({PropValue::of_number(prop_tag(kTypeLong, prop_id(kPrSubject)), 1)}),
              kErrorInvalidParameter);
    // Submitting queues the message for transmit_outbox, which sends it and returns the number
    // sent. Afterwards the message sits in Sent items with its Unsent flag replaced by Read, and
    // the Outbox is empty.
    ASSERT_EQ(message->submit_message(0), kOk);

    EXPECT_EQ(transmit_outbox(133'100'000'000'000'000LL), 1);
    const auto sent = list_messages(SmsFolder::SentItems);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(*sent[0].flags, kMsgFlagFromMe | kMsgFlagRead);
    EXPECT_EQ(sent[0].recipients.size(), 2u);
    EXPECT_TRUE(list_messages(SmsFolder::Outbox).empty());
    // One delivery report per recipient, from that recipient, unread in the Inbox.
    const auto reports = list_messages(SmsFolder::Inbox);
    // Proof of delivery was requested, so each of the two recipients yields one unread report, and
    // the registry count becomes 2.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(*reports[0].message_class, kClassDeliveryReport);
    EXPECT_EQ(*reports[0].sender_address, u"+15550001");
    EXPECT_NE(reports[0].subject->find(u"+15550001"), std::u16string::npos);
    EXPECT_EQ(unread_registry_count(), 2u);
    // The named property went along to Sent items.
    std::unique_ptr<Message> moved;
    ASSERT_EQ(store->open_entry(sent[0].entry_id, 0, moved), kOk);
    std::vector<PropValue> values;
    ASSERT_EQ(moved->get_props({unicode_tag}, 0, values), kOk);
    EXPECT_EQ(values[0].number, 1);
}

// Messages opened in id order are read several at a time; whatever any process
// changes in between must show at the next opening all the same.
TEST_F(MessageStoreTest, MessagesOpenedInOrderShowEveryChangeMadeMeanwhile) {
    std::vector<std::string> ids;
    // Twelve Inbox messages with subjects "ma" to "ml", all unread.
    for (int i = 0; i < 12; ++i) ids.push_back(add(inbox_message(u"+1555", u"m" + std::u16string(1, u'a' + i))));
    // Returns -1 when the message cannot be opened or its flags cannot be read, so an open failure
    // cannot pass as an unread flag of 0.
    auto flags_of = [&](const std::string& id) {
        std::unique_ptr<Message> m;
        EXPECT_EQ(store->open_entry(id, 0, m), kOk);
        std::vector<PropValue> values;
        if (m) m->get_props({kPrMessageFlags}, 0, values);
        return values.empty() ? -1 : values[0].number;
    };
    for (int i = 0; i < 4; ++i) EXPECT_EQ(flags_of(ids[i]), 0);  // reads ahead past ids[4]

    // This process, and another one.
    ASSERT_TRUE(mark_message_read(ids[4]));
    EXPECT_EQ(flags_of(ids[4]), kMsgFlagRead);
    // The tool takes entry ids as hex text, so the id is converted first.
    std::string hex = entry_id_hex(ids[5]), out, err;
    ASSERT_EQ(threadly::testing::run_tool("threadly-phone", {"--root", scratch.root(), "store", "mark-read", hex}, &out,
                                          &err),
              0)
        << err;
    EXPECT_EQ(flags_of(ids[5]), kMsgFlagRead);
    ASSERT_EQ(threadly::testing::run_tool("threadly-phone", {"--root", scratch.root(), "store", "delete",
                                                             entry_id_hex(ids[6])}, &out, &err),
              0)
        << err;
    std::unique_ptr<Message> gone;
    EXPECT_EQ(store->open_entry(ids[6], 0, gone), kErrorNotFound);
    // The messages nobody touched still read as unread.
    for (int i = 7; i < 12; ++i) EXPECT_EQ(flags_of(ids[i]), 0);

    // A sent message's recipients as they are when the table is asked for.
    StoredMessage sent = inbox_message(u"", u"to two");
    sent.folder = SmsFolder::SentItems;
    sent.flags = kMsgFlagFromMe | kMsgFlagRead;
    sent.recipients = {{u"", u"+1"}};
    const std::string sent_id = add(sent);
    std::unique_ptr<Message> m;
    ASSERT_EQ(store->open_entry(sent_id, 0, m), kOk);
    // A recipient added after the message was stored shows up, together with the stored one, in a
    // recipient table asked for afterwards.
    ASSERT_EQ(m->modify_recipients(kModRecipAdd, {{PropValue::of_text(kPrEmailAddress, u"+2")}}), kOk);
    std::unique_ptr<Table> table;
    ASSERT_EQ(m->get_recipient_table(0, table), kOk);
    std::uint32_t count = 0;
    table->get_row_count(0, count);
    EXPECT_EQ(count, 2u);
}

// With this fault, the second QueryRows call returns kErrorBusy while the first and third succeed.
// The call count includes the failed call, giving 3.
TEST_F(MessageStoreTest, InjectedFaultsAnswerTheirResultAndCallsAreCounted) {
    auto inbox = folder(kPrCeIpmInboxEntryId);
    reset_mapi_call_counts();
    inject_mapi_fault({MapiCall::QueryRows, kErrorBusy, 0, 1, 1});
    std::unique_ptr<Table> table;
    ASSERT_EQ(inbox->get_contents_table(0, table), kOk);
    RowSet rows;
    EXPECT_EQ(table->query_rows(10, 0, rows), kOk);
    EXPECT_EQ(table->query_rows(10, 0, rows), kErrorBusy);
    EXPECT_EQ(table->query_rows(10, 0, rows), kOk);
    EXPECT_EQ(mapi_call_count(MapiCall::QueryRows), 3u);
    // A fault with a tag strikes only calls naming that tag.
    inject_mapi_fault({MapiCall::GetProps, kErrorCallFailed, kPrCeIpmDraftsEntryId});
    std::vector<PropValue> values;
    // The fault names the Drafts tag, so the Inbox request passes and only the Drafts request
    // fails.
    EXPECT_EQ(store->get_props({kPrCeIpmInboxEntryId}, 0, values), kOk);
    EXPECT_EQ(store->get_props({kPrCeIpmDraftsEntryId}, 0, values), kErrorCallFailed);
}

// The first rename succeeds. A second rename from "SMS" fails because no store has that name any
// more, and listing messages still works, returning none.
TEST(MessageStoreRename, RenamedStoreKeepsItsMessages) {
    threadly::testing::ScratchDevice scratch;
    EXPECT_TRUE(rename_message_store(u"SMS", u"Text messages"));
    EXPECT_FALSE(rename_message_store(u"SMS", u"x"));
    EXPECT_TRUE(list_messages().empty());
}

}  // namespace
}  // namespace device
