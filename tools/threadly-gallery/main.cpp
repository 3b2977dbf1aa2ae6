// threadly-gallery: one of each widget of the toolkit on the phone's screen, to try by
// hand or to drive with `threadly-phone screen`. Its skin lies in the "gallery" folder
// next to the executable, apart from the skins offered to users.
//
//   threadly-gallery [--root DIR] [--skin FILE] [--rows N] [--windowed]
#include "device/device_root.h"
#include "device/screen/screen.h"
#include "device/screen/window_system.h"
#include "framework/application.h"
#include "platform/text.h"
#include "skin/file/properties.h"
#include "skin/tessel.h"
#include "tools/common/command_line.h"
#include "tools/threadly-gallery/gallery_screen.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

// Reported as a UsageError when positional arguments are given.
constexpr char kUsage[] = "usage: threadly-gallery [--root DIR] [--skin FILE] [--rows N] [--windowed]";

// The controller's side of the shell: the window's close ends the program.
class GalleryListener : public threadly::ApplicationListener {
public:
    void on_command_line(const std::u16string&) override {}
    // Every close request is accepted; the other hooks do nothing, and on_key_filter returns false
    // for every key.
    bool on_close() override { return true; }
    void on_form_shown(threadly::Form*) override {}
    void on_form_closed(threadly::Form*, bool) override {}
    void on_resolution_changed() override {}
    void on_help() override {}
    void on_deactivate() override {}
    void on_activate() override {}
    bool on_key_filter(const threadly::KeyEvent&) override { return false; }
};

// All options are read and checked before require_phone and before any window, application or skin
// exists.
int run(tools::Arguments& args) {
    if (const auto root = args.option("--root")) device::set_root(*root);
    const std::string skin = args.option("--skin").value_or(device::executable_dir() + "/gallery/gallery.skin");
    // --rows defaults to 1000. The value is unsigned, and the cap keeps the cast to int32 when the
    // screen is built within range.
    const std::uint64_t rows = args.number_option("--rows", threadly::gallery::RowNames::kDefaultCount);
    if (rows > 10'000'000) throw tools::UsageError("--rows takes at most 10000000");
    const bool windowed = args.flag("--windowed");
    if (!args.positional().empty()) throw tools::UsageError(kUsage);
    tools::require_phone();

    device::WindowSystem window_system;
    threadly::Application app(u"Gallery");
    GalleryListener listener;
    app.set_listener(&listener);
    threadly::Properties properties;
    // The skin is loaded at the scale that the screen's dpi calls for.
    const std::uint32_t scale = threadly::Properties::scale_for_dpi(device::screen_state().dpi);
    if (!properties.load_skin_file(skin, scale)) throw tools::Failure("cannot load the skin " + skin);
    // The screen is declared after app, so it is destroyed first. The menu's Exit calls app.quit()
    // through the captured reference.
    threadly::gallery::GalleryScreen screen(properties, static_cast<std::int32_t>(rows), [&app] { app.quit(); });
    if (windowed) app.set_windowed(true);
    else app.set_direct(0);
    app.show_form(&screen.form(), false, false);
    app.run();
    while (app.form_count() > 0) app.close_form(app.top_form(), false);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // argv[0] is left out, so Arguments sees only the options.
    tools::Arguments args(std::vector<std::string>(argv + 1, argv + argc));
    try {
        return run(args);
    } catch (const tools::UsageError& e) {
        std::fprintf(stderr, "threadly-gallery: %s\n", e.what());
        return 2;
    } catch (const tools::Failure& e) {
        std::fprintf(stderr, "threadly-gallery: %s\n", e.what());
        return 1;
    } catch (const tessel::NodeNotFound& e) {
        // NodeNotFound names both the element that was searched and the id it lacked.
        std::fprintf(stderr, "threadly-gallery: the skin's \"%s\" has no \"%s\"\n", threadly::to_utf8(e.element_id).c_str(),
                     threadly::to_utf8(e.wanted_id).c_str());
        return 1;
    } catch (const tessel::NodeNotFoundInSkin& e) {
        std::fprintf(stderr, "threadly-gallery: the skin has no node \"%s\"\n", threadly::to_utf8(e.name).c_str());
        return 1;
    }
}
