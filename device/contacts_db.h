// The device's contacts database: contacts as sets of properties named by their
// property identifiers, the calls placed and the contact cards shown, and a change log
// through which every process's edits reach the programs that watch the contacts.
// Everything lives in "contacts.db" in the device root.
#pragma once

#include "device/sqlite.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace device {

// Property identifiers: the identifier in the upper 16 bits, the value type in the
// lower 16 (0x1F a wide string).
namespace contact_property {
inline constexpr std::uint32_t kOid = 0x10000066;  // a 32-bit value, never stored as text
inline constexpr std::uint32_t kFileAs = 0x0080001F;
inline constexpr std::uint32_t kFirstName = 0x0082001F;
inline constexpr std::uint32_t kMiddleName = 0x0083001F;
inline constexpr std::uint32_t kLastName = 0x0084001F;
inline constexpr std::uint32_t kSuffix = 0x0085001F;
inline constexpr std::uint32_t kNickName = 0x0086001F;
inline constexpr std::uint32_t kCompany = 0x008A001F;
inline constexpr std::uint32_t kDepartment = 0x008B001F;
inline constexpr std::uint32_t kJobTitle = 0x008C001F;
inline constexpr std::uint32_t kAssistantName = 0x008F001F;
inline constexpr std::uint32_t kEmail1 = 0x0090001F;
inline constexpr std::uint32_t kEmail2 = 0x0091001F;
inline constexpr std::uint32_t kEmail3 = 0x0092001F;
inline constexpr std::uint32_t kMobileTel = 0x0096001F;
inline constexpr std::uint32_t kBusinessTel = 0x0097001F;
inline constexpr std::uint32_t kBusiness2Tel = 0x0098001F;
inline constexpr std::uint32_t kHomeTel = 0x0099001F;
inline constexpr std::uint32_t kHome2Tel = 0x009A001F;
inline constexpr std::uint32_t kBusinessFax = 0x009B001F;
inline constexpr std::uint32_t kHomeFax = 0x009C001F;
inline constexpr std::uint32_t kPagerNumber = 0x009D001F;
inline constexpr std::uint32_t kCarTel = 0x009E001F;
inline constexpr std::uint32_t kRadioTel = 0x009F001F;
inline constexpr std::uint32_t kCompanyMainTel = 0x00A0001F;
inline constexpr std::uint32_t kAssistantTel = 0x00A1001F;
inline constexpr std::uint32_t kWebPage = 0x00A7001F;
}  // namespace contact_property

// The text properties a contact can hold, and those of them that are phone numbers
// (the ones a number lookup searches).
bool is_contact_text_property(std::uint32_t property);
bool is_telephone_property(std::uint32_t property);

// Text properties by identifier. An absent identifier is an absent property.
using ContactProperties = std::map<std::uint32_t, std::u16string>;

struct StoredContact {
    std::uint32_t oid = 0;
    ContactProperties properties;
};

enum class ContactChange : int { Created = 0, Deleted = 1, Changed = 2 };

struct ContactChangeRecord {
    std::int64_t sequence = 0;
    std::uint32_t oid = 0;
    ContactChange kind = ContactChange::Changed;
    bool from_sync = false;  // brought by synchronisation rather than made on the device
};

// Edits. Each one is a single transaction that also appends to the change log;
// from_sync marks the change as brought by synchronisation. "FileAs" follows the
// names unless the edit sets it.
// The new contact's object id, 0 on failure (an unknown property fails the call).
std::uint32_t contacts_add(const ContactProperties& properties, bool from_sync = false);
// Sets the given properties; an empty text removes one. False for an unknown contact
// or property.
bool contacts_update(std::uint32_t oid, const ContactProperties& changes, bool from_sync = false);
bool contacts_remove(std::uint32_t oid, bool from_sync = false);

// Reads. Contacts are in position order (creation order); positions are 1-based.
bool contacts_count(std::int32_t& count);
std::vector<std::uint32_t> contact_oids();
// Every contact; false (and none; last_problem() says why) when the database could not
// be read to the end.
bool read_contacts(std::vector<StoredContact>& contacts);
std::vector<StoredContact> contacts_all();
bool contacts_get(std::uint32_t oid, StoredContact& out);

// The contact that owns a phone number. Numbers compare by their digits alone, so
// blanks, brackets, hyphens and a leading "+" do not matter; a number written with a
// country or trunk prefix matches the same number without it (the last ten digits, or
// at least the last seven, agree). Short numbers of fewer than seven digits match only
// exactly. The longest agreement wins, then the oldest contact. False when none owns it.
bool contacts_find_by_number(const std::u16string& number, std::uint32_t& oid, std::uint32_t& property);

// Whether two phone numbers are the same number by the rule above.
bool phone_numbers_match(std::u16string_view a, std::u16string_view b);

// Calls placed and contact cards shown, with their time (milliseconds since 1970, UTC).
struct PlacedCall {
    std::int64_t time_ms = 0;
    std::u16string number;
};
struct ShownContact {
    std::int64_t time_ms = 0;
    std::uint32_t oid = 0;
};
bool record_placed_call(const std::u16string& number);
std::vector<PlacedCall> placed_calls();
bool record_shown_contact(std::uint32_t oid);
std::vector<ShownContact> shown_contacts();

// The change log. A watcher opens its own connection to the database of the device
// root it started under and reads the changes after the last one it saw.
bool open_contacts_database(Database& db, const std::string& path);
std::string contacts_database_path();
std::int64_t last_contact_change(Database& db);
std::vector<ContactChangeRecord> contact_changes_after(Database& db, std::int64_t sequence);

}  // namespace device
