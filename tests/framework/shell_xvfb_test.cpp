// The demo form in a real window on an X server of its own (Xvfb), checked through
// threadly-phone's dump and shot. Skipped where Xvfb is not installed.
#include "device/screen/remote.h"
#include "device/screen/screen.h"
#include "skin/file/properties.h"
#include "tests/framework/shell_fixture.h"
#include "tests/support/xvfb_server.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

// SDL's X11 video opens D-Bus (input methods, the screen saver) and leaves the
// connection attempt's memory behind; it is no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace threadly {
namespace {

using testing::find_program;
using testing::FrameworkTest;
using testing::RecordingForm;
using testing::SdlOnDisplay;
using testing::XvfbServer;

constexpr char kDemoSkin[] = R"(<skin>
  <node name="FormDemo" id="demo">
    <node type="color" id="background"><color name="color" value="#1E2A38"/></node>
    <node type="text" id="title" anchor_y="MIN_SIDE">
      <point name="design_size" x="200" y="40"/>
      <font name="font" spec="16 1 0 0 Tahoma"/>
      <color name="color" value="#FFFFFF"/>
      <string name="text" value="Threadly"/>
    </node>
    <node type="color" id="bar" anchor_y="MAX_SIDE">
      <point name="design_size" x="10" y="60"/>
      <color name="color" value="#E07A1F"/>
    </node>
  </node>
</skin>)";

class ShellXvfbTest : public FrameworkTest {
protected:
    void SetUp() override {
        const std::string program = find_program("Xvfb");
        if (program.empty()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(server.start(program));
        sdl.show_on(server.display);
        // SDL opens D-Bus for the desktop and unloads it again; kept loaded, what it
        // leaves behind is named after it (see the suppression above).
        dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_NODELETE);
        start_window_system();
        app = std::make_unique<Application>(u"Demo");
        app->set_clock([this] { return clock; });
        ASSERT_TRUE(properties.load_skin_bytes(compile_skin(kDemoSkin), device_.app_dir(), 0, u"demo.skin"));
        form.load_form(properties, u"FormDemo");
    }
    void TearDown() override {
        if (app) {
            while (app->form_count() > 0) app->close_form(app->top_form(), false);
            app.reset();
        }
        system_.reset();  // while the X server still runs
        sdl.restore();
    }

    // Runs threadly-phone while this thread serves the screen as the main loop would.
    int phone(const std::vector<std::string>& args, std::string* output) {
        return run_phone_serving(*app, clock, args, output);
    }

    XvfbServer server;
    SdlOnDisplay sdl;
    std::uint32_t clock = 100000;
    Properties properties;
    RecordingForm form;
    std::unique_ptr<Application> app;
};

// The shown host window of the phone, if SDL made one.
SDL_Window* host_window() {
    for (std::uint32_t id = 1; id < 256; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id); w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN)) return w;
    return nullptr;
}

TEST_F(ShellXvfbTest, DemoFormInARealWindowIsDumpedAndShot) {
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    app->set_direct(0);
    ASSERT_TRUE(app->direct());
    app->show_form(&form, false, false);
    app->tick(true);

    SDL_Window* window = host_window();
    ASSERT_NE(window, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w * 640, h * 480) << w << "x" << h;  // the phone's screen, at a whole zoom

    std::string dump;
    ASSERT_EQ(phone({"screen", "dump", "--json"}, &dump), 0);
    EXPECT_NE(dump.find("{\"forms\": [{\"node\": \"FormDemo\", \"overlay\": false, \"tree\": {\"type\": \"form\", "
                        "\"id\": \"demo\", \"x\": 0, \"y\": 0, \"w\": 480, \"h\": 640"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("\"text\": \"Threadly\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"type\": \"color\", \"id\": \"bar\", \"x\": 0, \"y\": 580, \"w\": 480, \"h\": 60"),
              std::string::npos)
        << dump;

    const std::string shot = device_.path("xvfb.png");
    ASSERT_EQ(phone({"screen", "shot", shot}, nullptr), 0);
    device::Frame frame;
    ASSERT_TRUE(device::read_png(shot, frame));
    ASSERT_EQ(frame.width, 480);
    ASSERT_EQ(frame.height, 640);
    const auto at = [&](int x, int y) { return frame.pixels[static_cast<std::size_t>(y) * frame.width + x]; };
    EXPECT_EQ(at(240, 300), 0x1947);  // #1E2A38 in RGB565
    EXPECT_EQ(at(240, 620), 0xE3C3);  // #E07A1F
    if (const char* keep = std::getenv("THREADLY_KEEP_SHOT")) device::write_png(keep, frame);
    // What the X server itself shows, for a look by hand (ImageMagick's import).
    if (const char* keep = std::getenv("THREADLY_KEEP_X_SCREEN")) {
        EXPECT_EQ(std::system(("import -display " + server.display + " -window root " + keep).c_str()), 0);
    }
}

}  // namespace
}  // namespace threadly
