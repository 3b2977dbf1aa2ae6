// The conversation screen on a scratch phone: a headless shell, a chat engine over the
// phone's store, the test skin, and helpers that put messages on the phone and drive
// the form as a person would (taps, menu rows, characters).
#pragma once

#include "chat/chat_engine.h"
#include "device/message_admin.h"
#include "device/screen/screen.h"
#include "device/screen/window_system.h"
#include "platform/text.h"
#include "screens/form_chat.h"
#include "skin/file/properties.h"
#include "tests/framework/shell_fixture.h"
#include "tests/screens/chat_skin.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <memory>
#include <string>
#include <vector>

namespace threadly::testing {

// Records what the form asks of the screens around it.
class ChatHooks : public FormChatListener {
public:
    void on_pick_recipients(FormChat&) override { calls.push_back(u"pick_recipients"); }
    void on_insert_contact(FormChat&) override { calls.push_back(u"insert_contact"); }
    void on_insert_template(FormChat&) override { calls.push_back(u"insert_template"); }
    void on_chat_closed(FormChat&) override { calls.push_back(u"closed"); }
    std::vector<std::u16string> calls;
};

class ChatScreenTest : public ShellTest {
protected:
    // 2026-01-05 09:00 UTC as a FILETIME, and steps of a minute and a day.
    static constexpr std::int64_t kMorning = 134'120'772'000'000'000LL;
    static constexpr std::int64_t kMinute = 600'000'000LL;
    static constexpr std::int64_t kDay = 864'000'000'000LL;

    ChatScreenTest() {
        app->set_direct(0);
        reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Orvano", u"Log", 1);
        load_skin(kChatSkin);
        // The English texts, as built next to the programs.
        properties.load_language_bytes(read_bytes(bin_dir() + "/english.lng"), u"%app_path%/english.lng");
    }
    ~ChatScreenTest() override {
        form.reset();
        while (app->form_count() > 0) app->close_form(app->top_form(), false);
        engine.reset();
        ChatEngine::set_store_factory({});
    }

    // At the phone's density: the skin is designed at 96 dots per inch.
    void load_skin(const std::string& xml) {
        const std::uint32_t scale = Properties::scale_for_dpi(app->work_area().dpi);
        ASSERT_TRUE(properties.load_skin_bytes(compile_skin(xml), device_.app_dir(), scale,
                                               u"%app_path%/skins/bin/test.skin"));
    }

    static std::string deliver(const std::u16string& from, const std::u16string& text, std::int64_t time) {
        device::StoredMessage m;
        m.flags = 0;
        m.message_class = device::kClassSms;
        m.sender_name = u"";
        m.sender_address = from;
        m.subject = text;
        m.delivery_time = time;
        std::vector<device::StoredMessage> list{std::move(m)};
        EXPECT_TRUE(device::add_messages(list));
        return list.front().entry_id;
    }
    static std::string sent(const std::u16string& to, const std::u16string& text, std::int64_t time) {
        device::StoredMessage m;
        m.folder = device::SmsFolder::SentItems;
        m.flags = device::kMsgFlagFromMe | device::kMsgFlagRead;
        m.message_class = device::kClassSms;
        m.recipients = {device::StoredRecipient{u"", to}};
        m.subject = text;
        m.delivery_time = time;
        std::vector<device::StoredMessage> list{std::move(m)};
        EXPECT_TRUE(device::add_messages(list));
        return list.front().entry_id;
    }

    // The engine reads the phone, names its chats, and the form is built.
    void start() {
        engine = std::make_unique<ChatEngine>();
        engine->update_chats(false, false);
        engine->load_contacts();
        form = std::make_unique<FormChat>(properties, *engine, &hooks);
    }
    Chat* chat_of(const std::u16string& number) {
        const std::size_t at = engine->find_chat(chat_key(u"", number));
        return at < engine->chats.size() ? engine->chats[at].get() : nullptr;
    }
    // As the main screen opens a conversation: the chat's entries selected, the form
    // given the chat and shown.
    void open(const std::u16string& number) {
        Chat* chat = chat_of(number);
        ASSERT_NE(chat, nullptr);
        engine->select_matching(chat->number);
        form->set_chat(chat);
        if (app->top_form() != form.get()) app->show_form(form.get(), false, false);
        frames();
    }
    void frames(int n = 12) {
        for (int i = 0; i < n; ++i) {
            clock += 40;
            app->tick(true);
        }
    }
    // A stylus tap at a point of the screen (screen coordinates).
    void tap_at(int x, int y) {
        const device::Rect at = device::window_rect(window());
        device::input_pointer(device::PointerAction::Down, at.left + x, at.top + y);
        device::input_pointer(device::PointerAction::Up, at.left + x, at.top + y);
        drain();
        frames(2);
    }
    void tap(const Element& element) {
        tap_at(element.position().x + element.size().width / 2, element.position().y + element.size().height / 2);
    }
    // Opens the message menu on a message, as a tap on its row does.
    void activate_message(std::int32_t index) {
        form->list().provider()->on_item_activated(form->list(), index);
        frames(2);
    }
    // Chooses the menu's row with the id, as a tap on it does.
    void choose(const std::u16string& id) {
        Menu& menu = form->menu();
        const std::vector<MenuItem>& items = menu.items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].id != id) continue;
            menu.list()->provider()->on_item_activated(*menu.list(), static_cast<std::int32_t>(i));
            frames(2);
            return;
        }
        ADD_FAILURE() << "no menu row " << to_utf8(id);
    }
    std::vector<std::u16string> menu_ids() const {
        std::vector<std::u16string> ids;
        for (const MenuItem& item : form->menu().items()) ids.push_back(item.id);
        return ids;
    }
    void type(const std::u16string& text) {
        for (char16_t c : text) form->on_char(std::u16string_view(&c, 1));
    }

    Properties properties;
    std::unique_ptr<ChatEngine> engine;
    ChatHooks hooks;
    std::unique_ptr<FormChat> form;
};

}  // namespace threadly::testing
