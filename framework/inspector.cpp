/*
 * Builds the JSON the remote inspector returns. dump_json walks the application's forms in index
 * order and records each form's node name and overlay flag. dump_element recursively writes each
 * element's type, id, screen rectangle, visibility and input state, at most one type-specific
 * field, and then its children. Every string goes through append_json_string. element_type_name
 * maps an element to its skin type name by trying casts in a fixed order.
 */
#include "framework/inspector.h"

#include "device/screen/window_system.h"
#include "framework/application.h"
#include "framework/button.h"
#include "framework/edit.h"
#include "framework/progress.h"
#include "framework/vlist.h"
#include "platform/text.h"
#include "skin/elements/clip_element.h"
#include "skin/elements/color_element.h"
#include "skin/elements/image_element.h"
#include "skin/elements/multinode_element.h"
#include "skin/elements/richtext_element.h"
#include "skin/elements/table_element.h"
#include "skin/elements/text_element.h"

#include <cstdio>

namespace threadly {
namespace {

void append_json_string(std::string& out, const std::string& utf8) {
    out += '"';
    // UTF-8 bytes are copied as they are; only quotes, backslashes and control bytes are escaped,
    // so multibyte sequences pass through.
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
                out += buffer;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// The whole text of a rich text: its runs and paragraphs in flow order.
std::u16string rich_text(const RichTextElement& element) {
    std::u16string text;
    for (const Element* run : element.flow()) {
        const std::u16string_view piece = element.run_text(run);
        if (!piece.empty()) {
            // Empty pieces are skipped, and pieces are joined by one space unless the text already
            // ends with one: "Hello" and "world" give "Hello world", and so do "Hello " and
            // "world".
            if (!text.empty() && text.back() != u' ') text += u' ';
            text += piece;
        }
    }
    return text;
}

}  // namespace

std::string element_type_name(const Element& element) {
    // The first matching cast wins, so derived types must come first: Edit derives from
    // TextElement and is tested before it.
    if (dynamic_cast<const RichTextElement*>(&element)) return "richtext";
    if (dynamic_cast<const Edit*>(&element)) return "edit";
    if (dynamic_cast<const TextElement*>(&element)) return "text";
    if (dynamic_cast<const LabelEdit*>(&element)) return "label_edit";
    if (dynamic_cast<const ColorElement*>(&element)) return "color";
    if (dynamic_cast<const ImageElement*>(&element)) return "image";
    if (dynamic_cast<const ClipElement*>(&element)) return "clip";
    if (dynamic_cast<const MultinodeElement*>(&element)) return "multinode";
    // A table on the X axis is "htable"; any other axis gives "vtable".
    if (const auto* table = dynamic_cast<const TableElement*>(&element))
        return table->axis() == Axis::X ? "htable" : "vtable";
    if (dynamic_cast<const Button*>(&element)) return "button";
    if (dynamic_cast<const VList*>(&element)) return "vlist";
    if (dynamic_cast<const Progress*>(&element)) return "progress";
    if (dynamic_cast<const Form*>(&element)) return "form";
    return "node";
}

// Every level gets the same origin, so each rect is offset by the window origin alone.
void ShellInspector::dump_element(const Element& element, int origin_x, int origin_y, std::string& out) {
    const Rect r = element.rect();
    out += "{\"type\": ";
    append_json_string(out, element_type_name(element));
    out += ", \"id\": ";
    append_json_string(out, to_utf8(element.id()));
    out += ", \"x\": " + std::to_string(r.x + origin_x) + ", \"y\": " + std::to_string(r.y + origin_y) +
           ", \"w\": " + std::to_string(r.width) + ", \"h\": " + std::to_string(r.height);
    out += std::string(", \"shown\": ") + (element.shown() ? "true" : "false");
    // "enabled" reports accepts_input.
    out += std::string(", \"enabled\": ") + (element.accepts_input() ? "true" : "false");
    // The rich text test comes first so a rich text gets its joined text rather than the plain
    // text branch.
    if (const auto* rich = dynamic_cast<const RichTextElement*>(&element)) {
        out += ", \"text\": ";
        append_json_string(out, to_utf8(rich_text(*rich)));
    } else if (const auto* text = dynamic_cast<const TextElement*>(&element)) {
        out += ", \"text\": ";
        append_json_string(out, to_utf8(text->text()));
    } else if (const auto* multi = dynamic_cast<const MultinodeElement*>(&element)) {
        out += ", \"state\": " + std::to_string(multi->shown_index());
    } else if (const auto* list = dynamic_cast<const VList*>(&element)) {
        // The materialised rows' indices, in the order of the list's children.
        out += ", \"count\": " + std::to_string(list->count()) + ", \"items\": [";
        for (std::size_t i = 0; i < list->child_count(); ++i) {
            if (i) out += ", ";
            const auto* item = dynamic_cast<const VListItem*>(list->child(i));
            // A child that is not a list item is written as -1.
            out += std::to_string(item ? item->index() : -1);
        }
        out += "]";
    }
    out += ", \"children\": [";
    // A rich text's runs are its own drawing, not children a tool could address.
    if (!dynamic_cast<const RichTextElement*>(&element)) {
        for (std::size_t i = 0; i < element.child_count(); ++i) {
            if (i) out += ", ";
            dump_element(*element.child(i), origin_x, origin_y, out);
        }
    }
    out += "]}";
}

std::string ShellInspector::dump_json() {
    // Forms are placed in the window's client area; the dump speaks screen pixels.
    const device::Rect window = device::window_rect(app_.window().window());
    std::string out = "{\"forms\": [";
    for (std::size_t i = 0; i < app_.form_count(); ++i) {
        const Form& form = *app_.form_at(i);
        if (i) out += ", ";
        out += "{\"node\": ";
        append_json_string(out, to_utf8(form.node_name()));
        // The overlay flag is read by the same index as the form.
        out += std::string(", \"overlay\": ") + (app_.overlay_at(i) ? "true" : "false") + ", \"tree\": ";
        dump_element(form, window.left, window.top, out);
        out += "}";
    }
    out += "]}";
    return out;
}

// Forwards to the application.
bool ShellInspector::busy() { return app_.busy(); }

}  // namespace threadly
