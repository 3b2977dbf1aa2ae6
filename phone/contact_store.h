// The phone's address book as the program sees it: contacts read all at once, one by
// object id or by phone number, change notifications passed to a listener, a
// contact's card shown and voice calls placed.
#pragma once

#include "device/message_queue.h"
#include "device/pim.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace threadly {

enum ContactFieldClass : std::int32_t {
    FieldClassTelephone = 0,  // types 0 to 8
    FieldClassEmail = 1,      // types 9 to 11
    FieldClassWebPage = 2,    // type 12
    FieldClassOther = 4,      // negative types and types from 13
};

// Field types, in the order of the contact's fields; the index into the names of
// contact_field_type_name.
enum ContactFieldType : std::int32_t {
    kFieldTypeMobile, kFieldTypeBusinessTel, kFieldTypeBusiness2Tel, kFieldTypeHomeTel, kFieldTypeHome2Tel,
    kFieldTypeCarTel, kFieldTypeRadioTel, kFieldTypeCompanyMainTel, kFieldTypeAssistantTel,  // telephones
    kFieldTypeEmail1, kFieldTypeEmail2, kFieldTypeEmail3,                                      // e-mail
    kFieldTypeWebPage,
    kFieldTypeMiddleName, kFieldTypeSuffix, kFieldTypeNickName, kFieldTypeDepartment, kFieldTypeJobTitle,
    kFieldTypeAssistantName, kFieldTypeBusinessFax, kFieldTypeHomeFax, kFieldTypePagerNumber, kFieldTypeFileAs,
    kFieldTypeUnknown,
    kFieldTypeCount
};
static_assert(kFieldTypeUnknown == 23 && kFieldTypeCount == 24);

// "Mobile", "BusinessTel", ... "FileAs", "Unknown"; "Unknown" for a type out of range.
const char16_t* contact_field_type_name(std::int32_t field_type);
std::int32_t contact_field_class(std::int32_t field_type);

struct ContactField {
    std::int32_t field_class = FieldClassOther;
    std::int32_t field_type = kFieldTypeUnknown;
    std::u16string text;
};

struct Contact {
    std::uint32_t oid = 0;
    std::u16string first_name;
    std::u16string last_name;
    std::u16string company;
    std::vector<ContactField> fields;  // present fields, in the order of the property request
};

// Fills a contact from the values of the 27-property request (a value flagged
// device::kPimPropNotFound is absent). Fewer values leave the rest absent.
void fill_contact(const device::PimPropValue* values, std::size_t count, Contact& contact);

class ContactStore;

class ContactListener {
public:
    virtual ~ContactListener() = default;
    virtual void on_contact_added(ContactStore& source, const Contact& contact) = 0;
    virtual void on_contacts_progress(ContactStore& source, std::int32_t index, std::int32_t count) = 0;
    virtual void on_contact_changed(ContactStore& source, std::uint32_t oid) = 0;
    virtual void on_contact_removed(ContactStore& source, std::uint32_t oid) = 0;
};

// Where change notifications are posted: the program's main window.
using WindowHandle = device::MessageSink*;

// The notification messages on_pim_message handles.
inline constexpr std::uint32_t PIM_ITEM_CREATED_LOCAL = device::kPimItemCreatedLocal;
inline constexpr std::uint32_t PIM_ITEM_DELETED_LOCAL = device::kPimItemDeletedLocal;
inline constexpr std::uint32_t PIM_ITEM_CHANGED_LOCAL = device::kPimItemChangedLocal;
inline constexpr std::uint32_t PIM_ITEM_CREATED_REMOTE = device::kPimItemCreatedRemote;
inline constexpr std::uint32_t PIM_ITEM_DELETED_REMOTE = device::kPimItemDeletedRemote;
inline constexpr std::uint32_t PIM_ITEM_CHANGED_REMOTE = device::kPimItemChangedRemote;

// One per chat engine. Without the contacts service every operation fails quietly.
class ContactStore {
public:
    // The listener is not owned; it must outlive the store.
    explicit ContactStore(ContactListener* listener);
    virtual ~ContactStore();
    ContactStore(const ContactStore&) = delete;
    ContactStore& operator=(const ContactStore&) = delete;

    // Asks for change notifications of the contacts folder, posted to the window.
    virtual bool watch_contacts(WindowHandle window);
    // Every contact; the list is resized to the number of contacts first, and an entry
    // that cannot be read stays default-constructed. Progress every 25 contacts.
    virtual void enumerate_contacts(std::vector<Contact>& output);
    virtual bool read_contact(std::uint32_t oid, Contact& output);
    virtual bool find_contact_by_phone(const std::u16string& number, Contact& output);
    // A posted notification message with the item's object id; returns 0.
    virtual std::int32_t on_pim_message(std::uint32_t message, std::uint64_t oid);
    virtual void show_contact(std::uint32_t oid);
    virtual bool make_call(const std::u16string& number);

    bool available() const { return application_ != nullptr; }

private:
    bool read_item(const device::PimItem& item, Contact& output);

    WindowHandle window_ = nullptr;
    device::PimPropBuffer buffer_;  // reused from item to item
    std::unique_ptr<device::PimApplication> application_;
    ContactListener* listener_ = nullptr;
};

}  // namespace threadly
