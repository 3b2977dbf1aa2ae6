/*
 * Tests the skin compiler and the threadly-skin tool. XML skin source compiles to bytes that dump
 * back to source; compiling that dump again must dump identically, and SkinImage lookups must find
 * the same values in both images. Source mistakes and pictures larger than 4096x4096 throw
 * SkinSourceError, checked against hand-built PNG and BMP headers that carry few or no pixel
 * bytes. PNG pixels convert to 16-bit 565 with a colour key, an opaque bit and translucency, and
 * the tool is run end to end with its exit codes and messages checked.
 */
#include "skin/draw/blender.h"
#include "skin/file/skin_image.h"
#include "skin/tessel.h"
#include "tests/skin/skin_fixture.h"
#include "tools/threadly-skin/png_convert.h"

#include <zlib.h>

#include <filesystem>
#include <fstream>

namespace threadly::testing {
namespace {

// Writes the bytes in binary mode; the temporary stream closes at the end of the statement, so the
// file is complete before anything reads it.
void write_bytes(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Most significant byte first, as PNG stores lengths, sizes and checksums: 0x01020304 becomes the
// bytes 01 02 03 04.
std::string big_endian32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A PNG of a few dozen bytes whose header promises width x height RGBA pixels.
std::string png_promising(std::uint32_t width, std::uint32_t height) {
    // Each chunk is the data's length, then type and data, then a CRC-32 over type and data only,
    // computed by zlib's crc32 starting from 0.
    auto chunk = [](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
        return big_endian32(static_cast<std::uint32_t>(data.size())) + body + big_endian32(crc);
    };
    // Width and height come first in the header chunk; the five bytes after them are fixed.
    const std::string header = big_endian32(width) + big_endian32(height) + std::string("\x08\x06\0\0\0", 5);
    // The pixel chunk is the same few bytes whatever size the header promises, so even a
    // 20000x20000 file stays tiny.
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", std::string("\x78\x9c\x03\0\0\0\0\x01", 8)) +
           chunk("IEND", "");
}

// The 54 header bytes of a 16-bit BMP file of width x height, without its pixels.
std::string bmp_header_promising(std::int32_t width, std::int32_t height) {
    // Any byte not set below stays zero.
    std::string b(54, '\0');
    // Least significant byte first, the order BMP uses for its fields.
    auto put32 = [&b](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    // Cast to unsigned, a negative height is kept as its two's complement, so -4097 is written as
    // 0xFFFFEFFF; the compiler test expects it reported as 2x4097.
    put32(22, static_cast<std::uint32_t>(height));
    b[26] = 1;
    b[28] = 16;
    return b;
}

// One node covers edge values: the largest unsigned 32-bit integer, a font spec with leading
// spaces, a point at -7 and 32767, a string whose name starts with #, text with a line break and
// escaped characters, a picture with points a to d, colours given both by channels and in hex, and
// nested nodes.
const std::string kSource = R"(<skin>
  <node name="FormMain" id="main" anchor_x="CENTER">
    <int name="cache" value="1"/>
    <int name="big" value="4294967295"/>
    <font name="font" spec="  8 0 1 1 Tahoma"/>
    <point name="design_size" x="-7" y="32767"/>
    <string name="#normal" value="odd name"/>
    <string name="text">two
lines &amp; "quotes"</string>
    <picture name="src" file="pic" a="1,2" b="3,4" c="5,6" d="7,8" flag="3"/>
    <color name="color" r="1" g="2" b="255"/>
    <node type="color" id="child"><color name="color" value="#ABCDEF"/></node>
  </node>
  <node name="Alpha"/>
  <node name="Zulu"><node type="node" id="z"/></node>
</skin>)";

// The first dump need not match the source, but it must be a fixed point: compiling it again and
// dumping gives the same text.
TEST(CompilerTest, ADumpCompilesToAnEquivalentSkin) {
    const std::vector<unsigned char> first = compile_skin(kSource);
    const std::string dumped = dump_skin(first);
    const std::vector<unsigned char> second = compile_skin(dumped);
    EXPECT_EQ(dump_skin(second), dumped);
    // The line break may be dumped raw or as &#10;. If the raw form is found, the expression
    // yields 0, which passes; otherwise the escaped form must be found.
    EXPECT_NE(dumped.find("two\nlines") == std::string::npos ? dumped.find("two&#10;lines") : 0, std::string::npos)
        << dumped;

    // The values survive, read through the lookups.
    for (const auto* bytes : {&first, &second}) {
        const auto image = SkinImage::parse(*bytes);
        const Node* main = image->find_node(u"FormMain");
        ASSERT_NE(main, nullptr);
        EXPECT_NE(image->find_node(u"Alpha"), nullptr);
        EXPECT_NE(image->find_node(u"Zulu"), nullptr);
        // find_record returns the record's bytes; at offset 2 a string record holds an index into
        // the image's string table.
        const unsigned char* text = image->find_record(*main, AttributeGroup::String, u"text");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(image->strings()[image_bytes::u16(text + 2)], u"two\nlines & \"quotes\"");
        const unsigned char* big = image->find_record(*main, AttributeGroup::Integer, u"big");
        ASSERT_NE(big, nullptr);
        // 4294967295 comes back as 0xFFFFFFFF at offset 4, so the full unsigned 32-bit range is
        // kept.
        EXPECT_EQ(image_bytes::u32(big + 4), 0xFFFFFFFFu);
        const unsigned char* point = image->find_record(*main, AttributeGroup::Point, u"design_size");
        ASSERT_NE(point, nullptr);
        // Point coordinates are signed 16-bit at offsets 4 and 6; 32767 is the largest that fits,
        // and the 40000 in the next test is an error.
        EXPECT_EQ(image_bytes::i16(point + 4), -7);
        EXPECT_EQ(image_bytes::i16(point + 6), 32767);
        // Only the nested node counts as a child; attributes are records.
        ASSERT_EQ(main->child_count(), 1u);
        // The font spec keeps its leading spaces.
        EXPECT_EQ(image->font_specs().at(0), u"  8 0 1 1 Tahoma");
        EXPECT_EQ(image->picture_names().at(0), u"pic");
    }
}

// Each source holds one mistake: a non-numeric integer, a duplicate attribute, a duplicate top
// node, an unnamed node, a named node nested in another, a point out of range, a picture file not
// found, b beyond d, an unknown element, a colour not in hex, an unclosed document and a wrong
// root.
TEST(CompilerTest, SourceMistakesAreReportedNotCompiled) {
    const char* bad[] = {
        "<skin><node name='A'><int name='x' value='seven'/></node></skin>",
        "<skin><node name='A'><int name='x' value='1'/><int name='x' value='2'/></node></skin>",
        "<skin><node name='A'/><node name='A'/></skin>",
        "<skin><node/></skin>",
        "<skin><node name='A'><node name='B'/></node></skin>",
        "<skin><node name='A'><point name='p' x='40000' y='0'/></node></skin>",
        "<skin><node name='A'><picture name='p' file='nowhere'/></node></skin>",
        "<skin><node name='A'><picture name='p' file='x' b='5,5' d='4,4'/></node></skin>",
        "<skin><node name='A'><colour name='c' value='#000000'/></node></skin>",
        "<skin><node name='A'><color name='c' value='red'/></node></skin>",
        "<skin><node name='A'>",
        "<notskin/>",
    };
    for (const char* source : bad) EXPECT_THROW(compile_skin(source), SkinSourceError) << source;
}

TEST(CompilerTest, PictureSizeComesFromThePictureFolder) {
    ScratchDevice device;
    // The picture folder holds a 6x3 picture; with only b given, c and d are filled in from its
    // size.
    write_picture(device.app_dir(), "wide", 6, 3, [](int, int) { return 0x20; });
    SkinCompileOptions options;
    options.picture_dirs.push_back(device.app_dir());
    const auto bytes = compile_skin("<skin><node name='A'><picture name='src' file='wide' b='2,1'/></node></skin>", options);
    const auto image = SkinImage::parse(bytes);
    const unsigned char* rec = image->find_record(*image->find_node(u"A"), AttributeGroup::Picture, u"src");
    ASSERT_NE(rec, nullptr);
    // A picture record has two bytes, then points a to d of four bytes each, x then y as 16 bits,
    // so 2 + 4 * 3 is d.
    EXPECT_EQ(image_bytes::u16(rec + 2 + 4 * 2), 6);   // c.x = d.x
    EXPECT_EQ(image_bytes::u16(rec + 2 + 4 * 3), 6);   // d.x
    EXPECT_EQ(image_bytes::u16(rec + 2 + 4 * 3 + 2), 3);
}

// Each picture sits alone in a folder named after its file, so the compile finds only that one;
// every size is past 4096 in at least one direction.
TEST(CompilerTest, PicturesLargerThanASkinCanUseAreSourceErrors) {
    ScratchDevice device;
    struct Case {
        const char* file;
        std::string bytes;
        const char* size;
    } cases[] = {
        {"wide.bmp", bmp_header_promising(5000, 2), "5000x2"},
        {"tall.bmp", bmp_header_promising(2, -4097), "2x4097"},
        {"huge.png", png_promising(20000, 20000), "20000x20000"},
        {"wide.png", png_promising(4097, 1), "4097x1"},
    };
    for (const Case& c : cases) {
        const std::string dir = device.app_dir() + "/" + c.file;
        std::filesystem::create_directory(dir);
        write_bytes(dir + "/" + c.file, c.bytes);
        SkinCompileOptions options;
        options.picture_dirs.push_back(dir);
        // The source names pictures without an extension, so wide.bmp becomes wide.
        const std::string name = std::string(c.file).substr(0, std::string(c.file).find('.'));
        try {
            compile_skin("<skin><node name='A'><picture name='src' file='" + name + "'/></node></skin>", options);
            // Reached only when compile_skin did not throw.
            ADD_FAILURE() << c.file << " compiled";
        } catch (const SkinSourceError& error) {
            // The message names the attribute, the picture and its size; the tall BMP's negative
            // height shows as 4097.
            EXPECT_EQ(std::string(error.what()), "picture \"src\": " + name + ": the picture is " + c.size +
                                                     ", larger than the 4096x4096 a skin can use");
        }
    }
}

TEST(PngConversionTest, OpaqueKeyedAndTranslucentPixels) {
    RgbaImage image;
    image.width = 4;
    image.height = 1;
    image.pixels = {255, 255, 255, 255,   // opaque white
                    10, 20, 30, 0,        // transparent
                    255, 255, 255, 128,   // half transparent white
                    255, 0, 0, 250};      // nearly opaque red
    const auto half = to_565(image, Translucency::Half);
    // Opaque white becomes all bits set, and alpha 0 becomes the colour key whatever the colour.
    EXPECT_EQ(half->pixel(0, 0), 0xFFFF);
    EXPECT_EQ(half->pixel(1, 0), kColorKey);
    const std::uint16_t translucent = half->pixel(2, 0);
    EXPECT_EQ(translucent & kOpaqueBit, 0);
    // Blended by the half blender over black it is about half white; over white it
    // must not overflow into the next channel.
    EXPECT_EQ(translucent >> 11, 15);
    std::uint16_t over_white = 0xFFFF;
    // Blends the stored pixel over white with the half blender; 30 shows that the sum stayed
    // within the red field.
    translucent_blender(2)->copy(&over_white, &translucent, 1);
    EXPECT_EQ(over_white >> 11, 30);
    // Above what the quarter blender leaves, the colour is capped at three quarters.
    const auto quarter = to_565(image, Translucency::Quarter);
    // 31 × 3 / 4 = 23.25, so red is stored as 23 even at alpha 250, and the opaque bit is still
    // cleared.
    EXPECT_EQ(quarter->pixel(3, 0) >> 11, 23);
    EXPECT_EQ(quarter->pixel(3, 0) & kOpaqueBit, 0);

    // The mask keeps alpha in the blue field: 255 gives 31, 0 gives 0, and 128 gives 16, since 128
    // × 31 / 255 ≈ 15.6 rounds up.
    const auto mask = to_565_mask(image);
    EXPECT_EQ(mask->pixel(0, 0) & 0x1F, 31);
    EXPECT_EQ(mask->pixel(1, 0) & 0x1F, 0);
    EXPECT_EQ(mask->pixel(2, 0) & 0x1F, 16);
    // Opaque conversion ignores alpha and keeps each channel's top bits: 10, 20 and 30 become 1, 5
    // and 3, with the opaque bit set.
    EXPECT_EQ(to_565_opaque(image)->pixel(1, 0), (1 << 11) | (5 << 5) | kOpaqueBit | 3);
}

// The command line end to end: PNG to BMP, compile, show.
TEST(SkinToolTest, CompilesConvertsAndDraws) {
    ScratchDevice device;
    const std::string d = device.app_dir();
    // 0xF800 fills the red field of a 565 pixel and leaves green and blue zero.
    Bitmap red(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) red.row(y)[x] = 0xF800;
    ASSERT_TRUE(write_png(d + "/red.png", red));
    // A blue colour node, then an image of the red picture; the shown pixels must come out red,
    // not blue.
    std::ofstream(d + "/s.xml") << R"(<skin><node name="Form">
        <node type="color"><color name="color" value="#0000FF"/></node>
        <node type="image"><picture name="src" file="red" a="0,0" b="1,1" c="1,1" d="2,2"/></node>
      </node></skin>)";
    std::string out, err;
    // Each command reads what the one before it wrote: compile needs red.bmp to find the picture
    // red, and show needs s.skin.
    ASSERT_EQ(run_tool("threadly-skin", {"bmp", d + "/red.png", d + "/red.bmp"}, &out, &err), 0) << err;
    ASSERT_EQ(run_tool("threadly-skin", {"compile", d + "/s.xml", d + "/s.skin"}, &out, &err), 0) << err;
    ASSERT_EQ(run_tool("threadly-skin", {"dump", d + "/s.skin"}, &out, &err), 0) << err;
    EXPECT_NE(out.find(R"(file="red")"), std::string::npos) << out;
    ASSERT_EQ(run_tool("threadly-skin", {"show", d + "/s.skin", "Form", "--size", "5x4", "--out", d + "/s.png"}, &out, &err), 0)
        << err;
    RgbaImage shown;
    std::string error;
    ASSERT_TRUE(read_png(d + "/s.png", shown, error)) << error;
    EXPECT_EQ(shown.width, 5);
    EXPECT_EQ(shown.height, 4);
    // Bytes 0 and 2 are the red and blue of the top-left pixel.
    EXPECT_EQ(shown.pixels[0], 255);  // red everywhere: the picture stretches over the form
    EXPECT_EQ(shown.pixels[2], 0);

    // A damaged skin is refused with a message, not a crash.
    std::ofstream(d + "/broken.skin", std::ios::binary) << std::string(100, 'x');
    EXPECT_EQ(run_tool("threadly-skin", {"dump", d + "/broken.skin"}, &out, &err), 1);
    EXPECT_NE(err.find("damaged"), std::string::npos) << err;
    EXPECT_EQ(run_tool("threadly-skin", {"show", d + "/broken.skin", "Form", "--size", "5x4", "--out", d + "/b.png"}, &out, &err), 1);
    EXPECT_EQ(run_tool("threadly-skin", {"show", d + "/s.skin", "Nope", "--size", "5x4", "--out", d + "/b.png"}, &out, &err), 1);
}

TEST(SkinToolTest, PicturesLargerThanASkinCanUseAreRefusedBeforeTheyAreRead) {
    ScratchDevice device;
    const std::string d = device.app_dir();
    // 4097 is one past the limit in either direction, and 4096 is accepted.
    Bitmap wide(4097, 1), tall(1, 4097), edge(4096, 1);
    ASSERT_TRUE(write_png(d + "/wide.png", wide));
    ASSERT_TRUE(write_png(d + "/tall.png", tall));
    ASSERT_TRUE(write_png(d + "/edge.png", edge));
    write_bytes(d + "/promises.png", png_promising(20000, 20000));  // 1.5 GB of pixels in 69 bytes
    write_bytes(d + "/most.png", png_promising(32767, 32767));
    struct Case {
        const char* file;
        const char* size;
    } cases[] = {{"promises", "20000x20000"}, {"most", "32767x32767"}, {"wide", "4097x1"}, {"tall", "1x4097"}};
    for (const Case& c : cases) {
        for (const bool mask : {false, true}) {
            std::vector<std::string> args{"bmp", d + "/" + c.file + ".png", d + "/out.bmp"};
            if (mask) args.push_back("--mask");
            std::string out, err;
            // With or without --mask, the tool must fail with the size and never write out.bmp.
            EXPECT_EQ(run_tool("threadly-skin", args, &out, &err), 1) << c.file;
            EXPECT_EQ(err, "threadly-skin: " + d + "/" + c.file + ".png: the picture is " + c.size +
                               ", larger than the 4096x4096 a skin can use\n");
            EXPECT_FALSE(std::filesystem::exists(d + "/out.bmp")) << c.file;
        }
    }
    std::string out, err;
    // A picture exactly 4096 wide converts and loads back at full width.
    ASSERT_EQ(run_tool("threadly-skin", {"bmp", d + "/edge.png", d + "/edge.bmp"}, &out, &err), 0) << err;
    EXPECT_EQ(load_565_file(d + "/edge.bmp", u"edge")->width, 4096);
}

TEST(SkinToolTest, AnythingButASkinFileIsSaidToBeNone) {
    ScratchDevice device;
    const std::string d = device.app_dir();
    std::filesystem::create_directory(d + "/folder");
    write_bytes(d + "/empty.skin", "");
    write_bytes(d + "/text.skin", std::string(200, 'x'));
    Bitmap picture(2, 2);
    ASSERT_TRUE(write_png(d + "/picture.png", picture));
    // A folder, an empty file, plain text and a PNG all get the same one-line message on stderr
    // and nothing on stdout, for show and layout alike.
    for (const char* file : {"folder", "empty.skin", "text.skin", "picture.png"}) {
        const std::string path = d + "/" + file;
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"show", path, "Form", "--size", "5x4", "--out", d + "/out.png"},
              std::vector<std::string>{"layout", path, "Form", "--size", "5x4"}}) {
            std::string out, err;
            EXPECT_EQ(run_tool("threadly-skin", args, &out, &err), 1) << args[0] << " " << file;
            EXPECT_EQ(err, "threadly-skin: " + path + " is not a skin file\n") << args[0];
            EXPECT_EQ(out, "");
        }
    }
    std::string out, err;
    // dump gives the same message for a folder.
    EXPECT_EQ(run_tool("threadly-skin", {"dump", d + "/folder"}, &out, &err), 1);
    EXPECT_EQ(err, "threadly-skin: " + d + "/folder is not a skin file\n");
}

}  // namespace
}  // namespace threadly::testing
