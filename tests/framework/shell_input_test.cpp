/*
 * Tests how device input reaches a form: virtual keys mapped to the program's codes, the
 * listener's key filter, soft keys from the menu bar, typed digits before the call key,
 * characters, stylus capture and the close question. Each test has one RecordingForm shown; key()
 * injects one key and drains so the form has it before the next check.
 */
#include "device/contacts_db.h"
#include "device/screen/messages.h"
#include "tests/framework/shell_fixture.h"

#include <gtest/gtest.h>

namespace threadly {
namespace {

using namespace device;
using testing::RecordingForm;
using testing::ShellTest;

class ShellInputTest : public ShellTest {
protected:
    ShellInputTest() { app->show_form(&form, false, false); }
    ~ShellInputTest() override { app->close_form(&form, false); }

    void key(std::uint32_t vk, bool down, bool repeat = false) {
        input_key(vk, down, repeat);
        drain();
    }
    // The lparam carries MOD_KEYUP on release, 0 on press, and the virtual key; the tests check
    // the form right after, without draining.
    void soft_key(std::uint32_t vk, bool down) {
        // What the menu bar sends once it took the soft keys.
        send_message(window(), WM_HOTKEY, 0, make_lparam(down ? 0 : int(MOD_KEYUP), int(vk)));
    }

    RecordingForm form;
};

TEST_F(ShellInputTest, VirtualKeysBecomeTheProgramsCodes) {
    const struct {
        std::uint32_t vk;
        std::uint32_t code;
    } cases[] = {
        {VK_ESCAPE, KEY_BACKSPACE}, {VK_BACK, KEY_BACKSPACE}, {VK_F3, KEY_CALL_MAKE}, {VK_F8, KEY_STAR},
        {VK_MULTIPLY, KEY_STAR},    {VK_F9, KEY_HASH},        {VK_NUMPAD0 + 7, KEY_0 + 7}, {0x41 + 25, KEY_A + 25},
        {VK_NEXT, KEY_PAGE_DOWN},   {VK_APPS, KEY_CONTEXT_MENU}, {0x07, KEY_NONE},     {0x79, KEY_NONE},
    };
    for (const auto& c : cases) EXPECT_EQ(key_code_of_virtual_key(c.vk), c.code) << c.vk;
    EXPECT_EQ(key_name(KEY_BACKSPACE), u"Backspace");
    // Nothing maps to "Esc" or "SLIDE".
    for (std::uint32_t vk = 0; vk < 256; ++vk) {
        EXPECT_NE(key_code_of_virtual_key(vk), KEY_ESC);
        EXPECT_NE(key_code_of_virtual_key(vk), KEY_SLIDE);
    }
}

// Escape press, repeat and release, then a Back press, all arrive as Backspace at both the filter
// and the form; first is 0 only on the repeat.
TEST_F(ShellInputTest, EscapeAndBackspaceBothArriveAsBackspaceWithTheRepeatBit) {
    key(VK_ESCAPE, true);
    key(VK_ESCAPE, true, true);
    key(VK_ESCAPE, false);
    key(VK_BACK, true);
    ASSERT_EQ(form.keys.size(), 4u);
    for (const KeyEvent& e : form.keys) EXPECT_EQ(key_name(e.code), u"Backspace");
    EXPECT_EQ(form.keys[0].pressed, 1);
    EXPECT_EQ(form.keys[0].first, 1);
    EXPECT_EQ(form.keys[1].first, 0);  // auto-repeat
    EXPECT_EQ(form.keys[2].pressed, 0);
    EXPECT_EQ(form.keys[2].first, 1);
    EXPECT_EQ(listener.filtered.size(), 4u);
}

// With the filter taking every key the letter never reaches the form, yet all three soft-key
// messages do, and only the letter went through the filter.
TEST_F(ShellInputTest, KeyFilterKeepsKeysFromTheFormButNotSoftKeys) {
    listener.filter_all = true;
    key(0x41, true);
    EXPECT_TRUE(form.keys.empty());
    soft_key(VK_F1, true);
    soft_key(VK_F1, false);
    soft_key(VK_F2, true);
    EXPECT_EQ(listener.filtered.size(), 1u);
    ASSERT_EQ(form.keys.size(), 3u);
    EXPECT_EQ(form.keys[0].code, KEY_SOFT_LEFT);
    EXPECT_EQ(form.keys[0].pressed, 1);
    EXPECT_EQ(form.keys[1].pressed, 0);
    EXPECT_EQ(form.keys[1].first, 1);
    EXPECT_EQ(form.keys[2].code, KEY_SOFT_RIGHT);
}

// After 1, 1, 2 the call key places a call to 112 instead of reaching the form, clears the typed
// digits and leaves the application not running.
TEST_F(ShellInputTest, EmergencyNumberAndTalkPlacesTheCallWithoutTheForm) {
    ASSERT_EQ(app->emergency_numbers(), (std::vector<std::u16string>{u"112", u"911"}));
    for (std::uint32_t vk : {0x31u, 0x31u, 0x32u}) {
        key(vk, true);
        key(vk, false);
    }
    form.keys.clear();
    key(VK_F3, true);
    EXPECT_TRUE(form.keys.empty());
    const std::vector<PlacedCall> calls = placed_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].number, u"112");
    EXPECT_TRUE(app->typed_digits().empty());
    EXPECT_FALSE(app->is_running());  // suspended while the call is in front
}

// The letter clears the first two digits, leaving 2, which is not an emergency number, so the call
// key reaches the form and no call is placed.
TEST_F(ShellInputTest, ALetterBetweenTheDigitsClearsThem) {
    for (std::uint32_t vk : {0x31u, 0x31u, 0x41u, 0x32u}) key(vk, true);
    EXPECT_EQ(app->typed_digits(), u"2");
    form.keys.clear();
    key(VK_F3, true);
    ASSERT_EQ(form.keys.size(), 1u);
    EXPECT_EQ(form.keys[0].code, KEY_CALL_MAKE);
    EXPECT_TRUE(placed_calls().empty());
}

// Character 8 is below space and is dropped, so only h and i arrive.
TEST_F(ShellInputTest, TypedCharactersFromSpaceOnReachTheForm) {
    send_message(window(), WM_CHAR, u'h', 0);
    send_message(window(), WM_CHAR, 8, 0);
    send_message(window(), WM_CHAR, u'i', 0);
    EXPECT_EQ(form.chars, u"hi");
}

// Input is in screen coordinates; the form gets them minus the window's top-left corner.
TEST_F(ShellInputTest, StylusPressMoveAndReleaseWithOneReleasePerCapture) {
    input_pointer(PointerAction::Down, 10, 100);
    input_pointer(PointerAction::Move, 20, 110);
    input_pointer(PointerAction::Up, 30, 120);
    drain();
    ASSERT_EQ(form.buttons.size(), 2u);
    EXPECT_EQ(form.buttons[0].down, 1);
    EXPECT_EQ(form.buttons[1].down, 0);
    EXPECT_EQ(form.buttons[1].cancelled, 0);
    const device::Rect at = window_rect(window());
    EXPECT_EQ(form.buttons[1].x, 30 - at.left);
    EXPECT_EQ(form.buttons[1].y, 120 - at.top);
    EXPECT_FALSE(form.moves.empty());
}

// Minimizing mid-press takes the capture: the form gets one cancelled release with no position,
// and the later real release adds nothing.
TEST_F(ShellInputTest, LostCaptureGivesOneCancelledRelease) {
    input_pointer(PointerAction::Down, 10, 100);
    drain();
    show_window(window(), SW_MINIMIZE);  // the capture is taken away mid-press
    drain();
    input_pointer(PointerAction::Up, 10, 100);
    drain();
    ASSERT_EQ(form.buttons.size(), 2u);
    EXPECT_EQ(form.buttons[1].down, 0);
    EXPECT_EQ(form.buttons[1].cancelled, 1);
    EXPECT_EQ(form.buttons[1].x, kNoPointerPosition);
    EXPECT_EQ(form.buttons[1].y, kNoPointerPosition);
}

TEST_F(ShellInputTest, ThousandsOfQueuedKeysAreAllDeliveredInOrder) {
    for (int i = 0; i < 5000; ++i) input_key(0x41 + i % 26, true);
    drain();
    ASSERT_EQ(form.keys.size(), 5000u);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(form.keys[i].code, KEY_A + std::uint32_t(i % 26));
}

// A refused close keeps the window; an accepted one destroys it and leaves a quit on the queue.
TEST_F(ShellInputTest, CloseAsksTheListener) {
    listener.allow_close = false;
    send_message(window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(is_window(window()));
    listener.allow_close = true;
    send_message(window(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(is_window(window()));
    Msg msg;
    bool quit = false;
    while (peek_message(msg, true)) quit = quit || msg.message == WM_QUIT;
    EXPECT_TRUE(quit);
}

}  // namespace
}  // namespace threadly
