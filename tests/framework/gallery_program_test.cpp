// threadly-gallery on a scratch phone, driven from outside as a person would through
// `threadly-phone screen`: buttons, the list scrolled and tapped, the ruler, the menu
// with its submenu and disabled row, keys, text typed into the label edit, a shot of
// the screen, and "Exit".
#include "device/screen/remote.h"
#include "tests/framework/framework_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace threadly {
namespace {

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

// The first element of the dump with that id (and, when given, that text).
std::optional<Box> find_box(const std::string& dump, const std::string& id, const std::string& text = {}) {
    std::string pattern = "\"id\": \"" + id + "\", \"x\": (-?\\d+), \"y\": (-?\\d+), \"w\": (\\d+), \"h\": (\\d+)";
    if (!text.empty()) pattern += ", \"shown\": true, \"enabled\": \\w+, \"text\": \"" + text + "\"";
    std::smatch m;
    if (!std::regex_search(dump, m, std::regex(pattern))) return std::nullopt;
    return Box{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
}

std::string text_of(const std::string& dump, const std::string& id) {
    std::smatch m;
    const std::regex pattern("\"id\": \"" + id + "\", [^{]*?\"text\": \"([^\"]*)\"");
    return std::regex_search(dump, m, pattern) ? m[1].str() : std::string("<none>");
}

// The materialised row indices of the list.
std::vector<int> rows_of(const std::string& dump) {
    std::smatch m;
    std::vector<int> rows;
    if (!std::regex_search(dump, m, std::regex("\"id\": \"list\", [^{]*?\"items\": \\[([^\\]]*)\\]"))) return rows;
    const std::string list = m[1];
    const std::regex number("-?\\d+");
    for (std::sregex_iterator it(list.begin(), list.end(), number), end; it != end; ++it)
        rows.push_back(std::stoi(it->str()));
    return rows;
}

std::size_t forms_in(const std::string& dump) { return testing::occurrences(dump, "{\"node\": "); }

class GalleryProgramTest : public testing::FrameworkTest {
protected:
    void SetUp() override {
        const std::string program = testing::bin_dir() + "/threadly-gallery";
        const std::string log = device_.path("gallery.log");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const char* argv[] = {program.c_str(), nullptr};
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(rc, 0) << program;
        ASSERT_EQ(phone({"screen", "wait", "--timeout", "30"}), 0) << testing::read_bytes(log);
    }
    void TearDown() override {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

    int phone(const std::vector<std::string>& args, std::string* output = nullptr) {
        return testing::run_tool("threadly-phone", args, output);
    }
    std::string dump() {
        std::string out;
        EXPECT_EQ(phone({"screen", "dump", "--json"}, &out), 0);
        return out;
    }
    void tap(const Box& box) { ASSERT_EQ(phone({"screen", "tap", std::to_string(box.cx()), std::to_string(box.cy())}), 0); }
    Box box(const std::string& dump, const std::string& id, const std::string& text = {}) {
        const std::optional<Box> found = find_box(dump, id, text);
        EXPECT_TRUE(found) << id << " " << text << " in " << dump;
        return found.value_or(Box{});
    }
    // Asks for the dump until the condition holds on it; false after 30 s, a guard
    // against hanging only.
    bool dump_until(const std::function<bool(const std::string&)>& done, std::string* last = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const std::string now = dump();
            if (last) *last = now;
            if (done(now)) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
    }
    // Whether the program ended by itself, with its exit status.
    std::optional<int> ended_within_deadline() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            // Nothing to wait on but the process: give the processor to it.
            usleep(1000);
        }
        return std::nullopt;
    }

    pid_t pid_ = 0;
};

TEST_F(GalleryProgramTest, EachWidgetAnswersThePhonesRemoteControl) {
    std::string d = dump();
    ASSERT_NE(d.find("{\"forms\": [{\"node\": \"FormGallery\""), std::string::npos) << d;
    EXPECT_EQ(text_of(d, "status"), "Tap a button, a row or the ruler");
    EXPECT_EQ(text_of(d, "title"), "Widget gallery");
    ASSERT_EQ(rows_of(d).front(), 0);
    EXPECT_NE(d.find("\"count\": 1000"), std::string::npos);
    EXPECT_EQ(box(d, "#line").w, 0);  // the empty progress bar

    // What the phone shows: the header's colour under the title.
    const std::string shot = device_.path("gallery.png");
    ASSERT_EQ(phone({"screen", "shot", shot}), 0);
    device::Frame frame;
    ASSERT_TRUE(device::read_png(shot, frame));
    ASSERT_EQ(frame.width, 480);
    EXPECT_EQ(frame.pixels[4 * frame.width + 300], 0x1947);  // #1E2A38 in RGB565

    // Keys: the left soft key is the menu button's; Backspace goes back out of the menu.
    ASSERT_EQ(phone({"screen", "key", "SOFT_LEFT"}), 0);
    ASSERT_TRUE(dump_until([](const std::string& now) { return forms_in(now) == 2; }, &d)) << d;
    ASSERT_EQ(phone({"screen", "key", "Backspace"}), 0);
    ASSERT_TRUE(dump_until([](const std::string& now) { return forms_in(now) == 1; }, &d)) << d;

    // Buttons: the counting one moves the bar, the disabled one does nothing.
    tap(box(d, "tap"));
    tap(box(d, "tap"));
    d = dump();
    EXPECT_EQ(text_of(d, "status"), "Tapped 2 times");
    const Box line = box(d, "#line"), bar = box(d, "progress");
    EXPECT_NEAR(line.w, (bar.w - 4) / 5, 2) << d;  // 2 of 10 steps of the room inside the line's borders
    tap(box(d, "disabled"));
    EXPECT_EQ(text_of(dump(), "status"), "Tapped 2 times");

    // The list: a drag upwards scrolls (and flings) it; a tap at rest names the row.
    const Box list = box(d, "list");
    const int drag = phone({"screen", "drag", std::to_string(list.cx()), std::to_string(list.y + list.h - 20),
                            std::to_string(list.cx()), std::to_string(list.y + 20), "--ms", "400"});
    EXPECT_TRUE(drag == 0 || drag == 4) << drag;  // 4: still moving after 5 s
    ASSERT_TRUE(dump_until([](const std::string& now) { return !rows_of(now).empty() && rows_of(now).front() > 3; }, &d));
    // A tap on a moving list only stops it; tap until one names its row.
    ASSERT_TRUE(dump_until(
        [&](const std::string& now) {
            if (text_of(now, "status").rfind("Row ", 0) == 0) return true;
            tap(list);
            return false;
        },
        &d));
    const std::vector<int> shown = rows_of(d);
    const std::string status = text_of(d, "status");
    std::smatch named;
    ASSERT_TRUE(std::regex_match(status, named, std::regex("Row (\\d+): (\\w+) (\\d+)"))) << status;
    const int row = std::stoi(named[1]) - 1;
    EXPECT_GT(row, 3);
    EXPECT_NE(std::find(shown.begin(), shown.end(), row), shown.end());

    // The ruler: a tap at its foot jumps to the last initial.
    const Box ruler = box(d, "ruler_button");
    ASSERT_EQ(phone({"screen", "tap", std::to_string(ruler.cx()), std::to_string(ruler.y + ruler.h - 3)}), 0);
    d = dump();
    EXPECT_EQ(text_of(d, "status"), "Letter Z: row 963");
    EXPECT_EQ(rows_of(d).front(), 962);
    // The letter was shown while held and is gone with the release.
    EXPECT_EQ(text_of(d, "letter"), "Z");
    EXPECT_TRUE(std::regex_search(d, std::regex("\"id\": \"letter_hint\", [^{]*\"shown\": false"))) << d;

    // The menu over the screen; its disabled row does nothing; a submenu replaces the rows.
    tap(box(d, "menu"));
    ASSERT_TRUE(dump_until([](const std::string& now) { return forms_in(now) == 2; }, &d));
    EXPECT_NE(d.find("{\"node\": \"Menu\", \"overlay\": true"), std::string::npos) << d;
    EXPECT_EQ(text_of(d, "caption"), "Gallery");
    tap(box(d, "#text", "Delete all rows"));
    d = dump();
    EXPECT_EQ(forms_in(d), 2u);
    EXPECT_TRUE(find_box(d, "#text", "Jump to the middle")) << d;
    tap(box(d, "#text", "Order of the rows"));
    d = dump();
    EXPECT_EQ(text_of(d, "caption"), "Order of the rows");
    EXPECT_TRUE(find_box(d, "#text", "A to Z")) << d;
    tap(box(d, "#text", "Z to A"));
    ASSERT_TRUE(dump_until([](const std::string& now) { return forms_in(now) == 1; }, &d));
    EXPECT_EQ(text_of(d, "status"), "Menu: Z to A");
    EXPECT_EQ(text_of(d, "name"), "Zoe 38");  // the last of the Z rows comes first

    // The label edit: typed text arrives with its automatic capital and jumps the list.
    tap(box(d, "#edit"));
    std::string state;
    ASSERT_EQ(phone({"screen", "state", "--json"}, &state), 0);
    EXPECT_NE(state.find("\"edit\": {\"present\": true"), std::string::npos) << state;
    ASSERT_EQ(phone({"screen", "type", "kira"}), 0);
    ASSERT_TRUE(dump_until([](const std::string& now) { return text_of(now, "status") == "Search: Kira"; }, &d))
        << text_of(d, "status");
    EXPECT_EQ(text_of(d, "#edit"), "Kira");
    ASSERT_EQ(phone({"screen", "state", "--json"}, &state), 0);
    EXPECT_NE(state.find("\"edit\": {\"present\": true, \"text\": \"Kira\"}"), std::string::npos) << state;
    EXPECT_EQ(text_of(d, "name"), "Kira 39");
    EXPECT_NE(d.find("\"id\": \"clear\", \"x\": "), std::string::npos);

    // "Exit" in the menu ends the program; touching the menu button ends the typing.
    tap(box(d, "menu"));
    ASSERT_TRUE(dump_until([](const std::string& now) { return forms_in(now) == 2; }, &d));
    ASSERT_EQ(phone({"screen", "state", "--json"}, &state), 0);
    EXPECT_NE(state.find("\"edit\": {\"present\": false"), std::string::npos) << state;
    // The program ends before it could answer that it is idle again.
    const Box exit = box(d, "#text", "Exit");
    EXPECT_EQ(phone({"screen", "tap", std::to_string(exit.cx()), std::to_string(exit.cy()), "--no-wait"}), 0);
    EXPECT_EQ(ended_within_deadline(), std::optional<int>(0));
}

}  // namespace
}  // namespace threadly
