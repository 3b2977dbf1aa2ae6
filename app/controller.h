// The program's top-level object between the application shell and the chat engine:
// how the program starts (splash and main screen, or quietly for a new SMS), the
// engine's life with the settings it takes over, the first load, the poll once a
// second, a second launch's command line, and the new-message alert.
#pragma once

#include "chat/chat_engine.h"
#include "device/screen/window_system.h"
#include "framework/application.h"
#include "framework/button.h"
#include "framework/scheduler.h"
#include "skin/file/properties.h"

#include <memory>
#include <string>

namespace threadly {

class FormAlert;
class FormMain;
class FormSplash;

// The command lines the program knows (compared whole and case-sensitive; "open:"
// by its first five characters).
inline constexpr char16_t kMessageCommand[] = u"message";
inline constexpr char16_t kOpenCommand[] = u"open:";
inline constexpr char16_t kApplicationName[] = u"Threadly";

class Controller final : public ApplicationListener,
                         private TimerListener,
                         private ButtonListener,
                         private MessageHook {
public:
    // notification_program: what the phone starts for a new unread SMS (a quoted path
    // and " message"); empty leaves the notification unregistered.
    Controller(Application& app, std::u16string command_line, std::u16string notification_program);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // ApplicationListener.
    void on_command_line(const std::u16string& text) override;
    bool on_close() override { return true; }
    void on_form_shown(Form*) override {}
    void on_form_closed(Form*, bool) override {}
    void on_resolution_changed() override;
    void on_help() override {}
    void on_deactivate() override;
    void on_activate() override {}
    bool on_key_filter(const KeyEvent&) override { return false; }

    void start_normal();
    void start_for_message();
    // Carries out the stored command: "open:" opens that conversation over the main
    // screen; any command brings the window to the front.
    void view_action();

    // The alert (alerts.cpp). show_alert decides whether the message is shown and
    // destroys it in every case.
    void show_alert(std::unique_ptr<Message> message);
    void fill_alert(FormAlert& alert, const Message& message);
    void on_alert_button(FormAlert& alert, Button& button);

    ChatEngine* engine() const { return engine_.get(); }
    FormMain* main_form() const { return main_.get(); }
    FormAlert* alert_form() const { return alert_.get(); }
    FormSplash* splash_form() const { return splash_.get(); }
    Properties& properties() { return properties_; }
    const std::u16string& command() const { return command_; }
    bool start_timer_running() const { return start_timer_.is_active(); }
    bool update_timer_running() const { return update_timer_.is_active(); }
    // How many engines this controller has made (one for the program's life).
    int engines_created() const { return engines_created_; }

private:
    void on_timer(Timer& timer, int reserved) override;
    void on_start_timer();
    void on_update_timer();
    void create_engine();
    // The language and, when none is loaded yet, the skin for "Threadly".
    void load_look();

    void on_click(Button& button, const ButtonEvent& event) override;
    void on_pressed_changed(Button&, const ButtonEvent&) override {}
    void on_drag(Button&, ButtonDrag&) override {}
    // The contacts program's changes, posted to the main window, go to the engine.
    void on_message(device::Window window, std::uint32_t message, std::uintptr_t wparam,
                    std::intptr_t lparam) override;

    Application& app_;
    std::u16string notification_program_;
    // Destroyed in the reverse order: timers, main form, alert, properties, splash,
    // engine, and the main window as the contacts watcher's target.
    std::unique_ptr<device::WindowMessageSink> contacts_sink_;
    std::unique_ptr<ChatEngine> engine_;
    std::unique_ptr<FormSplash> splash_;
    Properties properties_;
    std::unique_ptr<FormAlert> alert_;
    std::unique_ptr<FormMain> main_;
    std::u16string command_;
    Timer start_timer_{this};
    Timer update_timer_{this};
    bool updating_ = false;  // an update runs (the first load pumps messages)
    int engines_created_ = 0;
};

}  // namespace threadly
