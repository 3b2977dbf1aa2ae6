/*
 * Serves the contacts service and the exports of its two built-in libraries.
 * PimApplication::create only succeeds while "pimstore.dll" is in the module table, and logon only
 * checks that the contacts database opens. folder_items and item_from_oid hand out PimItems and
 * PimItem objects that hold object ids alone, so every property read fetches the contact again
 * through contacts_get and copies the requested values with fill_props. set_folder_property
 * replaces the ContactsWatcher that posts changes to the logged-on window. pimstore_exports and
 * phone_exports give find_matching_contact and phone_make_call to the module table.
 */
#include "device/pim.h"

#include "device/contacts_db.h"
#include "device/modules.h"
#include "device/screen/screen.h"

namespace device {
namespace {

// A count of zero needs no ids and succeeds without writing anything. With count 3 and a buffer of
// size 1, the call fails unless kReallocateBuffer is set, in which case the buffer grows to 3;
// entries past count in a larger buffer are left as they were.
bool fill_props(const StoredContact& contact, std::uint32_t flags, const std::uint32_t* ids, int count,
                PimPropBuffer& buffer) {
    if (count < 0 || (count > 0 && !ids)) return false;
    const auto needed = static_cast<std::size_t>(count);
    if (buffer.size() < needed) {
        if ((flags & kReallocateBuffer) == 0) return false;
        buffer.resize(needed);
    }
    for (std::size_t i = 0; i < needed; ++i) {
        PimPropValue& value = buffer[i];
        // Each entry is reset so that text or flags from an earlier call cannot linger in a reused
        // buffer.
        value = PimPropValue{};
        value.property = ids[i];
        // The object id is not in the stored properties: it comes from the contact itself and goes
        // in number, not text.
        if (ids[i] == contact_property::kOid) {
            value.number = contact.oid;
            continue;
        }
        auto it = contact.properties.find(ids[i]);
        // A missing property keeps an empty text and is marked only by the flag.
        if (it == contact.properties.end())
            value.flags = kPimPropNotFound;
        else
            value.text = it->second;
    }
    return true;
}

std::int32_t find_matching_contact(PimApplication* application, const char16_t* number, std::uint32_t flags,
                                   std::unique_ptr<PimItem>* item, std::uint32_t* property) {
    // The application is only checked for null; the search goes straight to the contacts database.
    if (!application || !number || !item || (flags & kFindPhoneNumber) == 0) return -1;
    std::uint32_t oid = 0, found_property = 0;
    if (!contacts_find_by_number(number, oid, found_property)) return 1;
    *item = std::make_unique<PimItem>(oid);
    // The property out-parameter is optional; item is not.
    if (property) *property = found_property;
    return 0;
}

std::int32_t phone_make_call(const PhoneMakeCallInfo* info) {
    // The size must match exactly, so a caller built with a different layout of the structure is
    // refused.
    if (!info || info->size != sizeof(PhoneMakeCallInfo) || !info->destination) return -1;
    const std::u16string number(info->destination);
    // A call needs something to dial.
    if (number.find_first_of(u"0123456789") == std::u16string::npos) return -1;
    if (!record_placed_call(number)) return -1;
    another_program_in_front();  // the phone's call screen
    return 0;
}

}  // namespace

bool PimItem::get_props(std::uint32_t flags, const std::uint32_t* ids, int count, PimPropBuffer& buffer) const {
    StoredContact contact;
    // The contact is read afresh each time, so a contact deleted after the item was made fails
    // here.
    if (!contacts_get(oid_, contact)) return false;
    return fill_props(contact, flags, ids, count, buffer);
}

bool PimItem::display() const {
    StoredContact contact;
    // When the display cannot be recorded, nothing is brought to the front.
    if (!contacts_get(oid_, contact) || !record_shown_contact(oid_)) return false;
    another_program_in_front();  // the contacts program shows the card
    return true;
}

bool PimItems::get_props_at(std::int32_t position, std::uint32_t flags, const std::uint32_t* ids, int count,
                            PimPropBuffer& buffer) const {
    // Position 1 is oids_[0]; 0 and count()+1 fail. The ids are a snapshot, so a contact removed
    // since then fails in get_props instead.
    if (position < 1 || position > this->count()) return false;
    return PimItem(oids_[static_cast<std::size_t>(position - 1)]).get_props(flags, ids, count, buffer);
}

std::unique_ptr<PimApplication> PimApplication::create() {
    if (!find_module("pimstore.dll")) return nullptr;
    return std::unique_ptr<PimApplication>(new PimApplication());
}

// Logging off drops the watcher, so no change is posted once the application is gone.
PimApplication::~PimApplication() { logoff(); }

bool PimApplication::logon(MessageSink* window) {
    // A second logon without logoff fails and keeps the first window.
    if (logged_on_) return false;
    Database db;
    if (!open_contacts_database(db, contacts_database_path())) return false;
    logged_on_ = true;
    window_ = window;
    return true;
}

void PimApplication::logoff() {
    watcher_.reset();
    window_ = nullptr;
    logged_on_ = false;
}

std::unique_ptr<PimItems> PimApplication::folder_items(int folder) const {
    if (!logged_on_ || folder != kContactsFolder) return nullptr;
    std::int32_t count = 0;
    // The count only proves the database can be read; the items come from contact_oids.
    if (!contacts_count(count)) return nullptr;
    return std::make_unique<PimItems>(contact_oids());
}

std::unique_ptr<PimItem> PimApplication::item_from_oid(std::uint32_t oid) const {
    StoredContact contact;
    if (!logged_on_ || !contacts_get(oid, contact)) return nullptr;
    return std::make_unique<PimItem>(oid);
}

bool PimApplication::set_folder_property(int folder, std::uint32_t property, std::uint32_t value) {
    if (!logged_on_ || folder != kContactsFolder || property != kFolderNotificationProperty) return false;
    // Any earlier watcher goes first, so a failure below leaves notifications off, not as they
    // were.
    watcher_.reset();
    // A value with neither notification bit only stops them.
    if ((value & (kNotifyLocal | kNotifyRemote)) == 0) return true;
    // Switching notifications on needs the window given at logon.
    if (!window_) return false;
    auto watcher = std::make_unique<ContactsWatcher>(*window_, value);
    if (!watcher->ok()) return false;
    watcher_ = std::move(watcher);
    return true;
}

std::map<std::string, void*> pimstore_exports() {
    return {{"FindMatchingContact", reinterpret_cast<void*>(&find_matching_contact)}};
}

std::map<std::string, void*> phone_exports() {
    return {{"PhoneMakeCall", reinterpret_cast<void*>(&phone_make_call)}};
}

}  // namespace device
