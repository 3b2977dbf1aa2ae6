// The loaded skin and the typed, name-addressed lookups on its nodes.
//
// Every lookup takes a node of the current skin and an attribute name and returns the
// caller's default when the node has no such attribute; none throws. Points and
// picture parts come back multiplied by 2^scale; defaults come back unchanged.
#pragma once

#include "skin/draw/color.h"
#include "skin/draw/geometry.h"
#include "skin/draw/picture.h"
#include "skin/file/node.h"
#include "skin/file/skin_image.h"
#include "skin/text/font_desc.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace threadly {

class Properties;

// Told after every skin change that elements should reload from the new skin. Enters
// the list of its Properties when constructed and leaves it when destroyed; the
// Properties never owns it.
class SkinReloadListener {
public:
    explicit SkinReloadListener(Properties& properties);
    virtual ~SkinReloadListener();
    SkinReloadListener(const SkinReloadListener&) = delete;
    SkinReloadListener& operator=(const SkinReloadListener&) = delete;

    virtual void on_reload_skin(Properties& properties) = 0;
    // Null once the Properties is gone.
    Properties* properties() const { return properties_; }

private:
    friend class Properties;
    Properties* properties_;
};

// PropertiesImpl: the data behind Properties, swapped whole when a skin reloads.
// One loaded skin: its image, and the pictures, fonts and strings its name area names.
class PropertiesImpl {
public:
    std::shared_ptr<const SkinImage> image;
    std::vector<std::shared_ptr<const Picture>> pictures;
    // Beside each picture, its variant for this scale shift ("name@2x", "name@4x"),
    // drawn pixel for pixel in its place; null when the folder holds none.
    std::vector<std::shared_ptr<const Picture>> variants;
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

// Properties: the loaded skin and the current language's dictionary (`translate`), one
// per program; elements built from the skin read their pictures, fonts and texts here.
class Properties {
public:
    Properties();
    ~Properties();
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    // The scale shift of a screen: 0 below 192 dots per inch, 1 from 192, 2 from 384.
    static std::uint32_t scale_for_dpi(std::int32_t dots_per_inch);

    // Loads the skin file at a program path (see expand_path) with the screen's scale
    // shift (0, 1 or 2) and makes it current; pictures come from the skin file's
    // folder. On failure the current skin stays.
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

    // Calls every reload listener in the order they were added, then logs the time.
    // A listener may add or remove listeners (itself included) while it is called.
    void send_reload_skin();

    // Reads a language file (a program path) into a fresh dictionary that replaces the
    // current one. False when the file cannot be read; the dictionary stays.
    bool load_language(const std::u16string& path);
    // The same for the bytes of a language file.
    void load_language_bytes(std::string_view bytes, const std::u16string& path);
    const std::u16string& language_path() const { return language_path_; }

    // The dictionary's text for a key, or the text itself.
    std::u16string translate(std::u16string_view text) const;
    void set_translation(std::u16string key, std::u16string text);

    // How fonts are made from the descriptions of the skin (the font cache by default).
    void set_font_factory(FontFactory make_font) { make_font_ = std::move(make_font); }

private:
    bool load_skin_file(const std::string& host_file, std::uint32_t scale, const std::u16string& path);
    bool load_skin_image(std::vector<unsigned char> bytes, const std::string& picture_dir, std::uint32_t scale,
                         const std::u16string& path);
    void log_load_start() const;

    const unsigned char* record(const Node& node, AttributeGroup group, std::u16string_view name) const {
        return skin_->image->find_record(node, group, name);
    }

    friend class SkinReloadListener;

    std::map<std::u16string, std::u16string, std::less<>> dictionary_;
    std::u16string language_path_;
    std::unique_ptr<PropertiesImpl> skin_;
    std::vector<SkinReloadListener*> listeners_;
    FontFactory make_font_;
};

}  // namespace threadly
