/*
 * Builds and shows the splash form from a skin file of its own, apart from the chosen skin.
 * make_splash loads that skin at the work area's scale and builds the form from it, show_splash
 * shows it as an overlay, and the destructor takes it off screen.
 */
#include "screens/form_splash.h"

#include "framework/application.h"
#include "platform/log.h"
#include "skin/file/properties.h"
#include "skin/tessel.h"

namespace threadly {
namespace {

constexpr char16_t kSplashSkin[] = u"%app_path%/skins/bin/splash.skin";
constexpr char16_t kSplashNode[] = u"FormSplash";

}  // namespace

FormSplash::FormSplash(const Properties& properties) { load_form(properties, kSplashNode); }

FormSplash::~FormSplash() {
    if (Application* app = Application::instance()) app->close_form(this, false);
}

std::unique_ptr<FormSplash> make_splash() {
    Application* app = Application::instance();
    // Without an application the scale passed to load_skin is 0.
    const std::uint32_t scale = app ? static_cast<std::uint32_t>(app->work_area().scale) : 0;
    Properties properties;
    if (!properties.load_skin(kSplashSkin, scale)) {
        log() << u"make_splash: " << kSplashSkin << u" does not load\n";
        // A skin file that fails to load is reported the same way as one without the node.
        throw tessel::NodeNotFoundInSkin{kSplashNode};
    }
    return std::make_unique<FormSplash>(properties);
}

std::unique_ptr<FormSplash> show_splash() {
    std::unique_ptr<FormSplash> splash = make_splash();
    if (Application* app = Application::instance()) app->show_form(splash.get(), true, true);
    return splash;
}

}  // namespace threadly
