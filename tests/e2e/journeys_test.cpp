// Journeys through the real program on a scratch phone, as a person takes them: the
// seeded start, an SMS while the list is in front, writing to a chat and one more
// recipient, an alert over the home screen, a start by the phone for a new SMS,
// templates, backup and restore, language, skin and rotation.
#include "device/screen/remote.h"
#include "tests/e2e/journey.h"

#include <filesystem>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace threadly::testing {
namespace {

// The numbers' digits, to compare numbers however they are written.
std::string digits(const std::string& number) {
    std::string out;
    for (char c : number)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

// A UTC time minutes from now, as the phone's command line takes it.
std::string minutes_from_now(int minutes) {
    const std::time_t at = std::time(nullptr) + minutes * 60;
    std::tm utc{};
    gmtime_r(&at, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The rows of the main list on the screen, top first: title and unread text ("" when
// the count is hidden).
struct Row {
    std::string title, unread;
};

std::vector<Row> chat_rows(const Screen& s) {
    std::vector<Row> rows;
    const std::vector<Element> titles = s.all("title", {}, "FormMain");
    std::vector<Element> unread = s.all("unread", {}, "FormMain");
    for (const Element& title : titles) {
        Row row{title.text, ""};
        // A row's count sits on the row's second line, below its title.
        for (const Element& u : unread)
            if (u.y > title.y && u.y < title.y + 2 * title.h + 8) row.unread = u.text;
        rows.push_back(row);
    }
    return rows;
}

int unread_in_store(const std::vector<StoredSms>& messages) {
    return static_cast<int>(std::count_if(messages.begin(), messages.end(), [](const StoredSms& m) {
        return m.folder == "inbox" && m.unread;
    }));
}

class Journey : public JourneyTest {
protected:
    // A seeded phone with three conversations newer than anything seeded: Anna (read),
    // Bert (two unread), Cleo (one unread).
    void seed_phone() {
        phone_ok({"seed", "--messages", "300", "--correspondents", "25", "--contacts", "30", "--seed", "21"});
        const std::string anna = deliver(kAnna, "Lunch tomorrow?", "Anna First", minutes_from_now(-30));
        phone_ok({"store", "mark-read", anna});
        deliver(kBert, "Are you home?", "Bert Second", minutes_from_now(-21));
        deliver(kBert, "Call me back", "Bert Second", minutes_from_now(-20));
        deliver(kCleo, "The train is late", "Cleo Third", minutes_from_now(-10));
    }
    // The bar below the program's frame: where the input panel's button is.
    void tap_input_panel_button() {
        const Json now = state();
        const Element frame = screen().first(screen().json["forms"][0]["tree"]["id"].text, {}, "FormMain");
        const int height = now["height"].as_int();
        const int bar_top = frame.h > 0 ? frame.y + frame.h : height - 26;
        tap(now["width"].as_int() / 2, (bar_top + height) / 2);
    }

    static constexpr const char* kAnna = "+49 151 0000001";
    static constexpr const char* kBert = "+49 151 0000002";
    static constexpr const char* kCleo = "+49 151 0000003";
};

TEST_F(Journey, SeededStartListsChatsNewestFirstWithUnreadCountsAndAnSmsWhileInFrontGoesToTheTop) {
    seed_phone();
    start_program();
    ASSERT_TRUE(wait_main_list());
    Screen s = screen();
    std::vector<Row> rows = chat_rows(s);
    ASSERT_GE(rows.size(), 4u) << s.raw;
    EXPECT_EQ(rows[0].title, "Cleo Third");
    EXPECT_EQ(rows[0].unread, "(1)");
    EXPECT_EQ(rows[1].title, "Bert Second");
    EXPECT_EQ(rows[1].unread, "(2)");
    EXPECT_EQ(rows[2].title, "Anna First");
    EXPECT_EQ(rows[2].unread, "");
    // The phone's unread count is the store's, and the list holds every chat.
    const int unread = unread_in_store(store());
    EXPECT_EQ(unread_count(), unread);
    EXPECT_GE(s.first("list", {}, "FormMain").count, 25);

    // An SMS for the third row while the list is in front: the row goes to the top with
    // its count, and no alert comes up.
    deliver(kAnna, "Make it 1 pm", "Anna First");
    bool alerted = false;
    ASSERT_TRUE(wait_for([&](const Screen& now) {
        alerted = alerted || now.has_form("FormAlert");
        const std::vector<Row> r = chat_rows(now);
        return !r.empty() && r[0].title == "Anna First" && r[0].unread == "(1)";
    }));
    s = screen();
    rows = chat_rows(s);
    EXPECT_FALSE(alerted);
    EXPECT_EQ(s.forms(), std::vector<std::string>{"FormMain"});
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[1].title, "Cleo Third");
    EXPECT_EQ(rows[2].title, "Bert Second");
    EXPECT_EQ(unread_count(), unread + 1);
}

TEST_F(Journey, OpenAChatTypeWithTheInputPanelAndSendToTheChatAndOnePickedRecipient) {
    seed_phone();
    add_contact("Dora", "Daily", "+49 151 0000004");
    start_program();
    ASSERT_TRUE(wait_main_list());
    const int unread = unread_count();

    // Opening Bert's chat reads his two messages.
    tap_text("Bert Second", "FormMain");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "FormChat"; }));
    EXPECT_EQ(screen().first("title", {}, "FormChat").text, "Bert Second");
    EXPECT_EQ(unread_count(), unread - 2);
    for (const StoredSms& m : store("inbox"))
        if (digits(m.from) == digits(kBert)) {
            EXPECT_FALSE(m.unread) << m.text;
        }
    const int bubbles = screen().first("list", {}, "FormChat").count;
    EXPECT_EQ(bubbles, 2);

    // One more recipient from the picker, through the chat's menu.
    tap_id("btnMenu", "FormChat");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "Menu"; }));
    tap_text("Add recipients");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "FormContacts"; }));
    // The search field finds her among the seeded contacts.
    type("dora");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.has("title", "Dora Daily") || s.has("title", "Daily Dora"); }));
    Screen s = screen();
    tap(s.has("title", "Dora Daily") ? s.first("title", "Dora Daily") : s.first("title", "Daily Dora"));
    tap_id("btnClose", "FormContacts");
    ASSERT_TRUE(wait_for([](const Screen& now) { return now.top_form() == "FormChat"; }));

    // The text typed with the input panel up.
    tap_id("edit", "FormChat");
    ASSERT_TRUE(state()["edit"]["present"].boolean);
    tap_input_panel_button();
    ASSERT_TRUE(state()["input_panel"].boolean) << "the input panel did not come up";
    type("See you at noon");
    ASSERT_EQ(state()["edit"]["text"].text, "See you at noon");
    tap_id("btnSend", "FormChat");

    // The store holds it for both recipients (in the Outbox until the messaging program
    // took it, then in Sent), and the bubble appears.
    ASSERT_TRUE(wait_for([&](const Screen& now) { return now.first("list", {}, "FormChat").count == bubbles + 1; }));
    std::vector<StoredSms> sent;
    for (const StoredSms& m : store())
        if (m.text == "See you at noon") sent.push_back(m);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].folder == "sent" || sent[0].folder == "outbox") << sent[0].folder;
    std::vector<std::string> to;
    for (const std::string& n : sent[0].to) to.push_back(digits(n));
    std::sort(to.begin(), to.end());
    EXPECT_EQ(to, (std::vector<std::string>{digits(kBert), digits("+49 151 0000004")}));
    EXPECT_TRUE(screen().has("body", "See you at noon")) << "no bubble";
    EXPECT_EQ(state()["edit"]["text"].text, "");
    // The phone's messaging program takes it from the Outbox into Sent.
    ASSERT_TRUE(wait_for([&](const Screen&) {
        for (const StoredSms& m : store("sent"))
            if (m.text == "See you at noon") return true;
        return false;
    }));
}

TEST_F(Journey, AnSmsAtTheHomeScreenAlertsViewOpensTheChatAndDismissMarksReadAndGoesBack) {
    add_contact("Erik", "Echo", "+49 151 0000005");
    start_program();
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "FormMain"; }));
    phone_ok({"screen", "home"});
    ASSERT_TRUE(state()["minimized"].boolean);

    const std::string first = deliver("+491510000005", "Are you there?");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "FormAlert"; }));
    Screen s = screen();
    const std::string name = s.first("title", {}, "FormAlert").text;
    EXPECT_TRUE(name == "Erik Echo" || name == "Echo Erik") << name;
    EXPECT_EQ(s.first("body", {}, "FormAlert").text, "Are you there?");
    EXPECT_FALSE(state()["minimized"].boolean);
    EXPECT_EQ(unread_count(), 1);

    tap_id("btnView", "FormAlert");
    ASSERT_TRUE(wait_for([](const Screen& now) { return now.top_form() == "FormChat"; }));
    EXPECT_EQ(screen().first("title", {}, "FormChat").text, name);
    EXPECT_TRUE(screen().has("body", "Are you there?", "FormChat"));
    EXPECT_EQ(unread_count(), 0);

    // Another one at the home screen; "Dismiss" marks it read and the program goes back.
    phone_ok({"screen", "home"});
    const std::string second = deliver("+491510000005", "Never mind");
    ASSERT_TRUE(wait_for([](const Screen& now) {
        return now.top_form() == "FormAlert" && now.first("body", {}, "FormAlert").text == "Never mind";
    }));
    tap_id("btnCancel", "FormAlert");
    ASSERT_TRUE(wait_for([&](const Screen&) { return state()["minimized"].boolean; }));
    EXPECT_TRUE(program_running());
    for (const StoredSms& m : store("inbox"))
        if (m.id == first || m.id == second) {
            EXPECT_FALSE(m.unread) << m.text;
        }
    EXPECT_EQ(unread_count(), 0);
}

TEST_F(Journey, WithTheProgramEndedAnSmsStartsItForTheAlertAndDismissEndsIt) {
    add_contact("Finn", "Fox", "+49 151 0000006");
    start_program();
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "FormMain"; }));
    // "Exit" in the menu ends it; the phone keeps the program's wish to hear of new SMS.
    tap_id("btnMenu", "FormMain");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "Menu"; }));
    const Element exit = screen().first("Exit", {}, "Menu");
    ASSERT_GT(exit.w, 0);
    phone_ok({"screen", "tap", std::to_string(exit.cx()), std::to_string(exit.cy()), "--no-wait"});
    ASSERT_TRUE(wait_program_gone());

    const std::string id = deliver("+49 151 0000006", "Knock knock");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "FormAlert"; }));
    Screen s = screen();
    EXPECT_EQ(s.forms(), std::vector<std::string>{"FormAlert"});  // started quietly: no main screen
    const std::string name = s.first("title", {}, "FormAlert").text;
    EXPECT_TRUE(name == "Finn Fox" || name == "Fox Finn") << name;
    const Element dismiss = s.first("btnCancel", {}, "FormAlert");
    ASSERT_GT(dismiss.w, 0);
    phone_ok({"screen", "tap", std::to_string(dismiss.cx()), std::to_string(dismiss.cy()), "--no-wait"});
    ASSERT_TRUE(wait_program_gone());
    for (const StoredSms& m : store("inbox"))
        if (m.id == id) {
            EXPECT_FALSE(m.unread);
        }
}

// How light the screen is at a point, 0 to 255 (RGB565 spread to 8 bits a channel).
int lightness_at(const std::string& png, int x, int y) {
    device::Frame frame;
    if (!device::read_png(png, frame) || x >= frame.width || y >= frame.height) return -1;
    const std::uint16_t p = frame.pixels[static_cast<std::size_t>(y * frame.width + x)];
    const int r = ((p >> 11) & 31) * 255 / 31, g = ((p >> 5) & 63) * 255 / 63, b = (p & 31) * 255 / 31;
    return (r * 3 + g * 6 + b) / 10;
}

TEST_F(Journey, ATemplateAddedIsSentThroughThePicker) {
    add_contact("Dora", "Daily", "+49 151 0000004");
    start_program();
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "FormMain"; }));
    tap_id("btnMenu", "FormMain");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "Menu"; }));
    tap_text("Templates");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "FormTemplates"; }));
    const int shipped = screen().first("list", {}, "FormTemplates").count;

    tap_id("edit", "FormTemplates");
    type("Back in five");
    ASSERT_EQ(state()["edit"]["text"].text, "Back in five");
    tap_id("btnAdd", "FormTemplates");
    ASSERT_TRUE(wait_for([&](const Screen& s) {
        return s.top_form() == "FormTemplates" && s.first("list", {}, "FormTemplates").count == shipped + 1 &&
               s.first("text", {}, "FormTemplates").text == "Back in five";
    }));
    EXPECT_NE(phone_ok({"reg", "get", "HKEY_CURRENT_USER\\Software\\Orvano\\Threadly", "Templates"}).find("Back in five"),
              std::string::npos);

    // The template's menu sends it: the picker, then the conversation with the text.
    tap(screen().first("text", "Back in five", "FormTemplates"));
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "Menu"; }));
    tap_text("Send");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "FormContacts"; }));
    type("dora");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.has("title", "Dora Daily") || s.has("title", "Daily Dora"); }));
    Screen s = screen();
    tap(s.has("title", "Dora Daily") ? s.first("title", "Dora Daily") : s.first("title", "Daily Dora"));
    ASSERT_TRUE(wait_for([](const Screen& now) { return now.top_form() == "FormChat"; }));
    ASSERT_TRUE(wait_for([](const Screen& now) { return now.first("edit", {}, "FormChat").text == "Back in five"; }));
    tap_id("btnSend", "FormChat");
    ASSERT_TRUE(wait_for([](const Screen& now) { return now.has("body", "Back in five", "FormChat"); }));
    bool stored = false;
    for (const StoredSms& m : store())
        stored = stored || (m.text == "Back in five" && m.to.size() == 1 && digits(m.to[0]) == digits("+49 151 0000004"));
    EXPECT_TRUE(stored);
}

TEST_F(Journey, ABackupRestoredOnAFreshPhoneThroughTheMenuBringsTheChatsBack) {
    seed_phone();
    start_program();
    ASSERT_TRUE(wait_main_list());
    const int chats = screen().first("list", {}, "FormMain").count;
    const std::size_t messages = store().size();
    tap_id("btnMenu", "FormMain");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "Menu"; }));
    tap_text("Options");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.has("#text", "Back up all chats"); }));
    tap_text("Back up all chats");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "FormMessage"; }));
    const std::string backup = device_.path("My Documents/Threadly backup.html");
    ASSERT_TRUE(std::filesystem::exists(backup));
    stop_programs();

    // A fresh phone with the backup in its documents, nothing in its store.
    const std::string kept = device_.path("kept.html");
    std::filesystem::copy_file(backup, kept);
    {
        ScratchDevice fresh;
        lay_program_folder(fresh.app_dir());
        phone_ok({"screen", "set", "--size", "480x800", "--dpi", "192"});
        std::filesystem::copy_file(kept, fresh.path("My Documents/Threadly backup.html"));
        ASSERT_TRUE(store().empty());
        start_program();
        ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "FormMain"; }));
        EXPECT_EQ(screen().first("list", {}, "FormMain").count, 0);
        tap_id("btnMenu", "FormMain");
        ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "Menu"; }));
        tap_text("Options");
        ASSERT_TRUE(wait_for([](const Screen& s) { return s.has("#text", "Restore chats"); }));
        tap_text("Restore chats");
        ASSERT_TRUE(wait_for([&](const Screen& s) {
            return s.top_form() == "FormMain" && s.first("list", {}, "FormMain").count == chats;
        }));
        EXPECT_EQ(store().size(), messages);
        EXPECT_EQ(chat_rows(screen())[0].title, "Cleo Third");
        stop_programs();
    }
}

TEST_F(Journey, GermanAndTheDarkSkinReachEveryScreenAndARotationLaysTheFormsOutAnew) {
    seed_phone();
    start_program();
    ASSERT_TRUE(wait_main_list());
    const std::string light = shot("journey-light");
    const Element list = screen().first("list", {}, "FormMain");
    const int light_level = lightness_at(light, list.x + list.w - 4, list.y + list.h - 4);

    tap_id("btnMenu", "FormMain");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "Menu"; }));
    tap_text("Options");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.has("#text", "Language"); }));
    tap_text("Language");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.has("#text", "german"); }));
    tap_text("german");
    ASSERT_TRUE(wait_for([](const Screen& s) {
        return s.top_form() == "FormMain" && s.has("#text", "Men\xC3\xBC", "FormMain");
    }));
    EXPECT_EQ(phone_ok({"reg", "get", "HKEY_CURRENT_USER\\Software\\Orvano\\Threadly", "Language"}), "german\n");

    tap_id("btnMenu", "FormMain");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "Menu"; }));
    tap_text("Optionen");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.has("#text", "Design"); }));
    tap_text("Design");
    // The looks are named in the language: "dark" is "Nacht".
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.has("#text", "Nacht"); }));
    tap_text("Nacht");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "FormMain"; }));
    const std::string dark = shot("journey-dark");
    EXPECT_EQ(phone_ok({"reg", "get", "HKEY_CURRENT_USER\\Software\\Orvano\\Threadly", "Skin"}), "dark\n");
    EXPECT_LT(lightness_at(dark, list.x + list.w - 4, list.y + list.h - 4), 100);
    EXPECT_GT(light_level, 180);

    // The picker, the templates and the conversation speak German in the dark look too.
    tap_id("btnNew", "FormMain");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "FormContacts"; }));
    EXPECT_EQ(screen().first("title", {}, "FormContacts").text, "Empf\xC3\xA4nger");
    const Element picker_list = screen().first("list", {}, "FormContacts");
    EXPECT_LT(lightness_at(shot("journey-dark-picker"), picker_list.x + 4, picker_list.y + picker_list.h - 4), 100);
    tap_id("btnClose", "FormContacts");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "FormMain"; }));
    tap_id("btnMenu", "FormMain");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "Menu"; }));
    tap_text("Vorlagen");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "FormTemplates"; }));
    EXPECT_EQ(screen().first("heading", {}, "FormTemplates").text, "Vorlagen");
    tap_id("btnClose", "FormTemplates");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "FormMain"; }));
    tap_text("Bert Second", "FormMain");
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "FormChat"; }));
    EXPECT_TRUE(screen().has("#text", "Men\xC3\xBC", "FormChat"));
    const Element bubble_list = screen().first("list", {}, "FormChat");
    EXPECT_LT(lightness_at(shot("journey-dark-chat"), bubble_list.x + bubble_list.w - 30, bubble_list.y + bubble_list.h - 4), 100);

    // Turned: the conversation and then the list lay themselves out across the screen.
    phone_ok({"screen", "rotate", "90"});
    ASSERT_TRUE(wait_for([](const Screen& s) {
        const Element form = s.first("chat", {}, "FormChat");
        return form.w > form.h && form.w > 0;
    }));
    tap_id("btnClose", "FormChat");
    ASSERT_TRUE(wait_for([](const Screen& s) {
        const Element form = s.first("main", {}, "FormMain");
        return s.top_form() == "FormMain" && form.w > form.h && s.first("list", {}, "FormMain").items.size() > 1;
    }));
    const Element turned = screen().first("list", {}, "FormMain");
    EXPECT_GT(turned.w, turned.h);
    EXPECT_EQ(chat_rows(screen())[0].title, "Cleo Third");
}

}  // namespace
}  // namespace threadly::testing
