/*
 * Reads contacts from the device's contact database into Contact records and reports changes to a
 * ContactListener. Every read uses the one property request kContactRequest, and fill_contact
 * turns the returned values into a contact's oid, names and list of present fields. The store
 * holds one logged-on session. watch_contacts swaps it for a session tied to a window so that the
 * folder's change notices arrive, and on_pim_message turns those notices into listener calls.
 * Phone lookup and calling use functions looked up by name in device libraries.
 */
#include "phone/contact_store.h"

#include "device/contacts_db.h"
#include "platform/log.h"
#include "platform/programs.h"

namespace threadly {
namespace {

namespace cp = device::contact_property;

// Every contact is read with this one request; positions 4 to 22 are the stored
// fields, field type = position - 4; positions 23 to 26 are requested but not kept.
constexpr std::uint32_t kContactRequest[] = {
    cp::kOid,          cp::kFirstName,    cp::kLastName,    cp::kCompany,        cp::kMobileTel,
    cp::kBusinessTel,  cp::kBusiness2Tel, cp::kHomeTel,     cp::kHome2Tel,       cp::kCarTel,
    cp::kRadioTel,     cp::kCompanyMainTel, cp::kAssistantTel, cp::kEmail1,       cp::kEmail2,
    cp::kEmail3,       cp::kWebPage,      cp::kMiddleName,  cp::kSuffix,         cp::kNickName,
    cp::kDepartment,   cp::kJobTitle,     cp::kAssistantName, cp::kBusinessFax,   cp::kHomeFax,
    cp::kPagerNumber,  cp::kFileAs,
};
constexpr int kRequestSize = static_cast<int>(std::size(kContactRequest));
// The field positions below depend on this count and order. Changing the request means revisiting
// kFirstField, kLastField and kFieldTypeNames together.
static_assert(kRequestSize == 27);
constexpr std::size_t kFirstField = 4;
constexpr std::size_t kLastField = 22;

// Indexed by field type, in request order: request position 4 (mobile) is entry 0 and position 22
// (assistant name) is entry 18. The last entry serves any type out of range.
constexpr const char16_t* kFieldTypeNames[kFieldTypeCount] = {
    u"Mobile",     u"BusinessTel", u"Business2Tel",  u"HomeTel",       u"Home2Tel",    u"CarTel",
    u"RadioTel",   u"CompanyMainTel", u"AssistantTel", u"Email1",      u"Email2",      u"Email3",
    u"WebPage",    u"MiddleName",  u"Suffix",        u"NickName",      u"Department",  u"JobTitle",
    u"AssistantName", u"BusinessFax", u"HomeFax",    u"PagerNumber",   u"FileAs",      u"Unknown",
};

constexpr int kProgressStep = 25;

// A property flagged as not found counts as absent and is skipped, not stored as an empty text.
bool present(const device::PimPropValue& value) { return (value.flags & device::kPimPropNotFound) == 0; }

// "PhoneMakeCall" wants the number as a terminated text that lives through the call.
std::int32_t place_call(device::PhoneMakeCallFunction call, const std::u16string& number) {
    device::PhoneMakeCallInfo info;
    info.size = sizeof info;
    info.flags = device::kMakeCallDefault;
    info.destination = number.c_str();
    return call(&info);
}

}  // namespace

// Any type outside [0, kFieldTypeCount) falls back to the unknown entry's name, so callers may
// pass unchecked types.
const char16_t* contact_field_type_name(std::int32_t field_type) {
    if (field_type < 0 || field_type >= kFieldTypeCount) return kFieldTypeNames[kFieldTypeUnknown];
    return kFieldTypeNames[field_type];
}

// Relies on the telephone types and the e-mail types each forming one contiguous range. Any type
// outside them that is not the web page is Other.
std::int32_t contact_field_class(std::int32_t field_type) {
    if (field_type >= kFieldTypeMobile && field_type <= kFieldTypeAssistantTel) return FieldClassTelephone;
    if (field_type >= kFieldTypeEmail1 && field_type <= kFieldTypeEmail3) return FieldClassEmail;
    if (field_type == kFieldTypeWebPage) return FieldClassWebPage;
    return FieldClassOther;
}

// A buffer shorter than the request just leaves the later positions absent. The oid is overwritten
// only when present, while the three names are reset to empty when absent.
void fill_contact(const device::PimPropValue* values, std::size_t count, Contact& contact) {
    auto value_at = [&](std::size_t position) -> const device::PimPropValue* {
        return position < count && present(values[position]) ? &values[position] : nullptr;
    };
    if (const auto* oid = value_at(0)) contact.oid = oid->number;
    const auto* first = value_at(1);
    const auto* last = value_at(2);
    const auto* company = value_at(3);
    contact.first_name = first ? first->text : std::u16string();
    contact.last_name = last ? last->text : std::u16string();
    contact.company = company ? company->text : std::u16string();

    // Counting first sizes the field list once, so it holds exactly the present fields in request
    // order. For example, values at positions 4, 7 and 13 give three fields of types 0, 3 and 9.
    std::size_t present_fields = 0;
    for (std::size_t position = kFirstField; position <= kLastField; ++position)
        if (value_at(position)) ++present_fields;
    contact.fields.resize(present_fields);
    std::size_t next = 0;
    for (std::size_t position = kFirstField; position <= kLastField; ++position) {
        const auto* value = value_at(position);
        if (!value) continue;
        ContactField& field = contact.fields[next++];
        field.field_type = static_cast<std::int32_t>(position - kFirstField);
        field.field_class = contact_field_class(field.field_type);
        field.text = value->text;
    }
}

// When the session cannot be created or logged on, application_ stays empty and the reading
// methods return nothing.
ContactStore::ContactStore(ContactListener* listener) : listener_(listener) {
    auto application = device::PimApplication::create();
    if (application && application->logon(nullptr)) application_ = std::move(application);
}

ContactStore::~ContactStore() {
    if (application_) application_->logoff();
}

// A second session is logged on with the window and asked for local and remote notices on the
// contacts folder. It replaces the current session only when both steps succeed, so on failure the
// old session stays in use.
bool ContactStore::watch_contacts(WindowHandle window) {
    if (!application_) return false;
    auto watching = device::PimApplication::create();
    if (!watching) return false;
    if (!watching->logon(window) ||
        !watching->set_folder_property(device::kContactsFolder, device::kFolderNotificationProperty,
                                       device::kNotifyLocal | device::kNotifyRemote)) {
        watching->logoff();
        return false;
    }
    application_->logoff();
    application_ = std::move(watching);
    window_ = window;
    return true;
}

// The output is sized to the folder's item count first. An item whose properties cannot be read
// then stays a default Contact at its own position instead of shifting the others.
void ContactStore::enumerate_contacts(std::vector<Contact>& output) {
    if (!application_) return;
    const auto items = application_->folder_items(device::kContactsFolder);
    if (!items) return;
    const std::int32_t count = items->count();
    output.assign(static_cast<std::size_t>(count), Contact{});
    for (std::int32_t i = 0; i < count; ++i) {
        // Items are addressed from 1, hence i + 1. The member buffer_ is reused for every item and
        // may be reallocated by the call.
        if (!items->get_props_at(i + 1, device::kReallocateBuffer, kContactRequest, kRequestSize, buffer_) ||
            buffer_.empty())
            continue;
        fill_contact(buffer_.data(), buffer_.size(), output[static_cast<std::size_t>(i)]);
        // Progress is reported on every 25th item starting with the first. With 60 items it comes
        // at 0, 25 and 50, and never at the end.
        if (i % kProgressStep == 0 && listener_) listener_->on_contacts_progress(*this, i, count);
    }
}

bool ContactStore::read_item(const device::PimItem& item, Contact& output) {
    // Uses its own buffer rather than buffer_, so single reads from read_contact and
    // find_contact_by_phone leave the enumeration buffer alone.
    device::PimPropBuffer values;
    if (!item.get_props(device::kReallocateBuffer, kContactRequest, kRequestSize, values) || values.empty())
        return false;
    fill_contact(values.data(), values.size(), output);
    return true;
}

bool ContactStore::read_contact(std::uint32_t oid, Contact& output) {
    if (!application_) return false;
    const auto item = application_->item_from_oid(oid);
    return item && read_item(*item, output);
}

bool ContactStore::find_contact_by_phone(const std::u16string& number, Contact& output) {
    // Loaded on first use and kept for the life of the process.
    static ModuleHandle pimstore = nullptr;
    // A failed load leaves the handle null, so the next call tries again.
    if (!pimstore) pimstore = load_library(u"pimstore.dll");
    if (!pimstore) {
        log() << u"find_contact_by_phone: library not valid\n";
        return false;
    }
    const auto find = reinterpret_cast<device::FindMatchingContactFunction>(
        get_proc_address(pimstore, "FindMatchingContact"));
    if (!find) {
        log() << u"find_contact_by_phone: no function\n";
        return false;
    }
    std::unique_ptr<device::PimItem> item;
    std::uint32_t property = 0;
    // A contact removed between the match and the read is no match: the output is
    // only ever a contact that was read.
    if (find(application_.get(), number.c_str(), device::kFindPhoneNumber, &item, &property) == 0 && item &&
        read_item(*item, output))
        return true;
    log() << u"find_contact_by_phone: bad result\n";
    return false;
}

std::int32_t ContactStore::on_pim_message(std::uint32_t message, std::uint64_t param) {
    // The notice's parameter carries the item's oid in its low 32 bits.
    const auto oid = static_cast<std::uint32_t>(param);
    // Each case logs the ticks it took. The log text names the local message for local and remote
    // notices alike.
    const std::uint32_t started = tick_count();
    switch (message) {
        case PIM_ITEM_CREATED_LOCAL:
        case PIM_ITEM_CREATED_REMOTE: {
            Contact contact;
            // A contact that cannot be read is still announced, under its own oid.
            if (!read_contact(oid, contact)) contact = Contact{};
            contact.oid = oid;
            if (listener_) listener_->on_contact_added(*this, contact);
            log() << u"PIM_ITEM_CREATED_LOCAL = " << static_cast<std::int32_t>(tick_count() - started) << u"\n";
            break;
        }
        case PIM_ITEM_DELETED_LOCAL:
        case PIM_ITEM_DELETED_REMOTE:
            // Deleted and changed notices pass only the oid. Nothing is read here, and a deleted
            // contact could not be read anyway.
            if (listener_) listener_->on_contact_removed(*this, oid);
            log() << u"PIM_ITEM_DELETED_LOCAL = " << static_cast<std::int32_t>(tick_count() - started) << u"\n";
            break;
        case PIM_ITEM_CHANGED_LOCAL:
        case PIM_ITEM_CHANGED_REMOTE:
            if (listener_) listener_->on_contact_changed(*this, oid);
            log() << u"PIM_ITEM_CHANGED_LOCAL = " << static_cast<std::int32_t>(tick_count() - started) << u"\n";
            break;
        default:
            break;
    }
    return 0;
}

void ContactStore::show_contact(std::uint32_t oid) {
    if (!application_) return;
    // Nothing happens when the oid no longer resolves to an item.
    if (const auto item = application_->item_from_oid(oid)) item->display();
}

bool ContactStore::make_call(const std::u16string& number) {
    // phone.dll is looked up on every call; the device's built-in modules need no
    // unloading.
    const ModuleHandle phone = load_library(u"phone.dll");
    // Returns true only when the function is found and reports success by returning zero.
    const auto call = reinterpret_cast<device::PhoneMakeCallFunction>(get_proc_address(phone, "PhoneMakeCall"));
    return call && place_call(call, number) == 0;
}

}  // namespace threadly
