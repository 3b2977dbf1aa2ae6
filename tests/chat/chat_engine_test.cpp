/*
 * Tests single ChatEngine operations on the fixture's simulated device: filling a message from the
 * store, finding, removing and inserting chats, deleting a message, writing the unread total, and
 * sending through the store. Each test builds chats from delivered messages with update_chats and
 * then checks engine state, recorded events, a registry value, the store or the log.
 */
#include "tests/chat/engine_fixture.h"

#include <filesystem>

namespace threadly {
namespace {

using testing::EngineTest;
using testing::RecordedEvent;

using ChatEngineTest = EngineTest;

TEST_F(ChatEngineTest, ReadMessageIfNeededFillsOnceAndSetsTexts) {
    const std::string id = deliver(u"+15550000001", u"hi", 1);
    Message m;
    EXPECT_FALSE(engine->read_message_if_needed(m));  // no id
    m.id = id_of(id);
    ASSERT_TRUE(engine->read_message_if_needed(m));
    EXPECT_EQ(m.text(), u"hi");
    EXPECT_EQ(m.date_text(), format_date(m.time, DateFormat::LongDate));
    EXPECT_EQ(m.time_text(), format_time(m.time, false));
    // Resets the store's call counters, so a zero count below means this call made no OpenEntry.
    device::reset_mapi_call_counts();
    EXPECT_TRUE(engine->read_message_if_needed(m));  // already filled: the store is not asked
    EXPECT_EQ(device::mapi_call_count(device::MapiCall::OpenEntry), 0u);
}

TEST_F(ChatEngineTest, ListOperationsFindRemoveAndInsert) {
    deliver(u"+15550000001", u"a", 1);
    deliver(u"+15550000002", u"b", 2);
    ASSERT_TRUE(engine->update_chats(false, false));
    EXPECT_EQ(engine->find_chat(u"0000002"), 0u);  // a seven-digit suffix matches
    EXPECT_EQ(engine->find_chat(u"000002"), 2u);   // six digits do not: the end
    recorder.events.clear();
    engine->remove_chat(u"5550000001");
    // The removed chat was at index 1, because chats are ordered by latest message first and its
    // message is older.
    EXPECT_EQ(recorder.events, (std::vector<RecordedEvent>{{ChatRemoved, 1, u""}}));
    engine->remove_chat(u"nothing");
    // A key that matches no chat raises no event.
    EXPECT_EQ(recorder.events.size(), 1u);
    auto fresh = std::make_unique<Chat>();
    fresh->key = u"new";
    engine->insert_chat_at_top(std::move(fresh));
    EXPECT_EQ(keys(), (std::vector<std::u16string>{u"new", u"5550000002"}));
}

TEST_F(ChatEngineTest, DeleteMessageForgetsTheFolderCount) {
    const std::string id = deliver(u"+15550000001", u"a", 1);
    ASSERT_TRUE(engine->update_chats(false, false));
    EXPECT_EQ(engine->folder_row_counts[Inbox], 1);
    Message m = engine->chats[0]->messages[0];
    engine->delete_message(m);
    // -1 marks the folder's row count as unknown, where it was 1 before the delete.
    EXPECT_EQ(engine->folder_row_counts[Inbox], -1);
    EXPECT_TRUE(device::list_messages().empty());
}

TEST_F(ChatEngineTest, SaveUnreadTotalSumsTheChats) {
    deliver(u"+15550000001", u"a", 1);
    deliver(u"+15550000002", u"b", 2);
    deliver(u"+15550000002", u"c", 3);
    ASSERT_TRUE(engine->update_chats(false, false));
    // Chat 0 holds the two newer unread messages; zeroing it leaves the other chat's one.
    engine->chats[0]->unread_count = 0;
    engine->save_unread_total();
    std::uint32_t unread = 0;
    ASSERT_TRUE(reg_read_dword(kThreadlyKey, u"Unread", unread));
    EXPECT_EQ(unread, 1u);
}

TEST_F(ChatEngineTest, SendingGoesThroughAFreshStoreAndTheOutboxIsRescanned) {
    // Nothing has been delivered, so the first pass finds nothing.
    EXPECT_FALSE(engine->update_chats(false, false));
    ASSERT_TRUE(engine->send_sms({{u"", u"+15550000001"}}, u"hello")) << log_text();
    // The Outbox count is forgotten after sending, so the next pass rescans that folder.
    EXPECT_EQ(engine->folder_row_counts[Outbox], -1);
    EXPECT_NE(log_text().find("send sms recipients:1 body:hello\n"), std::string::npos) << log_text();
    EXPECT_NE(log_text().find("after send\n"), std::string::npos);
    const auto all = device::list_messages();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0].recipients.at(0).address, u"+15550000001");
}

}  // namespace
}  // namespace threadly
