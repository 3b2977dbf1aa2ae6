// What the screens bind from a skin: every top-level node and, inside it, every part by
// id with the kind of element it must be. One list for every check of a skin against
// the screens (the shipped looks' test; the screens' own code can be read against it).
// "required" parts fail the screen with a skin error when missing; the others are
// optional for the screen, and a complete look has them all.
#pragma once

#include <string_view>
#include <vector>

namespace threadly::testing {

enum class PartKind {
    Element,    // any element
    Text,       // "text" (TextElement)
    RichText,   // "richtext"
    AnyText,    // "text" or "richtext": texts drawn in several colours need the latter
    Button,     // "button"
    VList,      // "vlist"
    Edit,       // "edit"
    LabelEdit,  // "label_edit"
    Multinode,  // "multinode": a state number picks the child shown
    ColorNode,  // a node with the colour attribute "color"
};

struct PartSpec {
    std::u16string_view id;
    PartKind kind;
    bool required;
    // For a part inside another part: the id of that part (e.g. "#text" of "hint").
    std::u16string_view inside = {};
    // Whether the shipped looks have it (every required part, and the optional parts
    // a complete screen shows).
    bool in_looks = true;
};

struct NodeSpec {
    std::u16string_view node;
    std::vector<PartSpec> parts;
    // The screen laid out as a list row (a width, its own height) rather than a screen.
    bool row = false;
};

// The user skins ("default", "dark", any other look).
inline const std::vector<NodeSpec>& user_skin_nodes() {
    using K = PartKind;
    static const std::vector<NodeSpec> nodes = {
        // The main screen and its rows.
        {u"FormMain",
         {{u"btnNew", K::Button, true}, {u"btnMenu", K::Button, true}, {u"list", K::VList, true}, {u"empty", K::Text, false}}},
        {u"ChatItem",
         {{u"title", K::Text, false},
          {u"type", K::Text, false},
          {u"body", K::RichText, true},
          {u"unread", K::Text, false},
          {u"day", K::Text, false},
          {u"icon", K::Multinode, true}},
         true},
        // The conversation and its rows; "link" styles the links in bodies.
        {u"FormChat",
         {{u"title", K::Text, false},
          {u"type", K::Text, false},
          {u"symbols", K::Text, false},
          {u"list", K::VList, true},
          {u"edit", K::Edit, true},
          {u"btnClose", K::Button, true},
          {u"btnTitle", K::Button, true},
          {u"btnCopy", K::Button, true},
          {u"btnMenu", K::Button, true},
          {u"btnSend", K::Button, true},
          {u"list_offset", K::Element, true},
          {u"scroll", K::Element, true},
          {u"scroll_button", K::Button, true, u"scroll"},
          {u"scroll_indicator", K::Element, true, u"scroll"}}},
        {u"SMSItem",
         {{u"body", K::RichText, true},
          {u"day", K::Text, false},
          {u"day_node", K::Element, true},
          {u"time", K::Text, false},
          {u"icon", K::Multinode, true}},
         true},
        {u"link", {}},
        // The contact picker, its rows and the ruler's letters.
        {u"FormContacts",
         {{u"title", K::Text, true},
          {u"list", K::VList, true},
          {u"edit", K::LabelEdit, true},
          {u"btnClose", K::Button, true},
          {u"btnWrite", K::Button, true},
          {u"btnAdd", K::Button, true},
          {u"hint", K::Element, true},
          {u"#text", K::Text, true, u"hint"},
          {u"ruler_button", K::Button, true},
          {u"ruler_button2", K::Button, false, {}, false},
          {u"ruler_table", K::Element, true}}},
        {u"ContactItem",
         {{u"title", K::AnyText, true},
          {u"number", K::AnyText, true},
          {u"active", K::Element, true},
          {u"checkbox", K::Element, true},
          {u"checkbox_place", K::Element, true},
          {u"filtered_color", K::ColorNode, false},
          {u"type_color", K::ColorNode, false}},
         true},
        {u"AlphabetRulerText", {}, true},
        // The templates and their rows.
        {u"FormTemplates",
         {{u"btnClose", K::Button, true},
          {u"btnAdd", K::Button, true},
          {u"list", K::VList, true},
          {u"edit", K::Edit, true}}},
        {u"TemplateItem", {{u"text", K::Text, true}}, true},
        // The popup menu and its rows, each with its "Disabled" variant.
        {u"Menu",
         {{u"panel", K::Element, true},
          {u"caption", K::Text, false},
          {u"vlist", K::VList, true},
          {u"cancel", K::Button, false}}},
        {u"MenuElement", {{u"#text", K::Text, true}, {u"separator", K::Element, false}, {u"checked", K::Element, false}}, true},
        {u"MenuElementDisabled",
         {{u"#text", K::Text, true}, {u"separator", K::Element, false}, {u"checked", K::Element, false}},
         true},
        {u"MenuElementRed", {{u"#text", K::Text, true}, {u"separator", K::Element, false}}, true},
        {u"MenuElementRedDisabled", {{u"#text", K::Text, true}, {u"separator", K::Element, false}}, true},
        {u"MenuElement4Buttons",
         {{u"Help", K::Button, true}, {u"Minimize", K::Button, true}, {u"Exit", K::Button, true}},
         true},
        {u"MenuElement4ButtonsDisabled",
         {{u"Help", K::Button, true}, {u"Minimize", K::Button, true}, {u"Exit", K::Button, true}},
         true},
        // The alert and the dialogs.
        {u"FormAlert",
         {{u"title", K::Text, true},
          {u"body", K::RichText, true},
          {u"btnView", K::Button, true},
          {u"btnCancel", K::Button, true}}},
        {u"FormMessage",
         {{u"btnOk", K::Button, false},
          {u"btnCancel", K::Button, false, {}, false},
          {u"caption", K::Text, false},
          {u"text", K::Text, false}}},
        {u"FormLink",
         {{u"btnInstall", K::Button, true},
          {u"btnAbout", K::Button, true},
          {u"btnOk", K::Button, false, {}, false},
          {u"btnCancel", K::Button, false},
          {u"caption", K::Text, false},
          {u"text", K::Text, false}}},
    };
    return nodes;
}

// The start-up picture's own skin, "splash": the form binds no parts.
inline const std::vector<NodeSpec>& splash_skin_nodes() {
    static const std::vector<NodeSpec> nodes = {{u"FormSplash", {}}};
    return nodes;
}

}  // namespace threadly::testing
