/*
 * Drives the headless window system through SDL events and the device's own calls, and checks the
 * messages the recorder window gets. Host keys, text and pointer events are pushed into SDL's
 * queue and reach the window only when pump_until or drain dispatches them, so each test pushes
 * first and then pumps until the expected count appears. Other tests cover capture, activation,
 * timers, posting and sending from other threads, filtered and non-removing peeks, rotation,
 * screen settings, programs started in front, and the shell library's exports.
 */
#include "device/launcher.h"
#include "device/modules.h"
#include "device/pim.h"
#include "device/registry_db.h"
#include "device/screen/aygshell.h"
#include "device/screen/keys.h"
#include "tests/screen/screen_fixture.h"

#include <SDL.h>

#include <atomic>
#include <thread>

namespace threadly::testing {
namespace {

using namespace device;

// Sets only the type, state, repeat flag and keycode, then queues the event; a window sees it only
// once the test pumps.
void push_key(SDL_Keycode key, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

class WindowSystemTest : public ScreenTest {};

// One row of the key table: the SDL keycode pushed, and the virtual key expected in WM_KEYDOWN's
// wparam.
struct HostKey {
    SDL_Keycode host;
    std::uint32_t vk;
};

TEST_F(WindowSystemTest, HostKeysArriveAsThePhonesVirtualKeys) {
    const HostKey table[] = {
        {SDLK_a, 0x41},          {SDLK_z, 0x5A},           {SDLK_0, 0x30},          {SDLK_9, 0x39},
        {SDLK_KP_0, 0x60},       {SDLK_KP_9, 0x69},        {SDLK_KP_MULTIPLY, VK_MULTIPLY},
        {SDLK_KP_PLUS, VK_ADD},  {SDLK_KP_MINUS, VK_SUBTRACT}, {SDLK_KP_PERIOD, VK_DECIMAL},
        {SDLK_KP_DIVIDE, VK_DIVIDE}, {SDLK_LEFT, VK_LEFT}, {SDLK_RIGHT, VK_RIGHT},    {SDLK_UP, VK_UP},
        {SDLK_DOWN, VK_DOWN},    {SDLK_RETURN, VK_RETURN}, {SDLK_BACKSPACE, VK_BACK}, {SDLK_ESCAPE, VK_ESCAPE},
        {SDLK_DELETE, VK_DELETE}, {SDLK_HOME, VK_HOME},    {SDLK_END, VK_END},      {SDLK_PAGEUP, VK_PRIOR},
        {SDLK_PAGEDOWN, VK_NEXT}, {SDLK_TAB, VK_TAB},      {SDLK_APPLICATION, VK_APPS},
        {SDLK_F1, VK_F1},        {SDLK_F2, VK_F2},         {SDLK_F3, VK_F3},        {SDLK_F4, VK_F4},
        {SDLK_F6, 0x75},         {SDLK_F7, 0x76},          {SDLK_F8, VK_F8},        {SDLK_F9, VK_F9},
        {SDLK_SPACE, VK_SPACE},
    };
    open_window();
    // All keys are pushed before any pumping, so the WM_KEYDOWN list must come out in table order
    // for the index comparison below.
    for (const HostKey& k : table) push_key(k.host, true);
    // Waiting for exactly the table's size means one key down per pushed event, none dropped or
    // doubled.
    ASSERT_TRUE(pump_until([&] { return of(WM_KEYDOWN).size() == std::size(table); }));
    const auto downs = of(WM_KEYDOWN);
    for (std::size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(downs[i].wparam, table[i].vk) << SDL_GetKeyName(table[i].host);
        EXPECT_EQ(downs[i].window, window);
    }
    // A zero return is how an unmapped host key shows, which is why F5 is absent from the table.
    EXPECT_EQ(virtual_key_of_host(SDLK_F5), 0u);  // the phone has no such key
}

TEST_F(WindowSystemTest, RepeatBitIsSetOnAutoRepeatAndOnKeyUp) {
    open_window();
    // First press, auto-repeat, release: only the first key down lacks kKeyPreviousDown, and the
    // key up also carries kKeyTransitionUp.
    push_key(SDLK_DOWN, true);
    push_key(SDLK_DOWN, true, true);
    push_key(SDLK_DOWN, false);
    ASSERT_TRUE(pump_until([&] { return of(WM_KEYUP).size() == 1; }));
    const auto downs = of(WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].lparam & kKeyPreviousDown, 0);
    EXPECT_NE(downs[1].lparam & kKeyPreviousDown, 0);
    EXPECT_NE(of(WM_KEYUP)[0].lparam & kKeyPreviousDown, 0);
    EXPECT_NE(of(WM_KEYUP)[0].lparam & kKeyTransitionUp, 0);
}

TEST_F(WindowSystemTest, KeyNamesGiveTheFirstVirtualKeyOfTheirRow) {
    struct Row {
        const char* name;
        std::optional<std::uint32_t> vk;
    };
    // Names match as written: "A" and "7" give keys but lowercase "a" does not, and names such as
    // "Esc", "SLIDE", "None", unknown or empty give no key.
    const Row rows[] = {
        {"Backspace", VK_BACK}, {"*", VK_MULTIPLY}, {"#", VK_F9},   {"SOFT_LEFT", VK_F1}, {"SOFT_RIGHT", VK_F2},
        {"A", 0x41},            {"7", 0x37},        {"Enter", VK_RETURN}, {"CALL_MAKE", VK_F3}, {"-", VK_SUBTRACT},
        {"Esc", std::nullopt},  {"SLIDE", std::nullopt}, {"None", std::nullopt}, {"a", std::nullopt},
        {"Bogus", std::nullopt}, {"", std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(virtual_key_of_name(r.name), r.vk) << r.name;
}

TEST_F(WindowSystemTest, SoftKeysBecomeHotKeysOnceTheProgramTookThemOver) {
    open_window();
    // Before any menu bar takes F1 over, the soft key arrives as a plain key down and no WM_HOTKEY
    // is sent.
    push_key(SDLK_F1, true);
    push_key(SDLK_F1, false);
    ASSERT_TRUE(pump_until([&] { return of(WM_KEYUP).size() == 1; }));
    EXPECT_EQ(of(WM_KEYDOWN).at(0).wparam, VK_F1);
    EXPECT_TRUE(of(WM_HOTKEY).empty());

    SHMenuBarInfo info;
    info.parent = window;
    // An empty bar is enough, since only its key override is used.
    info.flags = SHCMBF_EMPTYBAR;
    ASSERT_TRUE(reinterpret_cast<SHCreateMenuBarFn>(aygshell_exports().at("SHCreateMenuBar"))(&info));
    // SHMBOF_NODEFAULT with SHMBOF_NOTIFY goes in both arguments; after the two overrides, F1 and
    // F2 presses reach the parent as WM_HOTKEY.
    const std::intptr_t both = make_lparam(SHMBOF_NODEFAULT | SHMBOF_NOTIFY, SHMBOF_NODEFAULT | SHMBOF_NOTIFY);
    send_message(info.menu_bar, SHCMBM_OVERRIDEKEY, VK_F1, both);
    send_message(info.menu_bar, SHCMBM_OVERRIDEKEY, VK_F2, both);
    push_key(SDLK_F2, true);
    push_key(SDLK_F2, false);
    // F2 down and up each give one WM_HOTKEY with the key in lparam's high word, and only the up
    // carries MOD_KEYUP.
    ASSERT_TRUE(pump_until([&] { return of(WM_HOTKEY).size() == 2; }));
    const auto hot = of(WM_HOTKEY);
    EXPECT_EQ(hiword(std::uintptr_t(hot[0].lparam)), VK_F2);
    EXPECT_EQ(hot[0].lparam & MOD_KEYUP, 0);
    EXPECT_NE(hot[1].lparam & MOD_KEYUP, 0);
    // The one WM_KEYDOWN is the earlier F1 press; the overridden F2 produced none.
    EXPECT_EQ(of(WM_KEYDOWN).size(), 1u);
}

TEST_F(WindowSystemTest, TextInputArrivesAsOneCharacterPerUtf16Unit) {
    open_window();
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Three characters per the comment, the last needing two UTF-16 units, so four WM_CHAR arrive,
    // the last two being 0xD83D and 0xDE00.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", "a\xC3\xA9\xF0\x9F\x98\x80");  // a, e acute, a face
    SDL_PushEvent(&e);
    ASSERT_TRUE(pump_until([&] { return of(WM_CHAR).size() == 4; }));
    const auto chars = of(WM_CHAR);
    EXPECT_EQ(chars[0].wparam, u'a');
    EXPECT_EQ(chars[1].wparam, 0xE9u);
    EXPECT_EQ(chars[2].wparam, 0xD83Du);
    EXPECT_EQ(chars[3].wparam, 0xDE00u);
}

// The shell's way: capture on press, release on button-up; the capture change is
// where its release event comes from.
bool capture_like_the_shell(Window w, std::uint32_t m, std::uintptr_t, std::intptr_t, std::intptr_t&) {
    // Capture is taken and released from inside the window procedure, as each button message is
    // dispatched.
    if (m == WM_LBUTTONDOWN) set_capture(w);
    if (m == WM_LBUTTONUP) release_capture();
    // Returning false sends every message on to default_window_proc, so this only adds the capture
    // handling.
    return false;
}

TEST_F(WindowSystemTest, APressAndReleaseGiveOneCaptureChange) {
    open_window();
    handler = capture_like_the_shell;
    // input_pointer takes screen positions; the messages carry them relative to the window rect,
    // so each expectation subtracts r.left or r.top.
    input_pointer(PointerAction::Down, 100, 200);
    input_pointer(PointerAction::Move, 110, 210);
    input_pointer(PointerAction::Up, 120, 220);
    ASSERT_TRUE(pump_until([&] { return of(WM_CAPTURECHANGED).size() == 1; }));
    // Draining after the first change lets any second one arrive, so the count check below would
    // catch it.
    drain();
    EXPECT_EQ(of(WM_CAPTURECHANGED).size(), 1u);
    const Rect r = window_rect(window);
    EXPECT_EQ(x_of(of(WM_LBUTTONDOWN).at(0).lparam), 100 - r.left);
    EXPECT_EQ(y_of(of(WM_MOUSEMOVE).at(0).lparam), 210 - r.top);
    EXPECT_EQ(x_of(of(WM_LBUTTONUP).at(0).lparam), 120 - r.left);
}

TEST_F(WindowSystemTest, ACaptureLostDuringAPressGivesExactlyOneCaptureChange) {
    struct Case {
        const char* what;
        std::function<void(Window)> lose;
    };
    // Three ways to lose capture mid-press: going to the home screen, hiding the window, or
    // another window taking capture.
    const Case cases[] = {
        {"home screen", [](Window) { go_home(); }},
        {"window hidden", [](Window w) { show_window(w, SW_HIDE); }},
        {"capture taken", [](Window) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with a fresh window system and an empty record, so counts do not carry
        // over between cases.
        system_.reset();
        messages.clear();
        open_window();
        handler = capture_like_the_shell;
        input_pointer(PointerAction::Down, 50, 60);
        // Capture is only set when the press is dispatched, so this waits for it before taking it
        // away.
        ASSERT_TRUE(pump_until([&] { return capture_window() == window; }));
        // This case needs a second window, so it is built here instead of in its empty lambda; the
        // window has no WS_VISIBLE style.
        if (std::string(c.what) == "capture taken") {
            WindowDesc other;
            other.class_name = "Other";
            const Window hidden = create_window(other);
            set_capture(hidden);
        } else {
            c.lose(window);
        }
        // The change must already have arrived when the loss returns, before any pumping.
        EXPECT_EQ(of(WM_CAPTURECHANGED).size(), 1u);
        input_pointer(PointerAction::Up, 50, 60);
        drain();
        // The release_capture on button-up must not add a second change, since capture is already
        // gone.
        EXPECT_EQ(of(WM_CAPTURECHANGED).size(), 1u);
        handler = nullptr;
    }
}

TEST_F(WindowSystemTest, MinimiseAndRestoreChangeTheActivation) {
    open_window();
    // Opening a shown window has already activated it once.
    ASSERT_EQ(of(WM_ACTIVATE).size(), 1u);
    EXPECT_EQ(of(WM_ACTIVATE)[0].wparam, WA_ACTIVE);
    show_window(window, SW_MINIMIZE);
    EXPECT_TRUE(is_minimized(window));
    show_window(window, SW_MINIMIZE);  // no second deactivation
    ASSERT_EQ(of(WM_ACTIVATE).size(), 2u);
    EXPECT_EQ(of(WM_ACTIVATE)[1].wparam, WA_INACTIVE);
    // While the window is minimised no window is active.
    EXPECT_EQ(active_window(), 0u);
    // Bringing the window to the foreground both restores it and activates it again.
    set_foreground_window(window);
    ASSERT_EQ(of(WM_ACTIVATE).size(), 3u);
    EXPECT_EQ(of(WM_ACTIVATE)[2].wparam, WA_ACTIVE);
    EXPECT_FALSE(is_minimized(window));
}

TEST_F(WindowSystemTest, TheHostWindowsFocusAndMinimisingAreTheActivation) {
    open_window();
    auto window_event = [](std::uint8_t what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        SDL_PushEvent(&e);
    };
    window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    window_event(SDL_WINDOWEVENT_MINIMIZED);
    window_event(SDL_WINDOWEVENT_RESTORED);
    // Five activations: the one from opening, then one per event, with focus loss and minimising
    // deactivating and focus gain and restoring activating.
    ASSERT_TRUE(pump_until([&] { return of(WM_ACTIVATE).size() == 5; }));
    std::vector<std::uintptr_t> states;
    for (const Msg& m : of(WM_ACTIVATE)) states.push_back(m.wparam);
    EXPECT_EQ(states, (std::vector<std::uintptr_t>{WA_ACTIVE, WA_INACTIVE, WA_ACTIVE, WA_INACTIVE, WA_ACTIVE}));
    EXPECT_FALSE(is_minimized(window));
}

TEST_F(WindowSystemTest, TheDesktopZoomIsTakenOffPointerPositions) {
    ScreenSettings s;
    s.zoom = 3;
    // Written before open_window starts the window system, so the zoom is in force from the start.
    ASSERT_TRUE(write_screen_settings(s));
    open_window();
    EXPECT_EQ(screen_state().zoom, 3);
    auto button = [](std::uint32_t type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    };
    // Host pixels are divided by the zoom with the remainder dropped: (300, 902) gives (100, 300)
    // and (330, 905) gives (110, 301).
    button(SDL_MOUSEBUTTONDOWN, 300, 902);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    // The left-button mask makes this motion a drag, which reaches the window as WM_MOUSEMOVE.
    move.motion.state = SDL_BUTTON_LMASK;
    move.motion.x = 330;
    move.motion.y = 905;
    SDL_PushEvent(&move);
    button(SDL_MOUSEBUTTONUP, 330, 905);
    ASSERT_TRUE(pump_until([&] { return of(WM_LBUTTONUP).size() == 1; }));
    EXPECT_EQ(x_of(of(WM_LBUTTONDOWN).at(0).lparam), 100);
    EXPECT_EQ(y_of(of(WM_LBUTTONDOWN).at(0).lparam), 300);
    EXPECT_EQ(x_of(of(WM_MOUSEMOVE).at(0).lparam), 110);
    EXPECT_EQ(y_of(of(WM_LBUTTONUP).at(0).lparam), 301);
}

TEST_F(WindowSystemTest, ClosingTheHostWindowSendsClose) {
    open_window();
    // Returning true with result 0 keeps default_window_proc from handling WM_CLOSE; every other
    // message returns false and goes to it.
    handler = [](Window, std::uint32_t m, std::uintptr_t, std::intptr_t, std::intptr_t& result) {
        result = 0;
        return m == WM_CLOSE;  // vetoed: the window stays
    };
    SDL_Event e{};
    // SDL_QUIT, sent when the host window is closed, must come out as WM_CLOSE.
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    ASSERT_TRUE(pump_until([&] { return of(WM_CLOSE).size() == 1; }));
    EXPECT_TRUE(is_window(window));
}

TEST_F(WindowSystemTest, TimersFireByIdPerWindowUntilKilled) {
    open_window();
    // Timers 2 and 7 on one window; WM_TIMER carries the id in wparam, which is how fired counts
    // each one.
    ASSERT_TRUE(set_timer(window, 2, 5));
    ASSERT_TRUE(set_timer(window, 7, 1));
    auto fired = [&](std::uintptr_t id) {
        std::size_t n = 0;
        for (const Msg& m : of(WM_TIMER)) n += m.wparam == id;
        return n;
    };
    ASSERT_TRUE(pump_until([&] { return fired(2) >= 2 && fired(7) >= 2; }));
    ASSERT_TRUE(kill_timer(window, 2));
    // A second kill of the same id fails because that timer is no longer set.
    EXPECT_FALSE(kill_timer(window, 2));
    const std::size_t before = fired(2);
    // Id 7 keeps firing up to six while id 2's count must stay where it was after the kill.
    ASSERT_TRUE(pump_until([&] { return fired(7) >= 6; }));
    EXPECT_EQ(fired(2), before);
}

TEST_F(WindowSystemTest, OtherThreadsPostAndSendThroughTheQueue) {
    open_window();
    std::atomic<std::intptr_t> answer{0};
    // Only WM_USER + 1 is answered, with twice its wparam: 21 gives 42.
    handler = [](Window, std::uint32_t m, std::uintptr_t wp, std::intptr_t, std::intptr_t& result) {
        if (m != WM_USER + 1) return false;
        result = std::intptr_t(wp) * 2;
        return true;
    };
    std::thread other([&] {
        post_message(window, WM_USER + 5, 42, 0);
        // send_message waits until the main thread's loop runs the handler, so the post before it
        // is queued first and the quit comes last.
        answer = send_message(window, WM_USER + 1, 21, 0);
        post_quit_message(3);
    });
    Msg msg;
    std::size_t got = 0;
    // get_message returns false on WM_QUIT, leaving that message in msg with the exit code 3 in
    // wparam.
    while (get_message(msg)) {
        dispatch_message(msg);
        got += msg.message == WM_USER + 5;
    }
    other.join();
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wparam, 3u);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(answer.load(), 42);
}

TEST_F(WindowSystemTest, AFilteredGetTakesOnlyItsMessagesAndStillAnswersSenders) {
    open_window();
    WindowDesc hidden_desc;
    hidden_desc.class_name = "CActiveVeneerClass_Test";
    // With no style the window is never shown, and it answers WM_USER + 9 with 77.
    hidden_desc.proc = [](Window, std::uint32_t m, std::uintptr_t, std::intptr_t) -> std::intptr_t {
        return m == WM_USER + 9 ? 77 : 0;
    };
    const Window hidden = create_window(hidden_desc);
    EXPECT_EQ(active_window(), window);  // a hidden window is never shown or activated
    // Both are queued for the shown window before the filtered wait, to check that the filter
    // leaves them in place.
    post_message(window, WM_USER + 1, 0, 0);
    input_key(VK_DOWN, true);
    std::atomic<std::intptr_t> answer{0};
    std::thread other([&] {
        answer = send_message(hidden, WM_USER + 9, 0, 0);  // waits while the UI thread waits below
        post_message(hidden, WM_USER + 5, 1, 0);
    });
    Msg msg;
    // The filter names only hidden and WM_USER + 5, yet the other thread's pending send_message
    // must be answered meanwhile, or it would never post the message this waits for.
    ASSERT_TRUE(get_message(msg, hidden, WM_USER + 5, WM_USER + 5));
    other.join();
    EXPECT_EQ(msg.window, hidden);
    EXPECT_EQ(answer.load(), 77);
    // What the filter left is still there, in order.
    std::vector<std::uint32_t> rest;
    // WM_PAINT is skipped so only the posted and input messages are compared.
    while (peek_message(msg, true))
        if (msg.message != WM_PAINT) rest.push_back(msg.message);
    EXPECT_EQ(rest, (std::vector<std::uint32_t>{WM_USER + 1, WM_KEYDOWN}));
}

TEST_F(WindowSystemTest, PeekingWithoutRemovingDeliversInputOnce) {
    open_window();
    SHMenuBarInfo info;
    info.parent = window;
    ASSERT_TRUE(reinterpret_cast<SHCreateMenuBarFn>(aygshell_exports().at("SHCreateMenuBar"))(&info));
    // The bar's rect gives a point inside it for the soft-key press.
    const Rect bar = window_rect(info.menu_bar);
    // All three pointer events are queued before any peek: a press in the window, then a press and
    // release on the bar.
    input_pointer(PointerAction::Down, 10, 300);
    input_pointer(PointerAction::Down, 10, bar.top + 2);  // a soft key: the device's own
    input_pointer(PointerAction::Up, 10, bar.top + 2);
    Msg first, again;
    // Peeking without removal returns the same front message twice, the press in the window.
    ASSERT_TRUE(peek_message(first, false));
    ASSERT_TRUE(peek_message(again, false));
    EXPECT_EQ(first.message, WM_LBUTTONDOWN);
    EXPECT_EQ(again.message, WM_LBUTTONDOWN);
    drain();
    // After draining, that press was dispatched only once despite the two peeks, and the press on
    // the bar became a single VK_F1 key down.
    EXPECT_EQ(of(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(of(WM_KEYDOWN).size(), 1u);  // the soft key, once
    EXPECT_EQ(of(WM_KEYDOWN)[0].wparam, VK_F1);
}

TEST_F(WindowSystemTest, ARotationReachesTheProgramAsASettingsChange) {
    open_window();
    const ScreenState before = screen_state();
    // 480 by 640 when no settings have been stored.
    EXPECT_EQ(before.width, 480);
    EXPECT_EQ(before.height, 640);
    // A 90-degree turn swaps width and height and sends exactly one WM_SETTINGCHANGE with
    // SETTINGCHANGE_RESET.
    ASSERT_TRUE(rotate_screen(90));
    const ScreenState after = screen_state();
    EXPECT_EQ(after.width, 640);
    EXPECT_EQ(after.height, 480);
    EXPECT_EQ(after.orientation, 90);
    ASSERT_EQ(of(WM_SETTINGCHANGE).size(), 1u);
    EXPECT_EQ(of(WM_SETTINGCHANGE)[0].wparam, SETTINGCHANGE_RESET);
    EXPECT_EQ(read_screen_settings().orientation, 90);  // kept for the next start
}

TEST_F(WindowSystemTest, ASecondWindowSystemInTheProcessDoesNothing) {
    open_window();
    {
        // The fixture's window system already exists, so this one reports not ok, and destroying
        // it must leave the first one's window and queue working.
        WindowSystem second;
        EXPECT_FALSE(second.ok());
    }
    EXPECT_TRUE(is_window(window));
    EXPECT_TRUE(post_message(window, WM_USER, 0, 0));
}

TEST_F(WindowSystemTest, SettingsComeFromTheDeviceAndBadValuesFallBack) {
    ScreenSettings s;
    s.width = 480;
    s.height = 800;
    s.dpi = 96;
    // Orientation 270 swaps the stored 480 by 800 into an 800 by 480 screen state.
    s.orientation = 270;
    ASSERT_TRUE(write_screen_settings(s));
    start();
    const ScreenState st = screen_state();
    EXPECT_EQ(st.width, 800);
    EXPECT_EQ(st.height, 480);
    EXPECT_EQ(st.dpi, 96);
    // A width of 5 and an orientation of 45 are rejected: the settings read back as 480 by 640 at
    // 0, so the height falls back as well even though 800 was written.
    s.width = 5;
    s.orientation = 45;
    ASSERT_TRUE(write_screen_settings(s));
    const ScreenSettings back = read_screen_settings();
    EXPECT_EQ(back.width, 480);
    EXPECT_EQ(back.height, 640);
    EXPECT_EQ(back.orientation, 0);
}

TEST_F(WindowSystemTest, AProgramStartedInFrontPutsOursInTheBackground) {
    struct Case {
        std::vector<std::string> arguments;
        bool stays_in_front;
    };
    // Without the flag the started program takes the front, so our window ends minimised and
    // inactive; "-RunInBKG" in any letter case and at any position keeps it in front.
    const Case cases[] = {{{}, false}, {{"-RunInBKG"}, true}, {{"-transport", "SMS", "-runinbkg"}, true}};
    for (const Case& c : cases) {
        system_.reset();
        messages.clear();
        open_window();
        // /bin/true exits at once; only the change in activation is checked.
        ASSERT_TRUE(start_program("/bin/true", c.arguments));
        drain();
        EXPECT_EQ(is_minimized(window), !c.stays_in_front);
        EXPECT_EQ(active_window() == window, c.stays_in_front);
    }
    // The phone's call screen comes in front too.
    set_foreground_window(window);
    // PhoneMakeCall is looked up by name in the module's exports; a 0 result followed by our
    // window being minimised shows the call screen came in front.
    Module* phone = find_module("phone.dll");
    ASSERT_TRUE(phone);
    PhoneMakeCallInfo call;
    call.destination = u"+441234567890";
    ASSERT_EQ(reinterpret_cast<PhoneMakeCallFunction>(phone->exports.at("PhoneMakeCall"))(&call), 0);
    drain();
    EXPECT_TRUE(is_minimized(window));
}

TEST_F(WindowSystemTest, TheShellLibraryHasEveryExportTheProgramLooksUp) {
    Module* shell = find_module("\\Windows\\AYGSHELL.DLL");
    ASSERT_TRUE(shell);
    // Exports are looked up by name or, for the "#" entries, by an ordinal string; each must exist
    // and be non-null.
    for (const char* name : {"SHCreateMenuBar", "SHFullScreen", "SHSipPreference", "SHSipInfo", "#128", "#9", "#188",
                             "RegistryNotifyApp", "RegistryStopNotification"})
        EXPECT_TRUE(shell->exports.count(name) && shell->exports.at(name)) << name;

    auto numbers = reinterpret_cast<EmergencyNumbersFn>(shell->exports.at("#128"));
    char16_t buffer[2048];
    // With no stored list, the built-in one comes back: two numbers, each ended by a zero, then a
    // final zero, nine units in all.
    ASSERT_EQ(numbers(buffer, sizeof buffer), 0);
    EXPECT_EQ(std::u16string(buffer, 9), std::u16string(u"112\0" u"911\0\0", 9));
    // A size of 6 cannot hold those nine units, so the call returns non-zero.
    EXPECT_NE(numbers(buffer, 6), 0);  // too small for the list
    RegistryValue list;
    list.type = ValueType::String;
    // Entries are split at semicolons and the empty one between them is dropped, giving two
    // numbers in eight units.
    list.text = u"999;;08";
    ASSERT_TRUE(registry_write(Hive::LocalMachine, u"System\\Phone", u"Emergency", list));
    ASSERT_EQ(numbers(buffer, sizeof buffer), 0);
    EXPECT_EQ(std::u16string(buffer, 8), std::u16string(u"999\0" u"08\0\0", 8));
    // Stopping a notification nobody registered says so.
    EXPECT_EQ(reinterpret_cast<RegistryStopNotificationFn>(shell->exports.at("RegistryStopNotification"))(u"x"),
              std::int32_t(0x80070002u));
}

}  // namespace
}  // namespace threadly::testing
