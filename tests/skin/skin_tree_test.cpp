/*
 * Tests the skin's node tree and the element tree built from it. The SkinTest fixture compiles
 * skin source into bytes and loads them into Properties; the tests read typed attributes back by
 * node and name, checking defaults, name order, scaling and colour alpha. A second group damages a
 * compiled image at offsets found through a SkinImage parsed from the intact bytes, and expects
 * SkinImage::parse and Properties::load_skin_bytes to refuse it while the skin already loaded
 * stays. The rest covers font spec parsing, the element type registry, and Element's loading, id
 * lookup, removal and visibility and drawing marks.
 */
#include "platform/text.h"
#include "skin/draw/render_surface.h"
#include "skin/elements/element.h"
#include "skin/elements/element_registry.h"
#include "skin/file/skin_image.h"
#include "skin/tessel.h"
#include "skin/text/font_desc.h"
#include "tests/skin/skin_fixture.h"

#include <cstring>
#include <functional>

namespace threadly::testing {
namespace {

// One node holding every attribute group (ints, font, point, strings, colour, picture), plus two
// empty siblings for lookup by name; "Zeta", "alpha" and "al" test name order.
const std::string kTypedNode = R"(
  <node name="Typed" id="typed" anchor_x="MAX_SIDE">
    <int name="cache" value="7"/>
    <int name="negative" value="-1"/>
    <font name="font" spec="10 1 0 0 Courier New"/>
    <point name="border_min" x="10" y="-4"/>
    <string name="Zeta" value="upper"/>
    <string name="alpha" value="lower"/>
    <string name="al" value="prefix"/>
    <color name="color" value="#102030"/>
    <picture name="src" file="pic" a="1,1" b="2,2" c="3,3" d="4,4" flag="9"/>
  </node>
  <node name="Other"/>
  <node name="Another"/>
)";

class NodeTreeTest : public SkinTest {
protected:
    // Pixel (x, y) holds x + 4y, so pixel (3, 3) reads 15.
    void SetUp() override { write_picture(dir(), "pic", 4, 4, [](int x, int y) { return x + 4 * y; }); }
};

TEST_F(NodeTreeTest, TypedGettersReadTheirGroupsAndFallBackToDefaults) {
    load(kTypedNode);
    const Node& n = node(u"Typed");
    EXPECT_EQ(properties.get_int(n, u"cache", 0), 7u);
    // -1 is kept in 32 bits and read back unsigned as 0xFFFFFFFF.
    EXPECT_EQ(properties.get_int(n, u"negative", 0), 0xFFFFFFFFu);
    EXPECT_EQ(properties.get_int(n, u"missing", 42), 42u);
    // A name of another group is not found.
    EXPECT_EQ(properties.get_int(n, u"color", 5), 5u);

    const auto font = properties.get_font(n, u"font", nullptr);
    ASSERT_NE(font, nullptr);
    // The spec "10 1 0 0 Courier New" gives size 10, bold on, and the rest as the face.
    EXPECT_EQ(font->desc().size, 10);
    EXPECT_TRUE(font->desc().bold);
    EXPECT_EQ(font->desc().face, u"Courier New");
    EXPECT_EQ(properties.get_font(n, u"other", nullptr), nullptr);

    // The node's id attribute is readable as the string named "id".
    EXPECT_EQ(properties.get_string(n, u"id", u""), u"typed");
    EXPECT_EQ(properties.get_string(n, u"nothing", u"fallback"), u"fallback");

    const PictureRef pic = properties.get_picture(n, u"src", PictureRef{});
    ASSERT_FALSE(pic.empty());
    // The corners a to d come from the "x,y" pairs and flag from its attribute.
    EXPECT_EQ(pic.a, (Point{1, 1}));
    EXPECT_EQ(pic.d, (Point{4, 4}));
    EXPECT_EQ(pic.flag, 9);
    EXPECT_EQ(pic.picture->bitmap->pixel(3, 3), 15);
    // With no "mask" picture the empty default comes back.
    EXPECT_TRUE(properties.get_picture(n, u"mask", PictureRef{}).empty());
}

TEST_F(NodeTreeTest, NamesCompareByCodeUnitWithPrefixesFirst) {
    load(kTypedNode);
    const Node& n = node(u"Typed");
    // "Zeta" sorts before "alpha" because uppercase code units are smaller, and "al" before
    // "alpha" as its prefix; each must still be found.
    EXPECT_EQ(properties.get_string(n, u"Zeta", u""), u"upper");
    EXPECT_EQ(properties.get_string(n, u"alpha", u""), u"lower");
    EXPECT_EQ(properties.get_string(n, u"al", u""), u"prefix");
    // Lookups are exact: the prefix "a" and the other case "zeta" find nothing.
    EXPECT_EQ(properties.get_string(n, u"a", u"none"), u"none");
    EXPECT_EQ(properties.get_string(n, u"zeta", u"none"), u"none");

    for (const char16_t* name : {u"Typed", u"Other", u"Another"}) EXPECT_NE(properties.find_node(name), nullptr) << to_utf8(name);
    // Node names are matched the same way: case and full length count.
    EXPECT_EQ(properties.find_node(u"typed"), nullptr);
    EXPECT_EQ(properties.find_node(u"Anot"), nullptr);
}

TEST_F(NodeTreeTest, PointsAndPicturePartsScaleButDefaultsDoNot) {
    // Loaded with scale 1, points and picture corners come back doubled, e.g. border_min (10, -4)
    // becomes (20, -8) and c (3, 3) becomes (6, 6), and the font's multiplier is 2; defaults are
    // returned as given.
    load(kTypedNode, 1);
    const Node& n = node(u"Typed");
    EXPECT_EQ(properties.get_point(n, u"border_min", Point{}), (Point{20, -8}));
    EXPECT_EQ(properties.get_point(n, u"missing", Point{3, -5}), (Point{3, -5}));
    const PictureRef pic = properties.get_picture(n, u"src", PictureRef{});
    EXPECT_EQ(pic.a, (Point{2, 2}));
    EXPECT_EQ(pic.c, (Point{6, 6}));
    // The picture records the scale it was loaded at.
    EXPECT_EQ(pic.scale, 1u);
    EXPECT_EQ(properties.get_font(n, u"font", nullptr)->desc().multiplier, 2);
}

TEST_F(NodeTreeTest, SkinColoursHaveFullAlphaDefaultsKeepTheirs) {
    load(kTypedNode);
    const Node& n = node(u"Typed");
    // "#102030" gives red 0x10, green 0x20 and blue 0x30 with alpha 255; the default's alpha 7 is
    // not used.
    EXPECT_EQ(properties.get_color(n, u"color", Color{1, 2, 3, 7}), (Color{0x10, 0x20, 0x30, 255}));
    EXPECT_EQ(properties.get_color(n, u"nothing", Color{1, 2, 3, 7}), (Color{1, 2, 3, 7}));
}

TEST_F(NodeTreeTest, AnEmptySkinLoadsAndFindsNothing) {
    // An empty body still compiles to a loaded skin, one with no nodes; a Properties never loaded
    // also finds nothing.
    load("");
    EXPECT_TRUE(properties.has_skin());
    EXPECT_EQ(properties.find_node(u"Typed"), nullptr);
    Properties none;
    EXPECT_EQ(none.find_node(u"Typed"), nullptr);
}

TEST(FontSpec, ParsesNumbersThenTheRestAsFace) {
    // Every field of the result is compared: size, bold, italic, underline, face.
    auto desc = [](std::int32_t size, bool bold, bool italic, bool underline, std::u16string face) {
        FontDesc d;
        d.size = size;
        d.bold = bold;
        d.italic = italic;
        d.underline = underline;
        d.face = std::move(face);
        return d;
    };
    const FontDesc start;  // 12, plain, Tahoma
    struct Case {
        std::u16string_view spec;
        FontDesc start;
        FontDesc parsed;
    };
    FontDesc bold_start = start;
    bold_start.bold = true;
    // "+1" shows a leading plus is read. In "14 x 1 1 Arial" the size is read and "x" stops the
    // parse, so bold, italic, underline and face stay as in the start, and bold_start shows it is
    // the start's bold that is kept. An empty spec returns the start unchanged.
    const Case cases[] = {
        {u"10 1 0 0 Courier New", start, desc(10, true, false, false, u"Courier New")},
        {u"  8 0 1 1 Tahoma", start, desc(8, false, true, true, u"Tahoma")},
        {u"-3 +1 0 0 A", start, desc(-3, true, false, false, u"A")},
        // Parsing stops at the first part that does not read; the rest keeps the start.
        {u"14 x 1 1 Arial", start, desc(14, false, false, false, u"Tahoma")},
        {u"14 x 1 1 Arial", bold_start, desc(14, true, false, false, u"Tahoma")},
        {u"", start, start},
        // Without a face after the numbers the start's face stays.
        {u"9 0 0 1   ", start, desc(9, false, false, true, u"Tahoma")},
    };
    for (const Case& c : cases) {
        const FontDesc parsed = parse_font_spec(c.spec, c.start);
        EXPECT_EQ(parsed, c.parsed) << to_utf8(c.spec) << " gave " << parsed.size << " " << parsed.bold << " "
                                    << parsed.italic << " " << parsed.underline << " " << to_utf8(parsed.face);
    }
}

// ---------------------------------------------------------------------------------
// Damaged files.

std::uint32_t offset_of(const SkinImage& image, const Node* node) {
    // The node's byte offset in the parsed image, which is also its offset in the byte vector the
    // image came from.
    return static_cast<std::uint32_t>(node->bytes() - image.data());
}

// Writes in host byte order straight into the vector; at plus 2, or 4 for put32, must not pass its
// end.
void put16(std::vector<unsigned char>& b, std::size_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); }
void put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); }

// A named corruption: apply edits the bytes, using the image parsed from the intact copy to find
// offsets.
struct Damage {
    const char* what;
    std::function<void(std::vector<unsigned char>&, const SkinImage&)> apply;
};

class DamagedSkinTest : public SkinTest {
protected:
    // A small valid skin with an int, a node child that has its own child, a colour child, and a
    // second root node, so children, groups and strings exist to be broken.
    std::vector<unsigned char> good() {
        return compile_skin(skin_source(R"(
          <node name="Form" id="form">
            <int name="cache" value="0"/>
            <node type="node" id="a"><node type="node" id="leaf"/></node>
            <node type="color" id="b"><color name="color" value="#FFFFFF"/></node>
          </node>
          <node name="Second" id="second"/>)"));
    }
};

TEST_F(DamagedSkinTest, EveryBrokenStructureIsRefusedAndTheCurrentSkinStays) {
    const std::vector<Damage> damages = {
        {"short", [](auto& b, auto&) { b.resize(91); }},
        {"magic", [](auto& b, auto&) { b[0] ^= 1; }},
        {"root past end", [](auto& b, auto&) { put32(b, kSkinRootOffset, static_cast<std::uint32_t>(b.size())); }},
        {"name area past end", [](auto& b, auto&) { put32(b, kSkinNameArea, static_cast<std::uint32_t>(b.size() - 1)); }},
        {"string count huge", [](auto& b, auto&) { put32(b, kSkinStringCount, 0xFFFFFFF0); }},
        {"tree cycle",
         [](auto& b, auto&) {
             // The root's offset read from the header is written into the root's own first four
             // bytes.
             const std::uint32_t root = image_bytes::u32(&b[kSkinRootOffset]);
             put32(b, root, root);
         }},
        {"child is itself",
         [](auto& b, const SkinImage& image) {
             const std::uint32_t form = offset_of(image, image.find_node(u"Form"));
             // A node's child offsets follow its header; Form's first child is pointed back at
             // Form itself.
             put32(b, form + kNodeHeaderSize, form);
         }},
        {"child past end",
         [](auto& b, const SkinImage& image) {
             const std::uint32_t form = offset_of(image, image.find_node(u"Form"));
             // The child offset leaves only four bytes between it and the end of the data.
             put32(b, form + kNodeHeaderSize, static_cast<std::uint32_t>(b.size() - 4));
         }},
        {"grandchild loops to ancestor",
         [](auto& b, const SkinImage& image) {
             const Node* form = image.find_node(u"Form");
             const std::uint32_t a = form->child_offset(0);
             const std::uint32_t leaf = image.child_node(a)->child_offset(0);
             (void)leaf;
             // Form's first child is a; a's first child offset, the leaf's, is pointed back at
             // Form, so walking down loops to an ancestor.
             put32(b, a + kNodeHeaderSize, offset_of(image, form));
         }},
        {"group end past end",
         [](auto& b, const SkinImage& image) { put16(b, offset_of(image, image.find_node(u"Form")) + 12, 0xFFF0); }},
        {"partial record",
         [](auto& b, const SkinImage& image) {
             const std::uint32_t form = offset_of(image, image.find_node(u"Form"));
             put16(b, form + 2, static_cast<std::uint16_t>(image_bytes::u16(&b[form]) + 3));
         }},
        {"string index outside table",
         [](auto& b, const SkinImage& image) {
             const Node* form = image.find_node(u"Form");
             // field(3) locates the node's string records, four bytes each with the name offset
             // first; the 16 bits after that name offset are set to 0xFFFF.
             put16(b, offset_of(image, form) + form->field(3) + 2, 0xFFFF);
         }},
        {"name inside header",
         [](auto& b, const SkinImage& image) {
             const Node* form = image.find_node(u"Form");
             // Form's name offset is set to 8, a position inside the header.
             put16(b, offset_of(image, form) + form->field(0), 8);
         }},
        {"name not terminated",
         [](auto& b, const SkinImage& image) {
             const Node* form = image.find_node(u"Form");
             // Two non-zero bytes are appended and the name is pointed at them, so the data ends
             // before any terminator.
             b.push_back('x');
             b.push_back('x');
             put16(b, offset_of(image, form) + form->field(0), static_cast<std::uint16_t>(b.size() - 2));
         }},
        {"names out of order",
         [](auto& b, const SkinImage& image) {
             // "id" then "type" in the strings of child b: swap their name offsets.
             const std::uint32_t child = image.find_node(u"Form")->child_offset(1);
             const std::uint32_t at = child + image.child_node(child)->field(3);
             // Swapping the first two records' name offsets puts "type" before "id", breaking the
             // sorted order names must keep.
             const std::uint16_t first = image_bytes::u16(&b[at]), second = image_bytes::u16(&b[at + 4]);
             put16(b, at, second);
             put16(b, at + 4, first);
         }},
    };
    // A skin is loaded first so each refusal can be shown to leave it in place.
    load(R"(<node name="Current"/>)");
    for (const Damage& damage : damages) {
        // A fresh intact copy for every damage, so each case breaks exactly one thing.
        std::vector<unsigned char> bytes = good();
        {
            // The image is parsed from the intact bytes only to find offsets, and the scope ends
            // it before the damaged bytes are parsed.
            const auto image = SkinImage::parse(bytes);
            damage.apply(bytes, *image);
        }
        EXPECT_THROW(SkinImage::parse(bytes), tessel::SkinFileDamaged) << damage.what;
        EXPECT_FALSE(properties.load_skin_bytes(bytes, dir(), 0)) << damage.what;
        EXPECT_NE(properties.find_node(u"Current"), nullptr) << damage.what;
    }
    // The intact bytes still load, so every refusal above came from its damage.
    EXPECT_TRUE(properties.load_skin_bytes(good(), dir(), 0));
}

TEST_F(DamagedSkinTest, SharedChildrenThatUnfoldBeyondTheLimitAreRefused) {
    // A chain of nodes each with two children; pointing the second child at the first
    // makes every level double the tree an element load would build.
    std::string body = R"(<node name="Form">)";
    // 20 nested nodes, each closed and followed by an empty sibling, so every level has two
    // children.
    for (int i = 0; i < 20; ++i) body += R"(<node type="node">)";
    for (int i = 0; i < 20; ++i) body += R"(</node><node type="node"/>)";
    body += "</node>";
    std::vector<unsigned char> bytes = compile_skin(skin_source(body));
    {
        const auto image = SkinImage::parse(bytes);
        const Node* level = image->find_node(u"Form");
        while (level->child_count() == 2) {
            // The second child offset, four bytes after the first, is pointed at the first child;
            // both slots then share one subtree, and 20 levels unfold to about 2^20 leaves.
            put32(bytes, offset_of(*image, level) + kNodeHeaderSize + 4, level->child_offset(0));
            level = image->child_node(level->child_offset(0));
        }
    }
    EXPECT_THROW(SkinImage::parse(bytes), tessel::SkinFileDamaged);
}

TEST_F(DamagedSkinTest, PicturesMustLoadLieInsideTheirFolderAndContainTheirParts) {
    write_picture(dir(), "small", 4, 4, [](int, int) { return 0x20; });
    SkinCompileOptions options;
    auto compile = [&](const std::string& picture) {
        return compile_skin(skin_source(R"(<node name="F">)" + picture + "</node>"), options);
    };
    // Corner d at (4, 4) fits the 4 x 4 picture; at (5, 4) it reaches past the picture's width.
    EXPECT_TRUE(properties.load_skin_bytes(compile(R"(<picture name="src" file="small" d="4,4"/>)"), dir(), 0));
    EXPECT_FALSE(properties.load_skin_bytes(compile(R"(<picture name="src" file="small" d="5,4"/>)"), dir(), 0));
    // A missing file, a path climbing out with "..", and an absolute path are all refused.
    EXPECT_FALSE(properties.load_skin_bytes(compile(R"(<picture name="src" file="missing" d="1,1"/>)"), dir(), 0));
    EXPECT_FALSE(properties.load_skin_bytes(compile(R"(<picture name="src" file="../app/small" d="1,1"/>)"), dir(), 0));
    EXPECT_FALSE(properties.load_skin_bytes(compile(R"(<picture name="src" file="/etc/small" d="1,1"/>)"), dir(), 0));
}

// ---------------------------------------------------------------------------------
// Registry and element trees.

TEST(ElementRegistryTest, RegistersCreatesAndRemovesByName) {
    ElementRegistry registry;
    // Constructing SkinElementTypes registers built-in names, "node" and "multinode" among them,
    // in the given registry.
    SkinElementTypes types(registry);
    EXPECT_TRUE(registry.contains(u"node"));
    EXPECT_TRUE(registry.contains(u"multinode"));
    try {
        // A second registration of a taken name throws NodeAlreadyRegistered carrying that name.
        registry.register_type(u"node", [] { return std::make_unique<Element>(); });
        FAIL() << "a second registration must throw";
    } catch (const tessel::NodeAlreadyRegistered& e) {
        EXPECT_EQ(e.name, u"node");
    }
    registry.register_type(u"edit", [] { return std::make_unique<Element>(); });
    EXPECT_THROW(registry.register_type(u"edit", [] { return std::make_unique<Element>(); }),
                 tessel::NodeAlreadyRegistered);
    EXPECT_NE(registry.create(u"edit"), nullptr);
    // unregister_type returns how many entries it removed: 1, then 0 once the name is gone.
    EXPECT_EQ(registry.unregister_type(u"edit"), 1u);
    EXPECT_EQ(registry.unregister_type(u"edit"), 0u);
    try {
        // create on an unknown name throws NodeNotRegistered with that name.
        registry.create(u"edit");
        FAIL() << "an unknown type must throw";
    } catch (const tessel::NodeNotRegistered& e) {
        EXPECT_EQ(e.name, u"edit");
    }
}

TEST(ElementRegistryTest, AHalfDoneRegistrationIsTakenBack) {
    ElementRegistry registry;
    registry.register_type(u"clip", [] { return std::make_unique<Element>(); });
    // "clip" is already taken, so SkinElementTypes throws; "node" is not left behind, while the
    // earlier "clip" stays.
    EXPECT_THROW(SkinElementTypes{registry}, tessel::NodeAlreadyRegistered);
    EXPECT_FALSE(registry.contains(u"node"));
    EXPECT_TRUE(registry.contains(u"clip"));
}

class ElementTreeTest : public SkinTest {
protected:
    SkinElementTypes types;
};

TEST_F(ElementTreeTest, AChildWithoutTypeThrowsNotRegisteredWithTheEmptyName) {
    load(R"(<node name="Form"><node id="untyped"/></node>)");
    Element form;
    try {
        // A child without a type looks up the empty name, which is not registered.
        form.load_from_skin(properties, u"Form");
        FAIL() << "must throw";
    } catch (const tessel::NodeNotRegistered& e) {
        EXPECT_EQ(e.name, u"");
    }
}

TEST_F(ElementTreeTest, BaseLoadReadsItsAttributesOnlyFromGroupsThatExist) {
    load(R"(
      <node name="Form" id="form" anchor_x="CENTER" anchor_y="center">
        <point name="border_min" x="1" y="2"/>
        <point name="design_size" x="30" y="40"/>
        <int name="cache" value="1"/>
        <int name="cache_alpha" value="128"/>
        <node type="node" id="strings_only" anchor_x="MAX_SIDE_NO_SIZE"/>
      </node>)");
    Element form;
    ASSERT_TRUE(form.load_from_skin(properties, u"Form"));
    EXPECT_EQ(form.id(), u"form");
    EXPECT_EQ(form.anchor_x(), Anchor::Center);
    // "CENTER" matches but "center" does not, so anchor_y keeps its default.
    EXPECT_EQ(form.anchor_y(), Anchor::BothSide);  // keywords are case-sensitive
    EXPECT_EQ(form.border_min(), (Point{1, 2}));
    EXPECT_EQ(form.design_size(), (Point{30, 40}));
    EXPECT_EQ(form.border_max(), (Point{0, 0}));
    EXPECT_TRUE(form.has_cache());
    EXPECT_EQ(form.cache_alpha(), 128u);

    // This child has only strings, so with no point or int groups its points stay zero and it has
    // no cache.
    const Element& child = form.bind(u"strings_only");
    EXPECT_EQ(child.anchor_x(), Anchor::MaxSideNoSize);
    EXPECT_EQ(child.border_min(), (Point{}));
    EXPECT_EQ(child.design_size(), (Point{}));
    EXPECT_EQ(child.border_max(), (Point{}));
    EXPECT_FALSE(child.has_cache());
    EXPECT_EQ(child.parent(), &form);
}

TEST_F(ElementTreeTest, FindByIdPrefersDirectChildren) {
    load(R"(
      <node name="Form" id="form">
        <node type="node" id="first"><node type="node" id="title" anchor_x="MIN_SIDE"/></node>
        <node type="node" id="title" anchor_x="MAX_SIDE"/>
      </node>)");
    Element form;
    ASSERT_TRUE(form.load_from_skin(properties, u"Form"));
    ASSERT_NE(form.find_by_id(u"title"), nullptr);
    // The direct child "title" (MAX_SIDE) wins over the deeper one under "first".
    EXPECT_EQ(form.find_by_id(u"title")->anchor_x(), Anchor::MaxSide);
    EXPECT_EQ(form.find_by_id(u"first")->find_by_id(u"title")->anchor_x(), Anchor::MinSide);
    // Ids are matched with case.
    EXPECT_EQ(form.find_by_id(u"Title"), nullptr);
    try {
        // bind throws NodeNotFound naming the searching element's id and the id wanted.
        form.bind(u"list");
        FAIL() << "must throw";
    } catch (const tessel::NodeNotFound& e) {
        EXPECT_EQ(e.element_id, u"form");
        EXPECT_EQ(e.wanted_id, u"list");
    }
}

TEST_F(ElementTreeTest, LoadFromSkinReplacesChildrenOrChangesNothing) {
    load(R"(
      <node name="One"><node type="node" id="a"/><node type="node" id="b"/></node>
      <node name="Two"><node type="color" id="c"/></node>)");
    Element form;
    ASSERT_TRUE(form.load_from_skin(properties, u"One"));
    EXPECT_EQ(form.child_count(), 2u);
    // An unknown node name returns false and keeps the existing children.
    EXPECT_FALSE(form.load_from_skin(properties, u"Three"));
    EXPECT_EQ(form.child_count(), 2u);
    // Loading another node replaces all children and marks the element for layout.
    ASSERT_TRUE(form.load_from_skin(properties, u"Two"));
    ASSERT_EQ(form.child_count(), 1u);
    EXPECT_EQ(form.child(0)->id(), u"c");
    EXPECT_TRUE(form.needs_layout());
}

TEST_F(ElementTreeTest, VisibilityAndDrawingMarksReachAncestors) {
    load(R"(<node name="Form"><node type="node" id="a"><node type="node" id="b"/></node></node>)");
    Element form;
    ASSERT_TRUE(form.load_from_skin(properties, u"Form"));
    RenderSurface surface(Size{4, 4});
    // Drawing clears needs_drawing across the tree.
    form.draw(surface, Point{});
    Element& a = form.bind(u"a");
    Element& b = form.bind(u"b");
    EXPECT_FALSE(form.needs_drawing());
    EXPECT_FALSE(b.needs_drawing());

    // Marking a leaf also marks every ancestor up to the root.
    b.set_needs_drawing();
    EXPECT_TRUE(a.needs_drawing());
    EXPECT_TRUE(form.needs_drawing());

    // visible is an element's own flag; shown also needs every ancestor visible, so hiding a also
    // hides b.
    a.set_visible(false);
    EXPECT_FALSE(a.shown());
    EXPECT_TRUE(b.visible());
    EXPECT_FALSE(b.shown());
    a.set_visible(true);
    EXPECT_TRUE(b.shown());

    // remove_child hands ownership back and clears the parent link; removing the same element
    // again returns null.
    std::unique_ptr<Element> removed = form.remove_child(&a);
    ASSERT_EQ(removed.get(), &a);
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(form.child_count(), 0u);
    EXPECT_EQ(form.remove_child(&a), nullptr);
}

}  // namespace
}  // namespace threadly::testing
