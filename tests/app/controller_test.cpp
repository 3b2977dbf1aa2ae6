// The controller on a headless screen: the three ways in, a second launch's command
// line, the engine's settings, the poll, and the new-message alert with its buttons.
#include "device/contacts_db.h"
#include "device/notifications.h"
#include "device/screen/screen.h"
#include "device/screen/window_system.h"
#include "platform/registry.h"
#include "screens/chat_item.h"
#include "screens/form_alert.h"
#include "skin/elements/richtext_element.h"
#include "screens/form_main.h"
#include "screens/form_splash.h"
#include "skin/elements/text_element.h"
#include "tests/app/program_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace threadly::testing {
namespace {

// Two sender numbers shared by the tests; the open: command in
// OpenWithANumberOpensItsChatAfterTheMainScreen spells out kAnna's digits literally, so changing
// this value means changing that command too.
constexpr char16_t kAnna[] = u"+491701234567";
constexpr char16_t kBen[] = u"+491709876543";

// Helpers over ProgramTest that let each test wait for a screen, press an alert button and read a
// message's state from the phone's store.
class ControllerTest : public ProgramTest {
protected:
    // The null check comes first: with no form shown, top_form() could be null too, and comparing
    // it with a null main_form() would then count as shown.
    bool main_shown() { return controller->main_form() && app->top_form() == controller->main_form(); }
    bool alert_shown() { return controller->alert_form() && app->top_form() == controller->alert_form(); }
    // Starts normally and waits for the main screen.
    void start_main(const std::u16string& command = u"") {
        start(command);
        // A fatal assertion inside a helper only leaves the helper, not the calling test, so
        // callers of start_main go on even if the main screen never appeared.
        ASSERT_TRUE(advance_until([this] { return main_shown(); }));
    }
    // A click on one of the alert's buttons, as the form passes it on.
    void click(Button& button) {
        // The button is pressed through its listener rather than through pointer input, so the
        // alert's layout and position on screen play no part in these tests.
        ButtonListener* listener = button.listener();
        ASSERT_NE(listener, nullptr);
        listener->on_click(button, ButtonEvent{0, 0, 1});
        // serve() follows so that whatever the click set off is handled before the caller checks
        // the outcome.
        serve();
    }
    // A message that is no longer in the store counts as not unread here, and one whose flags are
    // absent counts as unread, because a missing value is read as 0.
    bool unread_in_store(const std::string& id) {
        const auto found = device::find_message(id);
        return found && (found->flags.value_or(0) & device::kMsgFlagRead) == 0;
    }
};

// A normal start shows the splash with its start timer and no main form; only after the splash has
// gone does the engine's chat show up as a list row.
TEST_F(ControllerTest, ANormalStartShowsTheSplashThenTheMainScreen) {
    deliver(kAnna, u"Hello");
    start(u"");
    ASSERT_NE(controller->splash_form(), nullptr);
    EXPECT_EQ(app->top_form(), controller->splash_form());
    EXPECT_TRUE(controller->start_timer_running());
    EXPECT_EQ(controller->main_form(), nullptr);
    ASSERT_TRUE(advance_until([this] { return main_shown(); }));
    EXPECT_EQ(controller->splash_form(), nullptr);
    // One form, not two: the splash is closed and not merely covered by the main screen.
    EXPECT_EQ(app->form_count(), 1u);
    EXPECT_EQ(engine().chats.size(), 1u);
    EXPECT_EQ(controller->main_form()->list().count(), 1);
    EXPECT_TRUE(controller->update_timer_running());
}

// The work area and the list follow the screen's new shape after a quarter turn and return to
// portrait when it is turned back.
TEST_F(ControllerTest, ATurnedPhoneGetsTheMainScreenLaidOutAcrossIt) {
    deliver(kAnna, u"Hello");
    start_main();
    // Precondition: the headless screen starts upright, narrower than it is tall.
    EXPECT_LT(app->work_area().width, app->work_area().height);
    ASSERT_TRUE(device::rotate_screen(90));
    serve();
    // A little time passes so that the change of shape can reach the layout before it is measured.
    advance(20);
    const device::ScreenState screen = device::screen_state();
    EXPECT_EQ(app->work_area().width, screen.width);
    EXPECT_EQ(app->work_area().height, screen.height);
    EXPECT_GT(app->work_area().width, app->work_area().height);
    EXPECT_EQ(controller->main_form()->list().size().width, screen.width);
    ASSERT_TRUE(device::rotate_screen(0));
    serve();
    advance(20);
    EXPECT_LT(app->work_area().width, app->work_area().height);
}

TEST_F(ControllerTest, OpenWithANumberOpensItsChatAfterTheMainScreen) {
    deliver(kAnna, u"Hello");
    deliver(kBen, u"Later");
    start(u"open:+491701234567");
    EXPECT_EQ(app->top_form(), controller->splash_form());
    // The wait is for the main form to exist rather than to be on top, because the opened
    // conversation will cover it.
    ASSERT_TRUE(advance_until([this] { return controller->main_form() != nullptr; }));
    const std::size_t anna = chat_position(kAnna);
    ASSERT_LT(anna, engine().chats.size());
    // Opened: its count is cleared, in the list and in the store.
    EXPECT_EQ(engine().chats[anna]->unread_count, 0);
    // Ben's count stays at 1, so only the chat named in the command is cleared.
    EXPECT_EQ(engine().chats[chat_position(kBen)]->unread_count, 1);
    // The engine's recipient filter is set to the key of the opened chat.
    EXPECT_EQ(engine().recipient_filter, engine().chats[anna]->key);
    // The conversation is in front, over the main screen.
    ASSERT_TRUE(advance_until([this] { return app->top_form() == &controller->main_form()->conversation(); }));
    EXPECT_EQ(controller->main_form()->conversation().chat(), engine().chats[anna].get());
}

// An unknown number gets a new, empty chat placed at index 0, ahead of Anna's existing one, and a
// row of its own.
TEST_F(ControllerTest, OpenWithANumberWithoutAChatMakesAnEmptyOneAtTheTop) {
    deliver(kAnna, u"Hello");
    start(u"open:+4930555000");
    ASSERT_TRUE(advance_until([this] {
        return controller->main_form() && app->top_form() == &controller->main_form()->conversation();
    }));
    ASSERT_EQ(engine().chats.size(), 2u);
    EXPECT_EQ(engine().chats[0]->number, u"+4930555000");
    EXPECT_TRUE(engine().chats[0]->messages.empty());
    EXPECT_EQ(controller->main_form()->list().count(), 2);
    // The empty chat keeps its row through the list's updates.
    advance(1500);
    // Still two chats after 1.5 s, so the list's periodic updates do not drop a chat only because
    // it has no messages.
    EXPECT_EQ(engine().chats.size(), 2u);
}

TEST_F(ControllerTest, BadOpenCommandsOpenAChatOrNothingAndNeverCrash) {
    // Ten thousand digits: such a number is expected to open nothing.
    const std::u16string long_number(10000, u'7');
    // Each case says whether a new chat may appear. The control-character command is written as
    // two joined literals so that the hex escape \x02 does not run on into the digits 12.
    const struct {
        std::u16string command;
        bool opens;
    } cases[] = {
        {u"open:", false},
        {u"open:" + long_number, false},
        {u"open:abcdef", true},
        {u"open:\x01\x02" u"12\n3\x7f", true},
        {u"open:   ", false},
    };
    deliver(kAnna, u"Hello");
    start_main();
    // All cases run against the same program, so chats from earlier cases are still present when a
    // later case starts.
    for (const auto& c : cases) {
        const std::size_t before = engine().chats.size();
        controller->on_command_line(c.command);
        serve();
        advance(50);
        // An empty conversation left for another one goes from the list.
        EXPECT_LE(engine().chats.size(), before + (c.opens ? 1 : 0)) << to_utf8(c.command.substr(0, 20));
        if (c.opens) {
            // A chat that opens sits at the top and is empty.
            EXPECT_TRUE(engine().chats[0]->messages.empty());
        }
        // The list always has exactly one row per chat.
        EXPECT_EQ(controller->main_form()->list().count(), static_cast<std::int32_t>(engine().chats.size()));
        // No kept number may hold a character below a blank. The \x01, \x02 and \n of the fourth
        // case must therefore be gone, while \x7f, which lies above a blank, passes this check.
        for (const auto& chat : engine().chats)
            for (char16_t ch : chat->number) EXPECT_GE(ch, u' ');
    }
}

// Started for a new message, the program makes its engine directly with no splash, and after 100
// ms the inbox has been counted.
TEST_F(ControllerTest, MessageTwiceMakesTheEngineOnceAndRescansTheInbox) {
    start(kMessageCommand);
    ASSERT_NE(controller->engine(), nullptr);
    EXPECT_EQ(controller->splash_form(), nullptr);
    advance(100);
    EXPECT_NE(engine().folder_row_counts[Inbox], -1);
    ChatEngine* first = controller->engine();
    // A second message command reuses the same engine and resets the inbox count to -1, which is
    // what the test name calls rescanning.
    controller->on_command_line(kMessageCommand);
    EXPECT_EQ(controller->engine(), first);
    EXPECT_EQ(controller->engines_created(), 1);
    EXPECT_EQ(engine().folder_row_counts[Inbox], -1);
    // Nothing was delivered, so there is no alert: a message start shows neither the main screen
    // nor any other form.
    EXPECT_EQ(controller->main_form(), nullptr);
    EXPECT_EQ(app->form_count(), 0u);
}

TEST_F(ControllerTest, ASecondLaunchDuringTheSplashStartsNoSecondSplash) {
    start(u"");
    FormSplash* splash = controller->splash_form();
    const std::size_t forms = app->form_count();
    // A launch with an empty command while the splash is up keeps that splash and adds no form.
    controller->on_command_line(u"");
    serve();
    EXPECT_EQ(controller->splash_form(), splash);
    EXPECT_EQ(app->form_count(), forms);
    ASSERT_TRUE(advance_until([this] { return main_shown(); }));
    // Only one engine is made across both launches.
    EXPECT_EQ(controller->engines_created(), 1);
}

TEST_F(ControllerTest, TheEngineTakesOverThePhonesNewSmsHandling) {
    // Options is preset to 0x1F. After start it reads 0x17, that is 0x1F with the 0x08 bit
    // cleared, and all other bits are left as they were.
    ASSERT_TRUE(reg_write_dword(kSmsNotificationClassKey, u"Options", 0x1F));
    start_main();
    std::uint32_t value = 0;
    EXPECT_TRUE(reg_read_dword(kMachineInboxSettingsKey, u"SMSNoSentMsg", value));
    EXPECT_EQ(value, 1u);
    EXPECT_TRUE(reg_read_dword(kSmsNotificationClassKey, u"Options", value));
    EXPECT_EQ(value, 0x17u);
    EXPECT_TRUE(device::notification_exists(u"Orvano.Threadly.message"));
}

// Each round ends the program through controller.reset(). With alerts on, the notification
// registration and SMSNoSentMsg stay behind; with alerts off, both are gone and Alerts is stored
// as 0.
TEST_F(ControllerTest, AfterExitTheRegistrationStaysOnlyWithAlertsOn) {
    for (const bool alerts_on : {true, false}) {
        SCOPED_TRACE(alerts_on ? "alerts on" : "alerts off");
        start_main();
        if (!alerts_on) {
            std::vector<MenuItem> items;
            // Asking for the Alerts item's entries switches alerts over, here from on to off.
            controller->main_form()->get_items(controller->main_form()->menu(), u"Alerts", u"", items);
            EXPECT_FALSE(engine().alerts_enabled);
        }
        controller.reset();
        std::uint32_t value = 0;
        EXPECT_EQ(device::notification_exists(u"Orvano.Threadly.message"), alerts_on);
        EXPECT_EQ(reg_read_dword(kMachineInboxSettingsKey, u"SMSNoSentMsg", value), alerts_on);
        // 7 is a marker value. With alerts on, the Alerts value may be missing. With alerts off,
        // it must be readable and must be 0.
        std::uint32_t alerts = 7;
        EXPECT_TRUE(reg_read_dword(kThreadlyKey, u"Alerts", alerts) || alerts_on);
        if (!alerts_on) {
            EXPECT_EQ(alerts, 0u);
        }
    }
}

// Two messages close together give a single alert form, titled with the later sender and carrying
// an open: command for that sender. It is still the only form with that title 2.5 s later.
TEST_F(ControllerTest, TwoSmsWithinOneSecondGiveOneAlertForTheLater) {
    deliver(kAnna, u"First", u"", 1);
    deliver(kBen, u"Second");
    start(kMessageCommand);
    ASSERT_TRUE(advance_until([this] { return alert_shown(); }));
    EXPECT_EQ(app->form_count(), 1u);
    EXPECT_EQ(controller->alert_form()->title().text(), kBen);
    EXPECT_EQ(controller->alert_form()->command, std::u16string(u"open:") + kBen);
    advance(2500);
    EXPECT_EQ(app->form_count(), 1u);
    EXPECT_EQ(controller->alert_form()->title().text(), kBen);
}

// A message arriving while the chat list is in front raises no alert but does add a chat. Once the
// window is minimised, the next message raises one.
TEST_F(ControllerTest, NoAlertWhileTheChatListIsInFrontOneWhileMinimised) {
    start_main();
    deliver(kAnna, u"Seen in the list");
    advance(1200);
    EXPECT_EQ(controller->alert_form(), nullptr);
    EXPECT_EQ(engine().chats.size(), 1u);
    app->minimize();
    serve();
    deliver(kBen, u"Needs an alert");
    ASSERT_TRUE(advance_until([this] { return alert_shown(); }));
    EXPECT_EQ(controller->alert_form()->title().text(), kBen);
}

// A store that is busy while the switch is on: no folder can be counted.
bool g_store_busy = false;
// A store whose folder state cannot be read while g_store_busy is set.
class BusyStore : public SmsStore {
public:
    // Because of the short-circuit, the real store is not asked at all while the switch is on.
    bool get_folder_state(int folder, FolderState& state) override {
        return !g_store_busy && SmsStore::get_folder_state(folder, state);
    }
};

TEST_F(ControllerTest, AStoreBusyDuringThePollIsReadAtTheNextSecondWithOneAlert) {
    // The factory is set before start() so that the engine made during start uses BusyStore. It is
    // set on ChatEngine itself, not on this fixture, which is why it is cleared at the end.
    ChatEngine::set_store_factory([] { return std::make_unique<BusyStore>(); });
    start_main();
    app->minimize();
    serve();
    g_store_busy = true;
    deliver(kAnna, u"While busy");
    // More than a second with the store busy: the missed poll raises no alert.
    advance(1100);
    EXPECT_EQ(controller->alert_form(), nullptr);
    g_store_busy = false;
    ASSERT_TRUE(advance_until([this] { return alert_shown(); }));
    EXPECT_EQ(controller->alert_form()->title().text(), kAnna);
    // Taken away, the alert is not raised again by the next passes.
    app->close_form(controller->alert_form(), false);
    // After 2.5 s the alert has not come back, the message was counted once, and closing the alert
    // left it unread.
    advance(2500);
    EXPECT_NE(app->top_form(), controller->alert_form());
    ASSERT_EQ(engine().chats.size(), 1u);
    EXPECT_EQ(engine().chats[0]->messages.size(), 1u);
    EXPECT_EQ(engine().chats[0]->unread_count, 1);
    ChatEngine::set_store_factory({});
}

// A newer message updates the alert already shown: it is the same form object with the new
// sender's title, and no second form is added.
TEST_F(ControllerTest, ANewerSmsReplacesTheAlertsContent) {
    deliver(kAnna, u"First");
    start(kMessageCommand);
    ASSERT_TRUE(advance_until([this] { return alert_shown(); }));
    FormAlert* alert = controller->alert_form();
    deliver(kBen, u"Second");
    ASSERT_TRUE(advance_until([&] { return alert->title().text() == kBen; }));
    EXPECT_EQ(controller->alert_form(), alert);
    EXPECT_EQ(app->form_count(), 1u);
}

// The contact is stored as +49 170 1234567 and the message comes from 01701234567. The alert's
// title still carries both of the contact's names, so the two forms of the number are matched.
TEST_F(ControllerTest, TheAlertNamesTheContactOfANumberStoredWithACountryPrefix) {
    // The contact is added through the phone tool, which must exit with 0.
    ASSERT_EQ(run_tool("threadly-phone", {"contact", "add", "--first", "Anna", "--last", "Berg", "--mobile",
                                          "+49 170 1234567"}),
              0);
    deliver(u"01701234567", u"Hi, it's me");
    start(kMessageCommand);
    ASSERT_TRUE(advance_until([this] { return alert_shown(); }));
    const std::u16string title = controller->alert_form()->title().text();
    EXPECT_NE(title.find(u"Anna"), std::u16string::npos) << to_utf8(title);
    EXPECT_NE(title.find(u"Berg"), std::u16string::npos) << to_utf8(title);
}

// A contact added and then changed in the phone's contacts program while the program
// runs: the phone tells the main window, and the chat takes the name and then the new
// one, without a restart.
TEST_F(ControllerTest, ContactsChangedWhileTheProgramRunsNameTheChats) {
    deliver(kAnna, u"Hello");
    start_main();
    // The chat is looked up by position on each call because adding a name may move it. at()
    // throws if the chat has gone.
    const auto chat_name = [this] { return engine().chats.at(chat_position(kAnna))->name; };
    // The phone's watcher looks a few times a second: wait for it, with a deadline.
    const auto until_named = [&](const std::u16string& name) {
        // The deadline is measured in real time, not in advanced time, because the watcher is not
        // driven by advance().
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (chat_name() != name && std::chrono::steady_clock::now() < deadline) {
            advance(40);
            std::this_thread::yield();
        }
        // The final name is returned, so a timeout reports the name actually shown.
        return chat_name();
    };
    namespace cp = device::contact_property;
    // The returned id is what contacts_update needs below.
    const std::uint32_t oid =
        device::contacts_add({{cp::kFirstName, u"Anna"}, {cp::kLastName, u"Berg"}, {cp::kMobileTel, u"+49 170 1234567"}});
    // The chat name puts the last name first.
    EXPECT_EQ(until_named(u"Berg Anna"), u"Berg Anna");
    // Only the first name changes; the last name stays Berg.
    ASSERT_TRUE(device::contacts_update(oid, {{cp::kFirstName, u"Annika"}}));
    EXPECT_EQ(until_named(u"Berg Annika"), u"Berg Annika");
}

TEST_F(ControllerTest, AnAlphanumericSendersAlertOpensThatSendersChat) {
    deliver(u"TAXI", u"Your car is here");
    start(kMessageCommand);
    ASSERT_TRUE(advance_until([this] { return alert_shown(); }));
    EXPECT_EQ(controller->alert_form()->command, u"open:TAXI");
    EXPECT_EQ(controller->alert_form()->title().text(), u"TAXI");
    // View on an alert for an alphanumeric sender opens that sender's own chat and clears its
    // count.
    click(controller->alert_form()->view_button());
    ASSERT_TRUE(advance_until([this] { return controller->main_form() != nullptr; }));
    ASSERT_EQ(engine().chats.size(), 1u);  // the sender's own chat, no new one
    EXPECT_EQ(engine().chats[0]->unread_count, 0);
    // Its row still shows the message.
    advance(100);
    ASSERT_FALSE(controller->main_form()->list().items().empty());
    // The first materialised row must be a ChatItem; dynamic_cast gives null for any other item
    // type.
    const auto* row = dynamic_cast<ChatItem*>(controller->main_form()->list().items().front());
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->body().flow().empty());
}

// Cancel on an alert that the program was started for posts quit and marks the message read in the
// store.
TEST_F(ControllerTest, DismissingAnAlertEndsAProgramStartedForIt) {
    const std::string id = deliver(kAnna, u"Hello");
    start(kMessageCommand);
    ASSERT_TRUE(advance_until([this] { return alert_shown(); }));
    click(controller->alert_form()->cancel_button());
    EXPECT_TRUE(quit_posted);
    EXPECT_FALSE(unread_in_store(id));
}

// With the main screen running, Cancel minimises the window instead of quitting, and still marks
// the message read.
TEST_F(ControllerTest, DismissingAnAlertOverTheMainScreenMinimises) {
    start_main();
    app->minimize();
    serve();
    const std::string id = deliver(kAnna, u"Hello");
    ASSERT_TRUE(advance_until([this] { return alert_shown(); }));
    click(controller->alert_form()->cancel_button());
    EXPECT_FALSE(quit_posted);
    EXPECT_TRUE(device::is_minimized(window()));
    EXPECT_FALSE(unread_in_store(id));
}

// If another program comes to the front while only the alert is shown, the program posts quit.
TEST_F(ControllerTest, SwitchingAwayFromAnAlertOnlyProgramEndsIt) {
    deliver(kAnna, u"Hello");
    start(kMessageCommand);
    ASSERT_TRUE(advance_until([this] { return alert_shown(); }));
    device::another_program_in_front();
    serve();
    EXPECT_TRUE(quit_posted);
}

// If another program comes to the front while the main screen exists, the alert goes away without
// quitting. Unlike Cancel, this leaves the message unread.
TEST_F(ControllerTest, SwitchingAwayWithTheMainScreenDismissesTheAlertUnread) {
    start_main();
    app->minimize();
    serve();
    const std::string id = deliver(kAnna, u"Hello");
    ASSERT_TRUE(advance_until([this] { return alert_shown(); }));
    device::another_program_in_front();
    serve();
    EXPECT_FALSE(quit_posted);
    EXPECT_NE(app->top_form(), controller->alert_form());
    EXPECT_TRUE(unread_in_store(id));
}

// View from a minimised, running program restores the window and puts the conversation over the
// main screen, which stays at form index 0.
TEST_F(ControllerTest, ViewOnTheAlertOfARunningProgramOpensTheChatOverTheMainScreen) {
    start_main();
    app->minimize();
    serve();
    deliver(kAnna, u"Hello");
    ASSERT_TRUE(advance_until([this] { return alert_shown(); }));
    click(controller->alert_form()->view_button());
    // The conversation opens over the main screen.
    ASSERT_TRUE(advance_until([this] { return app->top_form() == &controller->main_form()->conversation(); }));
    EXPECT_EQ(app->form_at(0), controller->main_form());
    EXPECT_EQ(engine().chats[chat_position(kAnna)]->unread_count, 0);
    EXPECT_FALSE(device::is_minimized(window()));
}

// A phone turned on its side keeps the full-screen surface, laid out for the new shape.
TEST_F(ControllerTest, ATurnedScreenKeepsFullScreenDrawingInItsNewShape) {
    deliver(kAnna, u"Hello");
    start_main();
    // Precondition: the program is drawing directly in full screen before any turn.
    ASSERT_TRUE(app->direct());
    const ScreenMetrics upright = app->work_area();
    for (int degrees : {90, 180, 270, 0}) {
        ASSERT_TRUE(device::rotate_screen(degrees));
        serve();
        advance(100);
        EXPECT_TRUE(app->direct()) << degrees;
        const ScreenMetrics turned = app->work_area();
        // The orientation is counted in quarter turns, so 270 degrees gives 3.
        EXPECT_EQ(turned.orientation, degrees / 90);
        // At 90 and 270 degrees, width and height swap relative to upright; at 180 they keep the
        // upright values.
        const bool sideways = degrees % 180 != 0;
        EXPECT_EQ(turned.width, sideways ? upright.height : upright.width) << degrees;
        EXPECT_EQ(controller->main_form()->size().width, turned.width) << degrees;
    }
}

}  // namespace
}  // namespace threadly::testing
