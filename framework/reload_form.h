// The overlay that carries a language or skin switch to every screen. The main
// screen shows it once the new file is loaded into the Properties; on its first
// update, while it covers the screen, it sends the reload broadcast (every screen
// loads itself again from the new skin with the new texts) and closes itself, so the
// screens come back already in the new look.
#pragma once

#include "framework/form.h"
#include "skin/file/properties.h"

namespace threadly {

class ReloadForm : public Form, public SkinReloadListener {
public:
    // Looks like the skin's "FormReload" when there is one; otherwise it draws
    // nothing and only the overlay's dimming shows.
    explicit ReloadForm(Properties& properties);
    ~ReloadForm() override;

    // Shows the form as an overlay (animated); the broadcast follows at its first update.
    void show();
    bool pending() const { return pending_; }

    void update(double dt) override;
    void on_reload_skin(Properties& properties) override;

private:
    bool pending_ = false;
};

}  // namespace threadly
