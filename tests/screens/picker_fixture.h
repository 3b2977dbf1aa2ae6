// The contact picker and the templates screen in process: a headless shell on a
// scratch phone, the chat engine, the screens' test skin (picker_skin.xml beside this
// file) and owners that record what the screens hand back.
#pragma once

#include "chat/chat_engine.h"
#include "device/screen/remote.h"
#include "device/screen/screen.h"
#include "device/screen/window_system.h"
#include "platform/text.h"
#include "screens/form_contacts.h"
#include "screens/form_templates.h"
#include "skin/file/properties.h"
#include "tests/framework/shell_fixture.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace threadly::testing {

// The THREADLY_SOURCE_DIR environment variable overrides the built-in fallback, and a set but
// empty value counts as unset.
inline std::string screens_source_dir() {
    const char* dir = std::getenv("THREADLY_SOURCE_DIR");
    return std::string(dir && *dir ? dir : THREADLY_SOURCE_DIR_FALLBACK) + "/tests/screens";
}

// Reads the test skin as raw bytes, so line endings reach the skin compiler exactly as they are
// stored in the file.
inline std::string picker_skin_source() {
    std::ifstream in(screens_source_dir() + "/picker_skin.xml", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PickerOwner : public ContactPickerListener {
public:
    // Each pick appends one entry to both vectors, so picker_on_top[i] tells whether the picker
    // was still the top form when pick i arrived.
    void on_contact_picked(FormContacts& picker, const DirectoryEntry& entry) override {
        picked.push_back(entry);
        picker_on_top.push_back(Application::instance()->top_form() == &picker);
    }
    // Takes a copy of the engine's selection when the callback runs, so later changes to the
    // selection do not alter what the test checks.
    void on_recipients_chosen(FormContacts&) override {
        ++recipients_calls;
        recipients = chat_engine()->selected_entries();
    }

    std::vector<DirectoryEntry> picked;
    std::vector<bool> picker_on_top;
    int recipients_calls = 0;
    std::vector<DirectoryEntry> recipients;
};

class TemplatesOwner : public TemplatesListener {
public:
    void on_template_inserted(FormTemplates&, const std::u16string& text) override { inserted.push_back(text); }
    // The send is recorded before on_send runs, so a hook that opens the next screen already sees
    // it in sent.
    void on_template_send(FormTemplates&, const std::u16string& text) override {
        sent.push_back(text);
        if (on_send) on_send();
    }

    std::vector<std::u16string> inserted;
    std::vector<std::u16string> sent;
    std::function<void()> on_send;
};

class PickerTest : public ShellTest {
protected:
    // The two translations give the picker fixed English titles without reading a language file.
    PickerTest() {
        app->set_direct(0);
        load_skin(picker_skin_source());
        properties.set_translation(u"Recipients", u"Recipients");
        properties.set_translation(u"Recipient", u"Recipient");
        engine = std::make_unique<ChatEngine>();
    }
    // Closes the open forms from the top down before the engine goes, then clears the store
    // factory so the next test does not inherit it.
    ~PickerTest() override {
        while (app->form_count() > 0) app->close_form(app->top_form(), false);
        engine.reset();
        ChatEngine::set_store_factory({});
    }

    void load_skin(const std::string& source) {
        ASSERT_TRUE(properties.load_skin_bytes(compile_skin(source), device_.app_dir(), 0,
                                               u"%app_path%/skins/bin/test.skin"));
    }
    // Each frame advances the fake clock by 40 before ticking, so the default 12 frames cover 480
    // clock units.
    void frames(int n = 12) {
        for (int i = 0; i < n; ++i) {
            clock += 40;
            app->tick(true);
        }
    }
    // A stylus tap on the middle of an element of the top form.
    void tap(const Element& element) { tap_at(element.position().x + element.size().width / 2,
                                              element.position().y + element.size().height / 2); }
    // The coordinates are relative to the form and are shifted by the window's corner; with the
    // window at (10,20), tap_at(5,5) presses and releases at (15,25).
    void tap_at(int x, int y) {
        const device::Rect at = device::window_rect(window());
        device::input_pointer(device::PointerAction::Down, at.left + x, at.top + y);
        device::input_pointer(device::PointerAction::Up, at.left + x, at.top + y);
        drain();
        frames(2);
    }
    void type(const std::string& utf8) {
        device::input_text(utf8);
        drain();
    }
    void backspace() {
        // 0x08 is sent as a key press and then a release, so the screen sees one complete
        // keystroke.
        device::input_key(0x08, true);
        device::input_key(0x08, false);
        drain();
    }
    // An entry for the directory, as a contact's number or a chat's.
    void add_entry(const std::u16string& name, const std::u16string& number, std::int32_t oid = -1,
                   const std::u16string& label = u"") {
        engine->directory.append(entry_from_number(name, number, label, oid));
    }
    // The names or numbers the picker's list shows now, in list order.
    std::vector<std::u16string> listed(const FormContacts& picker) const {
        std::vector<std::u16string> out;
        // filtered() holds indices into the engine's directory, so the names come out in the order
        // the picker lists them.
        for (std::uint32_t i : picker.filtered()) out.push_back(display_text(engine->directory[i]));
        return out;
    }
    bool save_shot(const std::string& name) {
        // Writes nothing and returns false when THREADLY_SHOTS is unset or empty.
        const std::string dir = std::getenv("THREADLY_SHOTS") ? std::getenv("THREADLY_SHOTS") : "";
        if (dir.empty()) return false;
        return device::write_png(dir + "/" + name + ".png", device::screen_shot());
    }

    Properties properties;
    std::unique_ptr<ChatEngine> engine;
    RecordingForm main;
};

}  // namespace threadly::testing
