/*
 * Tests SmsStore's send_sms and create_sms on the scratch device's MAPI emulation. With the MAPI
 * trace on, they check which properties the creation writes in one array, and that a separate
 * single-property call sets a named property (id 0x8000 or above). They also check what lands in
 * the Outbox, Inbox and Sent Items folders. Other tests cover the delivery-report setting read
 * from the registry, and the log line and failure that follow each injected MAPI fault. PhoneTest
 * turns on the log in SetUp and clears faults and tracing in TearDown.
 */
#include "phone/sms_store.h"
#include "tests/phone/phone_fixture.h"

namespace threadly {
namespace {

using testing::PhoneTest;

class SendTest : public PhoneTest {
protected:
    // Tags of the one property array written by the creation (the call naming the
    // subject), in their order.
    static std::vector<std::uint32_t> written_properties() {
        // The creation is taken as the first SetProps whose first tag is the subject; with no such
        // call the result is empty.
        for (const device::MapiTraceEntry& e : device::mapi_trace())
            if (e.call == device::MapiCall::SetProps && !e.tags.empty() && e.tags[0] == device::kPrSubject) return e.tags;
        return {};
    }
    static std::vector<std::uint32_t> unicode_property_calls() {
        std::vector<std::uint32_t> tags;
        // Picks SetProps calls with exactly one tag in the named-property range (id 0x8000 or
        // above), which the creation writes apart from the main array.
        for (const device::MapiTraceEntry& e : device::mapi_trace())
            if (e.call == device::MapiCall::SetProps && e.tags.size() == 1 && device::prop_id(e.tags[0]) >= 0x8000)
                tags.push_back(e.tags[0]);
        return tags;
    }
};

TEST_F(SendTest, SendSmsCreatesOneSubmittedMessageForAllRecipients) {
    reg_write_dword(kInboxSettingsKey, u"SMSDeliveryNotify", 1);
    SmsStore store;
    device::set_mapi_trace(true);
    // Two recipients with an empty text give one stored message.
    ASSERT_TRUE(store.send_sms({{u"Ann", u"+15550001"}, {u"", u"+15550002"}}, u""));
    EXPECT_EQ(written_properties(),
              (std::vector<std::uint32_t>{device::kPrSubject, device::kPrMessageStatus, device::kPrMessageFlags,
                                          device::kPrMessageClass, device::kPrProofOfDeliveryRequested}));
    ASSERT_EQ(unicode_property_calls().size(), 1u);
    // The one named-property write is a boolean.
    EXPECT_EQ(device::prop_type(unicode_property_calls()[0]), device::kTypeBoolean);

    const auto outbox = device::list_messages(device::SmsFolder::Outbox);
    ASSERT_EQ(outbox.size(), 1u);
    const device::StoredMessage& m = outbox[0];
    EXPECT_TRUE(m.submitted);
    // Sending stores the message as from-me and unsent, with no delivery time and no sender name.
    EXPECT_EQ(*m.flags, device::kMsgFlagFromMe | device::kMsgFlagUnsent);
    EXPECT_EQ(*m.subject, u"");
    EXPECT_EQ(*m.message_class, u"IPM.SMStext");
    EXPECT_EQ(*m.status, device::kMsgStatusRecTypeSms);
    EXPECT_TRUE(*m.delivery_report_requested);
    EXPECT_FALSE(m.delivery_time.has_value());
    EXPECT_FALSE(m.sender_name.has_value());
    ASSERT_EQ(m.recipients.size(), 2u);
    EXPECT_EQ(m.recipients[0].name, u"Ann");
    EXPECT_EQ(m.recipients[1].address, u"+15550002");
    // The registry value 1 turns into the delivery report request and is logged.
    EXPECT_NE(log_text().find("delivery_notification:1\n"), std::string::npos);

    // Recipient entries: type MAPI_TO, address type "SMS".
    std::unique_ptr<device::Session> session;
    device::mapi_logon_ex(0, session);
    std::unique_ptr<device::Table> stores;
    session->get_msg_stores_table(0, stores);
    device::RowSet rows;
    stores->query_rows(5, 0, rows);
    std::unique_ptr<device::MsgStore> sms;
    // Depends on the SMS store being the second row of the stores table.
    ASSERT_EQ(session->open_msg_store(rows.at(1).at(0).bytes, 0, sms), device::kOk);
    std::unique_ptr<device::Message> message;
    ASSERT_EQ(sms->open_entry(m.entry_id, 0, message), device::kOk);
    std::unique_ptr<device::Table> recipients;
    ASSERT_EQ(message->get_recipient_table(0, recipients), device::kOk);
    ASSERT_EQ(recipients->query_rows(5, 0, rows), device::kOk);
    for (const device::PropRow& row : rows) {
        // Column 1 holds the recipient type and column 2 the address type.
        EXPECT_EQ(row.at(1).number, device::kMapiTo);
        EXPECT_EQ(row.at(2).text, u"SMS");
    }
}

TEST_F(SendTest, DeliveryReportRequestFollowsThePhoneSetting) {
    SmsStore store;
    // With no registry value the request is false.
    ASSERT_TRUE(store.send_sms({{u"", u"1"}}, u"a"));  // setting missing
    // 0x10000 has 0 in its low 16 bits, so it also gives false.
    reg_write_dword(kInboxSettingsKey, u"SMSDeliveryNotify", 0x10000);  // only the low 16 bits count
    ASSERT_TRUE(store.send_sms({{u"", u"1"}}, u"b"));
    const auto outbox = device::list_messages(device::SmsFolder::Outbox);
    ASSERT_EQ(outbox.size(), 2u);
    EXPECT_EQ(outbox[0].delivery_report_requested, std::optional<bool>(false));
    EXPECT_EQ(outbox[1].delivery_report_requested, std::optional<bool>(false));
    EXPECT_NE(log_text().find("delivery_notification:0\n"), std::string::npos);
}

TEST_F(SendTest, CreateSmsWritesARestoredMessageAsItWas) {
    SmsStore store;
    struct Case {
        const char* what;
        Message message;
        FolderIndex folder;
        std::vector<std::uint32_t> tags;
        const char16_t* message_class;
    };
    Message incoming_message;
    incoming_message.details().sender = {u"Ann", u"+15550001"};
    incoming_message.details().text = u"hello";
    incoming_message.flags = kMessageFlagRead;
    incoming_message.time = 133'000'000'000'000'000ULL;
    Message report = incoming_message;
    // A report with no sender name: PR_SENDER_NAME is left out, and report_kind 1 picks the
    // delivery-report class.
    report.report_kind = 1;
    report.details().sender.name.clear();
    Message timeless_sent;
    timeless_sent.details().recipients = {{u"", u"+15550003"}};
    timeless_sent.flags = kMessageFlagFromMe | kMessageFlagRead;
    // Sender and time properties are written only when the message has them. A message with no
    // time skips both time tags, and only the sent case writes the delivery request.
    Case cases[] = {
        {"incoming", incoming_message, Inbox,
         {device::kPrSubject, device::kPrMessageStatus, device::kPrMessageFlags, device::kPrMessageClass,
          device::kPrSenderName, device::kPrSenderEmailAddress, device::kPrMessageDeliveryTime,
          device::kPrLastModificationTime},
         u"IPM.SMStext"},
        {"report", report, Inbox,
         {device::kPrSubject, device::kPrMessageStatus, device::kPrMessageFlags, device::kPrMessageClass,
          device::kPrSenderEmailAddress, device::kPrMessageDeliveryTime, device::kPrLastModificationTime},
         u"REPORT.IPM.SMStext.DR"},
        {"sent without time", timeless_sent, SentItems,
         {device::kPrSubject, device::kPrMessageStatus, device::kPrMessageFlags, device::kPrMessageClass,
          device::kPrProofOfDeliveryRequested},
         u"IPM.SMStext"},
    };
    for (const Case& c : cases) {
        device::set_mapi_trace(true);
        ASSERT_TRUE(store.create_sms(c.folder, c.message)) << c.what;
        EXPECT_EQ(written_properties(), c.tags) << c.what;
        EXPECT_EQ(unicode_property_calls().size(), 1u) << c.what;
        // Casts FolderIndex to device::SmsFolder; the last message in that folder is the one just
        // created.
        const auto stored = device::list_messages(static_cast<device::SmsFolder>(c.folder)).back();
        EXPECT_EQ(*stored.message_class, c.message_class) << c.what;
    }
    // Written and read back, a time comes back unchanged.
    const auto inbox = device::list_messages(device::SmsFolder::Inbox);
    Message back;
    back.id = id_of(inbox.at(0).entry_id);
    ASSERT_TRUE(store.read_sms(back));
    // A time written by create_sms comes back from read_sms with the same value.
    EXPECT_EQ(back.time, incoming_message.time);
    EXPECT_EQ(back.sender().name, u"Ann");
}

TEST_F(SendTest, EachRefusalIsLoggedAndFails) {
    struct Case {
        device::MapiFault fault;
        const char* line;
    } cases[] = {
        {{device::MapiCall::CreateMessage}, "CreateMessage failed\ncreate_sms failed\n"},
        {{device::MapiCall::ModifyRecipients}, "ModifyRecipients failed\ncreate_sms failed\n"},
        {{device::MapiCall::SetProps, device::kErrorCallFailed, device::kPrSubject}, "SetProps failed\ncreate_sms failed\n"},
        {{device::MapiCall::SubmitMessage}, "SubmitMessage failed\n"},
    };
    for (const Case& c : cases) {
        // A new store and a cleared fault list for each case, so only this fault is active.
        SmsStore store;
        device::clear_mapi_faults();
        device::inject_mapi_fault(c.fault);
        EXPECT_FALSE(store.send_sms({{u"", u"1"}}, u"x")) << c.line;
        EXPECT_NE(log_text().find(c.line), std::string::npos) << c.line;
    }
    // The Unicode request failing does not stop the send.
    device::clear_mapi_faults();
    device::inject_mapi_fault({device::MapiCall::GetIdsFromNames});
    SmsStore store;
    EXPECT_TRUE(store.send_sms({{u"", u"1"}}, u"x"));
    // Without an Outbox nothing is created and the platform is not asked.
    device::clear_mapi_faults();
    // The fault is injected before the store is built, and the call counts are reset afterwards,
    // so a CreateMessage count of zero means send_sms never tried to create a message.
    device::inject_mapi_fault({device::MapiCall::GetProps, device::kErrorCallFailed, device::kPrIpmOutboxEntryId});
    SmsStore no_outbox;
    device::reset_mapi_call_counts();
    EXPECT_FALSE(no_outbox.send_sms({{u"", u"1"}}, u"x"));
    EXPECT_EQ(device::mapi_call_count(device::MapiCall::CreateMessage), 0u);
}

}  // namespace
}  // namespace threadly
