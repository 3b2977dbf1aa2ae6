/*
 * Shows a covering form, then on its first update sends the skin reload broadcast and closes
 * itself.
 */
#include "framework/reload_form.h"

#include "framework/application.h"

namespace threadly {

namespace {
constexpr char16_t kReloadNode[] = u"FormReload";
}  // namespace

ReloadForm::ReloadForm(Properties& properties) : SkinReloadListener(properties) {
    load_from_skin(properties, kReloadNode);
}

ReloadForm::~ReloadForm() {
    if (Application* app = Application::instance()) app->close_form(this, false);
}

void ReloadForm::show() {
    // Set before showing, so the update that follows knows it must broadcast.
    pending_ = true;
    if (Application* app = Application::instance()) app->show_form(this, true, true);
}

void ReloadForm::update(double dt) {
    if (!pending_) {
        Form::update(dt);
        return;
    }
    pending_ = false;
    // The form is itself a listener, so on_reload_skin reloads the form from the new skin as well.
    if (Properties* reloading = properties()) reloading->send_reload_skin();
    if (Application* app = Application::instance()) app->close_form(this, true);
}

void ReloadForm::on_reload_skin(Properties& properties) {
    // A skin without the node: the form draws nothing.
    if (!load_from_skin(properties, kReloadNode)) delete_children();
}

}  // namespace threadly
