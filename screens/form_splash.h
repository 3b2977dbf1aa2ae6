// FormSplash: the picture shown while the program starts and while a backup is
// restored. It comes from a skin file of its own, "%app_path%/skins/bin/splash.skin",
// whatever skin the user chose, binds no parts and reacts to nothing.
#pragma once

#include "framework/form.h"

#include <memory>

namespace threadly {

class Properties;

class FormSplash : public Form {
public:
    // tessel::NodeNotFoundInSkin ("FormSplash") when the skin has no such node.
    explicit FormSplash(const Properties& properties);
    ~FormSplash() override;

    bool on_key(const KeyEvent&) override { return false; }
    bool on_char(std::u16string_view) override { return false; }
    bool on_pointer_button(const PointerEvent&) override { return false; }
    bool on_pointer_move(const PointerEvent&) override { return false; }
};

// Builds the splash from its own skin, loaded into properties of its own for the
// screen the application shows (released once the form is built: the form keeps
// what it draws). A splash skin that does not load, or has no "FormSplash", is
// tessel::NodeNotFoundInSkin for "FormSplash".
std::unique_ptr<FormSplash> make_splash();

// make_splash, then shown as an overlay, animated. Closing and destroying it is the
// caller's business.
std::unique_ptr<FormSplash> show_splash();

}  // namespace threadly
