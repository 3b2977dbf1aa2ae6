// The device's personal-information service, as the contacts library serves it to
// programs: an application object that a program logs on with a window, the contacts
// folder's items read by position, items read by object id, the folder property
// that switches change notifications on, and the exports of "pimstore.dll"
// ("FindMatchingContact") and "phone.dll" ("PhoneMakeCall").
#pragma once

#include "device/contacts_watcher.h"
#include "device/message_queue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace device {

// One returned property. flags has kPimPropNotFound when the item lacks it.
struct PimPropValue {
    std::uint32_t property = 0;
    std::uint16_t flags = 0;
    std::uint32_t number = 0;  // 32-bit values (the object id)
    std::u16string text;       // wide strings
};
inline constexpr std::uint16_t kPimPropNotFound = 0x100;

// The property-reading calls fill a caller's buffer; with kReallocateBuffer the
// service may grow it, otherwise a buffer too small fails the call.
inline constexpr std::uint32_t kReallocateBuffer = 1;
using PimPropBuffer = std::vector<PimPropValue>;

// The folder property that switches change notifications on (kNotifyLocal,
// kNotifyRemote) and the contacts folder's number.
inline constexpr std::uint32_t kFolderNotificationProperty = 0x10010013;
inline constexpr int kContactsFolder = 10;

// One contact, by its object id.
class PimItem {
public:
    explicit PimItem(std::uint32_t oid) : oid_(oid) {}
    std::uint32_t oid() const { return oid_; }
    // One value per requested identifier, in request order. False when the contact no
    // longer exists or the buffer is too small without kReallocateBuffer.
    bool get_props(std::uint32_t flags, const std::uint32_t* ids, int count, PimPropBuffer& buffer) const;
    // Shows the contact's card (recorded by the device).
    bool display() const;

private:
    std::uint32_t oid_;
};

// The contacts folder's items as they were when the collection was taken.
class PimItems {
public:
    explicit PimItems(std::vector<std::uint32_t> oids) : oids_(std::move(oids)) {}
    std::int32_t count() const { return static_cast<std::int32_t>(oids_.size()); }
    // Properties of the item at a 1-based position, as PimItem::get_props.
    bool get_props_at(std::int32_t position, std::uint32_t flags, const std::uint32_t* ids, int count,
                      PimPropBuffer& buffer) const;

private:
    std::vector<std::uint32_t> oids_;
};

class PimApplication {
public:
    // The application object; null when "pimstore.dll" is not on the device.
    static std::unique_ptr<PimApplication> create();
    ~PimApplication();

    // A window receives the change notifications once they are switched on; null for none.
    bool logon(MessageSink* window);
    void logoff();

    // The items of a default folder (only the contacts folder here); null on failure.
    std::unique_ptr<PimItems> folder_items(int folder) const;
    std::unique_ptr<PimItem> item_from_oid(std::uint32_t oid) const;
    // Writes a property of a default folder; kFolderNotificationProperty starts or stops
    // the posting of changes to the logged-on window.
    bool set_folder_property(int folder, std::uint32_t property, std::uint32_t value);

private:
    PimApplication() = default;
    bool logged_on_ = false;
    MessageSink* window_ = nullptr;
    std::unique_ptr<ContactsWatcher> watcher_;
};

// "FindMatchingContact": the contact owning a number. flags must include
// kFindPhoneNumber. 0 with the item, 1 when no contact owns the number, negative on
// failure.
inline constexpr std::uint32_t kFindPhoneNumber = 1;
using FindMatchingContactFunction = std::int32_t (*)(PimApplication* application, const char16_t* number,
                                                     std::uint32_t flags, std::unique_ptr<PimItem>* item,
                                                     std::uint32_t* property);

// "PhoneMakeCall": places a voice call to the destination; 0 when the call is placed.
struct PhoneMakeCallInfo {
    std::uint32_t size = sizeof(PhoneMakeCallInfo);
    std::uint32_t flags = 0;
    const char16_t* destination = nullptr;
    const char16_t* application_name = nullptr;
    const char16_t* called_party = nullptr;
    const char16_t* comment = nullptr;
};
inline constexpr std::uint32_t kMakeCallDefault = 1;
using PhoneMakeCallFunction = std::int32_t (*)(const PhoneMakeCallInfo* info);

// The exports of the two built-in libraries (see modules.h).
std::map<std::string, void*> pimstore_exports();
std::map<std::string, void*> phone_exports();

}  // namespace device
