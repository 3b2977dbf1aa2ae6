// A language or skin chosen from the menu reaches the running screens through the
// reload overlay: loaded first, broadcast while the overlay covers the screen, then
// the overlay goes.
#include "framework/language_selection.h"
#include "framework/reload_form.h"
#include "framework/skin_selection.h"
#include "platform/registry.h"
#include "skin/file/properties.h"
#include "tests/framework/shell_fixture.h"
#include "tests/support/test_text.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace threadly {
namespace {

// A screen that takes its title from the language and its look from the skin anew at
// every reload.
class Screen : public testing::RecordingForm, public SkinReloadListener {
public:
    // The constructor runs the reload handler once, so `reloads` goes from -1 to 0 and the title
    // and look are filled before any switch; each later broadcast adds one.
    explicit Screen(Properties& properties) : SkinReloadListener(properties) { on_reload_skin(properties); }
    void on_reload_skin(Properties& properties) override {
        ++reloads;
        title = properties.translate(u"Title");
        const Node* node = properties.find_node(u"Look");
        // A skin without a "Look" node leaves `look` empty.
        look = node ? properties.get_string(*node, u"id", u"") : u"";
        // Records the form on top while the handler runs, so a test can tell whether the broadcast
        // happened under the overlay.
        top_at_reload = Application::instance()->top_form();
    }
    int reloads = -1;
    std::u16string title, look;
    Form* top_at_reload = nullptr;
};

class LanguageSwitchTest : public testing::ShellTest {
protected:
    LanguageSwitchTest() {
        // Both language files are written as UTF-16LE text that defines only the Title key; the
        // registry value written below picks the English one at start-up.
        app->set_direct(0);
        write(device_.app_dir() + "/english.lng", testing::utf16le_file(u"Title=Chats\n"));
        write(device_.app_dir() + "/german.lng", testing::utf16le_file(u"Title=Unterhaltungen\n"));
        std::filesystem::create_directories(device_.app_dir() + "/skins/bin");
        write_skin("default", "<node name=\"Look\" id=\"light\"/>");
        // Only the night skin has a FormReload node, so the overlay only gets the id "reloading"
        // after switching to this skin.
        write_skin("night", "<node name=\"Look\" id=\"dark\"/><node name=\"FormReload\" id=\"reloading\"/>");
        reg_write_string(u"HKEY_CURRENT_USER\\Software\\Orvano\\Threadly", u"Language", u"english");
        // Language and skin are loaded into `properties` before the Screen and the ReloadForm are
        // built, because the Screen's constructor already reads its title and look from it.
        EXPECT_TRUE(select_language(properties, u"Threadly"));
        EXPECT_TRUE(select_skin(properties, u"Threadly", u"", app->work_area()));
        screen = std::make_unique<Screen>(properties);
        reload = std::make_unique<ReloadForm>(properties);
    }
    // Every form still on the stack is closed in the destructor body, which runs before the
    // `screen` and `reload` members are destroyed.
    ~LanguageSwitchTest() override {
        while (app->form_count() > 0) app->close_form(app->top_form(), false);
    }
    static void write(const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    void write_skin(const std::string& name, const std::string& nodes) {
        const std::vector<unsigned char> bytes = compile_skin("<skin>" + nodes + "</skin>");
        write(device_.app_dir() + "/skins/bin/" + name + ".skin", std::string(bytes.begin(), bytes.end()));
    }
    // Each frame advances the fixture's clock by 40 and then runs one tick of the application, the
    // step in which a pending reload is carried out.
    void frame() {
        clock += 40;
        app->tick(true);
    }

    Properties properties;
    std::unique_ptr<Screen> screen;
    std::unique_ptr<ReloadForm> reload;
};

TEST_F(LanguageSwitchTest, AChosenLanguageReachesTheScreensUnderTheReloadOverlay) {
    app->show_form(screen.get(), false, false);
    frame();
    EXPECT_EQ(screen->title, u"Chats");

    std::vector<MenuItem> items;
    // Choosing "Language#german" from the menu only loads the German texts into `properties`;
    // nothing is broadcast to the screens yet.
    ASSERT_TRUE(language_menu(properties, u"Threadly", u"Language#german", items, u"MenuElement"));
    // Loaded, but the screens show the old texts until the broadcast.
    EXPECT_EQ(properties.translate(u"Title"), u"Unterhaltungen");
    EXPECT_EQ(screen->title, u"Chats");
    // Showing the overlay queues the reload; the following frame broadcasts it with the overlay on
    // top, then removes the overlay and leaves the screen as the only form.
    reload->show();
    EXPECT_EQ(app->top_form(), reload.get());
    EXPECT_TRUE(app->top_is_overlay());
    frame();
    EXPECT_EQ(screen->reloads, 1);
    EXPECT_EQ(screen->title, u"Unterhaltungen");
    EXPECT_EQ(screen->top_at_reload, reload.get());
    EXPECT_FALSE(reload->pending());
    EXPECT_EQ(app->top_form(), screen.get());
    EXPECT_EQ(app->form_count(), 1u);
    // A further frame with no new switch must not broadcast again.
    frame();
    EXPECT_EQ(screen->reloads, 1);  // once per switch
}

TEST_F(LanguageSwitchTest, AChosenSkinReachesTheScreensAndTheOverlayTakesItsLook) {
    // The default skin has no FormReload node, so the overlay starts with no children.
    EXPECT_EQ(reload->child_count(), 0u);
    app->show_form(screen.get(), false, false);
    EXPECT_EQ(screen->look, u"light");

    std::vector<MenuItem> items;
    ASSERT_TRUE(skin_menu(properties, u"Threadly", u"Skin#night", items, u"MenuElement"));
    reload->show();
    frame();
    EXPECT_EQ(screen->look, u"dark");
    // After the skin switch, the overlay takes its id from the night skin's FormReload node.
    EXPECT_EQ(reload->id(), u"reloading");
    EXPECT_EQ(app->top_form(), screen.get());
}

}  // namespace
}  // namespace threadly
