/*
 * Tests how Properties loads compiled skin files and language files from %app_path% paths on a
 * scratch device. A refused skin or language file leaves the current nodes, path and translations
 * in place, while an accepted one replaces them whole. Pictures are found relative to the skin
 * file's folder. Other tests cover font specifications read into the shared font cache, the call
 * order and lifetime of reload listeners, and the scale shift picked from a screen density; checks
 * read the UTF-16LE log that SetUp restarts.
 */
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "skin/file/skin_image.h"
#include "skin/text/font.h"
#include "tests/skin/skin_fixture.h"
#include "tests/support/test_text.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

namespace threadly::testing {
namespace {

void write_file(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

void write_file(const std::string& file, const std::vector<unsigned char>& bytes) {
    write_file(file, std::string(bytes.begin(), bytes.end()));
}

// A header of 92 bytes with the magic, no tree, no pictures, fonts or strings.
std::vector<unsigned char> empty_skin() {
    std::vector<unsigned char> bytes(kSkinHeaderSize, 0);
    for (std::size_t i = 0; i < kSkinMagic.size(); ++i) {
        // Each 16-bit character of the magic is stored low byte first.
        bytes[2 * i] = static_cast<unsigned char>(kSkinMagic[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(kSkinMagic[i] >> 8);
    }
    const std::uint32_t none = 0xFFFFFFFF, area = kSkinHeaderSize;
    // All ones in the root field mean no node tree, and the name area begins right after the
    // header.
    std::memcpy(&bytes[kSkinRootOffset], &none, 4);
    std::memcpy(&bytes[kSkinNameArea], &area, 4);
    return bytes;
}

class PropertiesLoadTest : public SkinTest {
protected:
    void SetUp() override {
        // Switching the log off and on again starts this test's own log file.
        ASSERT_TRUE(reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Orvano", u"Log", 0));
        log();
        ASSERT_TRUE(reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Orvano", u"Log", 1));
    }

    std::string log_text() const {
        // The log is UTF-16LE; it is converted to UTF-8 so searches can use plain strings.
        return to_utf8(from_utf16le_file(read_bytes(device.path("Temp/test_skin.txt"))));
    }

    // A compiled skin with one node naming a picture, written as dir/name.skin.
    void write_skin(const std::string& dir, const std::string& name, const std::string& picture) {
        SkinCompileOptions options;
        write_file(dir + "/" + name + ".skin",
                   compile_skin(skin_source(R"(<node name="Form"><picture name="src" file=")" + picture +
                                            R"(" d="2,2"/></node>)"),
                                options));
    }
};

TEST_F(PropertiesLoadTest, AHeaderOnlySkinLoadsAndA91ByteOneDoesNot) {
    load(R"(<node name="Current"/>)");
    std::vector<unsigned char> short_skin = empty_skin();
    short_skin.pop_back();
    write_file(dir() + "/short.skin", short_skin);
    // A file one byte short of the header size is refused.
    EXPECT_FALSE(properties.load_skin(u"%app_path%/short.skin", 0));
    // The refused file leaves the loaded skin in place: its node and its path are still there.
    EXPECT_NE(properties.find_node(u"Current"), nullptr);
    EXPECT_EQ(properties.skin_path(), u"test.skin");
    std::vector<unsigned char> wrong_magic = empty_skin();
    wrong_magic[0] ^= 1;
    write_file(dir() + "/magic.skin", wrong_magic);
    // Flipping one bit of the magic makes the file foreign, and it is refused.
    EXPECT_FALSE(properties.load_skin(u"%app_path%/magic.skin", 0));
    EXPECT_FALSE(properties.load_skin(u"%app_path%/missing.skin", 0));
    EXPECT_NE(properties.find_node(u"Current"), nullptr);
    // Refusals below the header size or of a foreign file leave nothing in the log.
    EXPECT_EQ(log_text().find("Error"), std::string::npos) << log_text();

    write_file(dir() + "/empty.skin", empty_skin());
    // The second argument becomes the scale. The header-only skin then has no nodes, pictures,
    // fonts or strings.
    ASSERT_TRUE(properties.load_skin(u"%app_path%/empty.skin", 1));
    EXPECT_EQ(properties.find_node(u"Current"), nullptr);
    EXPECT_EQ(properties.find_node(u""), nullptr);
    EXPECT_EQ(properties.skin_path(), u"%app_path%/empty.skin");
    EXPECT_EQ(properties.scale(), 1u);
    EXPECT_TRUE(properties.skin()->pictures.empty());
    EXPECT_TRUE(properties.skin()->fonts.empty());
    EXPECT_TRUE(properties.skin()->strings.empty());
    const std::string log = log_text();
    // The load steps are logged in the order 1, 2, 3.
    EXPECT_LT(log.find("load_skin step 1"), log.find("load_skin step 2"));
    EXPECT_LT(log.find("load_skin step 2"), log.find("load_skin step 3"));
}

TEST_F(PropertiesLoadTest, AFolderInPlaceOfTheSkinIsRefusedAndLogged) {
    load(R"(<node name="Current"/>)");
    std::filesystem::create_directory(dir() + "/folder.skin");
    EXPECT_FALSE(properties.load_skin(u"%app_path%/folder.skin", 0));
    // A folder named like a skin is refused, and the current skin stays.
    EXPECT_NE(properties.find_node(u"Current"), nullptr);
    EXPECT_NE(log_text().find("Error: skin [%app_path%/folder.skin] is not a file\n"), std::string::npos)
        << log_text();
}

TEST_F(PropertiesLoadTest, ANamedPipeInPlaceOfASkinOrLanguageFailsAtOnce) {
    load(R"(<node name="Current"/>)");
    // Opening a FIFO for reading blocks until a writer opens it, so this test only ends if both
    // loaders refuse the pipes without waiting.
    ASSERT_EQ(mkfifo((dir() + "/pipe.skin").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir() + "/pipe.lng").c_str(), 0644), 0);
    EXPECT_FALSE(properties.load_skin(u"%app_path%/pipe.skin", 0));
    EXPECT_NE(properties.find_node(u"Current"), nullptr);
    properties.set_translation(u"Key", u"Text");
    EXPECT_FALSE(properties.load_language(u"%app_path%/pipe.lng"));
    // The failed language load keeps the earlier translation.
    EXPECT_EQ(properties.translate(u"Key"), u"Text");
}

TEST_F(PropertiesLoadTest, PicturesComeFromTheSkinFilesFolder) {
    const std::string skins = dir() + "/skins";
    std::filesystem::create_directories(skins + "/parts");
    write_picture(skins, "inside", 2, 2, [](int, int) { return 0x20; });
    write_picture(skins + "/parts", "deeper", 2, 2, [](int, int) { return 0x20; });
    write_picture(dir(), "beside", 2, 2, [](int, int) { return 0x20; });
    write_skin(skins, "a", "inside");
    write_skin(skins, "b", "parts/deeper");
    write_skin(skins, "c", "beside");
    EXPECT_TRUE(properties.load_skin(u"%app_path%/skins/a.skin", 0));
    EXPECT_EQ(properties.skin()->pictures.at(0)->name, u"inside");
    // A picture in a subfolder of the skin's folder is found through its relative name.
    EXPECT_TRUE(properties.load_skin(u"%app_path%/skins/b.skin", 0));
    // A picture next to the program but not next to the skin is not found.
    EXPECT_FALSE(properties.load_skin(u"%app_path%/skins/c.skin", 0));
    // The failed load of c leaves b as the current skin.
    EXPECT_EQ(properties.skin_path(), u"%app_path%/skins/b.skin");
    EXPECT_NE(log_text().find("PropertiesImpl::PropertiesImpl picture failed to load {beside}"), std::string::npos);
}

TEST_F(PropertiesLoadTest, FontSpecificationsParseOverTheDefaultsIntoTheFontCache) {
    load(R"(<node name="F">
              <font name="courier" spec="10 1 0 0 Courier New"/>
              <font name="tahoma" spec="  8 0 1 1 Tahoma"/>
              <font name="partial" spec="14 x"/>
            </node>)",
         1);
    struct Case {
        const char16_t* name;
        std::int32_t size;
        bool bold, italic, underline;
        const char16_t* face;
    };
    // Specs read size, bold, italic, underline and face, and leading spaces are skipped. "14 x"
    // keeps only its size and takes the other fields from the defaults: not bold, and the same
    // face as tahoma.
    for (const Case& c : {Case{u"courier", 10, true, false, false, u"Courier New"},
                          Case{u"tahoma", 8, false, true, true, u"Tahoma"},
                          Case{u"partial", 14, false, false, false, u"Tahoma"}}) {
        const auto font = properties.get_font(node(u"F"), c.name, nullptr);
        ASSERT_NE(font, nullptr) << to_utf8(c.name);
        FontDesc expected;
        expected.size = c.size;
        expected.bold = c.bold;
        expected.italic = c.italic;
        expected.underline = c.underline;
        expected.face = c.face;
        // Loaded with scale 1, every font gets a multiplier of 2.
        expected.multiplier = 2;
        EXPECT_EQ(font->desc(), expected) << to_utf8(c.name);
        // The very font every other user of that description gets.
        EXPECT_EQ(font, font_for(expected)) << to_utf8(c.name);
        EXPECT_TRUE(font->has_face());
    }
}

// Records its name in a shared list each time a reload is sent, then runs an optional action
// inside that call.
class Recorder : public SkinReloadListener {
public:
    Recorder(Properties& properties, std::vector<std::string>& calls, std::string name)
        : SkinReloadListener(properties), calls_(calls), name_(std::move(name)) {}
    void on_reload_skin(Properties& properties) override {
        // The Properties passed in must be the one the listener was built for.
        EXPECT_EQ(&properties, this->properties());
        calls_.push_back(name_);
        if (action) action();
    }
    std::function<void()> action;

private:
    std::vector<std::string>& calls_;
    std::string name_;
};

TEST_F(PropertiesLoadTest, ReloadListenersAreCalledInOrderAndLeaveWhenDestroyed) {
    std::vector<std::string> calls;
    auto first = std::make_unique<Recorder>(properties, calls, "first");
    auto second = std::make_unique<Recorder>(properties, calls, "second");
    auto third = std::make_unique<Recorder>(properties, calls, "third");
    properties.send_reload_skin();
    // Listeners are called in the order they were created.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "third"}));

    second.reset();
    calls.clear();
    properties.send_reload_skin();
    // Destroying a listener removes it from the reload list.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));

    // A listener that removes a later one while it is called: that one is skipped.
    first->action = [&] { third.reset(); };
    calls.clear();
    properties.send_reload_skin();
    // first's action destroyed third during this same send, so third is not called.
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    EXPECT_NE(log_text().find("send_reload_skin time:"), std::string::npos);

    // A listener outliving its Properties leaves quietly.
    std::vector<std::string> late_calls;
    auto gone = std::make_unique<Properties>();
    auto late = std::make_unique<Recorder>(*gone, late_calls, "late");
    gone.reset();
    // Destroying the Properties leaves the listener with a null properties(), and the listener can
    // still be destroyed after that.
    EXPECT_EQ(late->properties(), nullptr);
    late.reset();
}

TEST_F(PropertiesLoadTest, LanguageFilesReplaceTheDictionaryWhole) {
    // Covers both separator forms, leading spaces, a duplicate where the last one wins, a line
    // without a key, an empty text, trailing spaces and a non-ASCII key.
    write_file(dir() + "/one.lng", utf16le_file(u"Plain=Word\r\nBlank Word\r\n  Spaced = Word\nTwice=first\n"
                                              u"Twice=last\n=nokey\nEmpty=\nTrailing=x  \nКлюч=Значение"));
    ASSERT_TRUE(properties.load_language(u"%app_path%/one.lng"));
    EXPECT_EQ(properties.language_path(), u"%app_path%/one.lng");
    struct Case {
        const char16_t* key;
        const char16_t* text;
    };
    for (const Case& c : {Case{u"Plain", u"Word"}, Case{u"Blank", u"Word"}, Case{u"Spaced", u"= Word"},
                          Case{u"Twice", u"last"}, Case{u"Empty", u""}, Case{u"Trailing", u"x  "},
                          Case{u"Ключ", u"Значение"}, Case{u"Unknown key", u"Unknown key"}, Case{u"", u""}}) {
        // Unknown keys, the empty one included, translate to themselves.
        EXPECT_EQ(properties.translate(c.key), c.text) << to_utf8(c.key);
    }

    // A file that cannot be read changes nothing.
    EXPECT_FALSE(properties.load_language(u"%app_path%/missing.lng"));
    EXPECT_EQ(properties.translate(u"Plain"), u"Word");
    // The failed load also keeps the earlier path.
    EXPECT_EQ(properties.language_path(), u"%app_path%/one.lng");

    // An odd-length file starting with FF FE is 8-bit text; the old entries are gone.
    write_file(dir() + "/odd.lng", std::string("\xFF\xFE" "A=\xE9t\xE9\n", 9));
    ASSERT_TRUE(properties.load_language(u"%app_path%/odd.lng"));
    EXPECT_EQ(properties.translate(u"\u00FF\u00FEA"), u"\u00E9t\u00E9");
    // A successful load replaces the whole dictionary, so Plain is no longer translated.
    EXPECT_EQ(properties.translate(u"Plain"), u"Plain");
    EXPECT_EQ(properties.language_path(), u"%app_path%/odd.lng");
}

TEST(PropertiesScaleTest, ScaleShiftFromTheScreenDensity) {
    // The shift steps up at 192 and 384: 191 gives 0, 383 gives 1, and 800 still gives 2.
    for (auto [dpi, shift] : {std::pair{96, 0u}, {191, 0u}, {192, 1u}, {383, 1u}, {384, 2u}, {800, 2u}})
        EXPECT_EQ(Properties::scale_for_dpi(dpi), shift) << dpi;
}

}  // namespace
}  // namespace threadly::testing
