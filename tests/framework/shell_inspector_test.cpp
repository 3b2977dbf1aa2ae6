/*
 * Checks the screen inspector end to end: a skin is compiled from XML, loaded into Properties and
 * used to build a form, then threadly-phone's screen dump and screen shot commands run against the
 * application while this thread serves the screen. The dump is checked for each form's node tree
 * and geometry in JSON, the shot by reading pixels back from the PNG.
 */
#include "device/screen/remote.h"
#include "skin/file/properties.h"
#include "tests/framework/shell_fixture.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace threadly {
namespace {

using testing::RecordingForm;
using testing::ShellTest;

// A demo form: a dark background, a title and a coloured bar.
constexpr char kDemoSkin[] = R"(<skin>
  <node name="FormDemo" id="demo" transition="fade">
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

class ShellInspectorTest : public ShellTest {
protected:
    // load_skin_bytes has to accept the compiled bytes before load_form can build the form from
    // the FormDemo node.
    ShellInspectorTest() {
        std::vector<unsigned char> bytes = compile_skin(kDemoSkin);
        EXPECT_TRUE(properties.load_skin_bytes(std::move(bytes), device_.app_dir(), 0, u"demo.skin"));
        form.load_form(properties, u"FormDemo");
    }
    ~ShellInspectorTest() override {
        while (app->form_count() > 0) app->close_form(app->top_form(), false);
    }

    // Runs threadly-phone while this thread serves the screen as the main loop would.
    int phone(const std::vector<std::string>& args, std::string* output) {
        return run_phone_serving(*app, clock, args, output);
    }

    Properties properties;
    RecordingForm form;
};

// In direct mode the form fills the 480 by 640 frame; the 60-pixel bar is anchored to the bottom,
// so it sits at y 640 minus 60, that is 580.
TEST_F(ShellInspectorTest, DemoFormIsDumpedAndShotThroughThePhone) {
    EXPECT_EQ(form.transition(), u"fade");
    app->set_direct(0);
    app->show_form(&form, false, false);
    app->tick(true);

    std::string dump;
    ASSERT_EQ(phone({"screen", "dump", "--json"}, &dump), 0);
    EXPECT_NE(dump.find("{\"forms\": [{\"node\": \"FormDemo\", \"overlay\": false, \"tree\": {\"type\": \"form\", "
                        "\"id\": \"demo\", \"x\": 0, \"y\": 0, \"w\": 480, \"h\": 640"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("\"type\": \"text\", \"id\": \"title\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"text\": \"Threadly\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"type\": \"color\", \"id\": \"bar\", \"x\": 0, \"y\": 580, \"w\": 480, \"h\": 60, "
                        "\"shown\": true, \"enabled\": true"),
              std::string::npos)
        << dump;

    const std::string shot = device_.path("demo.png");
    ASSERT_EQ(phone({"screen", "shot", shot}, nullptr), 0);
    device::Frame frame;
    ASSERT_TRUE(device::read_png(shot, frame));
    ASSERT_EQ(frame.width, 480);
    ASSERT_EQ(frame.height, 640);
    // Pixels are stored row by row, one 16-bit value each, so (x, y) is at y times width plus x.
    const auto at = [&](int x, int y) { return frame.pixels[static_cast<std::size_t>(y) * frame.width + x]; };
    EXPECT_EQ(at(240, 300), 0x1947);  // #1E2A38 in RGB565
    EXPECT_EQ(at(240, 620), 0xE3C3);  // #E07A1F
    // Setting THREADLY_KEEP_SHOT writes the frame to that path so it can be looked at.
    if (const char* keep = std::getenv("THREADLY_KEEP_SHOT")) device::write_png(keep, frame);
}

// With no forms the list is empty; with an overlay on top, the overlay is listed with an empty
// node name and the form beneath is still dumped, its title not shown.
TEST_F(ShellInspectorTest, OverlayAndAnEmptyStackAreDumped) {
    std::string dump;
    ASSERT_EQ(phone({"screen", "dump", "--json"}, &dump), 0);
    EXPECT_NE(dump.find("{\"forms\": []}"), std::string::npos) << dump;
    RecordingForm overlay;
    app->show_form(&form, false, false);
    app->show_form(&overlay, true, false);
    ASSERT_EQ(phone({"screen", "dump", "--json"}, &dump), 0);
    EXPECT_NE(dump.find("\"node\": \"\", \"overlay\": true"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"node\": \"FormDemo\", \"overlay\": false, \"tree\": {\"type\": \"form\", \"id\": \"demo\""),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("\"id\": \"title\", \"x\": 0, \"y\": 52, \"w\": 480, \"h\": 40, \"shown\": false"),
              std::string::npos)
        << dump;  // windowed: below the task bar, in screen pixels
    app->close_form(&overlay, false);
}

// With THREADLY_NO_SURFACE set during set_direct, direct stays off; the shot must still show the
// form's background 100 pixels below the window's top.
TEST_F(ShellInspectorTest, RefusedSurfaceStillPaintsThroughTheWindow) {
    setenv("THREADLY_NO_SURFACE", "1", 1);
    app->set_direct(0);
    unsetenv("THREADLY_NO_SURFACE");
    EXPECT_FALSE(app->direct());
    app->show_form(&form, false, false);
    std::string dump;
    const std::string shot = device_.path("windowed.png");
    ASSERT_EQ(phone({"screen", "shot", shot}, nullptr), 0);
    device::Frame frame;
    ASSERT_TRUE(device::read_png(shot, frame));
    const device::Rect area = device::window_rect(window());
    EXPECT_EQ(frame.pixels[static_cast<std::size_t>(area.top + 100) * frame.width + 240], 0x1947);
}

}  // namespace
}  // namespace threadly
