// The loaded skin and the typed, name-addressed lookups on its nodes.
//
// Every lookup takes a node of the current skin and an attribute name and returns the
// caller's default when the node has no such attribute; none throws. Points and
// picture parts come back multiplied by 2^scale; defaults come back unchanged.
#pragma once

#include "skin/color.h"
#include "skin/font_desc.h"
#include "skin/geometry.h"
#include "skin/node.h"
#include "skin/picture.h"
#include "skin/skin_image.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace threadly {

// One loaded skin: its image, and the pictures, fonts and strings its name area names.
class PropertiesImpl {
public:
    std::shared_ptr<const SkinImage> image;
    std::vector<std::shared_ptr<const Picture>> pictures;
    std::vector<std::shared_ptr<const FontRep>> fonts;
    std::vector<std::u16string> strings;
    std::uint32_t scale = 0;
    std::u16string path;

    // Builds the skin from the bytes of a file whose pictures lie in picture_dir (a host
    // directory). False, with one log line naming `path`, when the image is damaged or a
    // picture does not load.
    bool load(std::vector<unsigned char> bytes, const std::string& picture_dir, std::uint32_t scale,
              const FontFactory& make_font);
};

class Properties {
public:
    Properties();
    ~Properties();
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    // Loads the skin file at a program path (see expand_path) with the screen's scale
    // shift (0, 1 or 2) and makes it current. On failure the current skin stays.
    bool load_skin(const std::u16string& path, std::uint32_t scale);
    // The same for a host file name.
    bool load_skin_file(const std::string& host_file, std::uint32_t scale);
    // The same for the bytes of a skin whose pictures lie in a host directory.
    bool load_skin_bytes(std::vector<unsigned char> bytes, const std::string& picture_dir, std::uint32_t scale,
                         const std::u16string& path = {});

    bool has_skin() const { return skin_ != nullptr; }
    const std::u16string& skin_path() const;
    std::uint32_t scale() const { return skin_ ? skin_->scale : 0; }
    const PropertiesImpl* skin() const { return skin_.get(); }

    // The top-level node of that name, or null (also while no skin is loaded).
    const Node* find_node(std::u16string_view name) const;
    const Node* child_node(std::uint32_t offset) const { return skin_->image->child_node(offset); }
    const Node& child(const Node& node, std::size_t i) const { return skin_->image->child(node, i); }

    std::uint32_t get_int(const Node& node, std::u16string_view name, std::uint32_t fallback) const;
    std::shared_ptr<const FontRep> get_font(const Node& node, std::u16string_view name,
                                            std::shared_ptr<const FontRep> fallback) const;
    Point get_point(const Node& node, std::u16string_view name, Point fallback) const;
    std::u16string get_string(const Node& node, std::u16string_view name, std::u16string_view fallback) const;
    PictureRef get_picture(const Node& node, std::u16string_view name, const PictureRef& fallback) const;
    Color get_color(const Node& node, std::u16string_view name, Color fallback) const;

    // Whether the node has any record in a group (a plain header read).
    static bool has_group(const Node& node, AttributeGroup group) { return node.has_group(group); }

    // The dictionary's text for a key, or the text itself.
    std::u16string translate(std::u16string_view text) const;
    void set_translation(std::u16string key, std::u16string text);

    // How fonts are made from the descriptions of the skin (defaults to plain FontRep).
    void set_font_factory(FontFactory make_font) { make_font_ = std::move(make_font); }

private:
    const unsigned char* record(const Node& node, AttributeGroup group, std::u16string_view name) const {
        return skin_->image->find_record(node, group, name);
    }

    std::map<std::u16string, std::u16string, std::less<>> dictionary_;
    std::unique_ptr<PropertiesImpl> skin_;
    FontFactory make_font_;
};

}  // namespace threadly
