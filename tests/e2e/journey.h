// The real ThreadlyApp on a scratch phone, driven from outside as a person would: every
// step goes through `threadly-phone` (deliver, contacts, `screen tap/type/key/...`), and
// what the program shows is read back from `screen dump --json`. Waits are on conditions
// with a deadline, never on time. A journey that fails prints the last dump and keeps
// the last screenshot where it says.
#pragma once

#include "tests/e2e/json_reader.h"
#include "tests/support/scratch_device.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace threadly::testing {

// One element of a form as the dump shows it.
struct Element {
    std::string type, id, text;
    int x = 0, y = 0, w = 0, h = 0;
    bool shown = false;
    std::vector<int> items;  // a list's materialised rows
    int count = -1;          // a list's row count
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

// The forms on the screen, bottom first.
struct Screen {
    Json json;
    std::string raw;

    std::vector<std::string> forms() const;
    bool has_form(const std::string& node) const;
    std::string top_form() const;
    // The shown elements of the form (the top one when empty) in tree order, with
    // that id and, when given, that text.
    std::vector<Element> all(const std::string& id, const std::string& text = {}, const std::string& form = {}) const;
    bool has(const std::string& id, const std::string& text = {}, const std::string& form = {}) const {
        return !all(id, text, form).empty();
    }
    // The first of them; an element of size zero when there is none.
    Element first(const std::string& id, const std::string& text = {}, const std::string& form = {}) const;
    // The first shown element of the form carrying exactly that text, whatever its id.
    bool find_text(const std::string& text, Element& found, const std::string& form = {}) const;
};

// A message as `threadly-phone store list --json` prints it.
struct StoredSms {
    std::string id, folder, from, from_name, text;
    std::vector<std::string> to;
    bool unread = false, incoming = false;
};

// Lays the program's folder out as the program expects it: links to the built looks,
// languages, smileys and help.
void lay_program_folder(const std::string& app_dir);

class JourneyTest : public ::testing::Test {
protected:
    JourneyTest();
    ~JourneyTest() override;
    void TearDown() override;

    // threadly-phone with the arguments; its exit status, what it printed.
    int phone(const std::vector<std::string>& args, std::string* output = nullptr);
    // The same, which must succeed; what it printed.
    std::string phone_ok(const std::vector<std::string>& args);

    // Starts ThreadlyApp with the words; returns once it serves the screen.
    void start_program(const std::vector<std::string>& words = {});
    // Ends every program of this phone (the one started here and one the phone started).
    void stop_programs();
    // Whether the phone's screen is served by a running program.
    bool program_running();
    // Waits until no program serves the screen (false after the deadline).
    bool wait_program_gone();

    Screen screen();
    // Asks for the dump until the condition holds; false after 30 s.
    bool wait_for(const std::function<bool(const Screen&)>& done);
    // The main screen with its rows, once the splash is gone.
    bool wait_main_list();

    void tap(const Element& e);
    void tap(int x, int y);
    // Taps the shown element with that text on the top form (or the given one).
    void tap_text(const std::string& text, const std::string& form = {});
    void tap_id(const std::string& id, const std::string& form = {});
    void type(const std::string& text) { phone_ok({"screen", "type", text}); }
    void key(const std::string& name) { phone_ok({"screen", "key", name}); }
    Json state();

    // An SMS arrives; its id.
    std::string deliver(const std::string& from, const std::string& text, const std::string& name = {},
                        const std::string& time = {});
    std::vector<StoredSms> store(const std::string& folder = {});
    // "Count" under the unread key, -1 when missing.
    int unread_count();
    // The id of a contact added with a mobile number.
    std::string add_contact(const std::string& first, const std::string& last, const std::string& mobile);

    // A shot of the phone's screen kept outside the scratch phone, for a failure's
    // report (the path).
    std::string keep_shot(const std::string& name);
    // A shot of the phone's screen on the scratch side, to look at its pixels (the path).
    std::string shot(const std::string& name);
    // The last dump, whole, next to the shots (the path).
    std::string keep_dump(const std::string& name);

    // Collects the programs started here that ended; says how each that did not end
    // well ended (a signal, a status other than 0).
    std::vector<std::string> reap_ended();

    ScratchDevice device_;
    std::string sanitizer_logs_;
    std::string program_log_;
    pid_t pid_ = 0;                 // the last program started here
    std::vector<pid_t> started_;    // every one still to be collected
    std::string last_dump_;
    std::optional<std::string> saved_asan_, saved_ubsan_;
};

}  // namespace threadly::testing
