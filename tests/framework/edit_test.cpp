// Text entry: the native control placed over a pressed edit, its text mirrored both
// ways with line ends converted, automatic capitals, password fields, the remembered
// input panel, and the hint and clear button of "label_edit".
#include "device/screen/aygshell.h"
#include "framework/edit.h"
#include "framework/inspector.h"
#include "platform/programs.h"
#include "platform/registry.h"
#include "skin/file/properties.h"
#include "tests/framework/shell_fixture.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <gtest/gtest.h>

namespace threadly {
namespace {

// A form with three edits. "name" capitalizes and has the colours checked later, "body" wraps, and
// "search" is a label_edit with an inner edit, a hint text and a clear button on its right.
constexpr char kSkin[] = R"(<skin>
  <node name="FormEdit" id="form">
    <node type="edit" id="name" anchor_y="MIN_SIDE"><int name="capitalize" value="1"/>
      <point name="design_size" x="200" y="30"/>
      <color name="color" value="#102030"/>
      <color name="background_color" value="#F0E0D0"/>
    </node>
    <node type="edit" id="body" anchor_y="MAX_SIDE"><int name="wrap" value="1"/><point name="design_size" x="200" y="60"/></node>
    <node type="label_edit" id="search" text="Search" anchor_y="CENTER">
      <point name="design_size" x="200" y="30"/>
      <node type="edit" id="#edit"/>
      <node type="text" id="#text"/>
      <node type="button" id="clear" anchor_x="MAX_SIDE"><point name="design_size" x="30" y="30"/></node>
    </node>
  </node>
</skin>)";

// Registry key where the input panel's state is remembered under "SIPPreference".
constexpr char16_t kOrvano[] = u"HKEY_CURRENT_USER\\Software\\Orvano";

// Only the last typed character is capitalized, at the very start or after ".", "!" or "?" and
// exactly one space. "Hi.t" and "Hi.  t" stay as they are, digits are untouched, Cyrillic is
// uppercased and empty text stays empty.
TEST(Capitals, TheCasesOfTheTextTypedSoFar) {
    struct Case {
        const char16_t* typed;
        const char16_t* after;
    } cases[] = {
        {u"h", u"H"},          {u"Hi. t", u"Hi. T"}, {u"Hi! t", u"Hi! T"}, {u"Hi? t", u"Hi? T"},
        {u"Hi t", u"Hi t"},    {u"Hi.t", u"Hi.t"},   {u"Hi.  t", u"Hi.  t"}, {u"ok. 5", u"ok. 5"},
        {u"\u0436", u"\u0416"}, {u"", u""},
    };
    for (const Case& c : cases) {
        std::u16string text = c.typed;
        const bool changed = capitalize_last(text);
        EXPECT_EQ(text, c.after);
        // The returned flag must be true exactly when the text changed.
        EXPECT_EQ(changed, text != c.typed);
    }
}

// Records the text at every change notification, so tests see both how many notifications came and
// what each carried.
class Counter : public EditListener {
public:
    void on_text_changed(Edit& edit) override { seen.push_back(edit.get_text()); }
    std::vector<std::u16string> seen;
};

// The constructor compiles and loads the skin, shows the form, binds the three elements and
// attaches the counter to "name". The destructor ends text entry before it closes the form.
class EditTest : public testing::ShellTest {
protected:
    EditTest() {
        EXPECT_TRUE(properties.load_skin_bytes(compile_skin(kSkin), device_.app_dir(), 0, u"edit.skin"));
        form.load_form(properties, u"FormEdit");
        app->show_form(&form, false, false);
        name = &form.bind_as<Edit>(u"name");
        body = &form.bind_as<Edit>(u"body");
        search = &form.bind_as<LabelEdit>(u"search");
        name->set_listener(&counter);
    }
    ~EditTest() override {
        app->set_edit_focus(nullptr, false);
        app->close_form(&form, false);
    }
    void press(Element& e) {
        const Rect r = e.rect();
        // A press two pixels inside the element's top-left corner. The up event is the same event
        // with its down field set to 0.
        const PointerEvent down{r.x + 2, r.y + 2, 1000, 0, 1, 0};
        PointerEvent up = down;
        up.down = 0;
        form.on_pointer_button(down);
        form.on_pointer_button(up);
    }
    // WM_GETTEXT fills a zeroed buffer of 256 UTF-16 units, so only that much of the control's
    // text can come back.
    std::u16string control_text() {
        char16_t buffer[256] = {};
        device::send_message(app->edit_control(), device::WM_GETTEXT, 256, reinterpret_cast<std::intptr_t>(buffer));
        return buffer;
    }
    void type(const char* utf8) {
        device::input_text(utf8);
        drain();
    }
    // Asks aygshell's SHSipInfo whether the input panel is on. The answer is false when the
    // function can't be found or the call fails.
    bool sip_raised() {
        const auto info_fn = reinterpret_cast<device::SHSipInfoFn>(
            get_proc_address(load_library(u"aygshell.dll"), "SHSipInfo"));
        device::SipInfo info;
        return info_fn && info_fn(static_cast<std::uint32_t>(device::SPI_GETSIPINFO), 0, &info, 0) &&
               (info.flags & device::SIPF_ON);
    }
    void set_sip(bool up) {
        const auto pref = reinterpret_cast<device::SHSipPreferenceFn>(
            get_proc_address(load_library(u"aygshell.dll"), "SHSipPreference"));
        ASSERT_TRUE(pref);
        // Drain so the window handles the preference change before the test looks at it.
        pref(window(), up ? device::SIP_UP : device::SIP_DOWN);
        drain();
    }

    Properties properties;
    Form form;
    Edit* name = nullptr;
    Edit* body = nullptr;
    LabelEdit* search = nullptr;
    Counter counter;
};

TEST_F(EditTest, APressPlacesTheControlOverTheEditInItsColours) {
    EXPECT_EQ(app->edit_control(), 0u);
    press(*name);
    ASSERT_NE(app->edit_control(), 0u);
    EXPECT_EQ(app->focused_edit(), name);
    EXPECT_TRUE(name->has_focus());
    EXPECT_FALSE(app->direct());
    const device::Rect at = device::window_rect(app->edit_control());
    const device::Rect parent = device::window_rect(window());
    // The control sits at the element's offset inside the main window and has the element's width.
    EXPECT_EQ(at.left - parent.left, name->rect().x);
    EXPECT_EQ(at.top - parent.top, name->rect().y);
    EXPECT_EQ(at.width(), name->rect().width);
    device::EditColors colors;
    // WM_CTLCOLOREDIT answers 1 and fills in the skin's text and background colours for the
    // control.
    EXPECT_EQ(device::send_message(window(), device::WM_CTLCOLOREDIT, reinterpret_cast<std::uintptr_t>(&colors),
                                   static_cast<std::intptr_t>(app->edit_control())),
              1);
    EXPECT_EQ(colors.text, 0x102030u);
    EXPECT_EQ(colors.background, 0xF0E0D0u);
    // Moving on to another edit moves the same control.
    const device::Window control = app->edit_control();
    press(*body);
    EXPECT_EQ(app->edit_control(), control);
    EXPECT_EQ(device::window_rect(control).top - parent.top, body->rect().y);
}

TEST_F(EditTest, TypedTextReachesTheElementWithCapitals) {
    press(*name);
    type("hi. there");
    EXPECT_EQ(name->get_text(), u"Hi. There");
    EXPECT_EQ(control_text(), u"Hi. There");
    EXPECT_EQ(counter.seen.back(), u"Hi. There");
    // A letter inserted before the end is left as typed.
    device::send_message(app->edit_control(), device::EM_SETSEL, 0, 0);
    type("x");
    EXPECT_EQ(name->get_text(), u"xHi. There");
}

TEST_F(EditTest, LineBreaksPassThroughTheControlAndBack) {
    press(*body);
    body->set_text(u"one\ntwo\n");
    // Text set with "\n" shows in the control as "\r\n".
    EXPECT_EQ(control_text(), u"one\r\ntwo\r\n");
    // Offset 20 is past the 10-unit control text, and the typed "3" lands at the end. It reaches
    // the element with its line ends converted back to "\n".
    device::send_message(app->edit_control(), device::EM_SETSEL, 20, 20);
    type("3");
    EXPECT_EQ(body->get_text(), u"one\ntwo\n3");
    EXPECT_EQ(control_text(), u"one\r\ntwo\r\n3");
}

TEST_F(EditTest, APasswordFieldShowsStarsAndKeepsTheTypedText) {
    // Capitals are turned off first so "s3cret" stays as typed. get_text() keeps the real text
    // while text() shows one star per character.
    name->set_capitalize(false);
    name->set_password(true);
    press(*name);
    type("s3cret");
    EXPECT_EQ(name->get_text(), u"s3cret");
    EXPECT_EQ(name->text(), u"******");
    EXPECT_EQ(device::send_message(app->edit_control(), device::EM_GETPASSWORDCHAR, 0, 0), u'*');
    EXPECT_EQ(element_type_name(*name), "edit");
    // The next field is no password field.
    press(*body);
    EXPECT_EQ(device::send_message(app->edit_control(), device::EM_GETPASSWORDCHAR, 0, 0), 0);
}

TEST_F(EditTest, TheInputPanelIsRememberedForTheNextFocus) {
    press(*name);
    EXPECT_FALSE(sip_raised());
    // Raising the panel during focus and then ending focus lowers the panel and stores 1. The next
    // focus raises the panel again by itself, and lowering it stores 0.
    set_sip(true);
    app->set_edit_focus(nullptr, false);
    EXPECT_EQ(app->edit_control(), 0u);
    EXPECT_FALSE(sip_raised());
    std::uint32_t stored = 0;
    EXPECT_TRUE(reg_read_dword(kOrvano, u"SIPPreference", stored));
    EXPECT_EQ(stored, 1u);
    EXPECT_TRUE(app->sip_was_up());
    press(*body);
    EXPECT_TRUE(sip_raised());  // without a tap on the input-panel button
    set_sip(false);
    app->set_edit_focus(nullptr, false);
    EXPECT_TRUE(reg_read_dword(kOrvano, u"SIPPreference", stored));
    EXPECT_EQ(stored, 0u);
}

TEST_F(EditTest, HidingOrDestroyingTheFocusedEditEndsTextEntry) {
    press(*name);
    name->set_visible(false);
    EXPECT_EQ(app->focused_edit(), nullptr);
    EXPECT_EQ(app->edit_control(), 0u);
    press(*body);
    form.delete_children();
    EXPECT_EQ(app->focused_edit(), nullptr);
    EXPECT_EQ(app->edit_control(), 0u);
}

TEST_F(EditTest, SetTextNotifiesOnlyOnAChange) {
    name->set_text(u"a");
    // Setting the same text a second time sends no notification.
    name->set_text(u"a");
    EXPECT_EQ(counter.seen, std::vector<std::u16string>{u"a"});
}

TEST_F(EditTest, LabelEditShowsTheHintWhileEmptyAndClears) {
    Edit& edit = *search->edit();
    Button& clear = *search->clear_button();
    EXPECT_EQ(search->hint()->text(), u"Search");
    // The hint shows only while the edit is empty and the clear button only while it holds text.
    // Pressing clear empties the edit and swaps the two back.
    EXPECT_TRUE(search->hint()->visible());
    EXPECT_FALSE(clear.visible());
    edit.set_text(u"bob");
    EXPECT_FALSE(search->hint()->visible());
    EXPECT_TRUE(clear.visible());
    press(clear);
    EXPECT_EQ(edit.get_text(), u"");
    EXPECT_TRUE(search->hint()->visible());
    EXPECT_FALSE(clear.visible());
}

}  // namespace
}  // namespace threadly
