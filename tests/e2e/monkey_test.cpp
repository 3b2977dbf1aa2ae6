// A monkey on the real program: thousands of random taps, drags, flings, keys, typed
// text, rotations, SMS arriving and contacts changing, from a fixed seed, through the
// phone's remote control. Nothing may crash or trip a sanitizer; a program that quit
// (its menu's "Exit") is started again; and afterwards every SMS the monkey delivered
// is still in the store unless its log shows a delete or a restore after it came.
#include "device/message_admin.h"
#include "device/screen/keys.h"
#include "device/screen/remote.h"
#include "platform/text.h"
#include "tests/e2e/journey.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <sstream>

namespace threadly::testing {
namespace {

// The fixed seed; THREADLY_MONKEY_SEED tries another.
unsigned seed() {
    const char* text = std::getenv("THREADLY_MONKEY_SEED");
    return text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 20261213u;
}

// 5,000 events, bounded to a minute so that the suite stays short on two shared cores
// (the program under the sanitizers draws each event's frame in some 30 ms, so CI sees
// a part of them); THREADLY_MONKEY_SECONDS gives a longer run its time.
constexpr int kEvents = 5000;
std::chrono::seconds time_bound() {
    const char* text = std::getenv("THREADLY_MONKEY_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 60);
}

// The menu rows that delete messages or replace them all, in every shipped language.
std::set<std::string> destructive_texts() {
    std::set<std::string> texts;
    for (const char* language : {"english", "german", "russian"}) {
        std::ifstream in(std::string(THREADLY_SOURCE_DIR) + "/assets/languages/" + language + ".lng.txt");
        for (std::string line; std::getline(in, line);) {
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            if (key == "ReallyDeleteChat" || key == "DeleteSMS" || key == "Restore") texts.insert(line.substr(eq + 1));
        }
    }
    return texts;
}

class MonkeyTest : public JourneyTest {
protected:
    // Events go without waiting for the program to be idle: a fling's glide or a form's
    // transition would otherwise take most of the time. Each request still waits for the
    // program to take it, which paces the monkey.
    device::RemoteReply remote(const std::vector<std::string>& fields) { return device::remote_request(fields, false); }
    Json remote_state() {
        const device::RemoteReply reply = remote({"state"});
        if (reply.code != device::kRemoteOk) return Json{};
        return parse_json(reply.payload).value_or(Json{});
    }

    // The dump through the same remote control, without a process for each look.
    Screen look() {
        Screen s;
        const device::RemoteReply reply = remote({"dump"});
        if (reply.code != device::kRemoteOk) return s;
        s.raw = reply.payload;
        last_dump_ = s.raw;
        s.json = parse_json(s.raw).value_or(Json{});
        return s;
    }

    // Whether the top form shows one of the texts in a row the point falls in.
    static std::string destructive_at(const Screen& s, const std::set<std::string>& texts, int y, bool any_row) {
        if (s.top_form() != "Menu") return {};
        for (const std::string& text : texts) {
            for (const Element& row : s.all("#text", text))
                if (any_row || (y >= row.y && y < row.y + row.h)) return text;
        }
        return {};
    }

    std::string deliver_now(const std::string& from, const std::string& text) {
        device::StoredMessage m;
        m.flags = 0;
        m.message_class = device::kClassSms;
        m.sender_address = to_utf16(from);
        m.subject = to_utf16(text);
        const std::int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count();
        m.delivery_time = now_ms * 10'000 + 116'444'736'000'000'000LL;  // UTC file time
        std::vector<device::StoredMessage> list{std::move(m)};
        if (!device::add_messages(list)) return {};
        return device::entry_id_hex(list.front().entry_id);
    }
};

TEST_F(MonkeyTest, RandomEventsCrashNothingAndLoseNoMessage) {
    phone_ok({"seed", "--messages", "150", "--correspondents", "12", "--contacts", "15", "--seed", "3"});
    start_program();
    ASSERT_TRUE(wait_for([](const Screen& s) { return s.top_form() == "FormMain"; }));

    const std::set<std::string> destructive = destructive_texts();
    ASSERT_GE(destructive.size(), 3u);
    std::mt19937 rng(seed());
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::vector<std::string> keys{"Up", "Down", "Left", "Right", "Enter", "Backspace", "SOFT_LEFT", "SOFT_RIGHT",
                                        "Tab", "Space", "5", "A", "Del", "Home", "End", "PageDown", "*", "#"};
    const std::vector<std::string> texts{"hi", "Hello :) www.example.com", "Привет 😀", "+49 151 0000001", "a",
                                         "Line\nbreak", "  ", "1234567890", "ÄÖÜ ß", "你好"};
    const std::vector<std::string> senders{"+49 151 0000001", "+49 151 0000002", "+44 7700 900123", "0170 1234567",
                                           "Airline", "+7 916 123 45 67"};

    std::ostringstream log;  // the monkey's own log
    std::vector<std::pair<std::string, int>> delivered;  // id, the event it came with
    int last_destructive = -1;
    int width = 480, height = 800, restarts = 0, event = 0;
    std::vector<std::string> bad;
    const auto start = std::chrono::steady_clock::now();
    for (; event < kEvents && std::chrono::steady_clock::now() - start < time_bound(); ++event) {
        // A program that quit through its menu, or was sent away, comes back.
        for (const std::string& b : reap_ended()) bad.push_back(b);
        if (!bad.empty()) break;
        const Json now = remote_state();
        if (!now["running"].boolean || now["minimized"].boolean) {
            log << event << " start\n";
            ++restarts;
            start_program();
            if (HasFatalFailure()) break;
            continue;
        }
        width = now["width"].as_int();
        height = now["height"].as_int();
        const int roll = pick(100);
        if (roll < 40) {  // a tap, on a random element of the top form half the time
            int x = pick(width), y = pick(height);
            const Screen s = look();
            if (pick(2) == 0) {
                std::vector<Element> shown;
                for (const char* id : {"#text", "title", "text", "body", "edit", "btnSend", "btnClose", "btnMenu",
                                              "btnNew", "btnAdd", "btnView", "btnCancel", "btnCopy", "btnWrite"})
                    for (const Element& e : s.all(id)) shown.push_back(e);
                if (!shown.empty()) {
                    const Element& e = shown[static_cast<std::size_t>(pick(static_cast<int>(shown.size())))];
                    x = e.cx();
                    y = e.cy();
                }
            }
            const std::string hit = destructive_at(s, destructive, y, false);
            if (!hit.empty()) {
                log << event << " delete or restore: tap on \"" << hit << "\"\n";
                last_destructive = event;
            }
            log << event << " tap " << x << " " << y << "\n";
            remote({"tap", std::to_string(x), std::to_string(y)});
        } else if (roll < 52) {  // a drag; a short one is a fling
            const int x1 = pick(width), y1 = pick(height), x2 = pick(width), y2 = pick(height);
            const int ms = pick(2) == 0 ? 30 + pick(50) : 100 + pick(150);
            if (!destructive_at(look(), destructive, y2, true).empty()) {
                log << event << " delete or restore: drag over a menu that offers it\n";
                last_destructive = event;
            }
            log << event << " drag " << x1 << " " << y1 << " " << x2 << " " << y2 << " " << ms << "\n";
            remote({"drag", std::to_string(x1), std::to_string(y1), std::to_string(x2), std::to_string(y2),
                    std::to_string(ms)});
        } else if (roll < 74) {  // a key
            const std::string& name = keys[static_cast<std::size_t>(pick(static_cast<int>(keys.size())))];
            if ((name == "Enter" || name == "Space") && !destructive_at(look(), destructive, 0, true).empty()) {
                log << event << " delete or restore: " << name << " on a menu that offers it\n";
                last_destructive = event;
            }
            log << event << " key " << name << "\n";
            remote({"key", std::to_string(*device::virtual_key_of_name(name)), "both"});
        } else if (roll < 86) {
            const std::string& text = texts[static_cast<std::size_t>(pick(static_cast<int>(texts.size())))];
            log << event << " type " << text << "\n";
            remote({"type", text});
        } else if (roll < 94) {
            const std::string from = senders[static_cast<std::size_t>(pick(static_cast<int>(senders.size())))];
            const std::string id = deliver_now(from, "monkey " + std::to_string(event));
            EXPECT_FALSE(id.empty());
            log << event << " sms " << from << " " << id << "\n";
            delivered.emplace_back(id, event);
        } else if (roll < 96) {
            const int degrees = 90 * pick(4);
            log << event << " rotate " << degrees << "\n";
            remote({"rotate", std::to_string(degrees)});
        } else if (roll < 98) {  // the contacts change under the program
            const int what = pick(3);
            const std::string number = "+49 151 000000" + std::to_string(pick(4));
            if (what == 0) phone({"contact", "add", "--first", "Monkey", "--last", std::to_string(event), "--mobile", number});
            else if (what == 1) phone({"contact", "edit", std::to_string(1 + pick(15)), "--mobile", number});
            else phone({"contact", "remove", std::to_string(1 + pick(20))});
            log << event << " contact " << what << " " << number << "\n";
        } else if (roll < 99) {
            log << event << " home\n";
            remote({"home"});
        } else {  // a press held while the screen turns
            log << event << " press, rotate, release\n";
            remote({"press", std::to_string(pick(width)), std::to_string(pick(height))});
            remote({"rotate", std::to_string(90 * pick(4))});
            remote({"release"});
        }
    }
    const double seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() / 1000.0;
    std::cout << "monkey (seed " << seed() << "): " << event << " events in " << seconds << " s, " << restarts << " starts, " << delivered.size()
              << " SMS delivered, last delete or restore at event " << last_destructive << "\n";
    EXPECT_TRUE(bad.empty()) << bad.front() << "\nThe monkey's log (end):\n"
                             << log.str().substr(log.str().size() > 4000 ? log.str().size() - 4000 : 0);
    for (const std::string& b : reap_ended()) ADD_FAILURE() << b;
    EXPECT_GE(event, 300) << "the program answered too slowly for the monkey";
    stop_programs();

    // The engine reads the phone, and every message that came after the last delete or
    // restore is in the store.
    std::string engine_out, engine_errors;
    EXPECT_EQ(run_tool("threadly-engine", {"sync", "--json"}, &engine_out, &engine_errors), 0) << engine_errors;
    std::set<std::string> stored;
    for (const StoredSms& m : store()) stored.insert(m.id);
    for (const auto& [id, at] : delivered) {
        if (at < last_destructive) continue;
        EXPECT_TRUE(stored.count(id)) << "SMS " << id << " delivered at event " << at << " is gone; the monkey's log:\n"
                                      << log.str().substr(log.str().size() > 4000 ? log.str().size() - 4000 : 0);
    }
}

}  // namespace
}  // namespace threadly::testing
