// The conversation screen in process: what it shows of a chat, the editor's rules,
// sending, the two menus, links and the contacts application, and what another program
// does to the store while the chat is open.
#include "device/contacts_db.h"
#include "phone/sms_store.h"
#include "platform/files.h"
#include "platform/programs.h"
#include "platform/registry.h"
#include "screens/link_dialog.h"
#include "screens/link_opening.h"
#include "screens/message_dialog.h"
#include "screens/sms_item.h"
#include "skin/elements/multinode_element.h"
#include "skin/elements/richtext_element.h"
#include "skin/elements/text_element.h"
#include "skin/tessel.h"
#include "tests/screens/chat_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace threadly {
namespace {

using testing::ChatScreenTest;

// Reads the whole file as raw bytes. A file that does not exist gives an empty string, so a poller
// such as wait_for_line just keeps trying until the program has written its record.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The device's programs run on their own: wait (with a deadline) for their record.
std::string wait_for_line(const std::string& path, const std::string& wanted) {
    // Polls every 20 ms for up to 20 s. On timeout it returns the last text read rather than
    // failing, so the caller's find or comparison fails and the assertion message shows what the
    // program actually wrote.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
        text = read_file(path);
        if (text.find(wanted) != std::string::npos) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return text;
}

// Looks only among the rows the list has built. It returns nullptr for a row that is off screen
// and not built, which the tests use to check what is visible. It also returns nullptr when the
// item at that index is not an SMSItem.
SMSItem* row(FormChat& form, std::int32_t index) {
    for (VListItem* item : form.list().items())
        if (item->index() == index) return dynamic_cast<SMSItem*>(item);
    return nullptr;
}

TEST_F(ChatScreenTest, ShowsTheChatFromItsLastMessage) {
    // Thirty messages one minute apart give a list longer than the screen. The screen therefore
    // has to open scrolled to its end, with index 29 built and index 0 not.
    for (int i = 0; i < 30; ++i) deliver(u"+491701234567", u"Message " + to_utf16(std::to_string(i)), kMorning + i * kMinute);
    start();
    Chat* chat = chat_of(u"+491701234567");
    chat->name = u"Anna";
    chat->label = u"mobile";
    open(u"+491701234567");
    EXPECT_EQ(form->title()->text(), u"Anna");
    EXPECT_EQ(form->type()->text(), u"mobile");
    EXPECT_TRUE(form->type()->visible());
    EXPECT_EQ(form->list().count(), 30);
    // The last message is on screen, settled to the bottom; the first is not.
    ASSERT_NE(row(*form, 29), nullptr);
    EXPECT_EQ(row(*form, 0), nullptr);
    // A built row also has its body laid out: the flow of text runs is filled, not just the row's
    // frame.
    EXPECT_EQ(row(*form, 29)->body().flow().empty(), false);
    // An empty editor is counted as one message with all 160 characters still free.
    EXPECT_EQ(form->symbols()->text(), u"1 SMS (160)");
    // Only the rows on screen exist.
    EXPECT_LT(form->list().items().size(), 15u);
}

TEST_F(ChatScreenTest, RowsShowDaySeparatorTimeAndFolder) {
    deliver(u"5550001", u"Morning", kMorning);
    sent(u"5550001", u"Same day", kMorning + 5 * kMinute);
    deliver(u"5550001", u"Next day", kMorning + kDay);
    start();
    open(u"5550001");
    ASSERT_EQ(form->list().count(), 3);
    for (int i = 0; i < 3; ++i) ASSERT_NE(row(*form, i), nullptr) << i;
    // A separator appears only where a row's date differs from the row above it. The sent message
    // five minutes later shares the first row's date and shows none; the next-day message shows
    // one again.
    EXPECT_TRUE(row(*form, 0)->day_node().visible());
    EXPECT_FALSE(row(*form, 1)->day_node().visible());  // the same date: one separator
    EXPECT_TRUE(row(*form, 2)->day_node().visible());
    const Message& first = chat_of(u"5550001")->messages[0];
    EXPECT_EQ(row(*form, 0)->day()->text(), first.date_text());
    EXPECT_EQ(row(*form, 0)->time()->text(), first.time_text());
    EXPECT_EQ(row(*form, 0)->icon().shown_index(), 0u);  // Inbox
    EXPECT_EQ(row(*form, 1)->icon().shown_index(), 1u);  // Sent items
}

TEST_F(ChatScreenTest, EditorTakesForwardedInsertedOrDraftText) {
    deliver(u"5550001", u"One", kMorning);
    deliver(u"5550002", u"Two", kMorning);
    start();
    open(u"5550001");
    // Typing is stored at once as the chat's draft_text, without any close or send.
    type(u"Draft one");
    EXPECT_EQ(chat_of(u"5550001")->draft_text, u"Draft one");

    // Closing keeps the draft; opening again shows it.
    tap(form->close_button());
    EXPECT_EQ(app->top_form(), nullptr);
    open(u"5550002");
    EXPECT_EQ(form->edit().get_text(), u"");
    open(u"5550001");
    EXPECT_EQ(form->edit().get_text(), u"Draft one");

    // An inserted text is appended to the chat's draft, once.
    engine->pending_insert = u" +4930123";
    // take_editor_text appends pending_insert to the text already there and then empties it. A
    // second call would therefore add nothing.
    form->take_editor_text();
    EXPECT_EQ(form->edit().get_text(), u"Draft one +4930123");
    EXPECT_TRUE(engine->pending_insert.empty());

    // A forwarded text replaces it.
    engine->pending_text = u"Forwarded";
    // Both pending texts are set together to show the precedence rule. On open, the forwarded text
    // replaces the draft, the insert is dropped instead of appended, and both fields end up empty.
    engine->pending_insert = u"ignored";
    open(u"5550002");
    EXPECT_EQ(form->edit().get_text(), u"Forwarded");
    EXPECT_TRUE(engine->pending_text.empty());
    EXPECT_TRUE(engine->pending_insert.empty());
}

TEST_F(ChatScreenTest, CharactersAndBackspaceEditWithoutTheNativeEdit) {
    deliver(u"5550001", u"One", kMorning);
    start();
    open(u"5550001");
    ASSERT_FALSE(form->edit().has_focus());
    // The emoji is a surrogate pair, two UTF-16 units, and it forces the wider encoding. So "Hi "
    // plus the emoji is 5 units of a 70-unit message, which leaves 65.
    type(u"Hi \U0001F600");
    EXPECT_EQ(form->edit().get_text(), u"Hi \U0001F600");
    EXPECT_EQ(form->symbols()->text(), u"1 SMS (65)");
    KeyEvent back;
    back.code = KEY_BACKSPACE;
    back.pressed = 1;
    // One Backspace press removes both halves of the surrogate pair, never just one.
    EXPECT_TRUE(form->on_key(back));  // the emoji goes whole
    EXPECT_EQ(form->edit().get_text(), u"Hi ");
    back.pressed = 0;
    EXPECT_TRUE(form->on_key(back));  // a release changes nothing
    EXPECT_EQ(form->edit().get_text(), u"Hi ");
    // Without the emoji the text fits the 160-character encoding again: 160 minus 3 gives 157.
    EXPECT_EQ(form->symbols()->text(), u"1 SMS (157)");
    EXPECT_EQ(chat_of(u"5550001")->draft_text, u"Hi ");
}

TEST_F(ChatScreenTest, CounterFollowsTheEditor) {
    deliver(u"5550001", u"One", kMorning);
    start();
    open(u"5550001");
    const struct {
        std::u16string text;
        std::u16string shown;
    } cases[] = {
        {std::u16string(160, u'a'), u"1 SMS (0)"},
        {std::u16string(161, u'a'), u"2 SMS (145)"},
        {u"Ж" + std::u16string(69, u'a'), u"1 SMS (0)"},
        {u"Ж" + std::u16string(70, u'a'), u"2 SMS (63)"},
        {std::u16string(158, u'a') + u"€", u"1 SMS (0)"},
        {std::u16string(159, u'a') + u"€", u"2 SMS (145)"},
        {std::u16string(10000, u'x'), u"66 SMS (98)"},
    };
    // The expected strings follow from 160 characters for one message and 153 per part of a longer
    // one, or 70 and 67 once a character such as Ж needs the wider encoding. For example, 161 "a"
    // take 2 parts: 306 minus 161 leaves 145. One Ж plus 70 "a" is 71 units in 2 parts of 67: 134
    // minus 71 leaves 63. "€" counts as two characters, so 158 "a" plus "€" fills 160 exactly.
    // 10000 "x" need 66 parts: 10098 minus 10000 leaves 98.
    for (const auto& c : cases) {
        form->edit().set_text(c.text);
        EXPECT_EQ(form->symbols()->text(), c.shown) << to_utf8(c.shown);
    }
}

TEST_F(ChatScreenTest, CopyLineNamesTheFurtherRecipients) {
    deliver(u"5550001", u"One", kMorning);
    start();
    open(u"5550001");
    EXPECT_FALSE(form->copy_button().visible());
    // An entry with a name shows as name plus label. The bare entry has neither, so it falls back
    // to its number. Entries are joined by "; " in the order they were selected.
    DirectoryEntry anna = entry_from_number(u"Anna", u"+491701111111", u"mobile", 7);
    DirectoryEntry bare = entry_from_number(u"", u"+491702222222", u"", -1);
    engine->directory.set_selected(engine->find_or_add_entry(anna), true);
    engine->directory.set_selected(engine->find_or_add_entry(bare), true);
    form->refresh_copy_line();
    EXPECT_EQ(form->copy_line(), u"Anna mobile; +491702222222");
    EXPECT_TRUE(form->copy_button().visible());
    // The chat menu then offers to change the recipients instead of adding some.
    form->menu().open(u"Chat", u"", true);
    // Once further recipients exist, the first chat menu item changes its text from AddRecipients
    // to ModifyRecipients. Its id stays "Recipients", so choosing it still reaches the
    // pick_recipients hook.
    EXPECT_EQ(form->menu().items().front().text, properties.translate(u"ModifyRecipients"));
    choose(u"Recipients");
    EXPECT_EQ(hooks.calls, std::vector<std::u16string>{u"pick_recipients"});
}

TEST_F(ChatScreenTest, SendsToEverySelectedRecipient) {
    deliver(u"5550001", u"One", kMorning);
    start();
    open(u"5550001");
    const std::size_t second = engine->find_or_add_entry(entry_from_number(u"Bob", u"5550002", u"", -1));
    engine->directory.set_selected(second, true);
    form->edit().set_text(u"Hello both");
    // A successful send clears the editor and the chat's draft, and resets the counter to an empty
    // message.
    tap(form->send_button());
    EXPECT_EQ(form->edit().get_text(), u"");
    EXPECT_EQ(chat_of(u"5550001")->draft_text, u"");
    EXPECT_EQ(form->symbols()->text(), u"1 SMS (160)");
    EXPECT_EQ(engine->folder_row_counts[Outbox], -1);

    bool found = false;
    // The stored message carries the chat's own number first, then each selected directory entry
    // with its name. Two recipients are expected here.
    for (const device::StoredMessage& m : device::list_messages()) {
        if (m.subject != u"Hello both") continue;
        found = true;
        ASSERT_EQ(m.recipients.size(), 2u);
        EXPECT_EQ(m.recipients[0].address, u"5550001");
        EXPECT_EQ(m.recipients[1].address, u"5550002");
        EXPECT_EQ(m.recipients[1].name, u"Bob");
    }
    EXPECT_TRUE(found);
    // The messaging program was asked to transmit in the background.
    EXPECT_NE(wait_for_line(device_.path("Temp/tmail.log"), "-RunInBKG").find("-RunInBKG"), std::string::npos);
    // The screens' own log is a UTF-16LE file. It is decoded before searching it for the send
    // record and the hook that runs after the send.
    const std::string log = to_utf8(testing::from_utf16le_file(testing::read_bytes(device_.path("Temp/test_screens.txt"))));
    EXPECT_NE(log.find("send sms recipients:2 body:Hello both"), std::string::npos);
    EXPECT_NE(log.find("after send"), std::string::npos);
}

// A store that takes nothing to send.
class RefusingStore : public SmsStore {
public:
    // Every send is refused, whatever the recipients or text, so the screen's failure path can be
    // driven without the device store.
    bool send_sms(const std::vector<Correspondent>&, const std::u16string&) override { return false; }
};

TEST_F(ChatScreenTest, ARefusedSendKeepsTheTextAndSaysSo) {
    deliver(u"5550001", u"One", kMorning);
    start();
    open(u"5550001");
    // The factory is swapped after the screen is open. The test relies on the send using a store
    // made by this factory, because it expects the send to be refused.
    ChatEngine::set_store_factory([] { return std::make_unique<RefusingStore>(); });
    form->edit().set_text(u"Not going out");
    EXPECT_FALSE(form->send());
    EXPECT_EQ(form->edit().get_text(), u"Not going out");
    EXPECT_EQ(chat_of(u"5550001")->draft_text, u"Not going out");
    frames();
    auto* dialog = dynamic_cast<MessageDialog*>(app->top_form());
    ASSERT_NE(dialog, nullptr);
    // With a message dialog in the skin, the failure is reported in that dialog, shown after the
    // next frame. The editor and draft keep the text so it can be sent again.
    EXPECT_EQ(dialog->text()->text(), properties.translate(u"NotSent"));
    // An empty editor sends nothing.
    form->edit().set_text(u"");
    // An empty editor returns false before any store is asked, so there is no dialog to expect for
    // it.
    EXPECT_FALSE(form->send());
}

TEST_F(ChatScreenTest, ASendToNobodyKeepsTheText) {
    deliver(u"5550001", u"One", kMorning);
    start();
    open(u"5550001");
    engine->select_matching(u"");  // every recipient taken off in the picker
    form->edit().set_text(u"To whom?");
    EXPECT_FALSE(form->send());
    EXPECT_EQ(form->edit().get_text(), u"To whom?");
    // A send with no recipient writes nothing to the Outbox and leaves the text in the editor.
    EXPECT_EQ(device::list_messages(device::SmsFolder::Outbox).size(), 0u);
}

TEST_F(ChatScreenTest, WithoutAMessageDialogTheTitleSaysTheSendFailed) {
    std::string skin = testing::kChatSkin;
    // Cuts the skin from the FormMessage node up to the closing skin tag, so no message dialog can
    // be built. The failure text then goes to the title instead.
    const std::size_t at = skin.find("<node name=\"FormMessage\"");
    skin.erase(at, skin.find("</skin>") - at);
    load_skin(skin);
    deliver(u"5550001", u"One", kMorning);
    start();
    open(u"5550001");
    ChatEngine::set_store_factory([] { return std::make_unique<RefusingStore>(); });
    form->edit().set_text(u"Not going out");
    EXPECT_FALSE(form->send());
    EXPECT_EQ(form->title()->text(), properties.translate(u"NotSent"));
    EXPECT_EQ(form->edit().get_text(), u"Not going out");
}

TEST_F(ChatScreenTest, MessageMenuDeletesForwardsAndResends) {
    deliver(u"5550001", u"First", kMorning);
    deliver(u"5550001", u"Second", kMorning + kMinute);
    deliver(u"5550002", u"Other", kMorning);
    start();
    open(u"5550001");
    // Index 1 is the second message, "Second". Activating it opens the message menu on top of the
    // chat screen.
    activate_message(1);
    EXPECT_EQ(app->top_form(), &form->menu());
    EXPECT_EQ(menu_ids(), (std::vector<std::u16string>{u"DeleteSMS", u"Forward", u"Resend", u"Cancel"}));
    choose(u"Resend");
    // Resend copies the message's text into the editor instead of sending it at once, and closes
    // the menu.
    EXPECT_EQ(form->edit().get_text(), u"Second");
    EXPECT_EQ(app->top_form(), form.get());

    activate_message(0);
    choose(u"DeleteSMS");
    EXPECT_EQ(chat_of(u"5550001")->messages.size(), 1u);
    EXPECT_EQ(form->list().count(), 1);
    // Deleting "First" removes it from the store too: the Inbox goes from three messages to two,
    // with "Second" and "Other" left.
    EXPECT_EQ(device::list_messages(device::SmsFolder::Inbox).size(), 2u);
    // The message left now opens the day.
    frames();
    ASSERT_NE(row(*form, 0), nullptr);
    // The remaining row is rebuilt at index 0 and now shows the day separator, because no row
    // above it has the same date.
    EXPECT_TRUE(row(*form, 0)->day_node().visible());
    // Filled again, its body is laid out again.
    ASSERT_FALSE(row(*form, 0)->body().flow().empty());
    EXPECT_EQ(row(*form, 0)->body().run_text(row(*form, 0)->body().flow().front()), u"Second");

    activate_message(0);
    choose(u"Forward");
    EXPECT_EQ(app->top_form(), nullptr);
    // Forward closes the screen and detaches its chat. Opening the other chat then shows the
    // forwarded text in its editor.
    EXPECT_EQ(form->chat(), nullptr);
    open(u"5550002");
    EXPECT_EQ(form->edit().get_text(), u"Second");
}

TEST_F(ChatScreenTest, DeletingTheLastMessageAndClosingRemovesTheChat) {
    deliver(u"5550001", u"Only", kMorning);
    deliver(u"5550002", u"Other", kMorning);
    start();
    open(u"5550001");
    activate_message(0);
    choose(u"DeleteSMS");
    EXPECT_EQ(form->list().count(), 0);
    tap(form->close_button());
    // A chat emptied by deletes is removed only when the screen closes, leaving one of the two
    // chats. The listener is told "closed" after that.
    EXPECT_EQ(chat_of(u"5550001"), nullptr);
    EXPECT_EQ(engine->chats.size(), 1u);
    EXPECT_EQ(app->top_form(), nullptr);
    EXPECT_EQ(hooks.calls.back(), u"closed");
    // The selection of recipients went with the screen.
    EXPECT_TRUE(engine->selected_entries().empty());
}

TEST_F(ChatScreenTest, ReallyDeleteChatDeletesEveryMessage) {
    deliver(u"5550001", u"First", kMorning);
    sent(u"5550001", u"Second", kMorning + kMinute);
    deliver(u"5550002", u"Other", kMorning);
    start();
    open(u"5550001");
    form->menu().open(u"Chat", u"", true);
    // With no further recipients selected, the first item reads AddRecipients. The third item
    // reads AddContact because this chat has no contact.
    EXPECT_EQ(menu_ids(), (std::vector<std::u16string>{u"Recipients", u"CallBack", u"ShowContact", u"InsertContact",
                                                      u"Templates", u"DeleteChat", u"Cancel"}));
    EXPECT_EQ(form->menu().items()[0].text, properties.translate(u"AddRecipients"));
    EXPECT_EQ(form->menu().items()[2].text, properties.translate(u"AddContact"));
    choose(u"DeleteChat");
    // DeleteChat does not delete. It reopens the menu as a confirmation whose first item uses the
    // red skin node.
    EXPECT_EQ(menu_ids(), (std::vector<std::u16string>{u"ReallyDeleteChat", u"Cancel"}));
    EXPECT_EQ(form->menu().items()[0].node, u"MenuElementRed");
    choose(u"ReallyDeleteChat");
    EXPECT_EQ(chat_of(u"5550001"), nullptr);
    // Confirming deletes every message of the chat from the store, received and sent alike. Only
    // "Other" of the other chat is left.
    EXPECT_EQ(device::list_messages().size(), 1u);
    EXPECT_EQ(app->top_form(), nullptr);
    EXPECT_EQ(form->chat(), nullptr);
}

TEST_F(ChatScreenTest, ChatMenuHandsPickerAndTemplatesToTheListenerAndCallsBack) {
    deliver(u"5550001", u"One", kMorning);
    start();
    open(u"5550001");
    // InsertContact and Templates are not handled by the screen. Each goes to the listener's
    // hooks, in the order chosen.
    for (const char16_t* id : {u"InsertContact", u"Templates"}) {
        form->menu().open(u"Chat", u"", true);
        choose(id);
    }
    EXPECT_EQ(hooks.calls, (std::vector<std::u16string>{u"insert_contact", u"insert_template"}));
    form->menu().open(u"Chat", u"", true);
    choose(u"CallBack");
    const auto calls = device::placed_calls();
    ASSERT_EQ(calls.size(), 1u);
    // CallBack dials the chat's own number.
    EXPECT_EQ(calls[0].number, u"5550001");
}

TEST_F(ChatScreenTest, LinksOpenTheirProgram) {
    deliver(u"5550001", u"Call +49 170 1234567, write ann@example.org, see www.example.org", kMorning);
    start();
    open(u"5550001");
    SMSItem* item = row(*form, 0);
    ASSERT_NE(item, nullptr);
    // Every link of the body, tapped in order.
    std::vector<const Element*> runs;
    // Picks out the runs of the laid-out body that hold each link, by a piece of its text, in flow
    // order. Exactly three are expected: phone, mail and web.
    for (const Element* e : item->body().flow()) {
        const std::u16string_view text = item->body().run_text(e);
        if (text.find(u"1234567") != std::u16string_view::npos || text.find(u"ann@") != std::u16string_view::npos ||
            text.find(u"www.") != std::u16string_view::npos)
            runs.push_back(e);
    }
    ASSERT_EQ(runs.size(), 3u);
    for (const Element* run : runs) tap(*run);

    const auto calls = device::placed_calls();
    ASSERT_EQ(calls.size(), 1u);
    // The phone link dials the number as written, spaces included.
    EXPECT_EQ(calls[0].number, u"+49 170 1234567");
    // The mail link reaches the messaging program as a mailto: argument.
    EXPECT_NE(wait_for_line(device_.path("Temp/tmail.log"), "mailto:ann@example.org").find("mailto:ann@example.org"),
              std::string::npos);
    EXPECT_NE(wait_for_line(device_.path("Temp/iexplore.log"), "http://www.example.org").find("http://www.example.org\n"),
              std::string::npos);
    // A tap on a link is no tap on the message: no menu opened.
    EXPECT_EQ(app->top_form(), form.get());
}

TEST(LinkKinds, ByTheRichTextDetection) {
    EXPECT_EQ(classify_link(u"+49 170 1234567"), LinkKind::Phone);
    EXPECT_EQ(classify_link(u"ann@example.org"), LinkKind::Mail);
    EXPECT_EQ(classify_link(u"www.example.org"), LinkKind::Web);
    EXPECT_EQ(classify_link(u"http://example.org/a b"), LinkKind::Web);
    // The contacts application is given its contact id as "open:" followed by the number.
    EXPECT_EQ(kinlist_argument(42), u"open:42");
}

TEST_F(ChatScreenTest, TheBrowserOpensOnlyWebAddresses) {
    const std::string log = device_.path("Temp/iexplore.log");
    const struct {
        std::u16string given;
        std::string recorded;
    } cases[] = {
        {u"http://example.org/a;b", "http://example.org/a;b"},
        {u"HTTPS://example.org", "HTTPS://example.org"},
        {u"www.x.org", "http://www.x.org"},
        {u"example.com:8080/x", "http://example.com:8080/x"},
        {u"file:///etc/passwd", "refused: file:///etc/passwd"},
        {u"javascript:alert(1)", "refused: javascript:alert(1)"},
        {u"/etc/passwd", "refused: /etc/passwd"},
        {u"--help", "refused: --help"},
        {u"a b; rm -rf ~", "http://a b; rm -rf ~"},
        {u"http://x.org/" + std::u16string(2000, u'a'), "http://x.org/" + std::string(2000, 'a')},
    };
    for (const auto& c : cases) {
        // The log is removed before each case, so the exact comparison sees only the line written
        // for that input.
        std::filesystem::remove(log);
        execute_file_with_argument(kBrowserProgram, c.given);
        EXPECT_EQ(wait_for_line(log, c.recorded + "\n"), c.recorded + "\n") << to_utf8(c.given);
    }
}

TEST_F(ChatScreenTest, TitleOpensTheContactsApplicationOrOffersIt) {
    deliver(u"5550001", u"One", kMorning);
    start();
    open(u"5550001");
    Chat* chat = chat_of(u"5550001");

    // Neither the application nor a contact: the offer.
    tap(form->title_button());
    frames();
    EXPECT_EQ(app->top_form(), &form->link_dialog());
    EXPECT_EQ(form->link_dialog().text()->text(), properties.translate(u"NoKinlist"));
    tap(form->link_dialog().about_button());
    EXPECT_NE(wait_for_line(device_.path("Temp/iexplore.log"), "kinlist").find(to_utf8(properties.translate(u"AboutKinlistLink"))),
              std::string::npos);
    frames();
    EXPECT_EQ(app->top_form(), form.get());

    // A contact without the application: its card.
    const std::uint32_t oid = device::contacts_add({{device::contact_property::kFirstName, u"Ann"}});
    // The assertion treats 0 as no contact having been added.
    ASSERT_NE(oid, 0u);
    chat->contact_oid = static_cast<std::int32_t>(oid);
    // With a contact but no application, the title shows the contact's card through the device,
    // once, for that oid.
    tap(form->title_button());
    const auto shown = device::shown_contacts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].oid, oid);
    const std::string opened = "open:" + std::to_string(oid);

    // The application installed: it opens the contact.
    std::string out;
    ASSERT_EQ(testing::run_tool("threadly-phone", {"program", "install", "Kinlist"}, &out), 0);
    tap(form->title_button());
    std::string started;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The application is a separate program, so its log is polled through the tool until the
    // expected line appears or 20 s pass.
    while (started.find(opened) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        testing::run_tool("threadly-phone", {"program", "log", "Kinlist"}, &started);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The whole log must be that one line. A second start would add another line.
    EXPECT_EQ(started, opened + "\n");
    // Installed but no contact: never "open:-1".
    chat->contact_oid = -1;
    tap(form->title_button());
    frames();
    EXPECT_EQ(app->top_form(), &form->link_dialog());
    // The log is read again after the tap and must still hold only the first start.
    testing::run_tool("threadly-phone", {"program", "log", "Kinlist"}, &started);
    EXPECT_EQ(started, opened + "\n");
    // Taken away again, it is no longer found.
    ASSERT_EQ(testing::run_tool("threadly-phone", {"program", "uninstall", "Kinlist"}, &out), 0);
    // After uninstalling, looking up the application gives an empty string, which is what sends
    // the title back to the offer.
    EXPECT_EQ(find_kinlist(), u"");
}

TEST_F(ChatScreenTest, AMessageGoneFromTheStoreGoesAtTheNextPass) {
    deliver(u"5550001", u"First", kMorning);
    // deliver returns the stored message's id, which is used to delete it from the store behind
    // the screen's back.
    const std::string second = deliver(u"5550001", u"Second", kMorning + kMinute);
    start();
    open(u"5550001");
    activate_message(1);
    // Another program deletes the message while the menu is open.
    ASSERT_TRUE(device::delete_message(second));
    // Only the engine's next pass notices the store change and shrinks the list, while the menu on
    // that message is still open.
    engine->update_chats(true, false);
    EXPECT_EQ(form->list().count(), 1);
    // The menu on the vanished message does nothing.
    choose(u"DeleteSMS");
    EXPECT_EQ(chat_of(u"5550001")->messages.size(), 1u);
    EXPECT_EQ(device::list_messages().size(), 1u);
}

TEST_F(ChatScreenTest, ANewMessageInTheOpenChatIsAddedAndRead) {
    deliver(u"5550001", u"First", kMorning);
    start();
    open(u"5550001");
    deliver(u"5550001", u"Arrived", kMorning + kMinute);
    // A message delivered while the chat is open is picked up by the pass and added to the list.
    // Being in view, it is counted as read at once.
    engine->update_chats(true, false);
    frames();
    Chat* chat = chat_of(u"5550001");
    ASSERT_EQ(chat->messages.size(), 2u);
    EXPECT_EQ(form->list().count(), 2);
    EXPECT_EQ(chat->unread_count, 0);
    // The new row has its time although the pass filed the message without it.
    ASSERT_NE(row(*form, 1), nullptr);
    // The row still shows a time, though the pass filed the message without it. It shows no day
    // separator, since it is on the same date as the row above.
    EXPECT_FALSE(row(*form, 1)->time()->text().empty());
    EXPECT_FALSE(row(*form, 1)->day_node().visible());
    // Every Inbox message must carry the read flag in the store, not only in the chat.
    for (const device::StoredMessage& m : device::list_messages(device::SmsFolder::Inbox))
        EXPECT_NE(m.flags.value_or(0) & device::kMsgFlagRead, 0u) << to_utf8(m.subject.value_or(u""));
}

TEST_F(ChatScreenTest, HardTextsLayOut) {
    std::u16string smileys;
    for (int i = 0; i < 200; ++i) smileys += u":-)";
    // Texts meant to strain the layout: one 10000-character word, 600 characters of smileys, a
    // very long address, right-to-left scripts with stacked combining marks, and an empty body.
    const std::u16string texts[] = {
        std::u16string(10000, u'w'),
        smileys,
        u"http://x.org/" + std::u16string(2000, u'a'),
        u"שלום עולם e\u0301\u0301 مرحبا",
        u"",
    };
    std::int64_t t = kMorning;
    // Each delivery is one minute later than the last, starting at kMorning plus one minute, so
    // the list keeps this order.
    for (const std::u16string& text : texts) deliver(u"5550001", text, t += kMinute);
    start();
    open(u"5550001");
    for (int i = 0; i < 5; ++i) {
        // Each row is scrolled into view and given a few frames, then must be built with a
        // positive height. The empty body is included, so it still gets a height.
        form->list().scroll_to(i);
        frames(3);
        ASSERT_NE(row(*form, i), nullptr) << i;
        EXPECT_GT(row(*form, i)->size().height, 0) << i;
    }
    // The same 10000-character text in the editor gives 66 parts with 98 left, as in the counter
    // test.
    form->edit().set_text(std::u16string(10000, u'x'));
    frames();
    EXPECT_EQ(form->symbols()->text(), u"66 SMS (98)");
}

TEST_F(ChatScreenTest, ScrollBarShowsThePartOnScreenAndItsDragScrolls) {
    for (int i = 0; i < 200; ++i) deliver(u"5550001", u"Line " + to_utf16(std::to_string(i)), kMorning + i * kMinute);
    start();
    open(u"5550001");
    // Forty frames let the list settle at its end before the bar is measured.
    frames(40);
    EXPECT_TRUE(form->scroll().visible());
    const Element& bar = form->scroll();
    const Element& indicator = form->scroll_indicator();
    // At the end of the list the indicator sits at the bar's bottom.
    EXPECT_NEAR(indicator.position().y + indicator.size().height, bar.position().y + bar.size().height + form->list().top_margin(), 2);
    // With 200 rows and only a handful on screen, the indicator takes less than a quarter of the
    // bar. The check just above allows 2 pixels for rounding and adds the list's top margin.
    EXPECT_LT(indicator.size().height, bar.size().height / 4);
    // What the skin draws inside the indicator moves with it.
    const Element* thumb = const_cast<Element&>(indicator).find_by_id(u"thumb");
    ASSERT_NE(thumb, nullptr);
    // The thumb found inside the indicator must match the indicator's top and height.
    EXPECT_EQ(thumb->position().y, indicator.position().y);
    EXPECT_EQ(thumb->size().height, indicator.size().height);
    // Dragging to the top of the bar brings the first messages.
    tap_at(bar.position().x + bar.size().width / 2, bar.position().y);
    frames(3);
    EXPECT_NE(row(*form, 0), nullptr);
    // A tap at the bar's top moves the indicator back to the top, offset by the list margin, and
    // builds row 0.
    EXPECT_NEAR(form->scroll_indicator().position().y, bar.position().y + form->list().top_margin(), 2);
}

TEST_F(ChatScreenTest, TheNewestMessagesStayInViewWhenTheListShrinks) {
    for (int i = 0; i < 30; ++i) deliver(u"5550001", u"Line " + to_utf16(std::to_string(i)), kMorning + i * kMinute);
    start();
    open(u"5550001");
    frames(30);
    const VList& list = form->list();
    // Gives -1 when the last row is not built, so the nearness checks fail instead of reading a
    // missing row.
    const auto bottom_of_last = [&] {
        const SMSItem* last = row(*form, 29);
        return last ? last->position().y + last->size().height : -1;
    };
    // At rest, the last row ends one bottom margin above the list's bottom, within a pixel.
    EXPECT_NEAR(bottom_of_last(), list.position().y + list.size().height - list.bottom_margin(), 1);
    // Text entry with the input panel: the screen's work area shrinks.
    const std::int32_t full = list.size().height;
    tap(form->edit());
    // Turning the input panel on shrinks the work area. The list gets shorter, yet the last row
    // must end the same distance above the new bottom.
    device::set_input_panel(true);
    drain();
    frames(30);
    ASSERT_LT(list.size().height, full);
    EXPECT_NEAR(bottom_of_last(), list.position().y + list.size().height - list.bottom_margin(), 1);
}

TEST_F(ChatScreenTest, AShortChatStartsAtTheTopWithoutAScrollBar) {
    deliver(u"5550001", u"One", kMorning);
    start();
    open(u"5550001");
    frames(1);
    ASSERT_NE(row(*form, 0), nullptr);
    // At once, not after sliding there.
    EXPECT_EQ(row(*form, 0)->position().y, form->list().position().y + form->list().top_margin());
    frames(40);
    // Even after forty frames no scroll bar appears, because the content fits on the screen.
    EXPECT_FALSE(form->scroll().visible());
}

TEST_F(ChatScreenTest, MissingPartsAreNamed) {
    for (const char* part : {"list", "edit", "btnClose", "btnTitle", "btnCopy", "btnMenu", "btnSend", "list_offset",
                             "scroll", "scroll_button", "scroll_indicator"}) {
        std::string skin = testing::kChatSkin;
        const std::string marker = std::string("id=\"") + part + "\"";
        const std::size_t at = skin.find(marker);
        ASSERT_NE(at, std::string::npos) << part;
        skin.replace(at, marker.size(), "id=\"renamed\"");
        load_skin(skin);
        // A fresh engine is made before each attempt and reset after it, so no form or engine
        // state carries over to the next missing id.
        engine = std::make_unique<ChatEngine>();
        try {
            FormChat broken(properties, *engine);
            ADD_FAILURE() << part << " was not missed";
        } catch (const tessel::NodeNotFound& e) {
            EXPECT_EQ(e.wanted_id, to_utf16(part));
        }
        engine.reset();
    }
    load_skin("<skin><node name=\"Other\"/></skin>");
    engine = std::make_unique<ChatEngine>();
    // A skin without the chat form's node at all throws the separate NodeNotFoundInSkin error.
    EXPECT_THROW(FormChat(properties, *engine), tessel::NodeNotFoundInSkin);
}

TEST_F(ChatScreenTest, AChatRemovedElsewhereClosesTheScreen) {
    deliver(u"5550001", u"One", kMorning);
    start();
    open(u"5550001");
    // When the chat is removed through the engine, the screen drops it at once. It closes on the
    // next frame and tells the listener "closed".
    engine->remove_chat(chat_key(u"", u"5550001"));
    EXPECT_EQ(form->chat(), nullptr);
    frames();
    EXPECT_EQ(app->top_form(), nullptr);
    EXPECT_EQ(hooks.calls.back(), u"closed");
}

TEST_F(ChatScreenTest, ASkinReloadRebuildsTheFormAroundTheSameChat) {
    deliver(u"5550001", u"One", kMorning);
    start();
    open(u"5550001");
    type(u"Draft");
    form->menu().open(u"Chat", u"", true);
    load_skin(testing::kChatSkin);
    // Reloading the skin rebuilds the form's elements while keeping its chat, the draft in the
    // editor, the rows and the title. The menu opened beforehand does not survive the reload.
    properties.send_reload_skin();
    frames();
    EXPECT_EQ(form->chat(), chat_of(u"5550001"));
    EXPECT_EQ(form->edit().get_text(), u"Draft");
    EXPECT_EQ(form->list().count(), 1);
    EXPECT_EQ(form->title()->text(), u"5550001");
    EXPECT_EQ(app->top_form(), form.get());  // the old menu went with the old skin
    form->menu().open(u"Chat", u"", true);
    // The rebuilt menu can still be opened after the reload.
    EXPECT_EQ(app->top_form(), &form->menu());
}

TEST_F(ChatScreenTest, TheOfferInstallsThroughTheBrowser) {
    deliver(u"5550001", u"One", kMorning);
    start();
    open(u"5550001");
    tap(form->title_button());
    frames();
    ASSERT_EQ(app->top_form(), &form->link_dialog());
    // The offer's install button sends the browser to the translated install link. The log must
    // hold exactly that one line.
    tap(form->link_dialog().install_button());
    const std::string link = to_utf8(properties.translate(u"InstallKinlistLink"));
    EXPECT_EQ(wait_for_line(device_.path("Temp/iexplore.log"), link), link + "\n");
}


}  // namespace
}  // namespace threadly
