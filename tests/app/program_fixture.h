// The program's controller on a scratch phone with a headless screen: the program
// folder laid out as the program expects it (the tests' own skin and splash, the built
// languages and smileys), a test clock for the frames and the timers, messages put
// into the store, and the quit watched for.
#pragma once

#include "app/controller.h"
#include "device/message_admin.h"
#include "framework/scheduler.h"
#include "platform/text.h"
#include "tests/framework/shell_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace threadly::testing {

// The source folder of the tests' skins.
std::string source_dir();
// Lays the program's files into the folder: the test skin as "default" (and, with
// second_skin, also as "other"), the splash, and links to the built languages (only
// english with one_language), smileys and help.
void lay_program_files(const std::string& app_dir, bool one_language = false, bool second_skin = false);

class ProgramTest : public ShellTest {
protected:
    ProgramTest();
    ~ProgramTest() override;

    // A controller started with the command line; the notification it registers
    // names a program that does not exist, so nothing is started by a new SMS here.
    void start(const std::u16string& command_line);
    // Moves the clock and lets due timers and frames run.
    void advance(std::uint32_t ms);
    // Advances in steps until the condition holds (false after 60 s of test time).
    bool advance_until(const std::function<bool()>& done);
    // Drains the queue, noting a quit.
    void serve();

    // An unread SMS in the Inbox, delivered now; its entry id.
    static std::string deliver(const std::u16string& from, const std::u16string& text,
                               const std::u16string& name = u"", std::int64_t minutes_ago = 0);

    ChatEngine& engine() { return *controller->engine(); }
    std::size_t chat_position(const std::u16string& number);

    std::unique_ptr<Controller> controller;
    bool quit_posted = false;
};

}  // namespace threadly::testing
