// threadly-look: draws the screens of a look with sample contents into PNG files, to
// look at a skin at any size and density without the program.
//
//   threadly-look draw FILE.skin SCREEN|all --size WxH [--scale N] [--language FILE.lng] [--press X,Y]
//                    --out FILE.png|DIR
//
// SCREEN is one of main, chat, contacts, picking, templates, menu, alert, message, link,
// splash;
// "all" writes DIR/SCREEN.png for each screen the skin has. --press holds the stylus down
// at a point of the screen (screen pixels), to see what shows pressed.
#include "framework/widget_types.h"
#include "platform/text.h"
#include "skin/file/file_bytes.h"
#include "skin/file/properties.h"
#include "skin/tessel.h"
#include "tools/common/command_line.h"
#include "tools/threadly-look/look_screens.h"
#include "tools/threadly-skin/png_convert.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using tools::Arguments;
using tools::Failure;
using tools::UsageError;

constexpr char kUsage[] =
    "draw FILE.skin SCREEN|all --size WxH [--scale N] [--language FILE.lng] [--press X,Y] --out FILE.png|DIR";

std::string directory_of(const std::string& file) {
    const std::size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

std::string skin_error(const std::string& screen) {
    try {
        throw;
    } catch (const tessel::NodeNotFoundInSkin& e) {
        return screen + ": the skin has no node " + threadly::to_utf8(e.name);
    } catch (const tessel::NodeNotFound& e) {
        return screen + ": " + threadly::to_utf8(e.element_id) + " has no part " + threadly::to_utf8(e.wanted_id);
    } catch (const tessel::NodeNotRegistered& e) {
        return screen + ": no element type \"" + threadly::to_utf8(e.name) + "\"";
    }
}

const tools::CommandRegistration draw_command("draw", kUsage, [](Arguments& args) {
    const auto out = args.option("--out");
    const auto size_text = args.option("--size");
    const auto language = args.option("--language");
    const auto press_text = args.option("--press");
    const std::uint64_t scale = args.number_option("--scale", 0);
    const auto words = args.positional(2, kUsage);
    if (!out || !size_text) throw UsageError(kUsage);
    if (scale > 2) throw UsageError("--scale is 0, 1 or 2");
    const std::size_t x = size_text->find('x');
    if (x == std::string::npos) throw UsageError("--size is WxH");
    const std::uint64_t width = tools::parse_number(size_text->substr(0, x), "--size");
    const std::uint64_t height = tools::parse_number(size_text->substr(x + 1), "--size");
    if (width == 0 || height == 0 || width > 4096 || height > 4096) throw UsageError("--size is 1x1 to 4096x4096");

    threadly::WidgetTypes types;
    threadly::Properties properties;
    std::vector<unsigned char> bytes;
    if (threadly::read_file_bytes(words[0], bytes) != threadly::FileRead::Ok)
        throw Failure("cannot read the skin " + words[0]);
    if (!properties.load_skin_bytes(std::move(bytes), directory_of(words[0]), static_cast<std::uint32_t>(scale),
                                    threadly::to_utf16(words[0])))
        throw Failure("cannot load the skin " + words[0] + " (the log says why)");
    if (language) {
        std::vector<unsigned char> text;
        if (threadly::read_file_bytes(*language, text) != threadly::FileRead::Ok)
            throw Failure("cannot read the language " + *language);
        properties.load_language_bytes(std::string(text.begin(), text.end()), threadly::to_utf16(*language));
    }

    const threadly::Size size{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    std::optional<threadly::Point> press;
    if (press_text) {
        const std::size_t comma = press_text->find(',');
        if (comma == std::string::npos) throw UsageError("--press is X,Y");
        press = threadly::Point{static_cast<std::int32_t>(tools::parse_number(press_text->substr(0, comma), "--press")),
                                static_cast<std::int32_t>(tools::parse_number(press_text->substr(comma + 1), "--press"))};
    }
    const bool all = words[1] == "all";
    std::vector<std::string> screens = all ? threadly::look::screen_names() : std::vector<std::string>{words[1]};
    if (all) std::filesystem::create_directories(*out);
    int drawn = 0;
    for (const std::string& screen : screens) {
        std::unique_ptr<threadly::Bitmap> picture;
        try {
            picture = threadly::look::draw_screen(properties, screen, size, press ? &*press : nullptr);
        } catch (const std::invalid_argument& e) {
            throw UsageError(e.what());
        } catch (...) {
            const std::string why = skin_error(screen);
            // A look need not hold every screen (the splash skin holds one); one named
            // on its own must be there.
            if (!all) throw Failure(why);
            continue;
        }
        const std::string file = all ? *out + "/" + screen + ".png" : *out;
        if (!threadly::write_png(file, *picture)) throw Failure("cannot write " + file);
        std::cout << file << '\n';
        ++drawn;
    }
    if (drawn == 0) throw Failure("the skin holds none of the screens");
    return 0;
});

}  // namespace

int main(int argc, char** argv) {
    return tools::dispatch("threadly-look", std::vector<std::string>(argv + 1, argv + argc));
}
