// The shipped looks ("default", "dark") and the start-up picture ("splash"): each holds
// every node and part the screens bind (screen_parts.h), of the right kind, and builds
// and lays out every node at the four screen densities without a skin error; whatever a
// finger must hit is at least 7 mm tall.
#include "framework/button.h"
#include "framework/edit.h"
#include "framework/menu.h"
#include "framework/vlist.h"
#include "framework/widget_types.h"
#include "platform/text.h"
#include "skin/elements/element_registry.h"
#include "skin/elements/multinode_element.h"
#include "skin/elements/richtext_element.h"
#include "skin/elements/text_element.h"
#include "skin/file/properties.h"
#include "skin/tessel.h"
#include "screens/form_alert.h"
#include "screens/link_dialog.h"
#include "screens/message_dialog.h"
#include "tests/screens/screen_parts.h"
#include "tests/support/scratch_device.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace threadly {
namespace {

using testing::NodeSpec;
using testing::PartKind;
using testing::PartSpec;

struct Screen {
    const char* what;
    Size size;
    std::uint32_t scale;
};

// The phones the looks are made for: the small one at 96 dots per inch, two at 192 and
// one at 384; and one turned on its side.
const Screen kScreens[] = {
    {"240x320 at 96 dpi", {240, 320}, 0},
    {"480x640 at 192 dpi", {480, 640}, 1},
    {"480x800 at 192 dpi", {480, 800}, 1},
    {"960x1280 at 384 dpi", {960, 1280}, 2},
    {"800x480 at 192 dpi, landscape", {800, 480}, 1},
};

// 7 mm at 96 dots per inch.
constexpr std::int32_t kFingerHeight = 27;

std::string shipped_skin(const std::string& name) { return testing::bin_dir() + "/skins/bin/" + name + ".skin"; }

bool is_kind(Element* element, PartKind kind, const Properties& properties, const Node* node) {
    switch (kind) {
        case PartKind::Element: return true;
        case PartKind::Text: return dynamic_cast<TextElement*>(element) != nullptr;
        case PartKind::RichText: return dynamic_cast<RichTextElement*>(element) != nullptr;
        case PartKind::AnyText:
            return dynamic_cast<TextElement*>(element) != nullptr || dynamic_cast<RichTextElement*>(element) != nullptr;
        case PartKind::Button: return dynamic_cast<Button*>(element) != nullptr;
        case PartKind::VList: return dynamic_cast<VList*>(element) != nullptr;
        case PartKind::Edit: return dynamic_cast<Edit*>(element) != nullptr;
        case PartKind::LabelEdit: return dynamic_cast<LabelEdit*>(element) != nullptr;
        case PartKind::Multinode: return dynamic_cast<MultinodeElement*>(element) != nullptr;
        case PartKind::ColorNode: return node && properties.has_group(*node, AttributeGroup::Color);
    }
    return false;
}

// The skin node of the part with that id below a node (depth first), or null.
const Node* skin_node_with_id(const Properties& properties, const Node& node, std::u16string_view id) {
    for (std::size_t i = 0; i < node.child_count(); ++i) {
        const Node& child = properties.child(node, i);
        if (properties.get_string(child, u"id", u"") == id) return &child;
        if (const Node* found = skin_node_with_id(properties, child, id)) return found;
    }
    return nullptr;
}

void collect_buttons(Element& element, std::vector<Button*>& out) {
    if (!element.visible()) return;
    if (auto* button = dynamic_cast<Button*>(&element)) out.push_back(button);
    for (std::size_t i = 0; i < element.child_count(); ++i) collect_buttons(*element.child(i), out);
}

class ShippedLooksTest : public ::testing::TestWithParam<const char*> {
protected:
    WidgetTypes types;

    // Builds the node as the screens do and lays it out on the screen (a row: at the
    // screen's width and its own height).
    std::unique_ptr<Element> build(const Properties& properties, const NodeSpec& spec, const Screen& screen) {
        const Node* node = properties.find_node(spec.node);
        if (!node) return nullptr;
        std::unique_ptr<Element> root =
            element_registry().create(properties.get_string(*node, u"type", u"node"));
        EXPECT_TRUE(root->load_from_skin(properties, spec.node));
        Size size = screen.size;
        if (spec.row) {
            root->place(Point{}, Size{size.width, 0});
            size.height = root->vertical_measure().preferred;
        }
        root->place(Point{}, size);
        return root;
    }

    void check_look(const std::string& name, const std::vector<NodeSpec>& nodes) {
        ASSERT_TRUE(std::filesystem::is_regular_file(shipped_skin(name))) << shipped_skin(name);
        for (const Screen& screen : kScreens) {
            SCOPED_TRACE(name + " on " + screen.what);
            Properties properties;
            ASSERT_TRUE(properties.load_skin_file(shipped_skin(name), screen.scale));
            for (const NodeSpec& spec : nodes) {
                SCOPED_TRACE(to_utf8(spec.node));
                const Node* node = properties.find_node(spec.node);
                ASSERT_NE(node, nullptr) << "no node";
                if (spec.node == u"link") {
                    // The style of links in message bodies: a colour and a font.
                    EXPECT_TRUE(properties.has_group(*node, AttributeGroup::Color));
                    EXPECT_TRUE(properties.has_group(*node, AttributeGroup::Font));
                    continue;
                }
                std::unique_ptr<Element> root;
                try {
                    root = build(properties, spec, screen);
                } catch (const tessel::NodeNotRegistered& e) {
                    ADD_FAILURE() << "no element type " << to_utf8(e.name);
                    continue;
                } catch (const tessel::NodeNotFound& e) {
                    ADD_FAILURE() << to_utf8(e.element_id) << " has no " << to_utf8(e.wanted_id);
                    continue;
                } catch (const tessel::NodeNotFoundInSkin& e) {
                    ADD_FAILURE() << "no node " << to_utf8(e.name);
                    continue;
                }
                ASSERT_NE(root, nullptr);
                for (const PartSpec& part : spec.parts) {
                    if (!part.in_looks) continue;
                    SCOPED_TRACE(to_utf8(part.id));
                    Element* scope = part.inside.empty() ? root.get() : root->find_by_id(part.inside);
                    ASSERT_NE(scope, nullptr) << "no " << to_utf8(part.inside);
                    Element* element = scope->find_by_id(part.id);
                    ASSERT_NE(element, nullptr) << "no part";
                    EXPECT_TRUE(is_kind(element, part.kind, properties, skin_node_with_id(properties, *node, part.id)))
                        << "not of its kind";
                }
                // Every button shown, and every row, is tall enough for a finger; the
                // ruler's letters are cells of a button, not targets of their own.
                if (spec.node == u"AlphabetRulerText") continue;
                const std::int32_t finger = kFingerHeight << screen.scale;
                if (spec.row) {
                    EXPECT_GE(root->size().height, finger) << "row height";
                }
                std::vector<Button*> buttons;
                collect_buttons(*root, buttons);
                for (Button* button : buttons)
                    EXPECT_GE(button->size().height, finger) << to_utf8(button->id()) << " height";
            }
        }
    }
};

TEST_P(ShippedLooksTest, HoldsEveryNodeAndPartTheScreensBindAtEveryDensity) {
    check_look(GetParam(), testing::user_skin_nodes());
}

INSTANTIATE_TEST_SUITE_P(UserLooks, ShippedLooksTest, ::testing::Values("default", "dark"));

TEST(ShippedSplashTest, TheSplashSkinHoldsItsFormAtEveryDensity) {
    WidgetTypes types;
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.what);
        Properties properties;
        ASSERT_TRUE(properties.load_skin_file(shipped_skin("splash"), screen.scale));
        for (const NodeSpec& spec : testing::splash_skin_nodes()) {
            Element form;
            EXPECT_TRUE(form.load_from_skin(properties, spec.node)) << to_utf8(spec.node);
            form.place(Point{}, screen.size);
        }
    }
}

// Both looks draw every picture pixel for pixel on a 192 and a 384 dpi screen: each
// picture has its variants, so nothing of the look is pixel-doubled.
TEST(ShippedLooksPicturesTest, EveryPictureOfTheLooksHasItsDensityVariants) {
    for (const char* name : {"default", "dark", "splash"}) {
        for (std::uint32_t scale : {1u, 2u}) {
            Properties properties;
            ASSERT_TRUE(properties.load_skin_file(shipped_skin(name), scale)) << name;
            const PropertiesImpl& skin = *properties.skin();
            ASSERT_EQ(skin.variants.size(), skin.pictures.size());
            for (std::size_t i = 0; i < skin.pictures.size(); ++i)
                EXPECT_NE(skin.variants[i], nullptr) << name << " " << to_utf8(skin.pictures[i]->name) << " at " << scale;
        }
    }
}

// threadly-look draws every screen of both looks; a screen a look lacks, or one it
// does not know, is an error with its own exit status.
TEST(LookToolTest, DrawsEveryScreenOfBothLooksAndRefusesWhatIsNotThere) {
    testing::ScratchDevice device;
    const std::string out_dir = device.app_dir() + "/shots";
    for (const char* look : {"default", "dark"}) {
        std::string out, err;
        ASSERT_EQ(testing::run_tool("threadly-look", {"draw", shipped_skin(look), "all", "--size", "240x320", "--out",
                                                      out_dir + "/" + look},
                                    &out, &err),
                  0)
            << err;
        for (const char* screen : {"main", "chat", "contacts", "picking", "templates", "menu", "alert", "message",
                                   "link"})
            EXPECT_TRUE(std::filesystem::is_regular_file(out_dir + "/" + look + "/" + screen + ".png")) << screen;
        EXPECT_FALSE(std::filesystem::exists(out_dir + "/" + look + "/splash.png"));
    }
    std::string out, err;
    EXPECT_EQ(testing::run_tool("threadly-look", {"draw", shipped_skin("splash"), "main", "--size", "240x320", "--out",
                                                  out_dir + "/x.png"},
                                &out, &err),
              1);
    EXPECT_NE(err.find("FormMain"), std::string::npos) << err;
    EXPECT_EQ(testing::run_tool("threadly-look", {"draw", shipped_skin("default"), "nowhere", "--size", "240x320",
                                                  "--out", out_dir + "/x.png"},
                                &out, &err),
              2);
}

std::string source_dir() {
    const char* dir = std::getenv("THREADLY_SOURCE_DIR");
    return dir && *dir ? dir : THREADLY_SOURCE_DIR_FALLBACK;
}

class NoItems : public MenuProvider {
public:
    void get_items(Menu&, const std::u16string&, const std::u16string&, std::vector<MenuItem>&) override {}
};

// The default look with one node, or one part of a node, taken out: the screen built
// from it fails with the skin error that names what is missing.
TEST(ShippedLooksBadInputTest, AScreenFailsWithTheSkinErrorNamingWhatTheLookLacks) {
    WidgetTypes types;
    NoItems no_items;
    const std::function<void(const Properties&)> alert = [](const Properties& p) { FormAlert form(p, nullptr); };
    const std::function<void(const Properties&)> message = [](const Properties& p) {
        MessageDialog form(p, u"FormMessage", nullptr);
    };
    const std::function<void(const Properties&)> link = [](const Properties& p) { LinkDialog form(p, nullptr); };
    const std::function<void(const Properties&)> menu = [&no_items](const Properties& p) { Menu form(p, &no_items); };
    const struct {
        const char* node;
        const char* part;  // empty: the whole node goes
        std::function<void(const Properties&)> build;
        std::u16string missing;
    } cases[] = {
        {"FormAlert", "btnCancel", alert, u"btnCancel"},
        {"FormAlert", "body", alert, u"body"},
        {"FormAlert", "", alert, u"FormAlert"},
        {"FormMessage", "", message, u"FormMessage"},
        {"FormLink", "btnInstall", link, u"btnInstall"},
        {"Menu", "vlist", menu, u"vlist"},
        {"Menu", "", menu, u"Menu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.node) + " " + c.part);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file((source_dir() + "/assets/skins/default.xml").c_str()));
        pugi::xml_node node = doc.child("skin").find_child_by_attribute("node", "name", c.node);
        ASSERT_TRUE(node);
        if (*c.part) {
            pugi::xml_node part = node.find_node([&c](pugi::xml_node n) {
                return std::string(n.name()) == "node" && std::string(n.attribute("id").value()) == c.part;
            });
            ASSERT_TRUE(part);
            part.parent().remove_child(part);
        } else {
            node.parent().remove_child(node);
        }
        std::ostringstream source;
        doc.save(source);
        SkinCompileOptions options;
        options.picture_dirs.push_back(testing::bin_dir() + "/skins/bin");
        Properties properties;
        ASSERT_TRUE(properties.load_skin_bytes(compile_skin(source.str(), options), testing::bin_dir() + "/skins/bin",
                                               1));
        std::u16string named;
        try {
            c.build(properties);
        } catch (const tessel::NodeNotFound& e) {
            named = e.wanted_id;
        } catch (const tessel::NodeNotFoundInSkin& e) {
            named = e.name;
        }
        EXPECT_EQ(named, c.missing);
    }
    // The look as shipped builds every one of them.
    Properties shipped;
    ASSERT_TRUE(shipped.load_skin_file(shipped_skin("default"), 1));
    for (const auto& build : {alert, message, link, menu}) EXPECT_NO_THROW(build(shipped));
}

}  // namespace
}  // namespace threadly
