// The demo form in a real window on an X server of its own (Xvfb), checked through
// threadly-phone's dump and shot. Skipped where Xvfb is not installed.
#include "device/screen/remote.h"
#include "device/screen/screen.h"
#include "skin/file/properties.h"
#include "tests/framework/shell_fixture.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

// SDL's X11 video opens D-Bus (input methods, the screen saver) and leaves the
// connection attempt's memory behind; it is no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace threadly {
namespace {

using testing::FrameworkTest;
using testing::RecordingForm;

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

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// An X server on the first free display; it says which once it accepts clients.
class XvfbServer {
public:
    bool start(const std::string& program) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {program.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                              "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid_ = 0;
            close(fds[0]);
            return false;
        }
        // The display number and a new line; 20 s is a guard against hanging only.
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&wait, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty() || c != '\n') return false;
        display = ":" + number;
        return true;
    }
    ~XvfbServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    std::string display;

private:
    pid_t pid_ = 0;
};

class ShellXvfbTest : public FrameworkTest {
protected:
    void SetUp() override {
        const std::string program = find_program("Xvfb");
        if (program.empty()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(server.start(program));
        if (const char* old = std::getenv("DISPLAY")) old_display = old;
        setenv("DISPLAY", server.display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // An X server without a GPU: SDL's own software drawing, never Mesa's.
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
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
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        unsetenv("SDL_RENDER_DRIVER");
        unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
        if (old_display.empty()) unsetenv("DISPLAY");
        else setenv("DISPLAY", old_display.c_str(), 1);
    }

    // Runs threadly-phone while this thread serves the screen as the main loop would.
    int phone(const std::vector<std::string>& args, std::string* output) {
        return run_phone_serving(*app, clock, args, output);
    }

    XvfbServer server;
    std::string old_display;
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
