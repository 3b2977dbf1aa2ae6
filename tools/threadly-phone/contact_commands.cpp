// threadly-phone contact commands: what a person does in the phone's address book,
// and the calls the phone placed.
#include "device/contacts_db.h"
#include "device/device_root.h"
#include "device/problem.h"
#include "platform/text.h"
#include "tools/common/command_line.h"

#include <ctime>
#include <iostream>
#include <sstream>

namespace {

using tools::Arguments;
using tools::CommandRegistration;
using tools::Failure;
using tools::UsageError;

namespace cp = device::contact_property;

// Pairs a command-line option with the contact property it sets. The same name is the option, the
// JSON key in contact_json and the key= label in contact_line, so renaming one entry changes all
// three.
struct ContactOption {
    const char* name;  // option without "--", also the JSON key
    // A device::contact_property id: the key under which read_properties stores the option's value
    // and field_text looks it up.
    std::uint32_t property;
};

// Drives option parsing, JSON output and line output alike, in this order. A new entry gives a new
// option and a new output field, but kFieldOptions is written out by hand and does not follow the
// table.
constexpr ContactOption kOptions[] = {
    {"first", cp::kFirstName},
    {"middle", cp::kMiddleName},
    {"last", cp::kLastName},
    {"suffix", cp::kSuffix},
    {"nickname", cp::kNickName},
    {"company", cp::kCompany},
    {"department", cp::kDepartment},
    {"job-title", cp::kJobTitle},
    {"mobile", cp::kMobileTel},
    {"work", cp::kBusinessTel},
    {"work2", cp::kBusiness2Tel},
    {"home", cp::kHomeTel},
    {"home2", cp::kHome2Tel},
    {"car", cp::kCarTel},
    {"radio", cp::kRadioTel},
    {"main", cp::kCompanyMainTel},
    {"assistant", cp::kAssistantTel},
    {"assistant-name", cp::kAssistantName},
    {"pager", cp::kPagerNumber},
    {"work-fax", cp::kBusinessFax},
    {"home-fax", cp::kHomeFax},
    {"web", cp::kWebPage},
};

// The three e-mail slots, filled in order: the first non-empty --email goes to kEmail1, the second
// to kEmail2, and so on. read_properties and both output functions walk them in this order.
constexpr std::uint32_t kEmails[] = {cp::kEmail1, cp::kEmail2, cp::kEmail3};

// Usage text shared by contact add and contact edit. --email may be given more than once, and at
// most three non-empty values are accepted.
const std::string kFieldOptions =
    "[--first S] [--last S] [--company S] [--mobile N] [--home N] [--home2 N] [--work N] [--work2 N] [--car N]"
    " [--radio N] [--main N] [--assistant N] [--email S]... [--pager N] [--middle S] [--suffix S] [--nickname S]"
    " [--department S] [--job-title S] [--assistant-name S] [--work-fax N] [--home-fax N] [--web S] [--synced]";

// The properties the options give. When editing, a given --email list replaces all
// three addresses (one empty value removes them all).
device::ContactProperties read_properties(Arguments& args, bool editing) {
    device::ContactProperties properties;
    // Only options actually given enter the map. An option given as an empty string still enters
    // with an empty value, which contact add later drops and contact edit hands to contacts_update
    // as it is.
    for (const ContactOption& option : kOptions)
        if (auto value = args.option(std::string("--") + option.name))
            properties[option.property] = threadly::to_utf16(*value);
    // All --email values, in the order given. Empty ones are skipped below, so --email '' counts
    // as given but fills no slot.
    const std::vector<std::string> given = args.options("--email");
    std::vector<std::string> emails;
    for (const std::string& email : given)
        if (!email.empty()) emails.push_back(email);
    // The limit is checked after empties are dropped: four --email values of which one is empty
    // are accepted.
    if (emails.size() > std::size(kEmails)) throw UsageError("a contact has at most 3 e-mail addresses");
    for (std::size_t i = 0; i < emails.size(); ++i) properties[kEmails[i]] = threadly::to_utf16(emails[i]);
    // On edit, each slot past the given addresses is set empty. For example, two addresses leave
    // kEmail3 empty, and a single empty --email empties all three. With no --email at all, the
    // e-mail slots stay out of the map.
    if (editing && !given.empty())
        for (std::size_t i = emails.size(); i < std::size(kEmails); ++i) properties[kEmails[i]] = u"";
    return properties;
}

// Accepts 1 to 0x7FFFFFFF. Zero and anything past the signed 32-bit range are usage errors before
// the device is touched, so the cast below cannot wrap.
std::uint32_t parse_oid(const std::string& text) {
    const std::uint64_t oid = tools::parse_number(text, "OID");
    if (oid == 0 || oid > 0x7FFFFFFF) throw UsageError("OID must be a contact's object id, not '" + text + "'");
    return static_cast<std::uint32_t>(oid);
}

// Formats a millisecond time as UTC to whole seconds, dropping the milliseconds: 1500 becomes
// 1970-01-01T00:00:01Z. The division truncates toward zero, so -1500 gives 1969-12-31T23:59:59Z.
// The buffer is ample for the 20-character result.
std::string iso_time(std::int64_t time_ms) {
    const std::time_t seconds = static_cast<std::time_t>(time_ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

// A missing property and an empty one both give an empty string, so every caller treats them alike
// and skips them.
std::string field_text(const device::StoredContact& contact, std::uint32_t property) {
    auto it = contact.properties.find(property);
    return it == contact.properties.end() ? std::string() : threadly::to_utf8(it->second);
}

// Builds one JSON object. The oid always comes first, then each non-empty option field under its
// option name, then an email array of the non-empty slots (possibly []), then file_as, which is
// always written and is empty when absent.
std::string contact_json(const device::StoredContact& contact) {
    std::ostringstream out;
    out << "{\"oid\":" << contact.oid;
    for (const ContactOption& option : kOptions) {
        const std::string text = field_text(contact, option.property);
        if (!text.empty()) out << "," << tools::json_string(std::string(option.name)) << ":" << tools::json_string(text);
    }
    out << ",\"email\":[";
    // Tracks whether a comma is due. Empty slots are skipped, so the first address written may
    // come from any slot.
    bool first = true;
    for (std::uint32_t property : kEmails) {
        const std::string text = field_text(contact, property);
        if (text.empty()) continue;
        out << (first ? "" : ",") << tools::json_string(text);
        first = false;
    }
    out << "],\"file_as\":" << tools::json_string(field_text(contact, cp::kFileAs)) << "}";
    return out.str();
}

// Fields are escaped one by one: the tabs between them stay tabs.
std::string contact_line(const device::StoredContact& contact) {
    // Shadows the file-level field_text with a version that passes the text through
    // tools::printable. ::field_text reaches the outer one, and every call below in this function
    // escapes.
    auto field_text = [](const device::StoredContact& c, std::uint32_t property) {
        return tools::printable(::field_text(c, property));
    };
    // The oid and file_as form the first two columns; file_as is written even when empty, so the
    // second column is always present.
    std::string line = std::to_string(contact.oid) + "\t" + field_text(contact, cp::kFileAs);
    for (const ContactOption& option : kOptions) {
        // First and last names appear in the JSON form but are left out of the line form's
        // key=value fields.
        if (option.property == cp::kFirstName || option.property == cp::kLastName) continue;
        const std::string text = field_text(contact, option.property);
        if (!text.empty()) line += std::string("\t") + option.name + "=" + text;
    }
    for (std::uint32_t property : kEmails) {
        const std::string text = field_text(contact, property);
        if (!text.empty()) line += "\temail=" + text;
    }
    return line;
}

// As in every command here, the flag and the options are taken before positional is called.
const CommandRegistration contact_add("contact add", "contact add " + kFieldOptions, [](Arguments& args) {
    const bool synced = args.flag("--synced");
    device::ContactProperties properties = read_properties(args, false);
    args.positional(0, "contact add " + kFieldOptions);
    // An empty option adds nothing.
    std::erase_if(properties, [](const auto& entry) { return entry.second.empty(); });
    // Init runs before the add and its result is ignored, so a root that cannot be created
    // surfaces as the oid-0 failure below.
    device::init();
    const std::uint32_t oid = device::contacts_add(properties, synced);
    // contacts_add reports failure with oid 0, the same value parse_oid refuses as an id.
    if (oid == 0) throw Failure("cannot add the contact to " + device::contacts_database_path());
    std::cout << oid << "\n";
    return 0;
});

// Unlike add, there is no init and empty values are not dropped: they reach contacts_update with
// the rest, and an unknown oid fails as no contact.
const CommandRegistration contact_edit("contact edit", "contact edit OID " + kFieldOptions, [](Arguments& args) {
    const bool synced = args.flag("--synced");
    const device::ContactProperties properties = read_properties(args, true);
    auto words = args.positional(1, "contact edit OID " + kFieldOptions);
    const std::uint32_t oid = parse_oid(words[0]);
    if (!device::contacts_update(oid, properties, synced)) throw Failure("no contact " + words[0]);
    return 0;
});

// --synced is passed through to contacts_remove, as add and edit pass it on.
const CommandRegistration contact_remove("contact remove", "contact remove OID [--synced]", [](Arguments& args) {
    const bool synced = args.flag("--synced");
    auto words = args.positional(1, "contact remove OID [--synced]");
    if (!device::contacts_remove(parse_oid(words[0]), synced)) throw Failure("no contact " + words[0]);
    return 0;
});

// clear_problem runs first, so last_problem afterwards reflects only this read. If it is still
// empty, the database path is named instead.
const CommandRegistration contact_list("contact list", "contact list [--json]", [](Arguments& args) {
    const bool json = args.flag("--json");
    args.positional(0, "contact list [--json]");
    device::clear_problem();
    std::vector<device::StoredContact> contacts;
    if (!device::read_contacts(contacts)) {
        const std::string& why = device::last_problem();
        throw Failure("cannot read the contacts: " + (why.empty() ? device::contacts_database_path() : why));
    }
    if (json) {
        std::cout << "[";
        // Each object sits on its own line after the bracket; an empty list prints [] on one line.
        for (std::size_t i = 0; i < contacts.size(); ++i) std::cout << (i ? ",\n" : "\n") << contact_json(contacts[i]);
        std::cout << (contacts.empty() ? "]\n" : "\n]\n");
    } else {
        for (const auto& contact : contacts) std::cout << contact_line(contact) << "\n";
    }
    return 0;
});

// Shared by contact calls and calls. The usage text given to positional names contact calls for
// both.
int list_calls(Arguments& args) {
    const bool json = args.flag("--json");
    args.positional(0, "contact calls [--json]");
    const auto calls = device::placed_calls();
    if (json) {
        std::cout << "[";
        for (std::size_t i = 0; i < calls.size(); ++i)
            std::cout << (i ? ",\n" : "\n") << "{\"time\":" << tools::json_string(iso_time(calls[i].time_ms))
                      << ",\"time_ms\":" << calls[i].time_ms << ",\"number\":" << tools::json_string(calls[i].number)
                      << "}";
        std::cout << (calls.empty() ? "]\n" : "\n]\n");
    } else {
        for (const auto& call : calls) std::cout << iso_time(call.time_ms) << "\t" << threadly::to_utf8(call.number) << "\n";
    }
    return 0;
}

// The same handler is registered under two names, so both commands behave identically.
const CommandRegistration contact_calls("contact calls", "contact calls [--json]", list_calls);
const CommandRegistration calls("calls", "calls [--json]", list_calls);

// Lists the shown_contacts entries as a time and a contact oid, in the same two output forms as
// list_calls.
const CommandRegistration contact_shown("contact shown", "contact shown [--json]", [](Arguments& args) {
    const bool json = args.flag("--json");
    args.positional(0, "contact shown [--json]");
    const auto shown = device::shown_contacts();
    if (json) {
        std::cout << "[";
        for (std::size_t i = 0; i < shown.size(); ++i)
            std::cout << (i ? ",\n" : "\n") << "{\"time\":" << tools::json_string(iso_time(shown[i].time_ms))
                      << ",\"time_ms\":" << shown[i].time_ms << ",\"oid\":" << shown[i].oid << "}";
        std::cout << (shown.empty() ? "]\n" : "\n]\n");
    } else {
        for (const auto& entry : shown) std::cout << iso_time(entry.time_ms) << "\t" << entry.oid << "\n";
    }
    return 0;
});

}  // namespace
