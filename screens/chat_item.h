// ChatItem: one row of the main screen's chat list, loaded from the skin's "ChatItem":
// who ("title", "type"), the last message ("body", rich text), its day ("day"), the
// unread count ("unread") and the "icon" multinode (state 1 while unread).
#pragma once

#include "framework/vlist.h"
#include "platform/time.h"

#include <string>

namespace threadly {

class ChatEngine;
class MultinodeElement;
class Properties;
class RichTextElement;
class TextElement;

class ChatItem : public VListItem {
public:
    // tessel::NodeNotFoundInSkin without "ChatItem"; tessel::NodeNotFound without
    // "body" or "icon" (the other parts are optional).
    ChatItem(const Properties& properties, ChatEngine& engine);

    void populate(VList& list, std::int32_t index) override;

    TextElement* title() const { return title_; }
    TextElement* type() const { return type_; }
    RichTextElement& body() const { return *body_; }
    TextElement* unread() const { return unread_; }
    TextElement* day() const { return day_; }
    MultinodeElement& icon() const { return *icon_; }

private:
    ChatEngine& engine_;
    TextElement* title_ = nullptr;
    TextElement* type_ = nullptr;
    RichTextElement* body_ = nullptr;
    TextElement* unread_ = nullptr;
    TextElement* day_ = nullptr;
    MultinodeElement* icon_ = nullptr;
};

// Day and month of a time in digits, in the order the user's locale writes a date:
// "dd.MM" when the day comes first, else "MM.dd".
std::u16string day_text(FileTime local_time);
// Whether the locale writes the day before the month (found by formatting 22 November
// 2000 with the short date format); asked again on every call.
bool locale_writes_day_first();

}  // namespace threadly
