// One message of the conversation list (skin node "SMSItem"): the body as rich text
// with smileys and links, the day separator above the first message of each date, the
// time, and an icon whose state is the message's folder (received, sent, draft,
// waiting to go), which is how the two sides of the conversation are told apart.
#pragma once

#include "framework/vlist.h"
#include "skin/draw/color.h"

#include <memory>

namespace threadly {

class FontRep;
class FormChat;
class MultinodeElement;
class Properties;
class RichTextElement;
class TextElement;

// How links inside message bodies are drawn: the skin's top-level node "link" (its
// "color" and "font"); without the node, or without a font, the body's own font.
struct LinkStyle {
    Color color{0, 0, 255, 255};
    std::shared_ptr<const FontRep> font;
};
LinkStyle read_link_style(const Properties& properties);

class SMSItem : public VListItem {
public:
    static constexpr char16_t kNode[] = u"SMSItem";

    // tessel::NodeNotFoundInSkin without "SMSItem"; tessel::NodeNotFound without
    // "body", "day_node" or "icon".
    SMSItem(const Properties& properties, FormChat& form);

    // Fills the row from the message at the index of the form's chat; a message gone
    // meanwhile leaves the row as it was.
    void populate(VList& list, std::int32_t index) override;

    RichTextElement& body() const { return *body_; }
    Element& day_node() const { return *day_node_; }
    MultinodeElement& icon() const { return *icon_; }
    TextElement* day() const { return day_; }
    TextElement* time() const { return time_; }

private:
    FormChat& form_;
    LinkStyle link_;
    RichTextElement* body_ = nullptr;
    Element* day_node_ = nullptr;
    MultinodeElement* icon_ = nullptr;
    TextElement* day_ = nullptr;
    TextElement* time_ = nullptr;
};

}  // namespace threadly
