/*
 * Runs the threadly-phone screen commands as a separate tool against this process. The process
 * serves the screen by pumping its message loop while the tool runs on another thread. Tests check
 * the window messages each command delivers, what it prints, and its exit status. Statuses are 0
 * for success, 2 for refused arguments, 3 when no program serves the screen, 4 when the program
 * stays busy, and 1 when it ends before answering. FakeInspector gives a fixed dump and a busy
 * answer the test can set.
 */
#include "device/screen/remote.h"
#include "display/display.h"
#include "tests/screen/screen_fixture.h"

#include <atomic>
#include <filesystem>
#include <thread>

namespace threadly::testing {
namespace {

using namespace device;

// What the shell would answer: a fixed dump, and busy while told so.
class FakeInspector : public ScreenInspector {
public:
    // The fixed JSON the dump command must print back unchanged.
    std::string dump_json() override { return R"({"forms": [{"node": "FormMain", "overlay": false, "tree": {}}]})"; }
    bool busy() override { return busy_flag; }
    // A test sets this before attaching the inspector to make every command find the program busy.
    bool busy_flag = false;
};

class RemoteTest : public ScreenTest {
protected:
    struct Run {
        // Holds -1 until the tool's exit status is stored.
        int status = -1;
        std::string out, err;
    };

    // threadly-phone on this phone, while this process serves its screen.
    Run phone(std::vector<std::string> args, bool serve = true) {
        // Every command is pointed at this test's device root and the screen group.
        args.insert(args.begin(), {"--root", device_.root(), "screen"});
        Run run;
        std::atomic<bool> done{false};
        // The tool runs on its own thread because its commands are only answered while this thread
        // pumps messages.
        std::thread tool([&] {
            run.status = run_tool("threadly-phone", args, &run.out, &run.err);
            done = true;
        });
        // With serve false nothing pumps, and join just waits for the tool; this suits commands
        // that must run with no program answering.
        if (serve) {
            EXPECT_TRUE(pump_until([&] { return done.load(); }));
        }
        tool.join();
        return run;
    }

    std::string shot_path() const { return device_.path("shot.png"); }
};

TEST_F(RemoteTest, ATapIsAPressAndReleaseAtThePhonesPixels) {
    open_window();
    // Tap coordinates are the phone's pixels, and they arrive unchanged in both the press and the
    // release.
    const Run run = phone({"tap", "100", "300"});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(of(WM_LBUTTONDOWN).size(), 1u);
    ASSERT_EQ(of(WM_LBUTTONUP).size(), 1u);
    EXPECT_EQ(x_of(of(WM_LBUTTONDOWN)[0].lparam), 100);
    EXPECT_EQ(y_of(of(WM_LBUTTONUP)[0].lparam), 300);
}

TEST_F(RemoteTest, DragAndPressMoveReleaseFollowTheFinger) {
    open_window();
    // --ms gives the drag a duration during which at least one move is reported, the last one at
    // the drag's end point.
    ASSERT_EQ(phone({"drag", "10", "100", "200", "120", "--ms", "50"}).status, 0);
    ASSERT_EQ(of(WM_LBUTTONDOWN).size(), 1u);
    ASSERT_EQ(of(WM_LBUTTONUP).size(), 1u);
    EXPECT_GE(of(WM_MOUSEMOVE).size(), 1u);
    EXPECT_EQ(x_of(of(WM_LBUTTONDOWN)[0].lparam), 10);
    EXPECT_EQ(x_of(of(WM_MOUSEMOVE).back().lparam), 200);
    EXPECT_EQ(y_of(of(WM_LBUTTONUP)[0].lparam), 120);
    messages.clear();
    // Three separate commands make one press, one move and one release, in that order.
    ASSERT_EQ(phone({"press", "30", "140"}).status, 0);
    ASSERT_EQ(phone({"move", "35", "145"}).status, 0);
    ASSERT_EQ(phone({"release"}).status, 0);
    std::vector<std::uint32_t> kinds;
    for (const Msg& m : messages)
        if (m.message >= WM_MOUSEMOVE && m.message <= WM_LBUTTONUP) kinds.push_back(m.message);
    EXPECT_EQ(kinds, (std::vector<std::uint32_t>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}));
    EXPECT_EQ(x_of(of(WM_LBUTTONUP)[0].lparam), 35);
}

TEST_F(RemoteTest, BadInputIsRefusedAndNothingSent) {
    open_window();
    // Each case must end with status 2 and exactly one error line. The cases are coordinates off
    // the 480 by 640 screen, missing or non-numeric arguments, unknown key names, virtual keys out
    // of range, a rotation that is not a quarter turn, type with no text, and an unknown flag.
    const std::vector<std::vector<std::string>> cases = {
        {"tap", "480", "10"},  {"tap", "-1", "10"},    {"tap", "10", "640"}, {"tap", "10"},
        {"tap", "a", "b"},     {"drag", "0", "0", "900", "0"}, {"key", "Esc"}, {"key", "SLIDE"},
        {"key", "None"},       {"key", "Bogus"},       {"key", "--vk", "0"}, {"key", "--vk", "300"},
        {"rotate", "45"},      {"type"},              {"tap", "1", "2", "--bogus"},
    };
    for (const auto& c : cases) {
        const Run run = phone(c);
        EXPECT_EQ(run.status, 2) << c[0] << " " << (c.size() > 1 ? c[1] : "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // Nothing reached the program: no press, no key and no rotation.
    drain();
    EXPECT_TRUE(of(WM_LBUTTONDOWN).empty());
    EXPECT_TRUE(of(WM_KEYDOWN).empty());
    EXPECT_EQ(screen_state().orientation, 0);
}

TEST_F(RemoteTest, KeysByNameOrVirtualKeyAndText) {
    open_window();
    // Backspace sends both a down and an up, --down sends only the down, and --up only the up. So
    // two downs and two ups arrive, the second up being the Escape from virtual key 27.
    EXPECT_EQ(phone({"key", "Backspace"}).status, 0);
    EXPECT_EQ(phone({"key", "*", "--down"}).status, 0);
    EXPECT_EQ(phone({"key", "--vk", "27", "--up"}).status, 0);
    EXPECT_EQ(phone({"type", "Hi é"}).status, 0);
    const auto downs = of(WM_KEYDOWN), ups = of(WM_KEYUP);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].wparam, VK_BACK);
    EXPECT_EQ(downs[1].wparam, VK_MULTIPLY);
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_EQ(ups[1].wparam, VK_ESCAPE);
    std::u16string typed;
    // type delivers only WM_CHAR messages, one per UTF-16 unit, since the key downs counted above
    // are just two.
    for (const Msg& m : of(WM_CHAR)) typed += char16_t(m.wparam);
    EXPECT_EQ(typed, u"Hi é");
}

TEST_F(RemoteTest, AHeadlessShotIsThePresentedFrame) {
    open_window();
    set_task_bar_shown(false);
    auto display = Display::create(window, 480, 640, 0);
    ASSERT_TRUE(display);
    const DisplayBitmap b = display->lock();
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) b.pixels[y * b.stride + x] = std::uint16_t(x * 131 + y * 977);
    display->present(0);
    const Frame presented = screen_shot();
    // The shot command must write the same pixels that the in-process screen_shot returns.
    const Run run = phone({"shot", shot_path()});
    ASSERT_EQ(run.status, 0) << run.err;
    Frame png;
    ASSERT_TRUE(read_png(shot_path(), png));
    EXPECT_EQ(png.width, 480);
    EXPECT_EQ(png.height, 640);
    EXPECT_TRUE(png.pixels == presented.pixels);
    EXPECT_EQ(presented.pixels[5 * 480 + 7], std::uint16_t(7 * 131 + 5 * 977));
}

TEST_F(RemoteTest, StateAndDumpHaveTheirFixedShapes) {
    FakeInspector inspector;
    open_window();
    set_screen_inspector(&inspector);
    Run run = phone({"state", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The state line is matched as one fixed substring, so its keys, their order and their spacing
    // are all part of the shape; the pid is this process's.
    EXPECT_NE(run.out.find("\"running\": true, \"pid\": " + std::to_string(getpid()) + ", \"active\": true, "
                           "\"minimized\": false, \"title\": \"Test\", \"edit\": {\"present\": false, \"text\": \"\"}, "
                           "\"input_panel\": false, \"width\": 480, \"height\": 640, \"dpi\": 192, "
                           "\"orientation\": 0, \"zoom\": 1}"),
              std::string::npos)
        << run.out;
    run = phone({"dump", "--json"});
    ASSERT_EQ(run.status, 0);
    // dump prints the inspector's JSON as it is, followed by one newline.
    EXPECT_EQ(run.out, inspector.dump_json() + "\n");
    // Detached before the local inspector goes out of scope.
    set_screen_inspector(nullptr);
}

TEST_F(RemoteTest, APasswordFieldsTextIsStarsInTheState) {
    open_window();
    WindowDesc d;
    d.class_name = "Edit";
    d.style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
    d.rect = Rect{0, 100, 480, 150};
    d.parent = window;
    d.title = u"s3cret";
    const Window edit = create_window(d);
    send_message(edit, EM_SETPASSWORDCHAR, u'*', 0);
    Run run = phone({"state"});
    // Six stars stand for the six-character text while a password character is set, and the real
    // text shows once it is cleared.
    EXPECT_NE(run.out.find("\"edit\": {\"present\": true, \"text\": \"******\"}"), std::string::npos) << run.out;
    send_message(edit, EM_SETPASSWORDCHAR, 0, 0);
    run = phone({"state"});
    EXPECT_NE(run.out.find("\"text\": \"s3cret\""), std::string::npos) << run.out;
}

TEST_F(RemoteTest, HomeMakesTheProgramInactiveAndItStillAnswers) {
    open_window();
    // home minimizes the program and leaves no active window, yet state is still answered
    // afterwards.
    ASSERT_EQ(phone({"home"}).status, 0);
    EXPECT_TRUE(is_minimized(window));
    EXPECT_EQ(active_window(), 0u);
    const Run run = phone({"state"});
    EXPECT_NE(run.out.find("\"active\": false, \"minimized\": true"), std::string::npos) << run.out;
}

TEST_F(RemoteTest, RotateTurnsTheRunningScreen) {
    open_window();
    const Run run = phone({"rotate", "270"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(screen_state().orientation, 270);
    // At 270 the 480 by 640 screen reports a width of 640, and the program hears of it through one
    // WM_SETTINGCHANGE.
    EXPECT_EQ(screen_state().width, 640);
    ASSERT_EQ(of(WM_SETTINGCHANGE).size(), 1u);
}

TEST_F(RemoteTest, WithoutAProgramEveryCommandSaysSo) {
    // With no program serving the screen, state prints running false on standard output and exits
    // with 3.
    Run run = phone({"state", "--json"}, false);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "{\"running\": false}\n");
    for (const std::vector<std::string>& c : std::vector<std::vector<std::string>>{
             {"tap", "1", "1"}, {"shot", shot_path()}, {"dump"}, {"home"}, {"wait", "--timeout", "0"}}) {
        run = phone(c, false);
        EXPECT_EQ(run.status, 3) << c[0];
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // The failed shot wrote no file, and no run entry was created under the device root.
    EXPECT_FALSE(std::filesystem::exists(shot_path()));
    // Asking made nothing on the phone.
    EXPECT_FALSE(std::filesystem::exists(device_.path("run")));
}

TEST_F(RemoteTest, SetKeepsTheScreenSettingsAndTurnsARunningScreenAtOnce) {
    // Malformed sizes, a dpi or zoom of 0, a non-quarter orientation and an unknown surfaces word
    // are refused with 2, with no program running.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"set", "--size", "480"}, {"set", "--size", "10x10"}, {"set", "--dpi", "0"},
             {"set", "--orientation", "45"}, {"set", "--zoom", "0"}, {"set", "--surfaces", "maybe"}}) {
        EXPECT_EQ(phone(bad, false).status, 2) << bad[1];
    }
    // Settings are stored even with no program running and can be read back from the device;
    // --surfaces off sets refuse_surfaces.
    ASSERT_EQ(phone({"set", "--size", "480x800", "--dpi", "96", "--zoom", "2", "--surfaces", "off"}, false).status, 0);
    ScreenSettings s = read_screen_settings();
    EXPECT_EQ(s.width, 480);
    EXPECT_EQ(s.height, 800);
    EXPECT_EQ(s.dpi, 96);
    EXPECT_EQ(s.zoom, 2);
    EXPECT_TRUE(s.refuse_surfaces);
    open_window();
    // A window opened afterwards sees the stored 800-pixel height.
    EXPECT_EQ(screen_state().height, 800);
    // With a program running, the orientation change takes effect at once and is announced by one
    // WM_SETTINGCHANGE.
    ASSERT_EQ(phone({"set", "--orientation", "90"}).status, 0);
    EXPECT_EQ(screen_state().orientation, 90);
    EXPECT_EQ(of(WM_SETTINGCHANGE).size(), 1u);
}

TEST_F(RemoteTest, WaitReturnsOnceAProgramServesTheScreen) {
    open_window();
    // A program already serves the screen, so wait returns 0 within its timeout.
    EXPECT_EQ(phone({"wait", "--timeout", "5"}).status, 0);
}

TEST_F(RemoteTest, ABusyProgramGivesStillBusyAfterFiveSeconds) {
    FakeInspector inspector;
    inspector.busy_flag = true;
    open_window();
    set_screen_inspector(&inspector);
    // With the inspector always busy, the tap ends with status 4 and a still busy message, while
    // --no-wait sends it without waiting.
    const Run run = phone({"tap", "10", "100"});
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find("still busy"), std::string::npos) << run.err;
    EXPECT_EQ(phone({"tap", "10", "100", "--no-wait"}).status, 0);
    // The forms as they are, without waiting for a stillness that never comes.
    const Run dump = phone({"dump", "--json", "--no-wait"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find("\"forms\""), std::string::npos) << dump.out;
    set_screen_inspector(nullptr);
}

TEST_F(RemoteTest, AProgramThatEndsMidCommandEndsTheCommandClearly) {
    FakeInspector inspector;
    inspector.busy_flag = true;
    open_window();
    set_screen_inspector(&inspector);
    Run run;
    std::atomic<bool> done{false};
    std::thread tool([&] {
        run.status = run_tool("threadly-phone", {"--root", device_.root(), "screen", "tap", "5", "100"}, &run.out, &run.err);
        done = true;
    });
    // Once the tap was handled the program goes away while the command waits.
    ASSERT_TRUE(pump_until([&] { return !of(WM_LBUTTONUP).empty(); }));
    system_.reset();
    tool.join();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("ended before answering"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace threadly::testing
