// The conversation screen driven only through the phone, as a person would: threadly-phone
// taps, types and takes shots while this process serves the screen. The shots go to
// THREADLY_SHOT_DIR when it is set (to look at them), else into the scratch phone.
#include "device/screen/remote.h"
#include "tests/screens/chat_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace threadly {
namespace {

class ChatThroughThePhone : public testing::ChatScreenTest {
protected:
    int phone(const std::vector<std::string>& args, std::string* output = nullptr) {
        return run_phone_serving(*app, clock, args, output);
    }
    // A tap in the middle of an element, in the phone's screen coordinates.
    void tap_on(const Element& element) {
        const device::Rect at = device::window_rect(window());
        const int x = at.left + element.position().x + element.size().width / 2;
        const int y = at.top + element.position().y + element.size().height / 2;
        ASSERT_EQ(phone({"screen", "tap", std::to_string(x), std::to_string(y)}), 0);
    }
    void shot(const std::string& name) {
        const char* dir = std::getenv("THREADLY_SHOT_DIR");
        const std::string file = (dir && *dir ? std::string(dir) : device_.root()) + "/" + name + ".png";
        ASSERT_EQ(phone({"screen", "shot", file}), 0);
        device::Frame frame;
        ASSERT_TRUE(device::read_png(file, frame));
        EXPECT_GT(frame.width, 0);
    }
    std::string edit_text() {
        std::string dump;
        EXPECT_EQ(phone({"screen", "dump", "--json"}, &dump), 0);
        const std::string key = "\"id\": \"edit\"";
        const std::size_t at = dump.find(key);
        if (at == std::string::npos) return "<no edit>";
        const std::size_t text = dump.find("\"text\": \"", at);
        const std::size_t end = dump.find('"', text + 9);
        return dump.substr(text + 9, end - text - 9);
    }
};

TEST_F(ChatThroughThePhone, OpenTypeSendDeleteAndForward) {
    deliver(u"+491701234567", u"Hi! Are we still on for tonight? :-)", kMorning);
    sent(u"+491701234567", u"Yes, 8 pm at the usual place. I'll bring the tickets.", kMorning + 3 * kMinute);
    deliver(u"+491701234567", u"Great, the menu is at www.example.org/menu or call me on +49 170 1234567",
            kMorning + 5 * kMinute);
    deliver(u"+491701234567", u"Привет! Running late, sorry \U0001F600", kMorning + kDay);
    deliver(u"5550002", u"Lunch tomorrow?", kMorning);
    start();
    Chat* chat = chat_of(u"+491701234567");
    chat->name = u"Anna Lee";
    chat->label = u"mobile";
    open(u"+491701234567");
    shot("chat");

    // Keys without the native edit reach the editor through the form.
    ASSERT_EQ(phone({"screen", "type", "On my way"}), 0);
    EXPECT_EQ(edit_text(), "On my way");
    // A tap on the editor brings the native edit; typing goes on there.
    tap_on(form->edit());
    ASSERT_TRUE(form->edit().has_focus());
    ASSERT_EQ(phone({"screen", "type", ", 10 minutes"}), 0);
    EXPECT_EQ(edit_text(), "On my way, 10 minutes");
    EXPECT_EQ(to_utf8(form->symbols()->text()), "1 SMS (139)");
    shot("typing");

    tap_on(form->send_button());
    EXPECT_EQ(edit_text(), "");
    EXPECT_FALSE(form->edit().has_focus());
    // The phone's messaging program moves it from the Outbox to the sent items.
    EXPECT_TRUE(pump_until([] {
        for (const device::StoredMessage& m : device::list_messages(device::SmsFolder::SentItems))
            if (m.subject.value_or(u"") == u"On my way, 10 minutes") return true;
        return false;
    }));
    // The engine's next pass brings the sent message into the chat, at the bottom.
    engine->update_chats(true, false);
    frames(30);
    EXPECT_EQ(chat->messages.back().text(), u"On my way, 10 minutes");
    shot("sent");

    // A tap on a message opens its menu; "Delete message" takes it away.
    const std::int32_t before = form->list().count();
    VListItem* first = nullptr;
    for (VListItem* item : form->list().items())
        if (!first || item->index() < first->index()) first = item;
    ASSERT_NE(first, nullptr);
    const std::u16string deleted = chat->messages[static_cast<std::size_t>(first->index())].text();
    tap_on(*first);
    ASSERT_EQ(app->top_form(), &form->menu());
    shot("message-menu");
    const std::vector<MenuItem>& items = form->menu().items();
    ASSERT_EQ(items[0].id, u"DeleteSMS");
    ASSERT_FALSE(form->menu().list()->items().empty());
    tap_on(*form->menu().list()->items()[0]);
    EXPECT_EQ(form->list().count(), before - 1);
    EXPECT_EQ(app->top_form(), form.get());
    for (const Message& m : chat->messages) EXPECT_NE(m.text(), deleted);

    // Forward the last message into the other chat.
    form->list().scroll_to(form->list().count() - 1);
    frames();
    VListItem* last = nullptr;
    for (VListItem* item : form->list().items())
        if (!last || item->index() > last->index()) last = item;
    ASSERT_NE(last, nullptr);
    const std::u16string forwarded = chat->messages[static_cast<std::size_t>(last->index())].text();
    tap_on(*last);
    ASSERT_EQ(app->top_form(), &form->menu());
    tap_on(*form->menu().list()->items()[1]);  // "Forward"
    frames();
    EXPECT_EQ(app->top_form(), nullptr);
    open(u"5550002");
    EXPECT_EQ(form->edit().get_text(), forwarded);
    shot("forwarded");

    // The chat menu, and the offer of the contacts application from the title.
    tap_on(form->menu_button());
    ASSERT_EQ(app->top_form(), &form->menu());
    shot("chat-menu");
    ASSERT_EQ(phone({"screen", "key", "Backspace"}), 0);
    frames();
    tap_on(form->title_button());
    frames();
    shot("offer");
}

}  // namespace
}  // namespace threadly
