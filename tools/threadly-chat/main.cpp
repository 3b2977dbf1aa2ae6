// threadly-chat: the conversation screen alone on the phone's screen, for trying it by
// hand or driving it with `threadly-phone screen` until the program hosts it. It reads
// the phone's messages, opens the chat of the number given, and runs the engine's pass
// every second so that sent and arriving messages appear. The look is the tests' skin
// (tests/screens/chat_skin.h) unless a skin file is given.
//
//   threadly-chat [--root DIR] [--skin FILE] [--language FILE] [--windowed] NUMBER
#include "chat/chat_engine.h"
#include "device/device_root.h"
#include "device/screen/screen.h"
#include "device/screen/window_system.h"
#include "framework/application.h"
#include "framework/scheduler.h"
#include "platform/text.h"
#include "screens/form_chat.h"
#include "skin/file/properties.h"
#include "skin/tessel.h"
#include "tests/screens/chat_skin.h"
#include "tools/common/command_line.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <cstdio>
#include <string>
#include <vector>

// SDL's X11 video opens D-Bus (input methods, the screen saver) and leaves the
// connection attempt's memory behind; it is no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

constexpr char kUsage[] = "usage: threadly-chat [--root DIR] [--skin FILE] [--language FILE] [--windowed] NUMBER";

// The window's close ends the program; the screen's close too.
class ChatHost : public threadly::ApplicationListener, public threadly::FormChatListener, public threadly::TimerListener {
public:
    explicit ChatHost(threadly::ChatEngine& engine) : engine_(engine) {}

    void on_command_line(const std::u16string&) override {}
    bool on_close() override { return true; }
    void on_form_shown(threadly::Form*) override {}
    void on_form_closed(threadly::Form*, bool) override {}
    void on_resolution_changed() override {}
    void on_help() override {}
    void on_deactivate() override {}
    void on_activate() override {}
    bool on_key_filter(const threadly::KeyEvent&) override { return false; }

    // Without the picker and the templates here, those commands do nothing.
    void on_pick_recipients(threadly::FormChat&) override {}
    void on_insert_contact(threadly::FormChat&) override {}
    void on_insert_template(threadly::FormChat&) override {}
    void on_chat_closed(threadly::FormChat&) override {
        if (threadly::Application* app = threadly::Application::instance()) app->quit();
    }

    void on_timer(threadly::Timer& timer, int) override {
        engine_.update_chats(true, false);
        timer.start(1.0);
    }

private:
    threadly::ChatEngine& engine_;
};

int run(tools::Arguments& args) {
    if (const auto root = args.option("--root")) device::set_root(*root);
    const auto skin = args.option("--skin");
    const auto language = args.option("--language");
    const bool windowed = args.flag("--windowed");
    const std::vector<std::string> words = args.positional(1, kUsage);
    tools::require_phone();

    device::WindowSystem window_system;
    threadly::Application app(u"Threadly");
    threadly::Properties properties;
    const std::uint32_t scale = threadly::Properties::scale_for_dpi(device::screen_state().dpi);
    if (skin ? !properties.load_skin_file(*skin, scale)
             : !properties.load_skin_bytes(threadly::compile_skin(threadly::testing::kChatSkin), device::root(), scale))
        throw tools::Failure("cannot load the skin");
    if (language && !properties.load_language(threadly::to_utf16(*language)))
        throw tools::Failure("cannot load the language " + *language);

    threadly::ChatEngine engine;
    engine.update_chats(false, false);
    engine.load_contacts();
    const std::u16string number = threadly::to_utf16(words[0]);
    const std::size_t at = engine.find_chat(threadly::chat_key(u"", number));
    if (at == engine.chats.size()) throw tools::Failure("the phone has no chat with " + words[0]);

    ChatHost host(engine);
    app.set_listener(&host);
    threadly::FormChat form(properties, engine, &host);
    threadly::Chat* chat = engine.chats[at].get();
    engine.select_matching(chat->number);
    form.set_chat(chat);
    if (windowed) app.set_windowed(true);
    else app.set_direct(0);
    app.show_form(&form, false, false);
    threadly::Timer pass(&host);
    pass.start(1.0);
    app.run();
    while (app.form_count() > 0) app.close_form(app.top_form(), false);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    tools::Arguments args(std::vector<std::string>(argv + 1, argv + argc));
    try {
        return run(args);
    } catch (const tools::UsageError& e) {
        std::fprintf(stderr, "threadly-chat: %s\n", e.what());
        return 2;
    } catch (const tools::Failure& e) {
        std::fprintf(stderr, "threadly-chat: %s\n", e.what());
        return 1;
    } catch (const tessel::NodeNotFound& e) {
        std::fprintf(stderr, "threadly-chat: the skin's \"%s\" has no \"%s\"\n", threadly::to_utf8(e.element_id).c_str(),
                     threadly::to_utf8(e.wanted_id).c_str());
        return 1;
    } catch (const tessel::NodeNotFoundInSkin& e) {
        std::fprintf(stderr, "threadly-chat: the skin has no node \"%s\"\n", threadly::to_utf8(e.name).c_str());
        return 1;
    }
}
