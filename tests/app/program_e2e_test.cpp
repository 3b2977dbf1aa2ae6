// ThreadlyApp itself on a scratch phone, driven from outside as a person would through
// `threadly-phone`: the main screen, a new SMS, the menu, the alert while minimised,
// the phone starting the program for a new SMS and handing later ones to it, and
// alerts switched off.
#include "tests/app/program_fixture.h"
#include "tests/framework/framework_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace threadly::testing {
namespace {

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

std::string escaped(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// The first shown element of the dump with that id (and, when given, that text).
std::optional<Box> find_box(const std::string& dump, const std::string& id, const std::string& text = {}) {
    std::string pattern = "\"id\": \"" + id + "\", \"x\": (-?\\d+), \"y\": (-?\\d+), \"w\": (\\d+), \"h\": (\\d+), \"shown\": true";
    if (!text.empty()) pattern += ", \"enabled\": \\w+, \"text\": \"" + escaped(text) + "\"";
    std::smatch m;
    if (!std::regex_search(dump, m, std::regex(pattern))) return std::nullopt;
    return Box{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
}

bool has_form(const std::string& dump, const std::string& node) {
    return dump.find("{\"node\": \"" + node + "\"") != std::string::npos;
}

class ProgramE2eTest : public FrameworkTest {
protected:
    ProgramE2eTest() {
        lay_program_files(device_.app_dir());
        EXPECT_EQ(phone({"init"}), 0);
    }
    ~ProgramE2eTest() override {
        // Whatever still runs on this phone ends with the test.
        for (pid_t pid : {pid_, running_pid()}) {
            if (pid <= 0) continue;
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    void launch(const std::vector<std::string>& words = {}) {
        const std::string program = bin_dir() + "/ThreadlyApp";
        const std::string log = device_.path("program.log");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(rc, 0);
        if (pid_ <= 0) pid_ = pid;
    }
    int phone(const std::vector<std::string>& args, std::string* output = nullptr) {
        return run_tool("threadly-phone", args, output);
    }
    std::string dump() {
        std::string out;
        phone({"screen", "dump", "--json"}, &out);
        return out;
    }
    std::string state() {
        std::string out;
        phone({"screen", "state", "--json"}, &out);
        return out;
    }
    pid_t running_pid() {
        std::smatch m;
        const std::string s = state();
        if (s.find("\"running\": true") == std::string::npos) return 0;
        return std::regex_search(s, m, std::regex("\"pid\": (\\d+)")) ? std::stoi(m[1]) : 0;
    }
    bool dump_until(const std::function<bool(const std::string&)>& done, std::string* last = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const std::string now = dump();
            if (last) *last = now;
            if (done(now)) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
    }
    bool state_until(const std::function<bool(const std::string&)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done(state()))
            if (std::chrono::steady_clock::now() > deadline) return false;
        return true;
    }
    void tap(const std::string& dump, const std::string& id, const std::string& text = {}) {
        const std::optional<Box> b = find_box(dump, id, text);
        ASSERT_TRUE(b) << id << " " << text << " in " << dump;
        const int rc = phone({"screen", "tap", std::to_string(b->cx()), std::to_string(b->cy())});
        ASSERT_TRUE(rc == 0 || rc == 4) << rc;  // 4: the screen still moves after the tap
    }
    // Waits until the screen is still, then taps what the screen shows now.
    void tap_now(const std::string& id, const std::string& text = {}) {
        phone({"screen", "wait", "--timeout", "10"});
        tap(dump(), id, text);
    }
    // A tap that ends the program: the phone may answer before or after it went.
    void end_by(const std::string& id) {
        phone({"screen", "wait", "--timeout", "10"});
        const std::optional<Box> b = find_box(dump(), id);
        ASSERT_TRUE(b) << id;
        phone({"screen", "tap", std::to_string(b->cx()), std::to_string(b->cy())});
    }
    void deliver(const std::string& from, const std::string& text) {
        ASSERT_EQ(phone({"deliver", "--from", from, text}), 0);
    }
    // The program started first ended by itself.
    bool ended() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = 0;
                return true;
            }
            usleep(1000);
        }
        return false;
    }
    void open_main_menu_row(const std::string& text) {
        std::string d = dump();
        tap(d, "btnMenu");
        ASSERT_TRUE(dump_until([](const std::string& now) { return has_form(now, "Menu"); }, &d)) << d;
        tap_now("#text", text);
    }

    pid_t pid_ = 0;
};

TEST_F(ProgramE2eTest, TheMainScreenTheMenuAndTheAlertWhileMinimised) {
    deliver("+491701234567", "Hello there");
    launch();
    std::string d;
    ASSERT_TRUE(dump_until([](const std::string& now) { return has_form(now, "FormMain") && now.find("+491701234567") != std::string::npos; }, &d)) << d;
    EXPECT_TRUE(find_box(d, "unread", "(1)")) << d;
    ASSERT_EQ(phone({"screen", "shot", device_.path("main.png")}), 0);

    // A new correspondent comes in at the top while the list is in front: no alert.
    deliver("+4930111222", "Newcomer");
    ASSERT_TRUE(dump_until([](const std::string& now) { return now.find("+4930111222") != std::string::npos; }, &d)) << d;
    EXPECT_LT(d.find("+4930111222"), d.find("+491701234567"));
    EXPECT_FALSE(has_form(d, "FormAlert"));

    // The menu, then Minimize; a new SMS now raises the alert.
    std::string menu;
    tap(d, "btnMenu");
    ASSERT_TRUE(dump_until([](const std::string& now) { return has_form(now, "Menu"); }, &menu)) << menu;
    ASSERT_EQ(phone({"screen", "shot", device_.path("menu.png")}), 0);
    tap_now("Minimize");
    ASSERT_TRUE(state_until([](const std::string& s) { return s.find("\"minimized\": true") != std::string::npos; }));
    deliver("+4940333444", "Are you there?");
    ASSERT_TRUE(dump_until([](const std::string& now) { return has_form(now, "FormAlert"); }, &d)) << d;
    EXPECT_TRUE(find_box(d, "title", "+4940333444")) << d;
    ASSERT_EQ(phone({"screen", "shot", device_.path("alert.png")}), 0);

    // View opens the chat over the main screen; back on the list, Exit ends the program.
    tap_now("btnView");
    ASSERT_TRUE(dump_until([](const std::string& now) {
        return !has_form(now, "FormAlert") && has_form(now, "FormMain") && has_form(now, "FormChat");
    }, &d)) << d;
    EXPECT_TRUE(state().find("\"minimized\": false") != std::string::npos);
    tap_now("btnClose");
    ASSERT_TRUE(dump_until([](const std::string& now) { return !has_form(now, "FormChat"); }, &d)) << d;
    tap_now("btnMenu");
    ASSERT_TRUE(dump_until([](const std::string& now) { return has_form(now, "Menu"); }, &d)) << d;
    end_by("Exit");
    EXPECT_TRUE(ended());
}

TEST_F(ProgramE2eTest, ThePhoneStartsTheProgramForANewSmsAndHandsLaterOnesToIt) {
    // A first run registers the program.
    launch();
    std::string d;
    ASSERT_TRUE(dump_until([](const std::string& now) { return has_form(now, "FormMain"); }, &d))
        << d << read_bytes(device_.path("program.log"));
    tap(d, "btnMenu");
    ASSERT_TRUE(dump_until([](const std::string& now) { return has_form(now, "Menu"); }, &d)) << d;
    end_by("Exit");
    ASSERT_TRUE(ended());

    // Not running: the SMS starts it with "message", quietly, with the alert.
    deliver("+491701234567", "Wake up");
    ASSERT_TRUE(dump_until([](const std::string& now) { return has_form(now, "FormAlert"); }, &d)) << d;
    EXPECT_FALSE(has_form(d, "FormMain"));
    EXPECT_TRUE(find_box(d, "title", "+491701234567")) << d;
    const pid_t started = running_pid();
    ASSERT_GT(started, 0);

    // Running: the next SMS is handed to it and replaces the alert's content.
    deliver("+4930111222", "Me too");
    ASSERT_TRUE(dump_until([](const std::string& now) { return find_box(now, "title", "+4930111222").has_value(); }, &d)) << d;
    EXPECT_EQ(running_pid(), started);

    // Dismissed, the program that was started for the alert ends.
    end_by("btnCancel");
    ASSERT_TRUE(state_until([](const std::string& s) { return s.find("\"running\": false") != std::string::npos; }));
}

TEST_F(ProgramE2eTest, WithAlertsOffNothingStartsAfterExit) {
    launch();
    std::string d;
    ASSERT_TRUE(dump_until([](const std::string& now) { return has_form(now, "FormMain"); }, &d))
        << d << read_bytes(device_.path("program.log"));
    open_main_menu_row("New message alerts");
    ASSERT_TRUE(dump_until([](const std::string& now) { return !has_form(now, "Menu"); }, &d)) << d;
    tap(d, "btnMenu");
    ASSERT_TRUE(dump_until([](const std::string& now) { return has_form(now, "Menu"); }, &d)) << d;
    end_by("Exit");
    ASSERT_TRUE(ended());
    std::string value;
    EXPECT_NE(phone({"reg", "get", "HKEY_LOCAL_MACHINE\\System\\Notifications\\Orvano.Threadly.message", "Application"},
                    &value),
              0)
        << value;
    EXPECT_NE(phone({"reg", "get", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Inbox\\Settings", "SMSNoSentMsg"}), 0);
    deliver("+491701234567", "Nobody listens");
    EXPECT_EQ(running_pid(), 0);
}

TEST_F(ProgramE2eTest, ASecondStartHandsItsCommandOverAndAKilledProgramLosesNothing) {
    deliver("+491701234567", "First");
    launch();
    std::string d;
    ASSERT_TRUE(dump_until([](const std::string& now) { return has_form(now, "FormMain"); }, &d)) << d;
    // A second start opens a chat in the running program and ends at once.
    std::string out, errors;
    EXPECT_EQ(run_tool("ThreadlyApp", {"open:+4930555000"}, &out, &errors), 0) << errors;
    ASSERT_TRUE(dump_until([](const std::string& now) { return now.find("+4930555000") != std::string::npos; }, &d)) << d;
    const pid_t first = pid_;

    // Killed at any moment: the messages are the phone's, the next start shows them.
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    pid_ = 0;
    deliver("+4940333444", "While it was gone");
    launch();
    ASSERT_TRUE(dump_until([](const std::string& now) {
        return has_form(now, "FormMain") && now.find("+4940333444") != std::string::npos &&
               now.find("+491701234567") != std::string::npos;
    }, &d)) << d;
}

TEST_F(ProgramE2eTest, TheEngineToolRegistersNothing) {
    deliver("+491701234567", "Hello");
    std::string out, errors;
    ASSERT_EQ(run_tool("threadly-engine", {"sync"}, &out, &errors), 0) << errors;
    EXPECT_NE(phone({"reg", "get", "HKEY_LOCAL_MACHINE\\System\\Notifications\\Orvano.Threadly.message", "Application"}), 0);
    EXPECT_NE(phone({"reg", "get", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Inbox\\Settings", "SMSNoSentMsg"}), 0);
    deliver("+491701234567", "Nobody is started");
    EXPECT_EQ(running_pid(), 0);
}

TEST_F(ProgramE2eTest, WithoutAPhoneTheProgramSaysSoAndFails) {
    const std::string nowhere = device_.path("../no-phone-here");
    setenv("THREADLY_DEVICE_ROOT", nowhere.c_str(), 1);
    std::string out, errors;
    const int status = run_tool("ThreadlyApp", {}, &out, &errors);
    setenv("THREADLY_DEVICE_ROOT", device_.root().c_str(), 1);
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find("no phone at"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(nowhere + "/registry.db"));
}

}  // namespace
}  // namespace threadly::testing
