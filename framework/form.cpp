/*
 * Loads a form from its skin node and reads the node's transition, falling back to 0.25 seconds
 * when the time is absent or unusable.
 */
#include "framework/form.h"

#include "skin/file/properties.h"
#include "skin/tessel.h"

#include <cstdlib>
#include <string>

namespace threadly {

Form::Form() = default;
Form::~Form() = default;


void Form::load_form(const Properties& properties, std::u16string_view node_name) {
    if (!load_from_skin(properties, node_name)) throw tessel::NodeNotFoundInSkin{std::u16string(node_name)};
    node_name_ = node_name;
    const Node* node = properties.find_node(node_name);
    const std::u16string kind = properties.get_string(*node, u"transition", u"");
    const std::u16string time = properties.get_string(*node, u"transition_time", u"");
    double seconds = 0.25;
    if (!time.empty()) {
        // Copies each UTF-16 code unit into a char for strtod.
        const std::string ascii(time.begin(), time.end());
        char* end = nullptr;
        const double parsed = std::strtod(ascii.c_str(), &end);
        // The whole string must parse and lie in 0..10: "0.5" is taken, while "0.5s" and "12" keep
        // the default.
        if (end && *end == 0 && parsed >= 0 && parsed <= 10) seconds = parsed;
    }
    set_transition(kind, seconds);
}

void Form::set_transition(std::u16string_view kind, double seconds) {
    // "none" is stored empty, the same as no animation; any other kind is stored as given.
    transition_ = kind == u"none" ? std::u16string() : std::u16string(kind);
    transition_time_ = seconds;
}

}  // namespace threadly
