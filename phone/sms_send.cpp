// Writing messages into the store: creating one in a folder (restore) and sending one
// through the Outbox.
#include "phone/sms_store.h"

#include "platform/log.h"
#include "platform/registry.h"
#include "platform/time.h"

namespace threadly {
namespace {

// The store's SMS transport codes every message this program creates as UCS-2,
// whatever characters it holds. A failure here does not stop the creation.
void ask_for_unicode(device::Message& message) {
    // Looks up the tag of the named property in the kPsMapi set, creating it if needed; when the
    // lookup fails or returns no tag the message is left as it is.
    std::vector<std::uint32_t> tags;
    const device::NamedProperty name{device::kPsMapi, u"SMS:Unicode"};
    if (message.get_ids_from_names({name}, device::kMapiCreate, tags) != device::kOk || tags.empty()) return;
    // The returned tag carries no type, so it is rebuilt as a boolean tag with the same property
    // id and set to 1.
    const std::uint32_t tag = device::prop_tag(device::kTypeBoolean, device::prop_id(tags.front()));
    message.set_props({device::PropValue::of_number(tag, 1)});
}

// One row per correspondent, each a To recipient with address type "SMS"; no correspondents give
// an empty row set.
device::RowSet address_list(const std::vector<Correspondent>& recipients) {
    device::RowSet list;
    list.reserve(recipients.size());
    for (const Correspondent& r : recipients) {
        list.push_back({
            device::PropValue::of_number(device::kPrRecipientType, device::kMapiTo),
            device::PropValue::of_text(device::kPrAddrType, u"SMS"),
            device::PropValue::of_text(device::kPrDisplayName, r.name),
            device::PropValue::of_text(device::kPrEmailAddress, r.address),
        });
    }
    return list;
}

}  // namespace

// Any value other than the two report kinds, NotAReport included, gives the plain SMS class;
// read_header and take_record map the report classes back.
std::u16string message_class_for(std::int32_t report_kind) {
    if (report_kind == DeliveryReport) return u"REPORT.IPM.SMStext.DR";
    if (report_kind == NonDeliveryReport) return u"REPORT.IPM.SMStext.NDR";
    return u"IPM.SMStext";
}

// An index with no open folder fails like a failed creation. On a later failure output still holds
// the created object, which this function returns false about without deleting.
bool SmsStore::create_message(int folder, const Message& message, std::unique_ptr<device::Message>& output) {
    device::Folder* slot = folder_slot(folder);
    if (!slot || slot->create_message(0, output) != device::kOk || !output) {
        log() << u"CreateMessage failed\n";
        return false;
    }
    ask_for_unicode(*output);

    // A message with no recipients skips the recipient table entirely.
    if (!message.recipients().empty() &&
        output->modify_recipients(device::kModRecipAdd, address_list(message.recipients())) != device::kOk) {
        log() << u"ModifyRecipients failed\n";
        return false;
    }

    // The properties, in this order; the optional ones follow each other without gaps.
    std::vector<device::PropValue> props;
    // Nine is the most pushed: four always, the delivery request, the sender's name and address,
    // and the two times.
    props.reserve(9);
    props.push_back(device::PropValue::of_text(device::kPrSubject, message.text()));
    props.push_back(device::PropValue::of_number(device::kPrMessageStatus, device::kMsgStatusRecTypeSms));
    props.push_back(device::PropValue::of_number(device::kPrMessageFlags, message.flags));
    props.push_back(device::PropValue::of_text(device::kPrMessageClass, message_class_for(message.report_kind)));
    if (message.flags & kMessageFlagFromMe) {
        // The user's own choice in the phone's messaging settings decides.
        std::uint32_t notify = 0;
        reg_read_dword(kInboxSettingsKey, u"SMSDeliveryNotify", notify);
        log() << u"delivery_notification:" << notify << u"\n";
        // Only the low 16 bits are stored: a value of 0x10001 becomes a request of 1.
        props.push_back(device::PropValue::of_number(device::kPrProofOfDeliveryRequested, notify & 0xFFFF));
    }
    if (!message.sender().name.empty())
        props.push_back(device::PropValue::of_text(device::kPrSenderName, message.sender().name));
    if (!message.sender().address.empty())
        props.push_back(device::PropValue::of_text(device::kPrSenderEmailAddress, message.sender().address));
    // A time of 0 writes no time at all. Otherwise both times get the same UTC value; the readers
    // take the delivery time first and fall back to the modification time.
    if (message.time != 0) {
        const std::int64_t utc = local_to_utc(message.time);
        props.push_back(device::PropValue::of_number(device::kPrMessageDeliveryTime, utc));
        props.push_back(device::PropValue::of_number(device::kPrLastModificationTime, utc));
    }
    if (output->set_props(props) != device::kOk) {
        log() << u"SetProps failed\n";
        return false;
    }
    return true;
}

// The created object is released on return, so success means only that creation and property
// setting succeeded.
bool SmsStore::create_sms(int folder, const Message& message) {
    std::unique_ptr<device::Message> created;
    if (!create_message(folder, message, created)) {
        log() << u"create_sms failed\n";
        return false;
    }
    return true;
}

bool SmsStore::send_sms(const std::vector<Correspondent>& recipients, const std::u16string& text) {
    Message message;
    message.details().recipients = recipients;
    message.details().text = text;
    // From-me and unsent flags with no time: create_message adds the delivery-notification request
    // and writes no time.
    message.flags = kMessageFlagFromMe | kMessageFlagUnsent;
    message.report_kind = NotAReport;
    message.time = 0;
    std::unique_ptr<device::Message> created;
    if (!create_message(Outbox, message, created)) {
        log() << u"create_sms failed\n";
        return false;
    }
    // created is not null here, because create_message fails when creation gives no object.
    if (created->submit_message(0) != device::kOk) {
        log() << u"SubmitMessage failed\n";
        return false;
    }
    return true;
}

}  // namespace threadly
