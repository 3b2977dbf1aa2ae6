#include "tests/e2e/journey.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

extern char** environ;

namespace threadly::testing {
namespace fs = std::filesystem;
namespace {

constexpr auto kDeadline = std::chrono::seconds(30);

Element element_of(const Json& node) {
    Element e;
    e.type = node["type"].text;
    e.id = node["id"].text;
    e.text = node["text"].text;
    e.x = node["x"].as_int();
    e.y = node["y"].as_int();
    e.w = node["w"].as_int();
    e.h = node["h"].as_int();
    e.shown = node["shown"].boolean;
    for (const Json& item : node["items"].items) e.items.push_back(item.as_int());
    if (node.has("count")) e.count = node["count"].as_int();
    return e;
}

// Shown elements only: a hidden parent hides its children.
void collect(const Json& node, const std::function<void(const Json&)>& visit) {
    if (!node["shown"].boolean) return;
    visit(node);
    for (const Json& child : node["children"].items) collect(child, visit);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string test_name() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : "journey";
}

bool process_alive(pid_t pid) {
    if (pid <= 0 || kill(pid, 0) != 0) return false;
    // A zombie no one reaps is gone for our purposes.
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

// The forms and the top form's shown elements, one a line, for a failure's report.
std::string outline(const std::string& dump) {
    const std::optional<Json> json = parse_json(dump);
    if (!json) return dump.substr(0, 2000) + "\n";
    std::ostringstream out;
    const std::vector<Json>& forms = (*json)["forms"].items;
    for (const Json& form : forms) out << "form " << form["node"].text << "\n";
    if (forms.empty()) return out.str();
    std::function<void(const Json&, int)> walk = [&](const Json& node, int depth) {
        if (!node["shown"].boolean) return;
        if (!node["id"].text.empty() || !node["text"].text.empty())
            out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << node["type"].text << " " << node["id"].text
                << " " << node["x"].as_int() << "," << node["y"].as_int() << " " << node["w"].as_int() << "x"
                << node["h"].as_int() << (node["text"].text.empty() ? "" : " \"" + node["text"].text + "\"") << "\n";
        for (const Json& child : node["children"].items) walk(child, depth + 1);
    };
    walk(forms.back()["tree"], 1);
    return out.str();
}

// The program's log is UTF-16: its ASCII is enough to read it.
std::string to_utf8_log(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        if (bytes[i + 1] == 0 && bytes[i] != 0 && static_cast<unsigned char>(bytes[i]) < 0x80) text += bytes[i];
    // Without the poll's lines, which come every second.
    std::istringstream lines(text);
    std::string out;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("folders:", 0) != 0 && line.rfind("id_pul_size", 0) != 0 && line.rfind("scan folders", 0) != 0 &&
            line.rfind("picture {", 0) != 0 && line.rfind("FontRep", 0) != 0)
            out += line + "\n";
    return out;
}

}  // namespace

// ---- Screen -------------------------------------------------------------------------

std::vector<std::string> Screen::forms() const {
    std::vector<std::string> names;
    for (const Json& form : json["forms"].items) names.push_back(form["node"].text);
    return names;
}

bool Screen::has_form(const std::string& node) const {
    for (const std::string& name : forms())
        if (name == node) return true;
    return false;
}

std::string Screen::top_form() const {
    const std::vector<std::string> names = forms();
    return names.empty() ? std::string() : names.back();
}

std::vector<Element> Screen::all(const std::string& id, const std::string& text, const std::string& form) const {
    std::vector<Element> found;
    const std::vector<Json>& list = json["forms"].items;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (form.empty() ? it != list.rbegin() : (*it)["node"].text != form) continue;
        collect((*it)["tree"], [&](const Json& node) {
            if (node["id"].text == id && (text.empty() || node["text"].text == text)) found.push_back(element_of(node));
        });
    }
    return found;
}

Element Screen::first(const std::string& id, const std::string& text, const std::string& form) const {
    const std::vector<Element> found = all(id, text, form);
    return found.empty() ? Element{} : found.front();
}

bool Screen::find_text(const std::string& text, Element& found, const std::string& form) const {
    bool done = false;
    const std::vector<Json>& list = json["forms"].items;
    for (auto it = list.rbegin(); it != list.rend() && !done; ++it) {
        if (form.empty() ? it != list.rbegin() : (*it)["node"].text != form) continue;
        collect((*it)["tree"], [&](const Json& node) {
            if (done || node["text"].text != text) return;
            found = element_of(node);
            done = true;
        });
    }
    return done;
}

void lay_program_folder(const std::string& app_dir) {
    // The program's own files (its cache) stay on the scratch side.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(bin_dir())) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".lng" || name == "skins" || name == "smiles" || name == "help")
            fs::create_symlink(entry.path(), app_dir + "/" + name, ec);
    }
}

// ---- The journey --------------------------------------------------------------------

JourneyTest::JourneyTest() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    lay_program_folder(device_.app_dir());
    // Sanitizer reports of every program of this phone, also one the phone starts, land
    // here; TearDown fails the journey on any.
    sanitizer_logs_ = device_.path("sanitizer");
    fs::create_directories(sanitizer_logs_);
    const char* asan = std::getenv("ASAN_OPTIONS");
    const char* ubsan = std::getenv("UBSAN_OPTIONS");
    saved_asan_ = asan ? std::optional<std::string>(asan) : std::nullopt;
    saved_ubsan_ = ubsan ? std::optional<std::string>(ubsan) : std::nullopt;
    setenv("ASAN_OPTIONS", ((asan && *asan ? std::string(asan) + ":" : std::string()) + "log_path=" + sanitizer_logs_ + "/asan").c_str(), 1);
    setenv("UBSAN_OPTIONS", ("print_stacktrace=1:log_path=" + sanitizer_logs_ + "/ubsan").c_str(), 1);
    program_log_ = device_.path("program.log");
    // The program's own log, read when a journey fails.
    EXPECT_EQ(phone({"reg", "set", "HKEY_CURRENT_USER\\Software\\Orvano", "Log", "--dword", "1"}), 0);
    EXPECT_EQ(phone({"screen", "set", "--size", "480x800", "--dpi", "192", "--orientation", "0"}), 0);
}

JourneyTest::~JourneyTest() {
    stop_programs();
    // The next test's programs report where the caller wanted.
    if (saved_asan_) setenv("ASAN_OPTIONS", saved_asan_->c_str(), 1);
    else unsetenv("ASAN_OPTIONS");
    if (saved_ubsan_) setenv("UBSAN_OPTIONS", saved_ubsan_->c_str(), 1);
    else unsetenv("UBSAN_OPTIONS");
}

void JourneyTest::TearDown() {
    if (HasFailure()) {
        if (program_running()) {
            const std::string shot = keep_shot(test_name());
            std::cout << "The last screenshot: " << shot << "\n";
        }
        std::cout << "The last dump, the top form's shown elements (whole: " << keep_dump(test_name()) << "):\n"
                  << outline(last_dump_) << "The program's output:\n" << read_file(program_log_) << "\n";
        const std::string log = to_utf8_log(read_file(device_.path("Temp/ThreadlyApp.txt")));
        std::cout << "The program's log (end):\n" << log.substr(log.size() > 3000 ? log.size() - 3000 : 0) << "\n";
    }
    stop_programs();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sanitizer_logs_, ec))
        ADD_FAILURE() << "sanitizer report " << entry.path().filename() << ":\n" << read_file(entry.path().string());
}

int JourneyTest::phone(const std::vector<std::string>& args, std::string* output) {
    return run_tool("threadly-phone", args, output);
}

std::string JourneyTest::phone_ok(const std::vector<std::string>& args) {
    std::string out, errors;
    const int status = run_tool("threadly-phone", args, &out, &errors);
    std::string words;
    for (const std::string& a : args) words += " " + a;
    EXPECT_EQ(status, 0) << "threadly-phone" << words << ": " << errors;
    return out;
}

void JourneyTest::start_program(const std::vector<std::string>& words) {
    const std::string program = bin_dir() + "/ThreadlyApp";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, program_log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0) << program;
    started_.push_back(pid_);
    ASSERT_EQ(phone({"screen", "wait", "--timeout", "30"}), 0) << read_file(program_log_);
}

Json JourneyTest::state() {
    std::string out;
    if (phone({"screen", "state", "--json"}, &out) != 0) return Json{};
    return parse_json(out).value_or(Json{});
}

bool JourneyTest::program_running() { return state()["running"].boolean; }

bool JourneyTest::wait_program_gone() {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        reap_ended();
        if (!program_running()) return true;
    }
    return false;
}

void JourneyTest::stop_programs() {
    // The phone may have started one of its own for a new SMS.
    const Json now = state();
    const pid_t shown = now["running"].boolean ? static_cast<pid_t>(now["pid"].number) : 0;
    for (pid_t pid : started_)
        if (process_alive(pid)) kill(pid, SIGTERM);
    for (pid_t pid : started_) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    started_.clear();
    pid_ = 0;
    if (shown > 0 && process_alive(shown)) {
        kill(shown, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (process_alive(shown) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // not ours to wait on
        if (process_alive(shown)) kill(shown, SIGKILL);
    }
}

std::vector<std::string> JourneyTest::reap_ended() {
    std::vector<std::string> bad;
    for (auto it = started_.begin(); it != started_.end();) {
        int status = 0;
        if (waitpid(*it, &status, WNOHANG) != *it) {
            ++it;
            continue;
        }
        if (WIFSIGNALED(status)) bad.push_back("program " + std::to_string(*it) + " ended by signal " + std::to_string(WTERMSIG(status)));
        else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            bad.push_back("program " + std::to_string(*it) + " ended with status " + std::to_string(WEXITSTATUS(status)));
        if (*it == pid_) pid_ = 0;
        it = started_.erase(it);
    }
    return bad;
}

Screen JourneyTest::screen() {
    Screen s;
    std::string out;
    if (phone({"screen", "dump", "--json"}, &out) != 0) return s;
    s.raw = out;
    last_dump_ = out;
    s.json = parse_json(out).value_or(Json{});
    return s;
}

bool JourneyTest::wait_for(const std::function<bool(const Screen&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    for (;;) {
        if (done(screen())) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
}

bool JourneyTest::wait_main_list() {
    return wait_for([](const Screen& s) {
        return s.top_form() == "FormMain" && !s.first("list", {}, "FormMain").items.empty();
    });
}

void JourneyTest::tap(int x, int y) { phone_ok({"screen", "tap", std::to_string(x), std::to_string(y)}); }

void JourneyTest::tap(const Element& e) {
    ASSERT_GT(e.w, 0) << "nothing to tap";
    tap(e.cx(), e.cy());
}

void JourneyTest::tap_text(const std::string& text, const std::string& form) {
    Element found;
    ASSERT_TRUE(screen().find_text(text, found, form)) << "no \"" << text << "\" on the screen";
    tap(found);
}

void JourneyTest::tap_id(const std::string& id, const std::string& form) {
    const Element found = screen().first(id, {}, form);
    ASSERT_GT(found.w, 0) << "no \"" << id << "\" on the screen";
    tap(found);
}

std::string JourneyTest::deliver(const std::string& from, const std::string& text, const std::string& name,
                                 const std::string& time) {
    std::vector<std::string> args{"deliver", "--from", from};
    if (!name.empty()) args.insert(args.end(), {"--name", name});
    if (!time.empty()) args.insert(args.end(), {"--time", time});
    args.push_back(text);
    std::string id = phone_ok(args);
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    return id;
}

std::vector<StoredSms> JourneyTest::store(const std::string& folder) {
    std::vector<std::string> args{"store", "list", "--json"};
    if (!folder.empty()) args.insert(args.end(), {"--folder", folder});
    const std::optional<Json> list = parse_json(phone_ok(args));
    EXPECT_TRUE(list) << "store list is no JSON";
    std::vector<StoredSms> messages;
    if (!list) return messages;
    for (const Json& m : list->items) {
        StoredSms sms;
        sms.id = m["id"].text;
        sms.folder = m["folder"].text;
        sms.from = m["from"]["address"].text;
        sms.from_name = m["from"]["name"].text;
        sms.text = m["text"].text;
        sms.unread = m["unread"].boolean;
        sms.incoming = m["incoming"].boolean;
        for (const Json& to : m["to"].items) sms.to.push_back(to["address"].text);
        messages.push_back(std::move(sms));
    }
    return messages;
}

int JourneyTest::unread_count() {
    std::string out;
    if (phone({"reg", "get", "HKEY_CURRENT_USER\\System\\State\\Messages\\SMS\\Unread", "Count"}, &out) != 0) return -1;
    return std::atoi(out.c_str());
}

std::string JourneyTest::add_contact(const std::string& first, const std::string& last, const std::string& mobile) {
    std::string oid = phone_ok({"contact", "add", "--first", first, "--last", last, "--mobile", mobile});
    while (!oid.empty() && (oid.back() == '\n' || oid.back() == '\r')) oid.pop_back();
    return oid;
}

std::string JourneyTest::keep_dump(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / "threadly-e2e-shots";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string path = (folder / (name + ".json")).string();
    std::ofstream(path, std::ios::binary) << last_dump_;
    return path;
}

std::string JourneyTest::shot(const std::string& name) {
    const std::string path = device_.path(name + ".png");
    phone({"screen", "shot", path});
    return path;
}

std::string JourneyTest::keep_shot(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / "threadly-e2e-shots";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string path = (folder / (name + ".png")).string();
    phone({"screen", "shot", path});
    return path;
}

}  // namespace threadly::testing
