/*
 * Fills one row of the chat list from the engine's chat at the row's index: the name or number as
 * title, the label, the last message as rich text with smileys, its day, and the unread count with
 * the icon state. The constructor binds the skin parts once. populate is called for each position
 * and reads everything again from the engine, so the row keeps no chat state of its own.
 */
#include "screens/chat_item.h"

#include "chat/chat_engine.h"
#include "skin/elements/multinode_element.h"
#include "skin/elements/richtext_element.h"
#include "skin/elements/text_element.h"
#include "skin/file/properties.h"
#include "skin/tessel.h"
#include "skin/text/smiley_table.h"

#include <string>

namespace threadly {
namespace {

constexpr char16_t kNode[] = u"ChatItem";

// Only the last two decimal digits are kept: 7 gives "07" and 123 gives "23".
std::u16string two_digits(int n) {
    return {static_cast<char16_t>(u'0' + (n / 10) % 10), static_cast<char16_t>(u'0' + n % 10)};
}

// std::to_string yields only ASCII digits and a minus sign, so widening each char to char16_t is
// exact.
std::u16string number_text(std::int64_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

bool locale_writes_day_first() {
    SystemTime probe;
    probe.year = 2000;
    probe.month = 11;
    probe.day = 22;
    FileTime time = 0;
    // Day-first is assumed when the probe cannot be converted, or when either number is missing
    // from the formatted text. With "22.11.2000" the day is found at 0 and the month at 3, giving
    // true. "11/22/2000" gives false.
    if (!system_time_to_file_time(probe, time)) return true;
    const std::u16string text = format_date(time, DateFormat::ShortDate);
    const std::size_t day = text.find(u"22");
    const std::size_t month = text.find(u"11");
    if (day == std::u16string::npos || month == std::u16string::npos) return true;
    return day < month;
}

std::u16string day_text(FileTime local_time) {
    SystemTime t;
    // A time that cannot be converted gives an empty text, which leaves the day part blank.
    if (!file_time_to_system_time(local_time, t)) return {};
    return locale_writes_day_first() ? two_digits(t.day) + u"." + two_digits(t.month)
                                     : two_digits(t.month) + u"." + two_digits(t.day);
}

ChatItem::ChatItem(const Properties& properties, ChatEngine& engine) : engine_(engine) {
    if (!load_from_skin(properties, kNode)) throw tessel::NodeNotFoundInSkin{kNode};
    title_ = find_as<TextElement>(u"title");
    type_ = find_as<TextElement>(u"type");
    body_ = &bind_as<RichTextElement>(u"body");
    unread_ = find_as<TextElement>(u"unread");
    day_ = find_as<TextElement>(u"day");
    icon_ = &bind_as<MultinodeElement>(u"icon");
}

void ChatItem::populate(VList& list, std::int32_t index) {
    VListItem::populate(list, index);
    // A position beyond the engine's chats leaves the row as the base populate left it.
    if (index < 0 || static_cast<std::size_t>(index) >= engine_.chats.size()) return;
    Chat& chat = *engine_.chats[static_cast<std::size_t>(index)];
    if (title_) title_->set_text(chat.name.empty() ? chat.number : chat.name);
    if (type_) {
        type_->set_text(chat.label);
        type_->set_visible(!chat.label.empty());
    }
    Message* last = chat.messages.empty() ? nullptr : &chat.messages.back();
    // A pass may have let the text go since the row was made: it is read again.
    if (last && !engine_.read_message_if_needed(*last)) last = nullptr;
    body_->clear();
    if (last) {
        body_->set_rich_text(last->text(), SmileyTable::instance(), body_->font(), body_->font(), body_->color(),
                             body_->color(), nullptr);
    }
    if (day_) day_->set_text(last ? day_text(last->time) : std::u16string());
    if (unread_) {
        // The count is always written, so "(0)" stays in the element but is hidden.
        unread_->set_text(u"(" + number_text(chat.unread_count) + u")");
        unread_->set_visible(chat.unread_count > 0);
    }
    icon_->show_index(chat.unread_count > 0 ? 1 : 0);
}

}  // namespace threadly
