// A chat engine on a scratch phone, with a listener that records every event.
#pragma once

#include "chat/chat_engine.h"
#include "tests/phone/phone_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace threadly::testing {

// An event reduced to comparable values. The defaulted `==` lets whole vectors be compared with
// `EXPECT_EQ`.
struct RecordedEvent {
    std::int32_t kind;
    std::int32_t index;
    std::u16string key;  // of the event's chat, when it has one
    bool operator==(const RecordedEvent&) const = default;
};

class EventRecorder final : public ChatListener {
public:
    void on_chat_event(const ChatEvent& event) override {
        // Events without a chat are recorded with an empty key, as the tests expect for
        // `ChatInserted` and `ChatRemoved`.
        events.push_back({event.kind, event.index, event.chat ? event.chat->key : u""});
    }
    std::vector<RecordedEvent> events;
};

class EngineTest : public PhoneTest {
protected:
    void SetUp() override {
        PhoneTest::SetUp();
        // Each test gets a new engine with the recorder already listening, so events from the
        // first update onward are captured.
        engine = std::make_unique<ChatEngine>();
        engine->add_listener(&recorder);
    }
    void TearDown() override {
        // The engine is destroyed before the store factory is reset and the phone torn down, so it
        // never outlives the scratch phone. The factory is cleared so a store set by one test does
        // not carry into the next.
        engine.reset();
        ChatEngine::set_store_factory({});
        PhoneTest::TearDown();
    }

    // A message arriving at UTC minute `minute` of a fixed day.
    static std::int64_t at(int minute) { return 133'000'000'000'000'000LL + minute * 600'000'000LL; }
    // Report 1 files the message as a delivery report and 2 as a non-delivery report. `read` sets
    // the read flag. Returns the id `add` gives the stored message.
    static std::string deliver(const std::u16string& from, const std::u16string& text, int minute,
                               const std::u16string& name = u"", std::int32_t report = 0, bool read = false) {
        device::StoredMessage m = incoming(from, text);
        m.sender_name = name;
        m.delivery_time = at(minute);
        m.flags = read ? device::kMsgFlagRead : 0;
        if (report == 1) m.message_class = device::kClassDeliveryReport;
        if (report == 2) m.message_class = device::kClassNonDeliveryReport;
        return add(m);
    }
    // Outgoing to the given recipients, filed in Sent Items unless another folder is passed.
    static std::string sent(std::vector<device::StoredRecipient> to, const std::u16string& text, int minute,
                            device::SmsFolder folder = device::SmsFolder::SentItems) {
        device::StoredMessage m = outgoing(std::move(to), text);
        m.folder = folder;
        m.delivery_time = at(minute);
        return add(m);
    }

    // Returns null when `find_chat` gives an index past the end, so tests can assert that a chat
    // is absent.
    Chat* chat(const std::u16string& key) {
        const std::size_t at = engine->find_chat(key);
        return at < engine->chats.size() ? engine->chats[at].get() : nullptr;
    }
    std::vector<std::u16string> keys() const {
        std::vector<std::u16string> out;
        for (const auto& c : engine->chats) out.push_back(c->key);
        return out;
    }
    static std::vector<std::string> ids(const Chat& c) {
        std::vector<std::string> out;
        // The id's bytes are copied into a `std::string`, the same form `deliver` and `sent`
        // return, so ids can be compared directly.
        for (const Message& m : c.messages) out.emplace_back(reinterpret_cast<const char*>(m.id.data()), m.id.size());
        return out;
    }
    std::string cache_path() const { return device.app_dir() + "/cache"; }

    std::unique_ptr<ChatEngine> engine;
    EventRecorder recorder;
};

}  // namespace threadly::testing
