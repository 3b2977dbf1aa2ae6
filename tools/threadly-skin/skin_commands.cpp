// The commands of threadly-skin.
#include "platform/text.h"
#include "skin/attribute_names.h"
#include "skin/element.h"
#include "skin/element_registry.h"
#include "skin/picture.h"
#include "skin/properties.h"
#include "skin/render_surface.h"
#include "skin/tessel.h"
#include "tools/common/command_line.h"
#include "tools/threadly-skin/png_convert.h"
#include "tools/threadly-skin/skin_compiler.h"

#include <fstream>
#include <iostream>
#include <iterator>

namespace {

using tools::Arguments;
using tools::CommandRegistration;
using tools::Failure;
using tools::UsageError;

std::vector<unsigned char> read_bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Failure("cannot read " + file);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& file, const std::vector<unsigned char>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw Failure("cannot write " + file);
}

std::string directory_of(const std::string& file) {
    const std::size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

const CommandRegistration compile_command(
    "compile", "compile SOURCE OUT.skin [--pictures DIR]...", [](Arguments& args) {
        threadly::SkinCompileOptions options;
        options.picture_dirs = args.options("--pictures");
        const auto words = args.positional(2, "compile SOURCE OUT.skin [--pictures DIR]...");
        options.picture_dirs.push_back(directory_of(words[1]));
        options.picture_dirs.push_back(directory_of(words[0]));
        const std::vector<unsigned char> source = read_bytes(words[0]);
        try {
            write_bytes(words[1], threadly::compile_skin(
                                      std::string_view(reinterpret_cast<const char*>(source.data()), source.size()),
                                      options));
        } catch (const threadly::SkinSourceError& error) {
            throw Failure(words[0] + ": " + error.what());
        }
        return 0;
    });

const CommandRegistration dump_command("dump", "dump FILE.skin", [](Arguments& args) {
    const auto words = args.positional(1, "dump FILE.skin");
    try {
        std::cout << threadly::dump_skin(read_bytes(words[0]));
    } catch (const tessel::SkinFileDamaged& damaged) {
        throw Failure(words[0] + " is damaged: " + threadly::to_utf8(damaged.reason));
    }
    return 0;
});

const CommandRegistration bmp_command(
    "bmp", "bmp IN.png OUT.bmp [--translucent quarter|half|threequarter] [--mask]", [](Arguments& args) {
        const auto translucent = args.option("--translucent");
        const bool mask = args.flag("--mask");
        const auto words = args.positional(2, "bmp IN.png OUT.bmp [--translucent quarter|half|threequarter] [--mask]");
        threadly::Translucency translucency = threadly::Translucency::Half;
        if (translucent) {
            if (*translucent == "quarter") {
                translucency = threadly::Translucency::Quarter;
            } else if (*translucent == "half") {
                translucency = threadly::Translucency::Half;
            } else if (*translucent == "threequarter") {
                translucency = threadly::Translucency::ThreeQuarters;
            } else {
                throw UsageError("--translucent takes quarter, half or threequarter");
            }
        }
        if (mask && translucent) throw UsageError("--mask and --translucent do not go together");
        threadly::RgbaImage image;
        std::string error;
        if (!threadly::read_png(words[0], image, error)) throw Failure(words[0] + ": " + error);
        if (!mask) {
            if (!threadly::save_bmp_file(*threadly::to_565(image, translucency), words[1]))
                throw Failure("cannot write " + words[1]);
            return 0;
        }
        // The colours, every pixel opaque, and beside them the "_mask" picture.
        std::string mask_file = words[1];
        const std::size_t dot = mask_file.rfind(".bmp");
        mask_file = (dot == std::string::npos ? mask_file : mask_file.substr(0, dot)) + "_mask.bmp";
        if (!threadly::save_bmp_file(*threadly::to_565_opaque(image), words[1])) throw Failure("cannot write " + words[1]);
        if (!threadly::save_bmp_file(*threadly::to_565_mask(image), mask_file)) throw Failure("cannot write " + mask_file);
        return 0;
    });

// Until placement arrives every child fills its parent.
void fill_parent(threadly::Element& element, threadly::Point position, threadly::Size size) {
    element.set_rect(position, size);
    for (std::size_t i = 0; i < element.child_count(); ++i) fill_parent(*element.child(i), position, size);
}

const CommandRegistration show_command(
    "show", "show FILE.skin NODE --size WxH [--scale N] --out FILE.png", [](Arguments& args) {
        const auto size_text = args.option("--size");
        const auto out = args.option("--out");
        const std::uint64_t scale = args.number_option("--scale", 0);
        const auto words = args.positional(2, "show FILE.skin NODE --size WxH [--scale N] --out FILE.png");
        if (!size_text || !out) throw UsageError("show needs --size WxH and --out FILE.png");
        if (scale > 2) throw UsageError("--scale is 0, 1 or 2");
        const std::size_t x = size_text->find('x');
        if (x == std::string::npos) throw UsageError("--size is WxH");
        const std::uint64_t width = tools::parse_number(size_text->substr(0, x), "--size");
        const std::uint64_t height = tools::parse_number(size_text->substr(x + 1), "--size");
        if (width == 0 || height == 0 || width > 8192 || height > 8192) throw UsageError("--size is 1x1 to 8192x8192");

        threadly::Properties properties;
        if (!properties.load_skin_file(words[0], static_cast<std::uint32_t>(scale)))
            throw Failure("cannot load the skin " + words[0] + " (the log says why)");
        const std::u16string name = threadly::to_utf16(words[1]);
        const threadly::Node* node = properties.find_node(name);
        if (!node) throw Failure("the skin has no node " + words[1]);

        threadly::SkinElementTypes types;
        try {
            const std::u16string type = properties.get_string(*node, threadly::attr::kType, u"node");
            std::unique_ptr<threadly::Element> root = threadly::element_registry().create(type);
            if (!root->load_from_skin(properties, name)) throw Failure("the skin has no node " + words[1]);
            const threadly::Size surface_size{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
            fill_parent(*root, threadly::Point{}, surface_size);
            threadly::RenderSurface surface(surface_size);
            threadly::fill(surface, threadly::Point{}, surface_size,
                           properties.get_color(*node, threadly::attr::kOutsideColor, threadly::Color{0, 0, 0, 255}));
            root->draw(surface, threadly::Point{});
            if (!threadly::write_png(*out, surface.bitmap())) throw Failure("cannot write " + *out);
        } catch (const tessel::NodeNotRegistered& e) {
            throw Failure("no element type \"" + threadly::to_utf8(e.name) + "\"");
        }
        return 0;
    });

}  // namespace
