/*
 * Builds a loaded skin from file bytes, answers typed lookups on its nodes, and keeps the language
 * dictionary beside it. load_skin, load_skin_file and load_skin_bytes all end in load_skin_image.
 * That function fills a fresh PropertiesImpl through PropertiesImpl::load, which parses the image,
 * loads each picture and its density variant, checks picture parts and makes fonts. The new skin
 * is swapped in only when all of that succeeds. The get_ lookups then find a record with
 * SkinImage::find_record and shift coordinates by the skin's scale. Reload listeners register
 * themselves in listeners_, and the Properties destructor clears their back pointers, so either
 * side may be destroyed first.
 */
#include "skin/file/properties.h"

#include "platform/log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "skin/file/file_bytes.h"
#include "skin/file/language_file.h"
#include "skin/tessel.h"
#include "skin/text/font.h"

#include <algorithm>

namespace threadly {
namespace {

using image_bytes::i16;
using image_bytes::u16;
using image_bytes::u32;

// Returned by reference from skin_path while no skin is loaded, so the reference stays valid.
const std::u16string kNoPath;

// Picture names come from the file: they may name files below the skin's directory,
// never outside it.
bool is_safe_picture_name(const std::u16string& name) {
    if (name.empty() || name.front() == u'/' || name.front() == u'\\' || name.front() == u'%') return false;
    std::size_t start = 0;
    // Each run between separators is one part; the loop goes one step past the last separator, so
    // a trailing one yields an empty part. For "a/b" the parts are "a" and "b" and the name
    // passes; "a//b", "a/" and "a/../b" each hold an empty or dot part and fail.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of(u"/\\", start);
        if (end == std::u16string::npos) end = name.size();
        const std::u16string_view part(name.data() + start, end - start);
        if (part.empty() || part == u"." || part == u"..") return false;
        start = end + 1;
    }
    return true;
}

// The picture's variant for the scale shift from the folder, or null: none there, or
// one that is not exactly 2^scale times the picture's size (one log line), in which
// case the picture is replicated as without a variant.
std::shared_ptr<const Picture> load_variant(const std::string& picture_dir, const std::shared_ptr<Picture>& base,
                                            std::uint32_t scale) {
    // Scale shift 0 draws pictures at their own size, so no variant is looked for.
    if (scale == 0) return nullptr;
    const std::u16string name = density_variant_name(base->name, scale);
    std::vector<unsigned char> bytes;
    // The variant is looked for in the same folder as the base picture, as a .bmp under the name
    // density_variant_name gives.
    const FileRead read = read_file_bytes(picture_dir + "/" + to_utf8(name) + ".bmp", bytes);
    // A missing variant is not logged; any other read problem is.
    if (read == FileRead::CannotOpen) return nullptr;
    if (read != FileRead::Ok) {
        log() << u"load_565 " << name << u" " << to_utf16(file_read_problem(read)) << u"\n";
        return nullptr;
    }
    std::shared_ptr<Picture> variant = load_565_bytes(bytes.data(), bytes.size(), name);
    // Example: a 40x20 picture at shift 1 needs an 80x40 variant; at shift 2 it needs a 160x80
    // one.
    if (variant->width != base->width << scale || variant->height != base->height << scale) {
        log() << u"picture {" << name << u"} is not " << (1 << scale) << u" times {" << base->name
              << u"}, left out\n";
        return nullptr;
    }
    // Links the variant to the picture it stands in for.
    variant->base = base;
    return variant;
}

std::string directory_of(const std::string& file) {
    const std::size_t slash = file.find_last_of('/');
    // "skins/blue.skn" gives "skins"; a bare "blue.skn" gives ".", the current directory.
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

}  // namespace

bool PropertiesImpl::load(std::vector<unsigned char> bytes, const std::string& picture_dir, std::uint32_t scale_shift,
                          const FontFactory& make_font) {
    // Too short or not a skin at all: refused without a word beyond the trace.
    if (bytes.size() < kSkinHeaderSize) return false;
    for (std::size_t i = 0; i < kSkinMagic.size(); ++i) {
        if (u16(bytes.data() + 2 * i) != kSkinMagic[i]) return false;
    }
    try {
        // Any damage the checker finds arrives as SkinFileDamaged with its reason; the bytes now
        // belong to the image.
        image = SkinImage::parse(std::move(bytes));
    } catch (const tessel::SkinFileDamaged& damaged) {
        log() << u"Error: skin [" << path << u"] is damaged: " << damaged.reason << u"\n";
        return false;
    }
    // Set before the picture loop, which passes it to load_variant.
    scale = scale_shift;
    const std::uint32_t start = tick_count();

    for (const std::u16string& name : image->picture_names()) {
        // Every name is checked before its file is opened, so a name with a dot part or a leading
        // separator never reaches the file system.
        if (!is_safe_picture_name(name)) {
            log() << u"Error: skin [" << path << u"] names a picture outside its folder {" << name << u"}\n";
            return false;
        }
        auto picture = load_565_file(picture_dir + "/" + to_utf8(name) + ".bmp", name);
        // A 0 by 0 result is read as a failed load, and one failed picture fails the whole skin.
        if (picture->width == 0 && picture->height == 0) {
            log() << u"PropertiesImpl::PropertiesImpl picture failed to load {" << name << u"}\n";
            return false;
        }
        // variants and pictures grow together, one entry per picture name, so a record's picture
        // index picks the same picture in both; variants holds null where no variant fits.
        variants.push_back(load_variant(picture_dir, picture, scale));
        pictures.push_back(std::move(picture));
        log() << u"picture {" << name << u"} loaded, time: " << static_cast<int>(tick_count() - start) << u"\n";
    }
    // Every picture part must lie inside its picture; drawing then trusts them.
    for (std::uint32_t offset : image->picture_records()) {
        const unsigned char* rec = image->data() + offset;
        // The checker proved the index is below the number of picture names, and pictures holds
        // one entry per name.
        const Picture& picture = *pictures[rec[record::kPictureIndex]];
        const unsigned char* p = rec + record::kPicturePoints;
        // Bytes 12 and 14 of the points are d.x and d.y. The checker already proved a <= b <= c <=
        // d on each axis, so bounding d bounds the whole part. Example: d = (48, 16) on a 48x16
        // picture passes, and d = (49, 16) fails.
        if (u16(p + 12) > picture.width || u16(p + 14) > picture.height) {
            log() << u"Error: skin [" << path << u"] is damaged: a part of {" << picture.name
                  << u"} lies outside the picture\n";
            return false;
        }
    }

    const std::uint32_t fonts_start = tick_count();
    FontDesc defaults;  // size 12, plain, "Tahoma"
    // Fonts are asked for at 2^scale times their size: multiplier 1, 2 or 4.
    defaults.multiplier = 1 << scale;
    // One font is made per specification, in table order, so a font record's index picks it
    // directly in get_font.
    for (const std::u16string& spec : image->font_specs()) fonts.push_back(make_font(parse_font_spec(spec, defaults)));
    strings = image->strings();
    log() << u"fonts creation time: " << static_cast<int>(tick_count() - fonts_start) << u"\n";
    return true;
}

// Registering in the constructor puts the listener in the list for every later send_reload_skin.
SkinReloadListener::SkinReloadListener(Properties& properties) : properties_(&properties) {
    properties.listeners_.push_back(this);
}

SkinReloadListener::~SkinReloadListener() {
    // Null when the Properties was destroyed first and has already let go of this listener.
    if (!properties_) return;
    auto& list = properties_->listeners_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

Properties::Properties() : make_font_(font_for) {}

Properties::~Properties() {
    // Listeners that outlive the skin must not reach back into it.
    for (SkinReloadListener* listener : listeners_) listener->properties_ = nullptr;
}

std::uint32_t Properties::scale_for_dpi(std::int32_t dots_per_inch) {
    // Example: 96 gives 0, 200 gives 1 and 400 gives 2; negative values give 0.
    return dots_per_inch >= 384 ? 2 : dots_per_inch >= 192 ? 1 : 0;
}

bool Properties::load_skin(const std::u16string& path, std::uint32_t scale) {
    // host_path turns the program path into a host file name; the program path itself is kept for
    // log lines and skin_path.
    return load_skin_file(host_path(path), scale, path);
}

bool Properties::load_skin_file(const std::string& host_file, std::uint32_t scale) {
    // The host name itself, converted, stands as the path in log lines.
    return load_skin_file(host_file, scale, to_utf16(host_file));
}

bool Properties::load_skin_file(const std::string& host_file, std::uint32_t scale, const std::u16string& path) {
    log_load_start();
    std::vector<unsigned char> bytes;
    const FileRead read = read_file_bytes(host_file, bytes);
    // A file that cannot be opened fails without a log line, while a non-file or an oversize file
    // is logged.
    if (read == FileRead::CannotOpen) return false;
    if (read == FileRead::NotAFile || read == FileRead::TooLarge) {
        log() << u"Error: skin [" << path << u"] " << to_utf16(file_read_problem(read)) << u"\n";
        return false;
    }
    // What a short read left is loaded all the same; the checks then refuse it.
    if (read == FileRead::ShortRead) log() << u"Error: skin [" << path << u"] failed to load\n";
    // Pictures are read from the folder that holds the skin file.
    return load_skin_image(std::move(bytes), directory_of(host_file), scale, path);
}

bool Properties::load_skin_bytes(std::vector<unsigned char> bytes, const std::string& picture_dir,
                                 std::uint32_t scale, const std::u16string& path) {
    log_load_start();
    return load_skin_image(std::move(bytes), picture_dir, scale, path);
}

void Properties::log_load_start() const {
    log() << u"load_skin step 1\n";
    log() << u"record sizes: header " << static_cast<int>(kSkinHeaderSize) << u", tree entry "
          << static_cast<int>(kTreeEntrySize) << u", node " << static_cast<int>(kNodeHeaderSize) << u"\n";
}

bool Properties::load_skin_image(std::vector<unsigned char> bytes, const std::string& picture_dir, std::uint32_t scale,
                                 const std::u16string& path) {
    // The new skin is built apart from the current one, so a failure anywhere in load leaves skin_
    // and everything read through it untouched.
    auto fresh = std::make_unique<PropertiesImpl>();
    fresh->path = path;
    // The scale shift is clamped to 2: a caller's 5 is loaded as 2.
    const bool complete = fresh->load(std::move(bytes), picture_dir, std::min(scale, 2u), make_font_);
    log() << u"load_skin step 2\n";
    if (!complete) return false;
    log() << u"load_skin step 3\n";
    // The old skin leaves with `fresh`; elements holding its pictures or fonts keep
    // them alive until they reload.
    std::swap(skin_, fresh);
    // Listeners are not told here; send_reload_skin does that when it is called.
    return true;
}

void Properties::send_reload_skin() {
    const std::uint32_t start = tick_count();
    // Iterating a copy lets listeners add or remove listeners while they are called. Listeners
    // added during this call are not in the copy and wait for the next send.
    const std::vector<SkinReloadListener*> snapshot = listeners_;
    for (SkinReloadListener* listener : snapshot) {
        // One removed by an earlier call is not called.
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
        listener->on_reload_skin(*this);
    }
    log() << u"send_reload_skin time: " << static_cast<int>(tick_count() - start) << u"\n";
}

bool Properties::load_language(const std::u16string& path) {
    LanguageDictionary fresh;
    // The file is parsed into a separate dictionary first, so a failed read leaves the current
    // dictionary and language_path_ as they were.
    if (!read_language_file(path, fresh)) return false;
    dictionary_.clear();
    // Keys in any order still land in their sorted place; the end hint only speeds up appending
    // ascending keys.
    for (auto& [key, text] : fresh) dictionary_.emplace_hint(dictionary_.end(), key, std::move(text));
    language_path_ = path;
    return true;
}

void Properties::load_language_bytes(std::string_view bytes, const std::u16string& path) {
    // No failure path here: the dictionary and language_path_ are always replaced by what the
    // bytes parse to.
    LanguageDictionary fresh = parse_language_text(decode_language_bytes(bytes));
    dictionary_.clear();
    for (auto& [key, text] : fresh) dictionary_.emplace_hint(dictionary_.end(), key, std::move(text));
    language_path_ = path;
}

const std::u16string& Properties::skin_path() const { return skin_ ? skin_->path : kNoPath; }

const Node* Properties::find_node(std::u16string_view name) const {
    // Returns null while no skin is loaded; the get_ lookups below have no such guard and need a
    // loaded skin.
    return skin_ ? skin_->image->find_node(name) : nullptr;
}

std::uint32_t Properties::get_int(const Node& node, std::u16string_view name, std::uint32_t fallback) const {
    const unsigned char* rec = record(node, AttributeGroup::Integer, name);
    return rec ? u32(rec + record::kIntegerValue) : fallback;
}

std::shared_ptr<const FontRep> Properties::get_font(const Node& node, std::u16string_view name,
                                                    std::shared_ptr<const FontRep> fallback) const {
    const unsigned char* rec = record(node, AttributeGroup::Font, name);
    // The checker proved the index is below the number of font specifications, and load made one
    // font per specification.
    return rec ? skin_->fonts[u32(rec + record::kIntegerValue)] : fallback;
}

Point Properties::get_point(const Node& node, std::u16string_view name, Point fallback) const {
    const unsigned char* rec = record(node, AttributeGroup::Point, name);
    if (!rec) return fallback;
    // Both coordinates are read signed and shifted by the scale: (-3, 5) at shift 1 becomes (-6,
    // 10).
    return Point{static_cast<std::int32_t>(i16(rec + record::kPointX)) << skin_->scale,
                 static_cast<std::int32_t>(i16(rec + record::kPointY)) << skin_->scale};
}

std::u16string Properties::get_string(const Node& node, std::u16string_view name,
                                      std::u16string_view fallback) const {
    const unsigned char* rec = record(node, AttributeGroup::String, name);
    // The checker proved the string index lies inside the string table, which load copied into
    // strings.
    return rec ? skin_->strings[u16(rec + record::kStringIndex)] : std::u16string(fallback);
}

PictureRef Properties::get_picture(const Node& node, std::u16string_view name, const PictureRef& fallback) const {
    const unsigned char* rec = record(node, AttributeGroup::Picture, name);
    if (!rec) return fallback;
    const unsigned char* p = rec + record::kPicturePoints;
    const std::uint32_t s = skin_->scale;
    PictureRef ref;
    // Every point is shifted by the scale, and only c is read signed. Example: a = (2, 4) at shift
    // 1 becomes (4, 8).
    ref.a = Point{u16(p) << s, u16(p + 2) << s};
    ref.b = Point{u16(p + 4) << s, u16(p + 6) << s};
    ref.c = Point{static_cast<std::int32_t>(i16(p + 8)) << s, static_cast<std::int32_t>(i16(p + 10)) << s};
    ref.d = Point{u16(p + 12) << s, u16(p + 14) << s};
    const std::size_t index = rec[record::kPictureIndex];
    if (const auto& variant = skin_->variants[index]) {
        // The variant holds the screen's pixels one for one: the points index it as they are.
        ref.picture = variant;
        ref.scale = 0;
    } else {
        // Without a variant the base picture is 2^s times smaller than the shifted points, so
        // ref.scale carries s for the drawing side.
        ref.picture = skin_->pictures[index];
        ref.scale = s;
    }
    ref.flag = rec[record::kPictureFlag];
    return ref;
}

Color Properties::get_color(const Node& node, std::u16string_view name, Color fallback) const {
    const unsigned char* rec = record(node, AttributeGroup::Color, name);
    if (!rec) return fallback;
    // Alpha is always 255, so skin colors are opaque.
    return Color{rec[record::kColorRgb], rec[record::kColorRgb + 1], rec[record::kColorRgb + 2], 255};
}

std::u16string Properties::translate(std::u16string_view text) const {
    const auto found = dictionary_.find(text);
    // A key missing from the dictionary comes back untranslated, as a copy of the text.
    return found == dictionary_.end() ? std::u16string(text) : found->second;
}

void Properties::set_translation(std::u16string key, std::u16string text) {
    // Adds the key or overwrites its text.
    dictionary_[std::move(key)] = std::move(text);
}

}  // namespace threadly
