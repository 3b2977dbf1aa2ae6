// The contact picker and the templates screen in a real window on an X server of its
// own (Xvfb), driven only through the phone's remote control as a user would: contacts
// added with threadly-phone, taps, typing and keys, and shots of the screen. Skipped
// where Xvfb is not installed.
#include "chat/chat_engine.h"
#include "device/screen/remote.h"
#include "device/screen/screen.h"
#include "platform/registry.h"
#include "screens/form_contacts.h"
#include "screens/form_templates.h"
#include "screens/template_store.h"
#include "skin/elements/text_element.h"
#include "tests/framework/shell_fixture.h"
#include "tests/screens/picker_fixture.h"
#include "tests/support/xvfb_server.h"

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

// SDL's X11 video opens D-Bus (input methods, the screen saver) and leaves the
// connection attempt's memory behind; it is no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace threadly {
namespace {

using testing::PickerOwner;
using testing::TemplatesOwner;

class PickerXvfbTest : public testing::FrameworkTest {
protected:
    void SetUp() override {
        const std::string program = testing::find_program("Xvfb");
        if (program.empty()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(server.start(program));
        sdl.show_on(server.display);
        dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_NODELETE);
        start_window_system();
        app = std::make_unique<Application>(u"Threadly");
        app->set_clock([this] { return clock; });
        app->set_direct(0);
        const std::uint32_t scale = Properties::scale_for_dpi(device::screen_state().dpi);
        ASSERT_TRUE(properties.load_skin_bytes(compile_skin(testing::picker_skin_source()), device_.app_dir(), scale,
                                               u"%app_path%/skins/bin/test.skin"));
        properties.set_translation(u"Recipients", u"Recipients");
        properties.set_translation(u"Recipient", u"Recipient");
        properties.set_translation(u"SearchOrNumber", u"Search or type a number");
        properties.set_translation(kDefaultTemplatesKey, u"I'll call you back./On my way!/Thank you!");
        engine = std::make_unique<ChatEngine>();
        picker = std::make_unique<FormContacts>(properties, &picked);
        templates = std::make_unique<FormTemplates>(properties, &templates_owner);
        templates_owner.on_send = [this] { picker->open_contact_picker(false); };
        app->show_form(&main, false, false);
    }
    void TearDown() override {
        if (app) {
            while (app->form_count() > 0) app->close_form(app->top_form(), false);
            templates.reset();
            picker.reset();
            engine.reset();
            app.reset();
        }
        system_.reset();  // while the X server still runs
        sdl.restore();
    }

    // threadly-phone, while this thread runs the screen as the main loop would.
    void phone(const std::vector<std::string>& args) {
        std::string output;
        ASSERT_EQ(run_phone_serving(*app, clock, args, &output), 0) << output;
    }
    // A tap on the middle of an element: its place in the window, where the window is
    // on the screen (lower while the native edit control has the shell draw windowed).
    void tap(const Element& element) {
        const device::Rect at = device::window_rect(app->window().window());
        phone({"screen", "tap", std::to_string(at.left + element.position().x + element.size().width / 2),
               std::to_string(at.top + element.position().y + element.size().height / 2)});
    }
    // A shot of the phone's screen as the remote control takes it, kept when asked.
    device::Frame shot(const std::string& name) {
        const std::string file = device_.path(name + ".png");
        phone({"screen", "shot", file});
        device::Frame frame;
        EXPECT_TRUE(device::read_png(file, frame));
        if (const char* dir = std::getenv("THREADLY_SHOTS"); dir && *dir)
            std::filesystem::copy_file(file, std::string(dir) + "/" + name + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
        return frame;
    }
    std::vector<std::u16string> listed() const {
        std::vector<std::u16string> out;
        for (std::uint32_t i : picker->filtered()) out.push_back(display_text(engine->directory[i]));
        return out;
    }
    VListItem& row(VList& list, std::int32_t index) {
        for (VListItem* item : list.items())
            if (item->index() == index) return *item;
        throw std::out_of_range("row not on the screen");
    }

    testing::XvfbServer server;
    testing::SdlOnDisplay sdl;
    std::uint32_t clock = 100000;
    std::unique_ptr<Application> app;
    Properties properties;
    std::unique_ptr<ChatEngine> engine;
    PickerOwner picked;
    TemplatesOwner templates_owner;
    std::unique_ptr<FormContacts> picker;
    std::unique_ptr<FormTemplates> templates;
    testing::RecordingForm main;
};

TEST_F(PickerXvfbTest, AUserChoosesRecipientsThenSendsATemplateToATypedNumber) {
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    phone({"contact", "add", "--first", "Anna", "--last", "Berg", "--mobile", "+49 170 5551234", "--home",
           "030 998877"});
    phone({"contact", "add", "--first", "Jo", "--last", "Anders", "--mobile", "0171 2223334"});
    phone({"contact", "add", "--first", "Diana", "--last", "Ross", "--work", "0172 3334445"});
    engine->load_contacts();
    ASSERT_EQ(engine->directory.size(), 4u);

    // The conversation with Anna's mobile asks for its recipients.
    engine->select_matching(u"+49 170 5551234");
    picker->open_contact_picker(true);
    phone({"screen", "state"});
    ASSERT_EQ(listed(), (std::vector<std::u16string>{u"Berg Anna", u"Anders Jo", u"Berg Anna", u"Ross Diana"}));
    tap(row(picker->list(), 1));
    EXPECT_TRUE(engine->directory[1].selected);
    phone({"screen", "type", "an"});
    EXPECT_EQ(picker->edit().get_text(), u"an");
    EXPECT_EQ(listed(), (std::vector<std::u16string>{u"Berg Anna", u"Anders Jo", u"Berg Anna"}));
    const device::Frame multiple = shot("xvfb_picker_recipients");
    EXPECT_TRUE(row(picker->list(), 0).bind(u"active").visible());
    EXPECT_EQ(multiple.width, 480);
    phone({"screen", "key", "Backspace"});
    phone({"screen", "key", "Backspace"});
    EXPECT_EQ(picker->list().count(), 4);
    tap(picker->close_button());
    ASSERT_EQ(picked.recipients_calls, 1);
    ASSERT_EQ(picked.recipients.size(), 2u);
    EXPECT_EQ(picked.recipients[0].number, u"+49 170 5551234");
    EXPECT_EQ(picked.recipients[1].number, u"0171 2223334");
    EXPECT_EQ(app->top_form(), &main);

    // From the main menu: a new template, then "Send" through the picker.
    templates->open_templates(false);
    phone({"screen", "state"});
    tap(templates->edit());
    phone({"screen", "type", "Running late"});
    EXPECT_EQ(templates->edit().get_text(), u"Running late");
    tap(templates->add_button());
    EXPECT_EQ(templates->templates().front(), u"Running late");
    std::u16string stored;
    ASSERT_TRUE(reg_read_string(kThreadlyKey, kTemplatesValue, stored));
    EXPECT_EQ(stored, u"Running late");
    shot("xvfb_templates");
    tap(row(templates->list(), 0));
    ASSERT_TRUE(templates->menu().is_open());
    shot("xvfb_templates_popup");
    ASSERT_EQ(templates->menu().items()[1].id, u"Send");
    tap(row(*templates->menu().list(), 1));
    phone({"screen", "state"});
    ASSERT_EQ(app->top_form(), picker.get());
    EXPECT_FALSE(picker->multiple());
    EXPECT_EQ(engine->pending_insert, u"Running late");

    phone({"screen", "type", "+49 170-555"});
    EXPECT_TRUE(picker->write_button().visible());
    shot("xvfb_picker_number");
    phone({"screen", "type", "x"});
    EXPECT_FALSE(picker->write_button().visible());
    phone({"screen", "key", "Backspace"});
    ASSERT_TRUE(picker->write_button().visible());
    tap(picker->write_button());
    ASSERT_EQ(picked.picked.size(), 1u);
    EXPECT_EQ(picked.picked[0].number, u"+49 170-555");
    EXPECT_EQ(engine->pending_insert, u"Running late");
    EXPECT_EQ(app->top_form(), &main);
}

}  // namespace
}  // namespace threadly
