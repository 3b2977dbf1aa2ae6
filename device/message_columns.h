// Inside the device's message store: how a message row maps to properties. The
// properties a message keeps in columns of its row, the one column list every query of
// a message selects, reading those columns and recipient rows as property values, and
// writing a recipient. Used by the store's files only.
#pragma once

#include "device/message_db.h"

#include <array>
#include <optional>

namespace device::message_db {

struct Column {
    std::uint32_t tag;
    const char* name;
};
// Everything else goes to `props`.
inline constexpr std::array<Column, 8> kColumns = {{
    {kPrSubject, "subject"},
    {kPrMessageClass, "message_class"},
    {kPrSenderName, "sender_name"},
    {kPrSenderEmailAddress, "sender_address"},
    {kPrMessageFlags, "flags"},
    {kPrMessageStatus, "status"},
    {kPrMessageDeliveryTime, "delivery_time"},
    {kPrLastModificationTime, "modification_time"},
}};
// The columns of kColumns, in its order, of the messages table aliased "m".
inline constexpr char kColumnList[] =
    "m.subject, m.message_class, m.sender_name, m.sender_address, m.flags, m.status, m.delivery_time,"
    " m.modification_time";

using ColumnValues = std::array<std::optional<PropValue>, kColumns.size()>;

// Position of the tag's property in kColumns (any type), or -1.
int column_of(std::uint32_t tag);
inline bool is_text_type(std::uint16_t type) { return type == kTypeUnicode; }
inline bool is_bytes_type(std::uint16_t type) { return type == kTypeBinary; }
// The error value that stands for a property the object does not have.
PropValue missing(std::uint32_t tag);

// The column values of a message row, selected with kColumnList from column `first` on.
ColumnValues column_values(Statement& q, int first);

// One row of a recipient table, from the query's columns position, type, addrtype,
// name and address starting at `first`.
PropRow recipient_row(Statement& q, int first);

// Adds one recipient row of a message; within the caller's transaction.
struct RecipientColumns {
    std::optional<std::int64_t> type;
    std::optional<std::u16string> addrtype, name, address;
};
bool insert_recipient(Connection& c, std::int64_t message, std::int64_t position, const RecipientColumns& recipient);

}  // namespace device::message_db
