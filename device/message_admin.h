// What the phone itself does with its messages, outside the program: an SMS arrives,
// the messaging program transmits the Outbox, a person deletes or reads a message in
// the phone's own application. threadly-phone and tests use these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace device {

// The SMS store's folders, numbered as the program numbers them.
enum class SmsFolder : int { Inbox = 0, SentItems = 1, Drafts = 2, Outbox = 3 };

struct StoredRecipient {
    std::u16string name;
    std::u16string address;
};

// A message as the store keeps it; an absent optional is a property the message
// does not have. Times are UTC FILETIME values.
struct StoredMessage {
    std::string entry_id;  // filled by the store
    SmsFolder folder = SmsFolder::Inbox;
    std::optional<std::u16string> subject;
    std::optional<std::uint32_t> flags;
    std::optional<std::u16string> message_class;
    std::optional<std::u16string> sender_name;
    std::optional<std::u16string> sender_address;
    std::optional<std::int64_t> delivery_time;
    std::optional<std::int64_t> modification_time;
    std::optional<std::uint32_t> status;
    std::vector<StoredRecipient> recipients;
    bool submitted = false;
    std::optional<bool> delivery_report_requested;
};

inline constexpr char16_t kClassSms[] = u"IPM.SMStext";
inline constexpr char16_t kClassDeliveryReport[] = u"REPORT.IPM.SMStext.DR";
inline constexpr char16_t kClassNonDeliveryReport[] = u"REPORT.IPM.SMStext.NDR";

// Adds the messages, each in a transaction of its own unless `together` (then all
// or none). Fills each entry_id. False when a message could not be written; those
// before it stay (unless together).
bool add_messages(std::vector<StoredMessage>& messages, bool together = false);

// The messages of a folder (or of all four), in order of arrival. False (and no
// messages; last_problem() says why) when the store could not be read to the end.
bool read_messages(std::optional<SmsFolder> folder, std::vector<StoredMessage>& out);
// The same, empty on failure.
std::vector<StoredMessage> list_messages(std::optional<SmsFolder> folder = std::nullopt);
std::optional<StoredMessage> find_message(std::string_view entry_id);

bool delete_message(std::string_view entry_id);
bool mark_message_read(std::string_view entry_id);

// What the messaging program does when started with "-RunInBKG": every submitted
// Outbox message moves to Sent items as sent (read, no longer unsent, delivered at
// now_utc); one that asked for a delivery report gets one per recipient in the Inbox.
// Returns the number of messages transmitted, or -1 when the store could not be
// written.
int transmit_outbox(std::int64_t now_utc);

// Renames a message store by its current display name (a phone whose SMS store is
// named differently). True when one was renamed.
bool rename_message_store(std::u16string_view display_name, std::u16string_view new_name);

// Unread messages of the SMS Inbox, as the store counts them.
std::uint32_t unread_inbox_count();

// Entry ids as text: lower-case hex.
std::string entry_id_hex(std::string_view entry_id);
std::optional<std::string> entry_id_from_hex(std::string_view hex);

}  // namespace device
