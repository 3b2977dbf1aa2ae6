#include "tests/chat/engine_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

namespace threadly {
namespace {

using testing::occurrences;
using testing::EngineTest;
using testing::RecordedEvent;

using UpdateChatsTest = EngineTest;

TEST_F(UpdateChatsTest, SpellingsOfOneNumberShareAChatShortCodesAndSendersHaveTheirOwn) {
    deliver(u"+44 7700-900 123", u"a", 1, u"Ann");
    deliver(u"07700900123", u"b", 2);
    deliver(u"0123", u"code", 3);
    deliver(u"Orvano", u"letters", 4);
    ASSERT_TRUE(engine->update_chats(false, false));
    EXPECT_EQ(keys(), (std::vector<std::u16string>{u"Orvano", u"0123", u"7700900123"}));
    EXPECT_EQ(chat(u"7700900123")->messages.size(), 2u);
    EXPECT_EQ(chat(u"7700900123")->name, u"Ann");
    EXPECT_EQ(chat(u"7700900123")->number, u"+44 7700-900 123");
    EXPECT_EQ(chat(u"Orvano")->name, u"Orvano");
    EXPECT_EQ(chat(u"Orvano")->number, u"");
    EXPECT_EQ(chat(u"0123")->messages.size(), 1u);
}

TEST_F(UpdateChatsTest, ReportsJoinTheChatOfTheNumberInTheirText) {
    deliver(u"+447700900123", u"hello", 1);
    deliver(u"+15550001111", u"Message to +447700900123 delivered 2024-05-01 12:34", 2, u"", 1);
    deliver(u"+15550001111", u"Not delivered, 2024", 3, u"", 2);
    ASSERT_TRUE(engine->update_chats(false, false));
    ASSERT_EQ(chat(u"7700900123")->messages.size(), 2u);
    EXPECT_EQ(chat(u"7700900123")->messages[1].report_kind, 1);
    ASSERT_NE(chat(u"5550001111"), nullptr);  // no plausible number: the sender's chat
    EXPECT_EQ(chat(u"5550001111")->messages.at(0).report_kind, 2);
}

TEST_F(UpdateChatsTest, MessageToSeveralIsFiledOncePerRecipientButIncomingIsNotSplit) {
    const std::string to_three = sent({{u"A", u"+15550000001"}, {u"B", u"+15550000002"}, {u"C", u"+15550000003"}}, u"all", 1);
    device::StoredMessage group = incoming(u"+15550000009", u"group");
    group.recipients = {{u"", u"+15550000001"}, {u"", u"+15550000002"}};
    add(group);
    ASSERT_TRUE(engine->update_chats(false, false));
    EXPECT_EQ(engine->chats.size(), 4u);
    for (const char16_t* key : {u"5550000001", u"5550000002", u"5550000003"}) {
        ASSERT_NE(chat(key), nullptr);
        EXPECT_EQ(ids(*chat(key)), std::vector<std::string>{to_three});
        EXPECT_EQ(chat(key)->messages[0].recipients().size(), key == std::u16string(u"5550000001") ? 3u : 1u);
    }
    EXPECT_EQ(chat(u"5550000009")->messages.size(), 1u);
}

TEST_F(UpdateChatsTest, TouchedChatsGoToTheTopInOrderOfTheirNewestMessage) {
    deliver(u"+15550000001", u"one", 1);
    deliver(u"+15550000002", u"two", 2);
    deliver(u"+15550000003", u"three", 3);
    ASSERT_TRUE(engine->update_chats(true, false));
    EXPECT_EQ(keys(), (std::vector<std::u16string>{u"5550000003", u"5550000002", u"5550000001"}));
    recorder.events.clear();

    // Two new messages for the first chat's correspondent and one new correspondent;
    // the middle chat is untouched and keeps its place below them.
    deliver(u"+15550000004", u"four", 10);
    deliver(u"+15550000001", u"again", 11);
    deliver(u"+15550000001", u"and again", 5);
    ASSERT_TRUE(engine->update_chats(true, false));
    EXPECT_EQ(keys(), (std::vector<std::u16string>{u"5550000001", u"5550000004", u"5550000003", u"5550000002"}));
    // Arrival order is kept inside a chat even when a message is older.
    EXPECT_EQ(chat(u"5550000001")->messages.back().text(), u"again");
    EXPECT_EQ(chat(u"5550000001")->unread_count, 3);
    // The events follow the pool, which is oldest first ("and again" at 5, "four" at
    // 10, "again" at 11), not the order of arrival; the touched chats are inserted last.
    const std::vector<RecordedEvent> expected = {
        {ChatRemoved, 2, u""},             // "and again": its chat leaves position 2 of the list
        {MessageAdded, 1, u"5550000001"},  // and the message goes after the chat's first
        {MessageAdded, 0, u"5550000004"},  // "four": a new chat's first message
        {MessageAdded, 2, u"5550000001"},  // "again"
        {ChatInserted, 0, u""},            // 5550000004, the older of the touched chats, first
        {ChatInserted, 0, u""},            // then 5550000001 above it
    };
    EXPECT_EQ(recorder.events, expected);
}

TEST_F(UpdateChatsTest, AlertIsTheLastNewUnreadInboxMessageUnlessAlertsAreOff) {
    deliver(u"+15550000001", u"first", 1);
    deliver(u"+15550000002", u"second", 2);
    deliver(u"+15550000003", u"read already", 3, u"", 0, true);
    sent({{u"", u"+15550000004"}}, u"mine", 4);
    ASSERT_TRUE(engine->update_chats(false, false));
    ASSERT_TRUE(engine->alert_message);
    EXPECT_EQ(engine->alert_message->text(), u"second");

    engine->alerts_enabled = false;
    deliver(u"+15550000001", u"third", 5);
    ASSERT_TRUE(engine->update_chats(false, false));
    EXPECT_FALSE(engine->alert_message);
    std::uint32_t unread = 0;
    ASSERT_TRUE(reg_read_dword(kThreadlyKey, u"Unread", unread));
    EXPECT_EQ(unread, 3u);
}

TEST_F(UpdateChatsTest, DeletionsAreErasedFromTheLastChatsLastMessageUp) {
    const std::string a1 = deliver(u"+15550000001", u"a1", 1);
    deliver(u"+15550000001", u"a2", 2);
    const std::string a3 = deliver(u"+15550000001", u"a3", 3);
    deliver(u"+15550000002", u"b1", 4);
    const std::string b2 = deliver(u"+15550000002", u"b2", 5);
    ASSERT_TRUE(engine->update_chats(true, false));
    ASSERT_EQ(keys(), (std::vector<std::u16string>{u"5550000002", u"5550000001"}));
    recorder.events.clear();

    for (const std::string& id : {b2, a1, a3}) ASSERT_TRUE(device::delete_message(id));
    EXPECT_FALSE(engine->update_chats(true, false));
    EXPECT_EQ(recorder.events, (std::vector<RecordedEvent>{{MessageRemoved, 2, u"5550000001"},
                                                           {MessageRemoved, 0, u"5550000001"},
                                                           {MessageRemoved, 1, u"5550000002"}}));
    ASSERT_EQ(chat(u"5550000001")->messages.size(), 1u);
    EXPECT_EQ(chat(u"5550000001")->messages[0].text(), u"a2");
    ASSERT_EQ(chat(u"5550000002")->messages.size(), 1u);
    EXPECT_EQ(chat(u"5550000002")->messages[0].text(), u"b1");
}

TEST_F(UpdateChatsTest, DeletionElsewhereErasesTheMessageWithoutWritingAnything) {
    const std::string a = deliver(u"+15550000001", u"a", 1);
    deliver(u"+15550000001", u"b", 2);
    ASSERT_TRUE(engine->update_chats(true, false));
    std::filesystem::remove(cache_path());
    reg_delete_value(kThreadlyKey, u"Unread");
    recorder.events.clear();

    ASSERT_TRUE(device::delete_message(a));
    EXPECT_FALSE(engine->update_chats(true, false));
    EXPECT_EQ(recorder.events, (std::vector<RecordedEvent>{{MessageRemoved, 0, u"5550000001"}}));
    EXPECT_EQ(chat(u"5550000001")->messages.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(cache_path()));
    std::uint32_t unread = 0;
    EXPECT_FALSE(reg_read_dword(kThreadlyKey, u"Unread", unread));

    // The chat stays, empty, when its last message goes.
    ASSERT_TRUE(device::delete_message(ids(*chat(u"5550000001")).at(0)));
    EXPECT_FALSE(engine->update_chats(true, false));
    ASSERT_EQ(engine->chats.size(), 1u);
    EXPECT_TRUE(engine->chats[0]->messages.empty());
}

TEST_F(UpdateChatsTest, ADeletionAndAnArrivalBetweenTwoPassesAreBothSeen) {
    const std::string old = deliver(u"+15550000001", u"old", 1);
    ASSERT_TRUE(engine->update_chats(false, false));
    ASSERT_TRUE(device::delete_message(old));
    deliver(u"+15550000002", u"new", 2);
    recorder.events.clear();
    ASSERT_TRUE(engine->update_chats(true, false));
    EXPECT_TRUE(chat(u"5550000001")->messages.empty());
    ASSERT_NE(chat(u"5550000002"), nullptr);
    EXPECT_EQ(chat(u"5550000002")->messages.at(0).text(), u"new");
}

// Whatever a pass takes as its short way (only arrivals) or its long way (a merge of
// the whole folder), the chats come out as a fresh engine reads them from the store.
TEST_F(UpdateChatsTest, PassAfterPassTheChatsAreWhatAFreshReadFinds) {
    const auto snapshot = [this] {
        std::map<std::u16string, std::vector<std::string>> out;
        for (const auto& c : engine->chats) {
            // A chat left without messages stays in the list until a screen lets it go.
            if (c->messages.empty()) continue;
            std::vector<std::string> list = ids(*c);
            std::sort(list.begin(), list.end());
            out[c->key] = list;
        }
        return out;
    };
    std::vector<std::string> inbox;
    const struct {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"first messages", [&] {
             inbox.push_back(deliver(u"+15550000001", u"a1", 1));
             inbox.push_back(deliver(u"+15550000002", u"b1", 2));
             inbox.push_back(deliver(u"+15550000001", u"a2", 3));
             sent({{u"", u"+15550000001"}, {u"", u"+15550000002"}, {u"", u"+15550000003"}}, u"to three", 4);
         }},
        {"arrivals only", [&] {
             inbox.push_back(deliver(u"+15550000001", u"a3", 5));
             inbox.push_back(deliver(u"+15550000003", u"c1", 6));
         }},
        {"the newest gone and one arrived", [&] {
             ASSERT_TRUE(device::delete_message(inbox.back()));
             inbox.pop_back();
             inbox.push_back(deliver(u"+15550000002", u"b2", 7));
         }},
        {"an unreadable one arrived and the oldest is gone", [&] {
             add(incoming(u"", u"nobody"));
             ASSERT_TRUE(device::delete_message(inbox.front()));
             inbox.erase(inbox.begin());
         }},
        {"arrivals beside the unreadable one", [&] {
             inbox.push_back(deliver(u"+15550000004", u"d1", 8));
             sent({{u"", u"+15550000004"}}, u"to d", 9);
         }},
        {"the group message gone, one sent", [&] {
             const Chat* c = chat(u"5550000003");
             ASSERT_NE(c, nullptr);
             for (const std::string& id : ids(*c))
                 if (id != inbox.back()) device::delete_message(id);
             sent({{u"", u"+15550000002"}}, u"to b", 10);
         }},
    };
    for (const auto& step : steps) {
        step.change();
        engine->update_chats(true, false);
        const auto incremental = snapshot();
        engine.reset();
        std::filesystem::remove(cache_path());
        engine = std::make_unique<ChatEngine>();
        engine->add_listener(&recorder);
        engine->update_chats(false, false);
        EXPECT_EQ(incremental, snapshot()) << step.what;
    }
}

TEST_F(UpdateChatsTest, UnchangedFoldersAreOnlyCounted) {
    for (int i = 0; i < 30; ++i) deliver(u"+15550000001", u"m", i);
    sent({{u"", u"+15550000001"}}, u"s", 40);
    ASSERT_TRUE(engine->update_chats(false, false));
    device::reset_mapi_call_counts();
    device::set_mapi_trace(true);
    EXPECT_FALSE(engine->update_chats(false, false));
    EXPECT_EQ(device::mapi_call_count(device::MapiCall::GetProps), 4u);  // one per folder
    EXPECT_EQ(device::mapi_trace().size(), 4u);                            // and nothing else
    // Reading a message changes nothing the engine looks at.
    device::mark_message_read(ids(*chat(u"5550000001")).at(0));
    EXPECT_FALSE(engine->update_chats(false, false));
    EXPECT_EQ(device::mapi_trace().size(), 8u);
}

TEST_F(UpdateChatsTest, UnreadableMessagesAreSkippedAndLogged) {
    sent({}, u"draft without recipient", 1, device::SmsFolder::Drafts);
    device::StoredMessage nobody = incoming(u"", u"nobody");
    add(nobody);
    deliver(u"+15550000001", u"", 2);                                  // empty text
    deliver(u"+15550000002", std::u16string(10000, u'x'), 3);          // long text
    deliver(u"+15550000003", std::u16string{u'a', char16_t(0xD83D)}, 4);  // lone surrogate
    ASSERT_TRUE(engine->update_chats(false, false));
    EXPECT_EQ(engine->chats.size(), 3u);
    EXPECT_EQ(chat(u"5550000002")->messages.at(0).text().size(), 10000u);
    EXPECT_EQ(chat(u"5550000003")->messages.at(0).text(), (std::u16string{u'a', char16_t(0xD83D)}));
    EXPECT_EQ(occurrences(log_text(), "can't read 0\n"), 1u);
    EXPECT_EQ(occurrences(log_text(), "can't read 2\n"), 1u);
    // Tried again at every rescan of its folder.
    sent({}, u"another draft", 5, device::SmsFolder::Drafts);
    EXPECT_FALSE(engine->update_chats(false, false));
    EXPECT_EQ(occurrences(log_text(), "can't read 2\n"), 3u);
}

// A store whose messages vanish between listing and reading.
class VanishingStore final : public SmsStore {
public:
    bool read_sms(Message& message) override {
        device::delete_message(std::string(reinterpret_cast<const char*>(message.id.data()), message.id.size()));
        return SmsStore::read_sms(message);
    }
};

TEST_F(UpdateChatsTest, MessageThatVanishesBeforeReadingIsSkipped) {
    deliver(u"+15550000001", u"gone", 1);
    ChatEngine::set_store_factory([] { return std::make_unique<VanishingStore>(); });
    engine->folder_row_counts.fill(-1);
    EXPECT_FALSE(engine->update_chats(true, false));
    EXPECT_TRUE(engine->chats.empty());
    EXPECT_NE(log_text().find("No message in read_sms\ncan't read 0\n"), std::string::npos);
}

TEST_F(UpdateChatsTest, BusyStoreLeavesChatsAloneAndTheNextPassCatchesUp) {
    deliver(u"+15550000001", u"a", 1);
    ASSERT_TRUE(engine->update_chats(false, false));
    deliver(u"+15550000001", u"b", 2);

    // Counting refused: nothing is erased.
    device::inject_mapi_fault({device::MapiCall::GetProps, device::kErrorBusy, device::kPrContentCount, 0, 1});
    EXPECT_FALSE(engine->update_chats(true, false));
    EXPECT_EQ(chat(u"5550000001")->messages.size(), 1u);
    // Listing refused half way: nothing is erased either.
    // (The two rows of the stores table come first.)
    device::inject_mapi_fault({device::MapiCall::QueryRows, device::kErrorBusy, 0, 2, 1});
    EXPECT_FALSE(engine->update_chats(true, false));
    EXPECT_EQ(chat(u"5550000001")->messages.size(), 1u);
    // Then everything arrives once, counted once.
    ASSERT_TRUE(engine->update_chats(true, false));
    EXPECT_EQ(chat(u"5550000001")->messages.size(), 2u);
    EXPECT_EQ(chat(u"5550000001")->unread_count, 2);
    for (const RecordedEvent& e : recorder.events) EXPECT_NE(e.kind, MessageRemoved);
}

TEST_F(UpdateChatsTest, PumpRunsOnlyWhenAsked) {
    deliver(u"+15550000001", u"a", 1);
    deliver(u"+15550000002", u"b", 2);
    int pumped = 0;
    engine->pump_hook = [&] { ++pumped; };
    ASSERT_TRUE(engine->update_chats(false, false));
    EXPECT_EQ(pumped, 0);
    deliver(u"+15550000003", u"c", 3);
    ASSERT_TRUE(engine->update_chats(false, true));
    EXPECT_GE(pumped, 3);  // after the folder that changed, the read and the filing
}

// A first start on a phone of thousands of messages lets go of what it read as it goes:
// the chats still get every message, in order, named after their first message, and
// the list shows each chat's last one; the top chats keep a screenful filled.
TEST_F(UpdateChatsTest, BigPassFilesEverythingAndKeepsTheNewestFilled) {
    constexpr int kMessages = 6'000, kPeople = 60;
    auto number = [](int person) { return u"+1555000" + to_utf16(std::to_string(1000 + person)); };
    std::vector<device::StoredMessage> list;
    int copies = 0;
    for (int i = 0; i < kMessages; ++i) {
        const int person = i % kPeople;
        // Times are a permutation of the reading order: filing order is not arrival order.
        const int minute = (i * 7'919) % kMessages;
        if (i % 97 == 0 && person > 0 && person + 1 < kPeople) {
            device::StoredMessage m = outgoing({{u"", number(person)}, {u"", number(person + 1)}}, u"to two");
            m.delivery_time = at(minute);
            list.push_back(std::move(m));
            ++copies;
            continue;
        }
        device::StoredMessage m = incoming(number(person), u"text " + to_utf16(std::to_string(i)));
        m.delivery_time = at(minute);
        m.flags = device::kMsgFlagRead;
        m.sender_name = person == 0 ? u"Later" : u"";
        list.push_back(std::move(m));
    }
    // Person 0's chat is named after its oldest message, which arrives late.
    device::StoredMessage* oldest = nullptr;
    for (device::StoredMessage& m : list)
        if (m.sender_name == u"Later" && (!oldest || m.delivery_time < oldest->delivery_time)) oldest = &m;
    oldest->sender_name = u"First";
    // The one unread message is older than the rest of its chat.
    list[5].flags = 0;
    list[5].delivery_time = at(-1);
    ASSERT_TRUE(device::add_messages(list, true));

    ASSERT_TRUE(engine->update_chats(false, false));
    ASSERT_EQ(engine->chats.size(), static_cast<std::size_t>(kPeople));
    std::size_t total = 0;
    for (std::size_t c = 0; c < engine->chats.size(); ++c) {
        Chat& chat = *engine->chats[c];
        total += chat.messages.size();
        for (std::size_t m = 1; m < chat.messages.size(); ++m)
            EXPECT_LT(compare_messages(chat.messages[m - 1], chat.messages[m]), 0) << "chat " << c;
        const std::size_t kept = c < ChatEngine::kChatsFilledAfterBigPass ? ChatEngine::kFilledPerChat : 1;
        for (std::size_t m = 0; m < chat.messages.size(); ++m) {
            const Message& message = chat.messages[m];
            const bool newest = m + kept >= chat.messages.size();
            EXPECT_EQ(message.has_details(), newest) << "chat " << c << " message " << m;
            if (newest) {
                EXPECT_FALSE(message.date_text().empty());
            }
        }
        // Anything let go reads back into the chat it was filed in.
        for (Message& message : chat.messages) {
            ASSERT_TRUE(engine->read_message_if_needed(message));
            if (message.incoming()) {
                EXPECT_TRUE(keys_match(chat_key_of(message), chat.key));
            }
        }
    }
    EXPECT_EQ(total, static_cast<std::size_t>(kMessages + copies));
    EXPECT_EQ(chat(u"5550001000")->name, u"First");
    ASSERT_TRUE(engine->alert_message);
    EXPECT_EQ(engine->alert_message->text(), u"text 5");
    EXPECT_FALSE(engine->alert_message->date_text().empty());
}

TEST_F(UpdateChatsTest, SecondEngineIsFatal) {
    EXPECT_EXIT(ChatEngine second, ::testing::ExitedWithCode(kGluckExitStatus), "");
    EXPECT_EQ(ChatEngine::instance(), engine.get());
}

}  // namespace
}  // namespace threadly
