/*
 * Builds the scratch program folder and drives the controller without a real screen.
 * lay_program_files fills the app folder from the build output and the test skin sources.
 * ProgramTest installs its own clock into CActiveScheduler, so time moves only when advance adds
 * to it; each step sends the scheduler's timer message, drains the queue with serve and ticks the
 * app. deliver writes messages straight into the device store. The destructor drops the
 * controller, clears the store factory, closes every form and removes the clock hook.
 */
#include "tests/app/program_fixture.h"

#include "chat/chat_keys.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace threadly::testing {
namespace fs = std::filesystem;

// An unset or empty THREADLY_SOURCE_DIR falls back to THREADLY_SOURCE_DIR_FALLBACK.
std::string source_dir() {
    const char* dir = std::getenv("THREADLY_SOURCE_DIR");
    return dir && *dir ? dir : THREADLY_SOURCE_DIR_FALLBACK;
}

namespace {

// Reads the whole XML source as bytes, compiles it with compile_skin and writes the binary skin to
// target, truncating any earlier file there.
void compile_to(const std::string& source, const std::string& target) {
    std::ifstream in(source, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<unsigned char> bytes = compile_skin(text.str());
    std::ofstream(target, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

void lay_program_files(const std::string& app_dir, bool one_language, bool second_skin) {
    const std::string skins = app_dir + "/skins/bin";
    fs::create_directories(skins);
    // The shipped look, so that every screen the main screen owns finds its nodes; the
    // tests' own splash.
    std::error_code ec;
    const std::string built = bin_dir() + "/skins/bin";
    fs::copy_file(built + "/default.skin", skins + "/default.skin", ec);
    fs::create_directory_symlink(built + "/default", skins + "/default", ec);
    if (second_skin) fs::copy_file(skins + "/default.skin", skins + "/other.skin", ec);
    compile_to(source_dir() + "/tests/app/skin/splash.xml", skins + "/splash.skin");
    for (const auto& entry : fs::directory_iterator(bin_dir())) {
        const std::string name = entry.path().filename().string();
        // With one_language only english.lng qualifies: german.lng and english.lng in bin_dir give
        // just the english link. smiles and help are linked in both cases.
        const bool language = entry.path().extension() == ".lng" && (!one_language || name == "english.lng");
        if (language || name == "smiles" || name == "help") fs::create_symlink(entry.path(), app_dir + "/" + name, ec);
    }
}

ProgramTest::ProgramTest() {
    // The lambda holds a pointer to this fixture, so the destructor must clear it before the
    // fixture is gone.
    CActiveScheduler::set_clock([this] { return clock; });
    lay_program_files(device_.app_dir());
}

ProgramTest::~ProgramTest() {
    controller.reset();
    ChatEngine::set_store_factory({});
    while (app->form_count() > 0) app->close_form(app->top_form(), false);
    CActiveScheduler::set_clock({});
}

void ProgramTest::start(const std::u16string& command_line) {
    // The quotes keep a folder with spaces as one path; "message" is the argument that program
    // would be given.
    const std::u16string program = u"\"" + to_utf16(device_.app_dir()) + u"/no-such-program\" message";
    controller = std::make_unique<Controller>(*app, command_line, program);
    serve();
}

void ProgramTest::serve() {
    device::Msg msg;
    // Runs until the queue is empty. A quit is only recorded and never dispatched, so a test can
    // check quit_posted afterwards.
    while (device::peek_message(msg, true)) {
        if (msg.message == device::WM_QUIT) quit_posted = true;
        else device::dispatch_message(msg);
    }
}

void ProgramTest::advance(std::uint32_t ms) {
    // Works in 10 ms steps, so advance(25) runs three steps (done 0, 10, 20) and adds 30 to clock.
    for (std::uint32_t done = 0; done < ms; done += 10) {
        clock += 10;
        // The scheduler's platform timer, as the device would send it.
        device::send_message(app->window().scheduler().window(), device::WM_TIMER, CActiveScheduler::kTimerId, 0);
        serve();
        app->tick(true);
        serve();
    }
}

bool ProgramTest::advance_until(const std::function<bool()>& done) {
    // 6000 steps of 10 ms make the 60 s limit. The condition is checked before each step and once
    // more after the last step.
    for (int i = 0; i < 6000; ++i) {
        if (done()) return true;
        advance(10);
    }
    return done();
}

std::string ProgramTest::deliver(const std::u16string& from, const std::u16string& text, const std::u16string& name,
                                 std::int64_t minutes_ago) {
    device::StoredMessage m;
    m.flags = 0;
    m.message_class = device::kClassSms;
    m.sender_name = name;
    m.sender_address = from;
    m.subject = text;
    const std::int64_t now_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Milliseconds times 10'000 give 100-nanosecond ticks, and the constant moves the count from
    // the Unix epoch to the file-time epoch. A minutes_ago of 2 moves the time back 120'000 ms.
    m.delivery_time = (now_ms - minutes_ago * 60'000) * 10'000 + 116'444'736'000'000'000LL;  // UTC file time
    std::vector<device::StoredMessage> list{std::move(m)};
    EXPECT_TRUE(device::add_messages(list));
    // The id is read from the list passed to add_messages, because m was moved into it.
    return list.front().entry_id;
}

std::size_t ProgramTest::chat_position(const std::u16string& number) {
    return engine().find_chat(chat_key(u"", number));
}

}  // namespace threadly::testing
