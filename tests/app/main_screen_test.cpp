// The main screen on a headless screen: rows kept in step with the chats, what a row
// shows, opening a chat, and the main menu's ids with backup and restore.
#include "chat/chat_keys.h"
#include "chat/contact_directory.h"
#include "device/screen/screen.h"
#include "device/screen/window_system.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "screens/chat_item.h"
#include "screens/form_main.h"
#include "skin/elements/multinode_element.h"
#include "skin/elements/richtext_element.h"
#include "skin/elements/text_element.h"
#include "tests/app/program_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace threadly::testing {
namespace {

// The same two sender numbers as in the controller tests.
constexpr char16_t kAnna[] = u"+491701234567";
constexpr char16_t kBen[] = u"+491709876543";

// Helpers for the main-screen tests: finding rows, calling menu entries by id, reading the message
// dialog and tapping elements.
class MainScreenTest : public ProgramTest {
protected:
    // This is only valid after start_main(), because the main form is dereferenced without a
    // check.
    FormMain& main() { return *controller->main_form(); }
    void start_main() {
        start(u"");
        ASSERT_TRUE(advance_until([this] { return controller->main_form() && app->top_form() == controller->main_form(); }));
        // A further 100 ms lets the screen run on before a test inspects its rows.
        advance(100);
    }
    // The materialised row of that index.
    ChatItem* row(std::int32_t index) {
        for (VListItem* item : main().list().items())
            if (item->index() == index) return dynamic_cast<ChatItem*>(item);
        return nullptr;
    }
    // get_items is asked with an id. This lists a submenu's entries, and for action ids such as
    // Backup, Exit or Minimize it carries out the action and lists nothing.
    std::vector<std::u16string> menu_ids(const std::u16string& id) {
        std::vector<MenuItem> items;
        main().get_items(main().menu(), id, u"", items);
        std::vector<std::u16string> ids;
        for (const MenuItem& item : items) ids.push_back(item.id);
        return ids;
    }
    // Empty when the dialog has no text element.
    std::u16string dialog_text() {
        TextElement* text = main().message_dialog().text();
        return text ? text->text() : u"";
    }
    // Taps the element's centre in screen coordinates: the window origin plus the element's
    // position plus half its size. For example, a window at (0, 26) and a 240×60 element at (0,
    // 100) give (120, 156).
    void tap(const Element& element) {
        const device::Rect at = device::window_rect(window());
        const int x = at.left + element.position().x + element.size().width / 2;
        const int y = at.top + element.position().y + element.size().height / 2;
        device::input_pointer(device::PointerAction::Down, x, y);
        device::input_pointer(device::PointerAction::Up, x, y);
        serve();
        advance(50);
    }
};

// A sender new to a running screen gets row 0, and the list stays scrolled to the top.
TEST_F(MainScreenTest, ANewCorrespondentsRowAppearsAtTheTop) {
    deliver(kAnna, u"Hello");
    start_main();
    deliver(kBen, u"New here");
    advance(1200);
    ASSERT_EQ(main().list().count(), 2);
    ChatItem* top = row(0);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->title()->text(), kBen);
    EXPECT_EQ(main().list().scroll_position(), 0);
}

// The element with id empty shows while there are no chats and hides once the first chat's row
// exists.
TEST_F(MainScreenTest, AnEmptyPhoneSaysThereIsNoChatUntilTheFirstArrives) {
    start_main();
    Element* empty = main().find_by_id(u"empty");
    ASSERT_NE(empty, nullptr);
    advance(100);
    EXPECT_TRUE(empty->visible());
    deliver(kAnna, u"Hello");
    advance(1200);
    ASSERT_EQ(main().list().count(), 1);
    EXPECT_FALSE(empty->visible());
}

TEST_F(MainScreenTest, ARowShowsNameCountDayAndIcon) {
    deliver(kAnna, u"One", u"", 3);
    deliver(kAnna, u"Two :-)", u"", 2);
    deliver(kBen, u"Read already", u"Ben", 1);
    start_main();
    // Rows are looked up by the engine's chat positions, because the test does not fix the order
    // of the two chats.
    const ChatItem* ben = row(static_cast<std::int32_t>(chat_position(kBen)));
    const ChatItem* anna = row(static_cast<std::int32_t>(chat_position(kAnna)));
    ASSERT_TRUE(ben && anna);
    EXPECT_EQ(ben->title()->text(), u"Ben");
    EXPECT_EQ(anna->title()->text(), kAnna);  // no name: the number
    EXPECT_FALSE(anna->type()->visible());  // no label
    EXPECT_TRUE(anna->unread()->visible());
    // Anna's two messages are counted as unread, shown in brackets.
    EXPECT_EQ(anna->unread()->text(), u"(2)");
    // The icon shows index 1 while the chat has unread messages and 0 once it is read, as the
    // opening test checks.
    EXPECT_EQ(anna->icon().shown_index(), 1u);
    EXPECT_FALSE(anna->body().flow().empty());
    // The day is five characters, for example 07.03.
    EXPECT_EQ(anna->day()->text().size(), 5u);
}

TEST_F(MainScreenTest, TheDayFollowsTheLocalesOrder) {
    // LC_ALL is saved so that the environment can be restored after the cases.
    const char* saved = std::getenv("LC_ALL");
    const std::string keep = saved ? saved : "";
    // Only the date fields are set; 7 March is used because day and month differ, so their order
    // is visible.
    SystemTime t;
    t.year = 2026;
    t.month = 3;
    t.day = 7;
    FileTime time = 0;
    ASSERT_TRUE(system_time_to_file_time(t, time));
    const struct {
        const char* locale;
        const char16_t* day;
    } cases[] = {{"de_DE.UTF-8", u"07.03"}, {"en_US.UTF-8", u"03.07"}, {"ru_RU.UTF-8", u"07.03"}, {"C", u"03.07"}};
    for (const auto& c : cases) {
        setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(day_text(time), c.day) << c.locale;
    }
    // The old value is put back, or the variable is removed if it was unset before.
    if (saved) setenv("LC_ALL", keep.c_str(), 1);
    else unsetenv("LC_ALL");
}

// Tapping a row clears its count everywhere: in the engine, in the row's label and icon, in the
// read flag of each stored message, and in the registry's Unread total.
TEST_F(MainScreenTest, OpeningAChatClearsItsCount) {
    const std::string first = deliver(kAnna, u"One", u"", 2);
    const std::string second = deliver(kAnna, u"Two", u"", 1);
    start_main();
    ChatItem* anna = row(0);
    ASSERT_NE(anna, nullptr);
    ASSERT_EQ(anna->unread()->text(), u"(2)");
    tap(*anna);
    EXPECT_EQ(engine().chats[0]->unread_count, 0);
    anna = row(0);
    ASSERT_NE(anna, nullptr);
    EXPECT_FALSE(anna->unread()->visible());
    EXPECT_EQ(anna->icon().shown_index(), 0u);
    for (const std::string& id : {first, second}) {
        const auto stored = device::find_message(id);
        ASSERT_TRUE(stored);
        EXPECT_NE(stored->flags.value_or(0) & device::kMsgFlagRead, 0u);
    }
    // 9 is a marker value, so the check sees 0 only if the read actually wrote 0.
    std::uint32_t total = 9;
    EXPECT_TRUE(reg_read_dword(kThreadlyKey, u"Unread", total));
    EXPECT_EQ(total, 0u);
}

TEST_F(MainScreenTest, AChatWhoseMessagesAreGoneLeavesTheList) {
    const std::string id = deliver(kAnna, u"Soon gone", u"", 2);
    deliver(kBen, u"Stays", u"", 1);
    start_main();
    ASSERT_EQ(main().list().count(), 2);
    // Deleted behind the program's back and forgotten by the chat: the next row made
    // for it finds nothing to show.
    ASSERT_TRUE(device::delete_message(id));
    Chat& anna = *engine().chats[chat_position(kAnna)];
    // Forgetting the details makes a new row go back to the store, where the message is now
    // missing.
    for (Message& m : anna.messages) m.drop_details();
    // Every row is rebuilt, so Anna's row is made again and finds nothing.
    main().list().refresh_all();
    ASSERT_TRUE(advance_until([this] { return main().list().count() == 1; }));
    EXPECT_EQ(engine().chats.size(), 1u);
    EXPECT_EQ(engine().chats[0]->number, kBen);
}

// The main menu has five rows, with Alerts checked. Asking for the Alerts entries toggles alerts
// and lists nothing, so a second listing shows Alerts unchecked.
TEST_F(MainScreenTest, TheMainMenuHoldsItsRowsWithAlertsChecked) {
    start_main();
    std::vector<MenuItem> items;
    main().get_items(main().menu(), u"MainMenu", u"", items);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].id, Menu::kFourButtonsId);
    EXPECT_EQ(items[0].node, u"MenuElement4Buttons");
    EXPECT_EQ(items[1].id, u"Alerts");
    EXPECT_EQ(items[1].checked, 1);
    EXPECT_EQ(items[2].id, u"Templates");
    EXPECT_EQ(items[3].id, u"Options");
    EXPECT_EQ(items[4].id, u"Cancel");
    EXPECT_TRUE(menu_ids(u"Alerts").empty());
    items.clear();
    main().get_items(main().menu(), u"MainMenu", u"", items);
    EXPECT_EQ(items[1].checked, 0);
}

// Language is offered only while more than one language file is present, and Skin only while a
// second skin file exists.
TEST_F(MainScreenTest, OptionsOfferLanguageAndSkinOnlyWhenThereIsAChoice) {
    start_main();
    EXPECT_EQ(menu_ids(u"Options"), (std::vector<std::u16string>{u"Backup", u"Language", u"Cancel"}));
    std::filesystem::copy_file(device_.app_dir() + "/skins/bin/default.skin", device_.app_dir() + "/skins/bin/other.skin");
    EXPECT_EQ(menu_ids(u"Options"), (std::vector<std::u16string>{u"Backup", u"Language", u"Skin", u"Cancel"}));
    // With both other languages removed and the extra skin deleted, only Backup and Cancel remain.
    for (const char* other : {"german.lng", "russian.lng"}) std::filesystem::remove(device_.app_dir() + "/" + other);
    std::filesystem::remove(device_.app_dir() + "/skins/bin/other.skin");
    EXPECT_EQ(menu_ids(u"Options"), (std::vector<std::u16string>{u"Backup", u"Cancel"}));
}

// Before a backup, no Restore_ entry exists. Asking for Backup saves the file and shows a dialog
// whose text is the translated MessagesSaved, a newline, and the phone-style path.
TEST_F(MainScreenTest, BackupShowsWhereItSavedAndRestoreIsOfferedOnlyThen) {
    deliver(kAnna, u"Keep me");
    start_main();
    for (const std::u16string& id : menu_ids(u"Options")) EXPECT_NE(id.rfind(u"Restore_", 0), 0u);
    EXPECT_TRUE(menu_ids(u"Backup").empty());
    EXPECT_EQ(app->top_form(), &main().message_dialog());
    const std::u16string saved = controller->properties().translate(u"MessagesSaved");
    EXPECT_EQ(dialog_text().rfind(saved + u"\n", 0), 0u) << to_utf8(dialog_text());
    // Where the phone keeps it, in the phone's own words.
    const std::u16string path = dialog_text().substr(saved.size() + 1);
    EXPECT_EQ(to_utf8(path), "\\My Documents\\Threadly backup.html");
    std::vector<MenuItem> items;
    main().get_items(main().menu(), u"Options", u"", items);
    ASSERT_GE(items.size(), 2u);
    // After a backup, the second Options row is Restore_ followed by the file's path.
    ASSERT_EQ(items[1].id.rfind(u"Restore_", 0), 0u);
    // substr(8) strips the eight characters of Restore_, and phone_path turns the rest into the
    // dialog's form of the path.
    EXPECT_EQ(phone_path(items[1].id.substr(8)), path);
    EXPECT_EQ(items[1].text, controller->properties().translate(u"Restore"));
}

TEST_F(MainScreenTest, ABackupThatCannotBeWrittenSaysSo) {
    deliver(kAnna, u"Keep me");
    start_main();
    // The read-only fault is only set for the backup call and is removed right after it.
    setenv("THREADLY_DEVICE_FAULTS", "readonly", 1);
    menu_ids(u"Backup");
    unsetenv("THREADLY_DEVICE_FAULTS");
    const std::u16string failed = controller->properties().translate(u"BackupFailed");
    EXPECT_EQ(dialog_text().rfind(failed + u"\n", 0), 0u) << to_utf8(dialog_text());
    EXPECT_GT(dialog_text().size(), failed.size() + 1);  // with the path it was meant for
}

// A file that is not a backup gives a RestoreFailed dialog. It adds no messages to the store and
// does not bring back the splash.
TEST_F(MainScreenTest, ARestoreThatFailsSaysSoAndLeavesTheStore) {
    deliver(kAnna, u"Stays");
    start_main();
    const std::string garbage = device_.path("My Documents/broken.html");
    std::ofstream(garbage) << "<html>not a backup</html>";
    const auto before = device::list_messages(std::nullopt).size();
    EXPECT_TRUE(menu_ids(u"Restore_/My Documents/broken.html").empty());
    const std::u16string failed = controller->properties().translate(u"RestoreFailed");
    EXPECT_EQ(dialog_text().rfind(failed + u"\n", 0), 0u) << to_utf8(dialog_text());
    EXPECT_EQ(device::list_messages(std::nullopt).size(), before);
    EXPECT_EQ(controller->splash_form(), nullptr);
    EXPECT_EQ(app->top_form(), &main().message_dialog());
}

// Minimize from the menu minimises the window without quitting; Exit posts quit.
TEST_F(MainScreenTest, MinimizeAndExitFromTheMenu) {
    start_main();
    menu_ids(u"Minimize");
    serve();
    EXPECT_TRUE(device::is_minimized(window()));
    EXPECT_FALSE(quit_posted);
    menu_ids(u"Exit");
    serve();
    EXPECT_TRUE(quit_posted);
}

// The contact has a mobile number, a home number and an e-mail address, so the entry has other
// ways to reach her.
TEST_F(MainScreenTest, AChosenRecipientOpensItsChatOrBecomesTextForTheConversation) {
    ASSERT_EQ(run_tool("threadly-phone", {"contact", "add", "--first", "Anna", "--last", "Berg", "--mobile",
                                          "+491701234567", "--home", "+4930123456", "--email", "anna@example.org"}),
              0);
    start_main();
    ASSERT_FALSE(engine().directory.empty());
    const DirectoryEntry entry = engine().directory[engine().directory.find(chat_key(u"", kAnna))];
    // More recipients asked for: the entry and the contact's other ways to reach her.
    engine().recipient_filter = u"+4940000000";
    main().on_entry_chosen(entry);
    EXPECT_EQ(engine().pending_insert, entry.name + u" " + entry.number + u"; +4930123456; anna@example.org");
    EXPECT_TRUE(engine().chats.empty());
    // A new conversation: the chat opens at the top.
    engine().recipient_filter.clear();
    // With the filter empty, the same choice opens a new chat at the top.
    main().on_entry_chosen(entry);
    ASSERT_EQ(engine().chats.size(), 1u);
    EXPECT_EQ(engine().chats[0]->number, entry.number);
}

TEST_F(MainScreenTest, ASkinSwitchFromTheOpenMenuReloadsEveryScreen) {
    deliver(kAnna, u"Hello");
    // A copy of the default skin is made so that there is a second skin to choose.
    std::filesystem::copy_file(device_.app_dir() + "/skins/bin/default.skin", device_.app_dir() + "/skins/bin/other.skin");
    start_main();
    // The skin is chosen the way a user would: main menu, then Skin, then Skin#other, with time
    // for each menu to appear.
    main().menu().open(u"MainMenu", u"", true);
    advance(400);
    main().menu().open(u"Skin", u"", false);
    advance(100);
    main().menu().open(u"Skin#other", u"", false);
    // The wait lasts until the main screen is back on top and its transition has ended. After
    // that, the new skin path is in use and row 0 exists again.
    ASSERT_TRUE(advance_until([this] { return app->top_form() == &main() && !app->transition_running(); }));
    EXPECT_NE(controller->properties().skin_path().find(u"other.skin"), std::u16string::npos);
    EXPECT_NE(row(0), nullptr);
    // The new menu works.
    main().menu().open(u"MainMenu", u"", true);
    advance(400);
    EXPECT_EQ(app->top_form(), &main().menu());
}

// help_document accepts only a plain file name and builds a path under the help folder. Empty
// names, parent or sub-paths, backslashes, leading dots and newlines give an empty result.
TEST_F(MainScreenTest, TheHelpDocumentIsAPlainNameInTheHelpFolder) {
    EXPECT_EQ(help_document(u"english.html"), u"%app_path%/help/english.html");
    for (const char16_t* bad : {u"", u"../ThreadlyApp", u"sub/page.html", u"..\\x", u".hidden", u"a\nb"})
        EXPECT_TRUE(help_document(bad).empty()) << to_utf8(bad);
    start_main();
    // If the translated help link is not a plain name, Help opens nothing and the program keeps
    // running.
    controller->properties().set_translation(u"Help_link", u"../../bin/ThreadlyApp");
    EXPECT_TRUE(menu_ids(u"Help").empty());
    EXPECT_TRUE(app->is_running());  // nothing was opened
}

TEST_F(MainScreenTest, HelpSuspendsTheProgramAndOpensTheDocument) {
    start_main();
    // Help suspends the program while the document is in front, without posting quit.
    EXPECT_TRUE(menu_ids(u"Help").empty());
    EXPECT_FALSE(app->is_running());  // suspended while the document is in front
    EXPECT_FALSE(quit_posted);
}

TEST_F(MainScreenTest, ALanguageSwitchReloadsTheScreenUnderTheOverlay) {
    deliver(kAnna, u"Hello");
    start_main();
    // The language switch shows the reload overlay first; the main screen comes back with German
    // texts and its row intact.
    EXPECT_TRUE(menu_ids(u"Language#german").empty());
    EXPECT_EQ(app->top_form(), &main().reload_form());
    ASSERT_TRUE(advance_until([this] { return app->top_form() == &main(); }));
    EXPECT_EQ(controller->properties().translate(u"Options"), u"Optionen");
    EXPECT_EQ(main().list().count(), 1);
    EXPECT_NE(row(0), nullptr);
}

}  // namespace
}  // namespace threadly::testing

namespace threadly::testing {
namespace {

// A screen with nothing to show draws nothing more: the phone's remote control waits
// for it to be idle.
TEST_F(MainScreenTest, AnIdleMainScreenDrawsNothing) {
    // Two rounds, first with no chat and then with a chat whose text has a smiley. Each round ends
    // with controller.reset(), so the second start is a new program.
    for (const bool empty : {true, false}) {
        if (!empty) deliver(kAnna, u"Hello :-)");
        start_main();
        advance(1500);
        // After 1.5 s the program must no longer be busy.
        EXPECT_FALSE(app->busy()) << (empty ? "empty" : "with a chat");
        controller.reset();
    }
}

}  // namespace
}  // namespace threadly::testing
