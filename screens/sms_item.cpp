/*
 * Fills one conversation row from the form's current chat. It makes sure the message and its
 * predecessor are read, draws the body as rich text, shows the day separator only where the date
 * changes, and picks the folder icon. The link style is read once from the skin at construction
 * and reused for every row.
 */
#include "screens/sms_item.h"

#include "chat/chat_engine.h"
#include "screens/form_chat.h"
#include "skin/elements/multinode_element.h"
#include "skin/elements/richtext_element.h"
#include "skin/elements/text_element.h"
#include "skin/file/properties.h"
#include "skin/tessel.h"

namespace threadly {

namespace {

// The engine's pass files new messages filled but without their date and time texts
// (most of what a big pass reads is let go again); a row needs them.
bool readable(ChatEngine& engine, Message& message) {
    if (!engine.read_message_if_needed(message)) return false;
    // Both texts empty means the pass left them unset; a message with either already set is kept
    // as it is.
    if (message.date_text().empty() && message.time_text().empty()) set_message_time_texts(message);
    return true;
}

}  // namespace

LinkStyle read_link_style(const Properties& properties) {
    LinkStyle style;
    if (const Node* node = properties.find_node(u"link")) {
        style.color = properties.get_color(*node, u"color", style.color);
        style.font = properties.get_font(*node, u"font", nullptr);
    }
    return style;
}

SMSItem::SMSItem(const Properties& properties, FormChat& form) : form_(form), link_(read_link_style(properties)) {
    // A missing node throws instead of leaving a row with unbound parts.
    if (!load_from_skin(properties, kNode)) throw tessel::NodeNotFoundInSkin{kNode};
    body_ = &bind_as<RichTextElement>(u"body");
    day_node_ = &bind(u"day_node");
    icon_ = &bind_as<MultinodeElement>(u"icon");
    day_ = find_as<TextElement>(u"day");
    time_ = find_as<TextElement>(u"time");
}

void SMSItem::populate(VList& list, std::int32_t index) {
    VListItem::populate(list, index);
    Chat* chat = form_.chat();
    ChatEngine& engine = form_.engine();
    // The chat may have changed since the list asked for this index, so an index outside its
    // messages leaves the row untouched.
    if (!chat || index < 0 || static_cast<std::size_t>(index) >= chat->messages.size()) return;
    Message& m = chat->messages[static_cast<std::size_t>(index)];
    if (!readable(engine, m)) return;

    body_->clear();
    // Without a skin link font, links use the body font and differ from the text only in colour.
    body_->set_rich_text(m.text(), form_.smileys(), body_->font(), link_.font ? link_.font : body_->font(),
                         body_->color(), link_.color, form_.link_listener());

    // The first message always opens a day; a later one does when the previous date differs or the
    // previous message cannot be read.
    bool separator = index == 0;
    if (!separator) {
        Message& previous = chat->messages[static_cast<std::size_t>(index - 1)];
        separator = !readable(engine, previous) || previous.date_text() != m.date_text();
    }
    if (separator && day_) day_->set_text(m.date_text());
    day_node_->set_visible(separator);
    if (time_) time_->set_text(m.time_text());
    // The folder's enum value is used directly as the icon's state index, so the two orders must
    // match.
    icon_->show_index(static_cast<std::size_t>(m.folder));
}

}  // namespace threadly
