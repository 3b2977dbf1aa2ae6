// The alert, the message dialogs and the splash: what they bind from the skin, the
// order of closing and telling the listener, and the splash's own skin.
#include "device/screen/screen.h"
#include "device/screen/window_system.h"
#include "framework/button.h"
#include "platform/text.h"
#include "screens/form_alert.h"
#include "screens/form_splash.h"
#include "screens/link_dialog.h"
#include "screens/message_dialog.h"
#include "skin/elements/richtext_element.h"
#include "skin/elements/text_element.h"
#include "skin/file/properties.h"
#include "skin/tessel.h"
#include "tests/framework/shell_fixture.h"
#include "tests/support/test_text.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace threadly {
namespace {

using testing::RecordingForm;

// A full-screen colour.
std::string fill(const std::string& colour) {
    // The id "fill" is bound by no screen; the node sets no design size or anchors. In the splash
    // tests the middle pixel of the screen is read from this colour, so the colour tells which
    // skin was drawn.
    return "<node type=\"color\" id=\"fill\"><color name=\"color\" value=\"" + colour + "\"/></node>";
}

// Every button sits on the same anchor_y and is 100 by 40. Callers give paired buttons opposite
// anchor_x values (MIN_SIDE for View and Ok, MAX_SIDE for Cancel) so that a tap on the middle of
// one does not land on the other. The "#normal" child gives the button a colour of its own.
std::string button(const std::string& id, const std::string& text, const std::string& anchor_x) {
    return "<node type=\"button\" id=\"" + id + "\" text=\"" + text + "\" anchor_x=\"" + anchor_x +
           "\" anchor_y=\"MAX_SIDE\"><point name=\"design_size\" x=\"100\" y=\"40\"/>" +
           "<node type=\"color\" id=\"#normal\"><color name=\"color\" value=\"#3070A0\"/></node></node>";
}

// `type` is "text" or "richtext", whichever kind the screen expects. The caption goes into the
// text attribute as written, and the test of untranslated captions shows that it is used as a
// language key.
std::string text(const std::string& type, const std::string& id, const std::string& caption = "") {
    return "<node type=\"" + type + "\" id=\"" + id + "\" text=\"" + caption +
           "\" anchor_y=\"MIN_SIDE\"><point name=\"design_size\" x=\"0\" y=\"30\"/></node>";
}

// The alert's node with its parts; a part named in `without` is left out.
std::string alert_node(const std::string& without = "") {
    // `without` must equal a part id exactly; any other value keeps all four parts. The node's id
    // "alert" is what NodeNotFound reports as element_id, while "FormAlert" is only the name the
    // screen looks up.
    std::string parts = fill("#202020");
    if (without != "title") parts += text("text", "title");
    if (without != "body") parts += text("richtext", "body");
    if (without != "btnView") parts += button("btnView", "View", "MIN_SIDE");
    if (without != "btnCancel") parts += button("btnCancel", "Cancel", "MAX_SIDE");
    return "<node name=\"FormAlert\" id=\"alert\">" + parts + "</node>";
}

// Records each click with what the form stack looked like at that moment.
class ClickRecorder : public ButtonListener {
public:
    // The top form is recorded before the hook runs, so each entry shows the stack as the button's
    // owner left it, not as the hook changes it.
    void on_click(Button& button, const ButtonEvent&) override {
        clicks.push_back(button.id());
        Application& app = *Application::instance();
        top_at_click.push_back(app.top_form());
        if (on_clicked) on_clicked(button);
    }
    void on_pressed_changed(Button&, const ButtonEvent&) override {}
    void on_drag(Button&, ButtonDrag&) override {}

    std::vector<std::u16string> clicks;
    std::vector<Form*> top_at_click;
    std::function<void(Button&)> on_clicked;
};

class SmallScreensTest : public testing::ShellTest {
protected:
    SmallScreensTest() { app->set_direct(0); }
    // The body runs before the members are destroyed, so `main`, `conversation` and any dialog
    // still shown leave the stack while they exist. Closing from the top keeps each close on the
    // current top form.
    ~SmallScreensTest() override {
        while (app->form_count() > 0) app->close_form(app->top_form(), false);
    }

    // Skins are loaded at scale 0. The alert test calls this once per missing part and counts on
    // the latest skin being the one the next screen binds.
    void load(const std::string& nodes) {
        ASSERT_TRUE(properties.load_skin_bytes(compile_skin("<skin>" + nodes + "</skin>"), device_.app_dir(), 0,
                                               u"%app_path%/skins/bin/test.skin"));
    }
    // Each tick moves the clock on 40, so the default 12 frames cover 480. The tests call this
    // after showing or tapping, before they read the form stack.
    void frames(int n = 12) {
        for (int i = 0; i < n; ++i) {
            clock += 40;
            app->tick(true);
        }
    }
    // A stylus tap on the middle of an element of the top form.
    void tap(const Element& element) {
        // Element positions are relative to the form, and the window rect moves them to phone
        // coordinates. For example, a window at left 0 and a button at x 10 that is 100 wide gives
        // x = 60. A Down and an Up at the same point make one click, and drain delivers both
        // before the test checks the listener.
        const device::Rect at = device::window_rect(window());
        const int x = at.left + element.position().x + element.size().width / 2;
        const int y = at.top + element.position().y + element.size().height / 2;
        device::input_pointer(device::PointerAction::Down, x, y);
        device::input_pointer(device::PointerAction::Up, x, y);
        drain();
    }
    void write_skin_file(const std::string& name, const std::string& nodes) {
        // The file goes under the app directory's skins/bin, where show_splash is expected to find
        // "splash.skin".
        std::filesystem::create_directories(device_.app_dir() + "/skins/bin");
        const std::vector<unsigned char> bytes = compile_skin("<skin>" + nodes + "</skin>");
        std::ofstream(device_.app_dir() + "/skins/bin/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The middle pixel of the phone's screen.
    std::uint16_t middle_pixel() {
        const device::Frame shot = device::screen_shot();
        // The shot is row-major with 16-bit pixels. On 240x320 the middle is 160 * 240 + 120 =
        // 38520; at() throws instead of reading past the end.
        return shot.pixels.at(static_cast<std::size_t>(shot.height / 2 * shot.width + shot.width / 2));
    }

    Properties properties;
    RecordingForm main;
    RecordingForm conversation;
    ClickRecorder recorder;
};

TEST_F(SmallScreensTest, AlertBindsItsFourParts) {
    load(alert_node());
    FormAlert alert(properties, &recorder);
    EXPECT_EQ(alert.title().id(), u"title");
    EXPECT_EQ(alert.body().id(), u"body");
    // The form hears its buttons and passes the clicks on.
    for (Button* b : {&alert.view_button(), &alert.cancel_button()}) {
        EXPECT_NE(b->listener(), nullptr);
        EXPECT_NE(b->listener(), static_cast<ButtonListener*>(&recorder));
    }
    EXPECT_EQ(alert.view_button().id(), u"btnView");
    EXPECT_EQ(alert.cancel_button().id(), u"btnCancel");
    EXPECT_TRUE(alert.command.empty());
    EXPECT_TRUE(alert.message_id.empty());
}

TEST_F(SmallScreensTest, AnAlertSkinWithoutAPartFailsNamingThePart) {
    // Each pass builds a skin without one part, and construction must throw NodeNotFound naming
    // that part. A part that goes unmissed shows up as the failure message instead.
    for (const char* part : {"title", "body", "btnView", "btnCancel"}) {
        load(alert_node(part));
        try {
            FormAlert alert(properties, &recorder);
            ADD_FAILURE() << part << " was not missed";
        } catch (const tessel::NodeNotFound& e) {
            EXPECT_EQ(e.wanted_id, to_utf16(part));
            EXPECT_EQ(e.element_id, u"alert");
        }
    }
    load("<node name=\"FormOther\"/>");
    try {
        FormAlert alert(properties, &recorder);
        ADD_FAILURE() << "no FormAlert node";
    } catch (const tessel::NodeNotFoundInSkin& e) {
        EXPECT_EQ(e.name, u"FormAlert");
    }
}

TEST_F(SmallScreensTest, ViewReachesTheListenerBeforeTheAlertLeavesTheStack) {
    load(alert_node());
    FormAlert alert(properties, &recorder);
    // The controller opens the main screen and the conversation in the same step.
    recorder.on_clicked = [&](Button&) {
        app->show_form(&main, false, false);
        app->show_form(&conversation, false, false);
    };
    app->show_form(&alert, false, false);
    frames();
    tap(alert.view_button());
    ASSERT_EQ(recorder.clicks, std::vector<std::u16string>{u"btnView"});
    EXPECT_EQ(recorder.top_at_click[0], &alert);
    frames();
    EXPECT_EQ(app->form_count(), 2u);
    EXPECT_EQ(app->form_at(0), &main);
    EXPECT_EQ(app->top_form(), &conversation);
}

TEST_F(SmallScreensTest, CancelGoesToTheListenerAndTheAlertCloses) {
    load(alert_node());
    FormAlert alert(properties, &recorder);
    app->show_form(&main, false, false);
    // Here the alert sits above `main`, so after Cancel the stack must fall back to `main`.
    app->show_form(&alert, true, false);
    frames();
    tap(alert.cancel_button());
    ASSERT_EQ(recorder.clicks, std::vector<std::u16string>{u"btnCancel"});
    EXPECT_EQ(recorder.top_at_click[0], &alert);
    frames();
    EXPECT_EQ(app->top_form(), &main);
}

TEST_F(SmallScreensTest, ADestroyedAlertLeavesTheFormStack) {
    load(alert_node());
    app->show_form(&main, false, false);
    {
        FormAlert alert(properties, &recorder);
        app->show_form(&alert, true, false);
        EXPECT_EQ(app->form_count(), 2u);
    }
    EXPECT_EQ(app->form_count(), 1u);
    EXPECT_EQ(app->top_form(), &main);
}

std::string message_node(const std::string& name, const std::vector<std::string>& parts) {
    std::string body = fill("#101010");
    for (const std::string& p : parts) body += p;
    return "<node name=\"" + name + "\" id=\"dialog\">" + body + "</node>";
}

// Unlike the alert, the dialog leaves the stack before the listener hears the click, so the
// recorded top is `main` for both Ok and Cancel.
TEST_F(SmallScreensTest, MessageDialogClosesFirstThenTellsTheListener) {
    load(message_node("FormMessage", {text("text", "caption"), text("text", "text"), button("btnOk", "Ok", "MIN_SIDE"),
                                       button("btnCancel", "Cancel", "MAX_SIDE")}));
    for (const char* which : {"btnOk", "btnCancel"}) {
        ClickRecorder listener;
        MessageDialog dialog(properties, u"FormMessage", &listener);
        dialog.set_texts(u"Saved", u"All chats were saved");
        EXPECT_EQ(dialog.caption()->text(), u"Saved");
        EXPECT_EQ(dialog.text()->text(), u"All chats were saved");
        app->show_form(&main, false, false);
        app->show_form(&dialog, true, true);
        frames();
        tap(std::string(which) == "btnOk" ? *dialog.ok_button() : *dialog.cancel_button());
        ASSERT_EQ(listener.clicks, std::vector<std::u16string>{to_utf16(which)});
        EXPECT_EQ(listener.top_at_click[0], &main) << which;
        frames();
        EXPECT_EQ(app->top_form(), &main);
        // Closing `main` empties the stack, so the second pass starts from the same state as the
        // first.
        app->close_form(&main, false);
    }
}

TEST_F(SmallScreensTest, MessageDialogPartsAreOptionalAndTheListenerMayBeNone) {
    // Only Ok is in the skin; the other parts come back null. set_texts must then do nothing, and
    // a tap with no listener must still close the dialog.
    load(message_node("FormMessage", {button("btnOk", "Ok", "MIN_SIDE")}));
    MessageDialog dialog(properties, u"FormMessage", nullptr);
    EXPECT_NE(dialog.ok_button(), nullptr);
    EXPECT_EQ(dialog.cancel_button(), nullptr);
    EXPECT_EQ(dialog.caption(), nullptr);
    EXPECT_EQ(dialog.text(), nullptr);
    dialog.set_texts(u"ignored", u"ignored");
    app->show_form(&main, false, false);
    app->show_form(&dialog, true, false);
    frames();
    tap(*dialog.ok_button());
    frames();
    EXPECT_EQ(app->top_form(), &main);

    try {
        MessageDialog missing(properties, u"FormNothing", nullptr);
        ADD_FAILURE() << "no such node";
    } catch (const tessel::NodeNotFoundInSkin& e) {
        EXPECT_EQ(e.name, u"FormNothing");
    }
}

TEST_F(SmallScreensTest, LinkDialogRequiresInstallAndAboutAndPassesTheirClicks) {
    const std::string install = button("btnInstall", "InstallKinlist", "MIN_SIDE");
    const std::string about = button("btnAbout", "AboutKinlist", "MAX_SIDE");
    // Each pass gives one of the two required buttons; construction must fail naming the other.
    for (const auto& [parts, missing] : std::vector<std::pair<std::vector<std::string>, std::u16string>>{
             {{install}, u"btnAbout"}, {{about}, u"btnInstall"}}) {
        load(message_node("FormLink", parts));
        try {
            LinkDialog dialog(properties, &recorder);
            ADD_FAILURE() << to_utf8(missing) << " was not missed";
        } catch (const tessel::NodeNotFound& e) {
            EXPECT_EQ(e.wanted_id, missing);
        }
    }
    load(message_node("FormLink", {text("text", "text"), install, about}));
    LinkDialog dialog(properties, &recorder);
    // The caption is left empty, and there is no caption part in this skin to receive it.
    dialog.set_texts({}, u"Kinlist is not installed");
    app->show_form(&main, false, false);
    app->show_form(&dialog, true, true);
    frames();
    // As with the message dialog, the dialog is already off the stack when the listener hears
    // About.
    tap(dialog.about_button());
    ASSERT_EQ(recorder.clicks, std::vector<std::u16string>{u"btnAbout"});
    EXPECT_EQ(recorder.top_at_click[0], &main);
}

TEST_F(SmallScreensTest, CaptionsWithoutTranslationShowTheirKey) {
    load(message_node("FormMessage", {text("text", "caption", "NoSuchKey"), button("btnOk", "Ok", "MIN_SIDE"),
                                       button("btnCancel", "Cancel", "MAX_SIDE")}));
    // The language file is UTF-16LE with one key=value pair per line. The button texts "Ok" and
    // "Cancel" are keys found there, while the caption's key has no entry.
    properties.load_language_bytes(testing::utf16le_file(u"Ok=Fine\nCancel=Stop\n"), u"%app_path%/test.lng");
    MessageDialog dialog(properties, u"FormMessage", nullptr);
    EXPECT_EQ(dialog.caption()->text(), u"NoSuchKey");
    EXPECT_EQ(dialog.ok_button()->label(), u"Fine");
    EXPECT_EQ(dialog.cancel_button()->label(), u"Stop");
}

TEST_F(SmallScreensTest, SplashIsDrawnFromItsOwnSkinWhateverSkinIsChosen) {
    // The user's skin has a splash node of its own, in blue; the splash skin's is red.
    load("<node name=\"FormSplash\" id=\"users\">" + fill("#0000FF") + "</node>");
    write_skin_file("splash.skin", "<node name=\"FormSplash\" id=\"splash\">" + fill("#FF0000") + "</node>");
    std::unique_ptr<FormSplash> splash = show_splash();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(app->top_form(), splash.get());
    EXPECT_TRUE(app->top_is_overlay());
    EXPECT_EQ(splash->id(), u"splash");
    frames();
    const std::uint16_t pixel = middle_pixel();
    // The shifts read the pixel as 5-6-5 red, green and blue. #FF0000 should give red 31 and blue
    // 0; the bounds leave room for rounding.
    EXPECT_GE(pixel >> 11, 28) << std::hex << pixel;  // red
    EXPECT_LE(pixel & 0x1F, 3) << std::hex << pixel;   // no blue
    // The splash reacts to nothing; its caller takes it away.
    tap(*splash);
    EXPECT_EQ(app->top_form(), splash.get());
    splash.reset();
    EXPECT_EQ(app->form_count(), 0u);
}

TEST_F(SmallScreensTest, AMissingOrWrongSplashSkinIsTheSkinErrorForFormSplash) {
    load("<node name=\"FormSplash\" id=\"users\">" + fill("#0000FF") + "</node>");
    // The cases run in order and share the file system. The first needs no file yet; the second
    // creates skins/bin, which the third's plain ofstream depends on. Each kind of bad file must
    // end as NodeNotFoundInSkin for FormSplash, with no form left on the stack.
    const struct {
        const char* what;
        std::function<void()> prepare;
    } cases[] = {
        {"no splash skin", [] {}},
        {"a splash skin without FormSplash", [&] { write_skin_file("splash.skin", "<node name=\"FormOther\"/>"); }},
        {"a damaged splash skin",
         [&] { std::ofstream(device_.app_dir() + "/skins/bin/splash.skin") << std::string(300, 'x'); }},
    };
    for (const auto& c : cases) {
        c.prepare();
        try {
            show_splash();
            ADD_FAILURE() << c.what;
        } catch (const tessel::NodeNotFoundInSkin& e) {
            EXPECT_EQ(e.name, u"FormSplash") << c.what;
        }
        EXPECT_EQ(app->form_count(), 0u) << c.what;
    }
}

}  // namespace
}  // namespace threadly
