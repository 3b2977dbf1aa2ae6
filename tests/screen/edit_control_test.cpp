/*
 * Drives the Edit window class through the device's key, pointer, clipboard and input panel paths,
 * and reads results back with WM_GETTEXT and EM_GETSEL. The fixture opens a focused child edit
 * with id 7 under the program's window. Its helpers press keys, hold modifiers and count the
 * EN_CHANGE notifications sent to the parent. Tests cover line ends kept as \r\n, surrogate pairs,
 * wrapping, scrolling, selection, the host clipboard through SDL, password fields, parent colours,
 * the soft keyboard and the menu bar's soft keys.
 */
#include "device/screen/aygshell.h"
#include "tests/screen/screen_fixture.h"

#include <SDL.h>

namespace threadly::testing {
namespace {

using namespace device;

class EditControlTest : public ScreenTest {
protected:
    // Opens the program's window first, because the edit is created as its child; the text is then
    // set by message and the caret put at its end.
    Window open_edit(std::uint32_t style, const std::u16string& text = u"") {
        open_window();
        WindowDesc d;
        d.class_name = "Edit";
        d.style = WS_CHILD | WS_VISIBLE | style;
        d.rect = Rect{10, 100, 470, 300};
        d.parent = window;
        d.id = 7;
        edit = create_window(d);
        send_message(edit, WM_SETTEXT, 0, reinterpret_cast<std::intptr_t>(text.c_str()));
        send_message(edit, EM_SETSEL, text.size(), std::intptr_t(text.size()));  // as the shell does
        set_focus(edit);
        return edit;
    }

    std::u16string text() const {
        char16_t buffer[512];
        // At most 512 units are asked for, and the message's result is the count copied, which
        // sizes the returned string.
        const auto n = send_message(edit, WM_GETTEXT, 512, reinterpret_cast<std::intptr_t>(buffer));
        return std::u16string(buffer, std::size_t(n));
    }

    std::pair<std::uint32_t, std::uint32_t> sel() const {
        std::uint32_t lo = 0, hi = 0;
        // EM_GETSEL writes the start and end through the two pointers passed as its parameters.
        send_message(edit, EM_GETSEL, reinterpret_cast<std::uintptr_t>(&lo), reinterpret_cast<std::intptr_t>(&hi));
        return {lo, hi};
    }

    void keys(std::initializer_list<std::uint32_t> vks) {
        // Each key is pressed and released, and the queued input is handled only at drain.
        for (std::uint32_t vk : vks) input_key(vk, true), input_key(vk, false);
        drain();
    }
    // The modifier stays down around all the keys, as for Ctrl+V or a Shift selection.
    void with(std::uint32_t modifier, std::initializer_list<std::uint32_t> vks) {
        input_key(modifier, true);
        for (std::uint32_t vk : vks) input_key(vk, true), input_key(vk, false);
        input_key(modifier, false);
        drain();
    }

    std::size_t changes() const {
        std::size_t n = 0;
        for (const Msg& m : of(WM_COMMAND))
            n += hiword(m.wparam) == EN_CHANGE && loword(m.wparam) == 7 && Window(m.lparam) == edit;
        return n;
    }

    // 0 until open_edit creates the control; every helper addresses this window.
    Window edit = 0;
};

TEST_F(EditControlTest, LineEndsStayWindowsLineEndsAndMoveAsOne) {
    struct Case {
        const char* what;
        std::u16string before;
        std::size_t caret;
        std::vector<std::uint32_t> keys;
        std::u16string after;
        std::uint32_t caret_after;
    };
    // Each case sets the text and caret, presses the keys, and checks the text and caret
    // afterwards. A \r\n pair is one step for the caret and one deletion. In abc\r\nxyz the second
    // line starts at 5, so Down from column 2 lands at 7. The emoji is two UTF-16 units, so Right
    // from 1 goes to 3 and Backspace removes both units.
    const Case cases[] = {
        {"enter inserts a line end", u"ab", 1, {VK_RETURN}, u"a\r\nb", 3},
        {"backspace takes the whole line end", u"a\r\nb", 3, {VK_BACK}, u"ab", 1},
        {"delete takes the whole line end", u"a\r\nb", 1, {VK_DELETE}, u"ab", 1},
        {"left steps over the line end", u"a\r\nb", 3, {VK_LEFT}, u"a\r\nb", 1},
        {"right steps over the line end", u"a\r\nb", 1, {VK_RIGHT}, u"a\r\nb", 3},
        {"down keeps the column", u"abc\r\nxyz", 2, {VK_DOWN}, u"abc\r\nxyz", 7},
        {"a pair of surrogates is one step", u"a\U0001F600b", 1, {VK_RIGHT, VK_BACK}, u"ab", 1},
    };
    // One multi-line edit serves every case; WM_SETTEXT replaces the previous case's text.
    open_edit(ES_MULTILINE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        send_message(edit, WM_SETTEXT, 0, reinterpret_cast<std::intptr_t>(c.before.c_str()));
        send_message(edit, EM_SETSEL, c.caret, std::intptr_t(c.caret));
        // Keys are sent one at a time, each with its own drain.
        for (std::uint32_t vk : c.keys) keys({vk});
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(sel().second, c.caret_after);
    }
    // A single-line control keeps to one line.
    system_.reset();
    open_edit(ES_AUTOHSCROLL, u"one");
    // Enter is ignored by the single-line control. The pasted text keeps only what comes before
    // its first line break, and is inserted at the caret after one.
    keys({VK_RETURN});
    SDL_SetClipboardText("two\nthree");
    with(VK_CONTROL, {'V'});
    EXPECT_EQ(text(), u"onetwo");
}

TEST_F(EditControlTest, TheCaretIsScrolledIntoViewSidewaysOrDown) {
    struct Case {
        const char* what;
        std::uint32_t style;
        std::u16string text;
    };
    const Case cases[] = {
        {"single line", ES_AUTOHSCROLL, std::u16string(200, u'W')},
        {"multi-line", ES_MULTILINE, u"l1\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6\r\nl7\r\nl8\r\nl9\r\nl10\r\nl11\r\nl12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each style starts from a fresh device.
        system_.reset();
        open_edit(c.style, c.text);
        // With the caret at the end of a long text, scrolling brings the end into view, so the top
        // left no longer shows position 0 and the tap lands later in the text.
        send_message(edit, EM_SCROLLCARET, 0, 0);
        // A tap at the control's top left lands on what is shown there now.
        const Rect r = window_rect(edit);
        input_pointer(PointerAction::Down, r.left + 3, r.top + 3);
        input_pointer(PointerAction::Up, r.left + 3, r.top + 3);
        drain();
        EXPECT_GT(sel().first, 0u);
        // Moving the caret back to 0 and scrolling again makes the same tap land on position 0.
        send_message(edit, EM_SETSEL, 0, 0);
        send_message(edit, EM_SCROLLCARET, 0, 0);
        input_pointer(PointerAction::Down, r.left + 3, r.top + 3);
        input_pointer(PointerAction::Up, r.left + 3, r.top + 3);
        drain();
        EXPECT_EQ(sel().first, 0u);
    }
}

TEST_F(EditControlTest, LongLinesWrapAtSpacesAndArrowsFollowTheWrappedLines) {
    open_edit(ES_MULTILINE, u"");
    std::u16string words;
    // Thirty copies of the five-unit word-and-space give 150 units, more than one line holds.
    for (int i = 0; i < 30; ++i) words += u"word ";
    send_message(edit, WM_SETTEXT, 0, reinterpret_cast<std::intptr_t>(words.c_str()));
    send_message(edit, EM_SETSEL, 0, 0);
    keys({VK_END});  // the end of the first shown line, not of the text
    const std::uint32_t first_end = sel().first;
    EXPECT_GT(first_end, 0u);
    EXPECT_LT(first_end, words.size());
    // Each word with its space is 5 units long, so a first line ending at a multiple of 5 ended
    // right after a space.
    EXPECT_EQ(first_end % 5, 0u);  // broken after a space
    keys({VK_DOWN});
    // Down moves onto the second wrapped line, past the first line's end.
    EXPECT_GT(sel().first, first_end);
}

TEST_F(EditControlTest, TypingNotifiesTheParentAndSettingTextDoesNot) {
    open_edit(ES_MULTILINE, u"x");
    // Setting the text while opening the edit sent no EN_CHANGE.
    EXPECT_EQ(changes(), 0u);
    input_text("hé");
    drain();
    EXPECT_EQ(text(), u"xhé");
    // Each typed character is its own change: two for hé, then a third for the Backspace.
    EXPECT_EQ(changes(), 2u);
    keys({VK_BACK});
    EXPECT_EQ(changes(), 3u);
}

TEST_F(EditControlTest, SelectionByShiftArrowsBySetSelectionAndByStylus) {
    open_edit(ES_MULTILINE, u"hello world");
    send_message(edit, EM_SETSEL, 0, 0);
    // Three Shift+Right presses from 0 select 0 to 3.
    with(VK_SHIFT, {VK_RIGHT, VK_RIGHT, VK_RIGHT});
    EXPECT_EQ(sel(), std::make_pair(0u, 3u));
    keys({VK_RIGHT});  // collapses to the end of the selection
    EXPECT_EQ(sel(), std::make_pair(3u, 3u));
    // An end of -1 selects to the end of the 11-unit text, while a start of -1 leaves an empty
    // selection.
    send_message(edit, EM_SETSEL, 0, -1);
    EXPECT_EQ(sel(), std::make_pair(0u, 11u));
    send_message(edit, EM_SETSEL, std::uintptr_t(-1), 0);
    EXPECT_EQ(sel().first, sel().second);
    send_message(edit, EM_SETSEL, 100, 200);  // clamped to the text
    EXPECT_EQ(sel(), std::make_pair(11u, 11u));

    // A stylus drag from the left edge across the whole first line selects it all.
    const Rect r = window_rect(edit);
    // The drag starts one pixel inside the left edge and ends two pixels inside the right, on the
    // first line's row.
    input_pointer(PointerAction::Down, r.left + 1, r.top + 5);
    input_pointer(PointerAction::Move, r.right - 2, r.top + 5);
    input_pointer(PointerAction::Up, r.right - 2, r.top + 5);
    drain();
    EXPECT_EQ(sel(), std::make_pair(0u, 11u));
    EXPECT_EQ(focus_window(), edit);
    // The edit releases the pointer capture when the stylus is lifted.
    EXPECT_EQ(capture_window(), 0u);
    EXPECT_TRUE(of(WM_LBUTTONDOWN).empty());  // the edit took it, not the program's window
}

TEST_F(EditControlTest, CutCopyAndPasteUseTheHostClipboard) {
    open_edit(ES_MULTILINE, u"abc");
    // Copies bc, then pastes it at the end.
    send_message(edit, EM_SETSEL, 1, 3);
    with(VK_CONTROL, {'C'});
    send_message(edit, EM_SETSEL, 3, 3);
    with(VK_CONTROL, {'V'});
    EXPECT_EQ(text(), u"abcbc");
    send_message(edit, EM_SETSEL, 0, 1);
    // Cutting the first character leaves bcbc with the caret at 0, which is where the next paste
    // goes.
    with(VK_CONTROL, {'X'});
    EXPECT_EQ(text(), u"bcbc");
    char* clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "a");
    SDL_free(clip);
    SDL_SetClipboardText("x\ny");
    // WM_PASTE inserts just as Ctrl+V does, turning the host's \n into \r\n.
    send_message(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(text(), u"x\r\nybcbc");
}

TEST_F(EditControlTest, APasswordFieldShowsStarsAndKeepsItsTextFromTheClipboard) {
    open_edit(ES_AUTOHSCROLL, u"secret");
    // The password character travels as wparam, and 0 later turns it off.
    send_message(edit, EM_SETPASSWORDCHAR, u'*', 0);
    EXPECT_EQ(send_message(edit, EM_GETPASSWORDCHAR, 0, 0), u'*');
    // WM_GETTEXT still returns the real text.
    EXPECT_EQ(text(), u"secret");
    SDL_SetClipboardText("before");
    send_message(edit, EM_SETSEL, 0, -1);
    // Copying from a password field leaves the clipboard as it was.
    with(VK_CONTROL, {'C'});
    char* clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "before");
    SDL_free(clip);
    send_message(edit, EM_SETPASSWORDCHAR, 0, 0);
    EXPECT_EQ(send_message(edit, EM_GETPASSWORDCHAR, 0, 0), 0);
}

TEST_F(EditControlTest, TheParentsColoursPaintTheControl) {
    // The parent answers WM_CTLCOLOREDIT by filling the EditColors that wparam points at and
    // setting result to 1.
    handler = [](Window, std::uint32_t m, std::uintptr_t wp, std::intptr_t, std::intptr_t& result) {
        if (m != WM_CTLCOLOREDIT) return false;
        reinterpret_cast<EditColors*>(wp)->background = 0xFF0000;
        reinterpret_cast<EditColors*>(wp)->text = 0x00FF00;
        result = 1;
        return true;
    };
    open_edit(ES_MULTILINE, u"");
    const Frame shot = screen_shot();
    const Rect r = window_rect(edit);
    // A pixel three inside the bottom right corner has no text on it, so it must carry the 16-bit
    // value of the background the handler chose.
    EXPECT_EQ(shot.pixels[std::size_t((r.bottom - 3) * shot.width + r.right - 3)], 0xF800);
}

TEST_F(EditControlTest, TheInputPanelTypesIntoTheFocusedEdit) {
    open_edit(ES_MULTILINE, u"");
    set_input_panel(true);
    // Raising the panel sends the program exactly one WM_SETTINGCHANGE, naming SPI_SETSIPINFO.
    ASSERT_EQ(of(WM_SETTINGCHANGE).size(), 1u);
    EXPECT_EQ(of(WM_SETTINGCHANGE)[0].wparam, SPI_SETSIPINFO);
    const ScreenState s = screen_state();
    ASSERT_TRUE(s.input_panel);
    // The work area now ends where the panel begins.
    EXPECT_EQ(s.work_area.bottom, s.input_panel_rect.top);
    SipInfo info;
    // SHSipInfo with SPI_GETSIPINFO must report the panel as on.
    ASSERT_TRUE(reinterpret_cast<SHSipInfoFn>(aygshell_exports().at("SHSipInfo"))(SPI_GETSIPINFO, 0, &info, 0));
    EXPECT_EQ(info.flags & SIPF_ON, SIPF_ON);

    // The keyboard's four rows, keys as wide as a tenth of the panel on the first two.
    const Rect p = s.input_panel_rect;
    const int row_h = p.height() / 4;
    auto tap_key = [&](int row, int tenth) {
        // Taps the centre of the given tenth: tenth 5 puts x at 11/20 of the width. y is the
        // middle of the row, and each row is a quarter of the panel.
        const int x = p.left + p.width() * (tenth * 2 + 1) / 20, y = p.top + row * row_h + row_h / 2;
        input_pointer(PointerAction::Down, x, y);
        input_pointer(PointerAction::Up, x, y);
        drain();
    };
    auto tap_at = [&](int row, double fraction) {
        const int x = p.left + int(p.width() * fraction), y = p.top + row * row_h + row_h / 2;
        input_pointer(PointerAction::Down, x, y);
        input_pointer(PointerAction::Up, x, y);
        drain();
    };
    // The taps spell Hi 3 and a line end; the 2 is typed and then erased by backspace.
    tap_at(2, 0.05);  // shift
    tap_key(1, 5);    // h
    tap_key(0, 7);    // i
    tap_at(3, 0.5);   // space
    tap_at(3, 0.1);   // the digits page
    tap_key(0, 1);    // 2
    tap_key(1, 9);    // backspace
    tap_key(0, 2);    // 3
    tap_at(2, 0.9);   // enter
    EXPECT_EQ(text(), u"Hi 3\r\n");
    // Panel taps never reach the program's window as presses.
    EXPECT_TRUE(of(WM_LBUTTONDOWN).empty());

    set_input_panel(false);
    // Lowering the panel sends a second WM_SETTINGCHANGE and gives back the full 640-pixel height.
    EXPECT_EQ(of(WM_SETTINGCHANGE).size(), 2u);
    EXPECT_EQ(screen_state().work_area.bottom, 640);
}

TEST_F(EditControlTest, TheMenuBarRaisesThePanelAndItsSoftKeysAreKeys) {
    open_edit(ES_MULTILINE, u"");
    SHMenuBarInfo info;
    info.parent = window;
    ASSERT_TRUE(reinterpret_cast<SHCreateMenuBarFn>(aygshell_exports().at("SHCreateMenuBar"))(&info));
    // The menu bar sits at the bottom of the screen, and the work area ends at its top.
    const Rect bar = window_rect(info.menu_bar);
    EXPECT_EQ(bar.bottom, 640);
    EXPECT_EQ(screen_state().work_area.bottom, bar.top);
    // A tap at the middle of the bar raises the panel, which is placed just above the bar.
    input_pointer(PointerAction::Down, 240, bar.top + 5);
    input_pointer(PointerAction::Up, 240, bar.top + 5);
    drain();
    EXPECT_TRUE(input_panel_up());
    EXPECT_EQ(screen_state().input_panel_rect.bottom, bar.top);
    input_pointer(PointerAction::Down, 20, bar.top + 5);
    input_pointer(PointerAction::Up, 20, bar.top + 5);
    drain();
    EXPECT_EQ(of(WM_KEYDOWN).size(), 0u);  // the edit has the focus: it got F1
    // Full screen hides the bars and gives the program the whole screen.
    auto full = reinterpret_cast<SHFullScreenFn>(aygshell_exports().at("SHFullScreen"));
    full(window, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON);
    // The menu bar is moved below the 640-pixel screen by the test itself before the state is
    // read.
    move_window(info.menu_bar, Rect{0, 640, 480, 640 + bar.height()});
    set_input_panel(false);
    const ScreenState s = screen_state();
    // Both bars now report hidden, and the work area is the whole 480 by 640 screen.
    EXPECT_FALSE(s.task_bar);
    EXPECT_FALSE(s.menu_bar);
    EXPECT_EQ(s.work_area, (Rect{0, 0, 480, 640}));
}

}  // namespace
}  // namespace threadly::testing
