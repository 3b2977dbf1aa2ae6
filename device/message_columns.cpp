/*
 * Turns a message row's columns into property values and writes recipient rows. column_of finds a
 * tag's slot in kColumns by property id alone, and column_values reads the eight columns selected
 * with kColumnList into those same slots. recipient_row builds a fixed five-value row, using error
 * values for NULL columns.
 */
#include "device/message_columns.h"

namespace device::message_db {

// Only property ids are compared, so a tag of another type still finds its column; the scan is
// linear over the eight entries.
int column_of(std::uint32_t tag) {
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        if (prop_id(kColumns[i].tag) == prop_id(tag)) return static_cast<int>(i);
    return -1;
}

// Keeps the property id but gives it the error type, with kErrorNotFound as its number.
PropValue missing(std::uint32_t tag) { return PropValue::of_number(prop_tag(kTypeError, prop_id(tag)), kErrorNotFound); }

ColumnValues column_values(Statement& q, int first) {
    ColumnValues values;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        const int col = static_cast<int>(i) + first;
        // A NULL column leaves its slot empty rather than filling it with a missing() value.
        if (q.column_is_null(col)) continue;
        const std::uint32_t tag = kColumns[i].tag;
        // The tag's type decides the decoding: Unicode columns are UTF-16 blobs, and every other
        // type is read as an integer.
        values[i] = is_text_type(prop_type(tag)) ? PropValue::of_text(tag, bytes_text(q.column_blob_view(col)))
                                                 : PropValue::of_number(tag, q.column_int(col));
    }
    return values;
}

PropRow recipient_row(Statement& q, int first) {
    PropRow row;
    // Each row has five values in this order: row id, type, address type, display name and
    // address.
    row.push_back(PropValue::of_number(kPrRowId, q.column_int(first)));
    row.push_back(q.column_is_null(first + 1) ? missing(kPrRecipientType)
                                              : PropValue::of_number(kPrRecipientType, q.column_int(first + 1)));
    const std::uint32_t text_tags[] = {kPrAddrType, kPrDisplayName, kPrEmailAddress};
    for (int i = 0; i < 3; ++i)
        row.push_back(q.column_is_null(first + 2 + i)
                          ? missing(text_tags[i])
                          : PropValue::of_text(text_tags[i], bytes_text(q.column_blob_view(first + 2 + i))));
    return row;
}

bool insert_recipient(Connection& c, std::int64_t message, std::int64_t position, const RecipientColumns& recipient) {
    Query q(c,
            "INSERT INTO recipients (message, position, type, addrtype, name, address)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!q.ok()) return false;
    q->bind(1, message).bind(2, position);
    if (recipient.type)
        q->bind(3, *recipient.type);
    else
        q->bind_null(3);
    const std::optional<std::u16string>* texts[] = {&recipient.addrtype, &recipient.name, &recipient.address};
    // The encoded bytes live in this array until run() below, for as long as the blob bindings
    // refer to them.
    std::string bytes[3];
    for (int i = 0; i < 3; ++i) {
        if (!*texts[i]) {
            // Parameters 4 to 6 are addrtype, name and address, in that order.
            q->bind_null(4 + i);
            continue;
        }
        bytes[i] = text_bytes(**texts[i]);
        q->bind_blob(4 + i, bytes[i].data(), bytes[i].size());
    }
    return q->run();
}

}  // namespace device::message_db
