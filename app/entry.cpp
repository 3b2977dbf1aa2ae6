/*
 * Checks that a phone exists, lets `show_running_instance_open_bracket` end a second start, then
 * sets up the window system and application shell. It builds the controller, which starts the
 * program, and runs the event loop, logging how long each step took. Skin lookup failures thrown
 * anywhere in that run are logged, printed and turned into exit status 1.
 */
#include "app/entry.h"

#include "app/controller.h"
#include "device/device_root.h"
#include "device/screen/window_system.h"
#include "framework/application.h"
#include "platform/log.h"
#include "platform/text.h"
#include "skin/tessel.h"

#include <chrono>
#include <cstdio>

namespace threadly {
namespace {

using Clock = std::chrono::steady_clock;

long long milliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

int run(const std::u16string& command_line) {
    const Clock::time_point start = Clock::now();
    if (!device::phone_exists()) {
        std::fprintf(stderr, "ThreadlyApp: no phone at %s (threadly-phone init creates one)\n", device::root().c_str());
        return 1;
    }
    // A true result means this start ends here with status 0 and no window system is created.
    if (show_running_instance_open_bracket(command_line, kApplicationName)) return 0;
    const Clock::time_point checked = Clock::now();
    log() << u"time1: " << milliseconds(start, checked) << u"\n";

    device::WindowSystem window_system;
    Application app(kApplicationName);
    const Clock::time_point set_up = Clock::now();
    log() << u"time2: " << milliseconds(checked, set_up) << u"\n";

    // Declared after `app`, so it is destroyed first, while the shell its destructor calls still
    // exists.
    Controller controller(app, command_line, notification_program_text());
    const Clock::time_point constructed = Clock::now();
    log() << u"time3:" << milliseconds(set_up, constructed) << u"\n";
    log() << u"total_load_time:" << milliseconds(start, constructed) << u"\n";
    app.run();
    return 0;
}

}  // namespace

std::u16string notification_program_text() {
    // An executable folder "/opt/t" gives "\"/opt/t/ThreadlyApp\" message", which the controller
    // compares with kMessageCommand.
    return u"\"" + to_utf16(device::executable_dir()) + u"/ThreadlyApp\" " + kMessageCommand;
}

int run_threadly(const std::u16string& command_line) {
    try {
        return run(command_line);
    } catch (const tessel::NodeNotFound& e) {
        log() << u"skin error: \"" << e.element_id << u"\" has no \"" << e.wanted_id << u"\"\n";
        std::fprintf(stderr, "ThreadlyApp: the skin's \"%s\" has no \"%s\"\n", to_utf8(e.element_id).c_str(),
                     to_utf8(e.wanted_id).c_str());
    } catch (const tessel::NodeNotFoundInSkin& e) {
        log() << u"skin error: no node \"" << e.name << u"\"\n";
        std::fprintf(stderr, "ThreadlyApp: the skin has no node \"%s\"\n", to_utf8(e.name).c_str());
    }
    return 1;
}

}  // namespace threadly
