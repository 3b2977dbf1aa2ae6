// A form: an element tree that the shell's form stack shows and feeds with input.
// Forms load themselves from a top-level skin node; that node may also say how the
// form comes in ("transition": slide_left, slide_right, slide_up, slide_down, fade;
// "transition_time" in seconds, default 0.25). Parts are bound by id (bind, bind_as:
// tessel::NodeNotFound for a missing required part).
#pragma once

#include "skin/elements/element.h"
#include "skin/elements/input.h"

#include <string>
#include <string_view>

namespace threadly {

class Form : public Element {
public:
    Form();
    ~Form() override;

    // Input reaches only the top form, through the element operations (on_key,
    // on_char, on_pointer_button, on_pointer_move), which route it into the tree.

    // load_from_skin under the node name, plus the node's transition; throws
    // tessel::NodeNotFoundInSkin when the skin has no such node.
    void load_form(const Properties& properties, std::u16string_view node_name);

    const std::u16string& node_name() const { return node_name_; }
    // Empty: the form comes and goes without animation.
    const std::u16string& transition() const { return transition_; }
    double transition_time() const { return transition_time_; }
    void set_transition(std::u16string_view kind, double seconds);

private:
    std::u16string node_name_;
    std::u16string transition_;
    double transition_time_ = 0.25;
};

}  // namespace threadly
