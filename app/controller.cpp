#include "app/controller.h"

#include "chat/contact_directory.h"
#include "device/screen/screen.h"
#include "framework/language_selection.h"
#include "framework/skin_selection.h"
#include "platform/log.h"
#include "screens/form_alert.h"
#include "screens/form_main.h"
#include "screens/form_splash.h"

#include <chrono>

namespace threadly {
namespace {

using Clock = std::chrono::steady_clock;

long long milliseconds_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool is_open_command(const std::u16string& command) {
    return command.compare(0, 5, kOpenCommand) == 0;
}

// Longer than any number or sender name: such a command opens nothing.
constexpr std::size_t kMaxOpenNumber = 256;

// The number of an "open:" command as a chat can take it: control characters go, and
// blanks around it.
std::u16string open_number(const std::u16string& command) {
    std::u16string number;
    for (std::size_t i = 5; i < command.size(); ++i)
        if (command[i] >= u' ' && command[i] != 0x7F) number += command[i];
    const std::size_t first = number.find_first_not_of(u' ');
    if (first == std::u16string::npos) return {};
    return number.substr(first, number.find_last_not_of(u' ') - first + 1);
}

}  // namespace

Controller::Controller(Application& app, std::u16string command_line, std::u16string notification_program)
    : app_(app), notification_program_(std::move(notification_program)), command_(std::move(command_line)) {
    app_.set_message_hook(this);
    if (command_ == kMessageCommand) start_for_message();
    else start_normal();
    app_.set_listener(this);
}

Controller::~Controller() {
    app_.remove_message_hook(this);
    if (app_.listener() == this) app_.set_listener(nullptr);
    start_timer_.cancel();
    update_timer_.cancel();
    // The forms leave the stack before they go.
    for (Form* form : {static_cast<Form*>(main_.get()), static_cast<Form*>(alert_.get())})
        if (form) app_.close_form(form, false);
    main_.reset();
    alert_.reset();
    splash_.reset();
    engine_.reset();
}

void Controller::start_normal() {
    // The splash comes from its own skin; one that cannot be built ends the start with
    // the skin error naming "FormSplash".
    splash_.reset();
    splash_ = show_splash();
    start_timer_.start(0.5);
}

void Controller::start_for_message() {
    if (!engine_) {
        create_engine();
        app_.minimize();  // the program stays in the background until it has something to say
    }
    engine_->folder_row_counts[Inbox] = -1;
    update_timer_.start(0.001);
}

void Controller::create_engine() {
    EngineOptions options;
    options.notification_program = notification_program_;
    engine_ = std::make_unique<ChatEngine>(options);
    ++engines_created_;
    // Contacts added, changed or removed while the program runs: the phone posts a
    // message to the main window for each, and on_message hands it to the engine.
    if (!contacts_sink_) contacts_sink_ = std::make_unique<device::WindowMessageSink>(app_.window().window());
    if (!engine_->contacts().watch_contacts(contacts_sink_.get())) log() << u"watch_contacts failed\n";
    // The first load reads thousands of messages: the splash keeps moving meanwhile.
    engine_->pump_hook = [this] { app_.pump_until_tick(); };
}

void Controller::on_message(device::Window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t) {
    if (engine_ && message >= PIM_ITEM_CREATED_LOCAL && message <= PIM_ITEM_CHANGED_REMOTE)
        engine_->contacts().on_pim_message(message, wparam);
}

void Controller::load_look() {
    select_language(properties_, kApplicationName);
    if (!properties_.has_skin()) select_skin(properties_, kApplicationName, u"", app_.work_area());
}

void Controller::on_timer(Timer& timer, int) {
    if (&timer == &start_timer_) on_start_timer();
    else if (&timer == &update_timer_) on_update_timer();
}

void Controller::on_start_timer() {
    const Clock::time_point start = Clock::now();
    if (!engine_) create_engine();
    updating_ = true;
    Clock::time_point step = Clock::now();
    engine_->update_chats(false, true);
    log() << u"update_chats time:" << milliseconds_since(step) << u"\n";
    step = Clock::now();
    engine_->load_contacts();
    log() << u"load_contacts time:" << milliseconds_since(step) << u"\n";
    updating_ = false;
    log() << u"start time1:" << milliseconds_since(start) << u"\n";

    load_look();
    if (main_) app_.close_form(main_.get(), false);
    main_.reset();
    main_ = std::make_unique<FormMain>(properties_, *engine_);
    on_resolution_changed();
    app_.show_form(main_.get(), false, false);
    if (splash_) app_.close_form(splash_.get(), false);
    splash_.reset();
    view_action();
    update_timer_.start(0.001);
    log() << u"start time2:" << milliseconds_since(start) << u"\n";
}

void Controller::on_update_timer() {
    if (updating_) {  // the first load is still reading; the poll comes back after it
        update_timer_.start(0.1);
        return;
    }
    updating_ = true;
    if (engine_->update_chats(true, false)) engine_->rematch_chats();
    updating_ = false;
    if (engine_->alert_message) show_alert(std::move(engine_->alert_message));
    update_timer_.start(1.0);
}

void Controller::on_command_line(const std::u16string& text) {
    log() << u"on_other_instance_started:" << text << u"\n";
    command_ = text;
    if (command_ == kMessageCommand) {
        start_for_message();
    } else if (!main_) {
        // A normal start under way picks the new command up when it ends.
        if (!start_timer_.is_active()) start_normal();
    } else {
        view_action();
    }
}

void Controller::view_action() {
    if (is_open_command(command_) && main_ && engine_) {
        log() << u"view_action:" << command_ << u"\n";
        for (std::size_t i = app_.form_count(); i-- > 0;) {
            Form* form = app_.form_at(i);
            if (form != main_.get()) app_.close_form(form, false);
        }
        const std::u16string number = open_number(command_);
        if (number.empty() || number.size() > kMaxOpenNumber)
            log() << u"view_action: no conversation for this command\n";
        else
            main_->open_conversation(entry_from_number(u"", number, u"", -1));
    }
    app_.activate_window();
}

// The surface is made anew for the screen's present orientation (in degrees; the
// metrics count quarter turns). The work area would still name the old surface's.
void Controller::on_resolution_changed() { app_.set_direct(app_.screen_metrics().orientation * 90); }

}  // namespace threadly
