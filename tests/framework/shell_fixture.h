// An Application on a scratch phone, headless, with a listener and forms that record
// what reaches them.
#pragma once

#include "framework/application.h"
#include "tests/framework/framework_fixture.h"

#include <string>
#include <vector>

namespace threadly::testing {

// Records every key, character and pointer event it receives, in arrival order, and returns true
// from each handler.
class RecordingForm : public Form {
public:
    bool on_key(const KeyEvent& event) override {
        keys.push_back(event);
        return true;
    }
    bool on_char(std::u16string_view text) override {
        chars += text;
        return true;
    }
    bool on_pointer_button(const PointerEvent& event) override {
        buttons.push_back(event);
        return true;
    }
    bool on_pointer_move(const PointerEvent& event) override {
        moves.push_back(event);
        return true;
    }

    std::vector<KeyEvent> keys;
    std::u16string chars;
    std::vector<PointerEvent> buttons;
    std::vector<PointerEvent> moves;
};

// Records what the application reports. on_close answers with allow_close and on_key_filter with
// filter_all; in the input tests a true filter answer keeps the key from the form.
class RecordingListener : public ApplicationListener {
public:
    void on_command_line(const std::u16string& text) override { command_lines.push_back(text); }
    bool on_close() override { return allow_close; }
    void on_form_shown(Form* form) override { shown.push_back(form); }
    void on_form_closed(Form* form, bool) override { closed.push_back(form); }
    void on_resolution_changed() override { ++resolution_changes; }
    void on_help() override {}
    void on_deactivate() override {}
    void on_activate() override {}
    bool on_key_filter(const KeyEvent& event) override {
        filtered.push_back(event);
        return filter_all;
    }

    std::vector<std::u16string> command_lines;
    std::vector<Form*> shown, closed;
    std::vector<KeyEvent> filtered;
    int resolution_changes = 0;
    bool allow_close = true;
    bool filter_all = false;
};

class ShellTest : public FrameworkTest {
protected:
    // The clock hook reads the clock field, so tests move time by adding to it; drain handles any
    // messages queued during start-up before a test begins.
    ShellTest() {
        start_window_system();
        app = std::make_unique<Application>(u"Test");
        app->set_listener(&listener);
        app->set_clock([this] { return clock; });
        drain();
    }
    // The Application goes first, while the listener it was given and the clock its hook reads are
    // still alive.
    ~ShellTest() override { app.reset(); }

    // The device window inside the application's window object, the target for messages the tests
    // send.
    device::Window window() { return app->window().window(); }

    std::uint32_t clock = 100000;
    RecordingListener listener;
    std::unique_ptr<Application> app;
};

}  // namespace threadly::testing
