// threadly-phone screen ...: the screen's settings, and the remote control of the
// program that shows it (a finger, the keys, a camera).
#include "device/screen/keys.h"
#include "device/screen/remote.h"
#include "device/screen/screen.h"
#include "device/screen/single_instance.h"
#include "tools/common/command_line.h"

#include <chrono>
#include <iostream>
#include <thread>

namespace {

using tools::Arguments;
using tools::CommandRegistration;
using tools::Failure;
using tools::UsageError;

// Accepts an optional leading minus and then only decimal digits. "-12" gives -12, while "+5", "
// 5", "-" and "" are usage errors. The limit of nine characters, sign included, keeps std::stoi
// within int range, so it never throws.
int whole_number(const std::string& text, const std::string& what) {
    std::size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789", i) != std::string::npos)
        throw UsageError(what + " must be a whole number, not '" + text + "'");
    return std::stoi(text);
}

// Sends one remote command; prints the program's one-line message when it failed.
int remote(bool wait, const std::vector<std::string>& fields, std::string* payload = nullptr) {
    // Whether the program waits for the command to finish is passed through as `wait`.
    const device::RemoteReply reply = device::remote_request(fields, wait);
    // On failure the reply's code becomes the caller's exit status and `payload` is left as it
    // was. It is filled only on success.
    if (reply.code != device::kRemoteOk) {
        std::cerr << "threadly-phone: " << (reply.message.empty() ? "the command failed" : reply.message) << "\n";
        return reply.code;
    }
    if (payload) *payload = reply.payload;
    return 0;
}

// Requires exactly `count` positional words, no more and no fewer. Commands with no positional
// words call it with 0 to reject stray words.
std::vector<std::string> words(Arguments& args, std::size_t count, const std::string& usage) {
    auto rest = args.positional();
    if (rest.size() != count) throw UsageError("usage: " + usage);
    return rest;
}

const CommandRegistration set_command(
    "screen set", "screen set [--size WxH] [--dpi N] [--orientation 0|90|180|270] [--zoom N] [--surfaces on|off]",
    [](Arguments& args) {
        // Starts from the stored settings, so any option left out keeps its current value.
        device::ScreenSettings s = device::read_screen_settings();
        if (auto size = args.option("--size")) {
            // Splits at the first 'x'. "800x600" gives "800" and "600". "800x600x2" leaves "600x2"
            // as the height, which whole_number rejects.
            const auto x = size->find('x');
            if (x == std::string::npos) throw UsageError("--size is WIDTHxHEIGHT, not '" + *size + "'");
            s.width = whole_number(size->substr(0, x), "--size width");
            s.height = whole_number(size->substr(x + 1), "--size height");
            if (s.width < 64 || s.width > 4096 || s.height < 64 || s.height > 4096)
                throw UsageError("--size must be 64 to 4096 pixels each way");
        }
        if (auto dpi = args.option("--dpi")) {
            s.dpi = whole_number(*dpi, "--dpi");
            if (s.dpi < 48 || s.dpi > 1000) throw UsageError("--dpi must be 48 to 1000");
        }
        const auto turned = args.option("--orientation");
        if (turned) {
            // The check needs both the modulo and the lower bound. In C++, -90 % 90 is 0, so only
            // the < 0 test rejects -90.
            s.orientation = whole_number(*turned, "--orientation");
            if (s.orientation % 90 != 0 || s.orientation < 0 || s.orientation > 270)
                throw UsageError("--orientation is 0, 90, 180 or 270");
        }
        if (auto zoom = args.option("--zoom")) {
            s.zoom = whole_number(*zoom, "--zoom");
            if (s.zoom < 1 || s.zoom > 16) throw UsageError("--zoom must be 1 to 16");
        }
        if (auto surfaces = args.option("--surfaces")) {
            if (*surfaces != "on" && *surfaces != "off") throw UsageError("--surfaces is on or off");
            // "off" sets refuse_surfaces and "on" clears it. Without --surfaces the stored value
            // stays.
            s.refuse_surfaces = *surfaces == "off";
        }
        // Runs after every option has been read. Any leftover positional word is a usage error,
        // and it is raised before anything is written.
        words(args, 0, "screen set [--size WxH] [--dpi N] [--orientation D] [--zoom N]");
        if (!device::write_screen_settings(s)) throw Failure("cannot write the screen settings");
        // The rest waits for the program's next start; a running one turns at once.
        if (turned) device::remote_request({"rotate", std::to_string(s.orientation)}, true);
        // The rotate reply is not checked, so `screen set` succeeds even when no program is
        // running.
        return 0;
    });

const CommandRegistration rotate_command("screen rotate", "screen rotate 0|90|180|270 [--no-wait]", [](Arguments& args) {
    const bool no_wait = args.flag("--no-wait");
    const auto w = words(args, 1, "screen rotate 0|90|180|270");
    const int degrees = whole_number(w[0], "the angle");
    if (degrees % 90 != 0 || degrees < 0 || degrees > 270) throw UsageError("the angle is 0, 90, 180 or 270");
    device::ScreenSettings s = device::read_screen_settings();
    s.orientation = degrees;
    // The orientation is saved before the program is asked. Even when no program answers, the new
    // angle takes effect at its next start.
    if (!device::write_screen_settings(s)) throw Failure("cannot write the screen settings");
    // Sends the angle as it was typed. "090" passes validation as 90 and is sent as "090".
    const device::RemoteReply reply = device::remote_request({"rotate", w[0]}, !no_wait);
    if (reply.code == device::kRemoteNoProgram) {
        std::cerr << "threadly-phone: no program serves the phone's screen; the orientation applies at its next start\n";
        return reply.code;
    }
    if (reply.code != device::kRemoteOk) std::cerr << "threadly-phone: " << reply.message << "\n";
    return reply.code;
});

const CommandRegistration tap_command("screen tap", "screen tap X Y [--no-wait]", [](Arguments& args) {
    const bool no_wait = args.flag("--no-wait");
    const auto w = words(args, 2, "screen tap X Y");
    // Only validates X and Y (comma operator, results discarded). They are not checked against the
    // screen size. The typed text is what gets sent.
    whole_number(w[0], "X"), whole_number(w[1], "Y");
    return remote(!no_wait, {"tap", w[0], w[1]});
});

const CommandRegistration press_command("screen press", "screen press X Y [--no-wait]", [](Arguments& args) {
    const bool no_wait = args.flag("--no-wait");
    const auto w = words(args, 2, "screen press X Y");
    whole_number(w[0], "X"), whole_number(w[1], "Y");
    return remote(!no_wait, {"press", w[0], w[1]});
});

const CommandRegistration move_command("screen move", "screen move X Y [--no-wait]", [](Arguments& args) {
    const bool no_wait = args.flag("--no-wait");
    const auto w = words(args, 2, "screen move X Y");
    whole_number(w[0], "X"), whole_number(w[1], "Y");
    return remote(!no_wait, {"move", w[0], w[1]});
});

const CommandRegistration release_command("screen release", "screen release [--no-wait]", [](Arguments& args) {
    const bool no_wait = args.flag("--no-wait");
    words(args, 0, "screen release");
    return remote(!no_wait, {"release"});
});

const CommandRegistration drag_command("screen drag", "screen drag X1 Y1 X2 Y2 [--ms N] [--no-wait]", [](Arguments& args) {
    const bool no_wait = args.flag("--no-wait");
    // Defaults to 300 ms. It is turned into text here and parsed back below for the limit check.
    // For example, --ms 70000 is rejected.
    const std::string ms = std::to_string(args.number_option("--ms", 300));
    const auto w = words(args, 4, "screen drag X1 Y1 X2 Y2 [--ms N]");
    // Each of the four coordinates must be a whole number. Negative values pass.
    for (const std::string& v : w) whole_number(v, "a coordinate");
    if (std::stoull(ms) > 60000) throw UsageError("--ms must be at most 60000");
    return remote(!no_wait, {"drag", w[0], w[1], w[2], w[3], ms});
});

const CommandRegistration key_command("screen key", "screen key (NAME | --vk N) [--down|--up] [--no-wait]",
                                      [](Arguments& args) {
    const bool no_wait = args.flag("--no-wait");
    const bool down = args.flag("--down"), up = args.flag("--up");
    // With neither flag the key is sent as "both", meaning a press and a release.
    if (down && up) throw UsageError("--down and --up exclude each other");
    std::uint32_t vk = 0;
    // --vk takes a raw code from 1 to 254 and forbids a NAME. Without it, exactly one NAME is
    // looked up in the key table.
    if (auto raw = args.option("--vk")) {
        const int n = whole_number(*raw, "--vk");
        if (n < 1 || n > 254) throw UsageError("--vk must be 1 to 254");
        vk = std::uint32_t(n);
        words(args, 0, "screen key --vk N");
    } else {
        const auto w = words(args, 1, "screen key NAME");
        const auto found = device::virtual_key_of_name(w[0]);
        if (!found) throw UsageError("no key sends '" + w[0] + "' (names as the key table prints them: Enter, A, 5, *, SOFT_LEFT, ...)");
        vk = *found;
    }
    return remote(!no_wait, {"key", std::to_string(vk), down ? "down" : up ? "up" : "both"});
});

const CommandRegistration type_command("screen type", "screen type TEXT [--no-wait]", [](Arguments& args) {
    const bool no_wait = args.flag("--no-wait");
    const auto w = words(args, 1, "screen type TEXT");
    // The text goes as a single field, unchecked. Quoting on the shell decides what counts as one
    // word.
    return remote(!no_wait, {"type", w[0]});
});

const CommandRegistration home_command("screen home", "screen home [--no-wait]", [](Arguments& args) {
    const bool no_wait = args.flag("--no-wait");
    words(args, 0, "screen home");
    return remote(!no_wait, {"home"});
});

const CommandRegistration shot_command("screen shot", "screen shot OUT.png", [](Arguments& args) {
    const auto w = words(args, 1, "screen shot OUT.png");
    std::string payload;
    // Always waits, so the picture shows the screen after pending work finishes.
    const int code = remote(true, {"shot"}, &payload);
    if (code != 0) return code;
    device::Frame frame;
    if (!device::decode_shot(payload, frame)) throw Failure("the program sent no picture");
    if (!device::write_png(w[0], frame)) throw Failure("cannot write " + w[0]);
    return 0;
});

const CommandRegistration state_command("screen state", "screen state [--json]", [](Arguments& args) {
    // --json is accepted but changes nothing: the payload is printed as the program sent it.
    args.flag("--json");
    words(args, 0, "screen state [--json]");
    const device::RemoteReply reply = device::remote_request({"state"}, true);
    // With no program running, it prints a JSON answer on stdout but still returns the nonzero
    // code, so scripts can test either one.
    if (reply.code == device::kRemoteNoProgram) {
        std::cout << "{\"running\": false}\n";
        return reply.code;
    }
    if (reply.code != device::kRemoteOk) {
        std::cerr << "threadly-phone: " << reply.message << "\n";
        return reply.code;
    }
    std::cout << reply.payload << "\n";
    return 0;
});

// --no-wait answers with the forms as they are now, also while the screen moves (a
// program that records the screen draws every frame and is never idle).
const CommandRegistration dump_command("screen dump", "screen dump [--json] [--no-wait]", [](Arguments& args) {
    // Like `state`, --json is only accepted. The output is the program's payload in both cases.
    args.flag("--json");
    const bool no_wait = args.flag("--no-wait");
    words(args, 0, "screen dump [--json] [--no-wait]");
    std::string payload;
    const int code = remote(!no_wait, {"dump"}, &payload);
    if (code == 0) std::cout << payload << "\n";
    return code;
});

const CommandRegistration wait_command("screen wait", "screen wait [--timeout S]", [](Arguments& args) {
    const auto seconds = args.number_option("--timeout", 10);
    words(args, 0, "screen wait [--timeout S]");
    // Polls with non-waiting pings every 50 ms until the deadline. At least one ping is sent, even
    // with --timeout 0. With --timeout 2 that is about 40 tries.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (device::remote_request({"ping"}, false).code == device::kRemoteOk) return 0;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::cerr << "threadly-phone: no program served the phone's screen within " << seconds << " s\n";
    return device::kRemoteNoProgram;
});

}  // namespace
