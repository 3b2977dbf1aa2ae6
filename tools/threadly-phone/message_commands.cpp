// threadly-phone message commands: an SMS or a delivery report arrives, the phone's own
// messaging program adds, lists, deletes and reads messages and transmits the Outbox.
#include "device/device_root.h"
#include "device/message_admin.h"
#include "device/message_store.h"
#include "device/problem.h"
#include "platform/text.h"
#include "platform/time.h"
#include "tools/common/command_line.h"
#include "tools/common/time_text.h"

#include <iostream>
#include <sstream>

namespace {

using device::SmsFolder;
using device::StoredMessage;
using tools::Arguments;
using tools::CommandRegistration;
using tools::Failure;
using tools::UsageError;

// Indexed by SmsFolder value: parse_folder casts the index to SmsFolder and the output casts the
// folder back to an index. The order here must therefore match the enum's numbering.
constexpr const char* kFolderNames[] = {"inbox", "sent", "drafts", "outbox"};
// Each delivered message is one write of its own: a million is minutes of work.
constexpr std::uint64_t kMaxRepeat = 1'000'000;

// The loop bound of 4 is the number of entries in kFolderNames.
SmsFolder parse_folder(const std::string& name) {
    for (int i = 0; i < 4; ++i)
        if (name == kFolderNames[i]) return static_cast<SmsFolder>(i);
    throw UsageError("--folder must be inbox, sent, drafts or outbox, not '" + name + "'");
}

// Without --time, the message takes the current UTC time, otherwise the parsed ISO 8601 time. Both
// are FileTime values carried as int64.
std::int64_t message_time(Arguments& args) {
    auto text = args.option("--time");
    if (!text) return static_cast<std::int64_t>(tools::utc_now());
    threadly::FileTime utc = 0;
    if (!tools::parse_iso8601(*text, utc)) throw UsageError("--time must be an ISO 8601 time, not '" + *text + "'");
    return static_cast<std::int64_t>(utc);
}

// Takes the one positional word, the message text. Every command below calls it after all its
// options are read.
std::string one_text(Arguments& args, const std::string& usage) { return args.positional(1, usage)[0]; }

std::string entry_argument(const std::string& hex) {
    // A hex string that entry_id_from_hex cannot decode gives an empty optional, which becomes a
    // usage error before the store is opened.
    auto id = device::entry_id_from_hex(hex);
    if (!id) throw UsageError("'" + hex + "' is not an entry id in hex");
    return *id;
}

// Splits on commas and drops empty items: "1,,2," gives two numbers and an empty --to gives none.
// Spaces are kept as part of a number.
std::vector<std::u16string> split_numbers(const std::string& list) {
    std::vector<std::u16string> numbers;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) numbers.push_back(threadly::to_utf16(item));
    return numbers;
}

// The template for every message stored here: an inbox SMS with flags 0, the text in subject, and
// the delivery and modification times both set to time. Callers override the class, folder, flags
// and sender as needed.
StoredMessage incoming(const std::u16string& from, const std::u16string& name, const std::string& text,
                       std::int64_t time) {
    StoredMessage m;
    m.folder = SmsFolder::Inbox;
    m.flags = 0;
    m.message_class = device::kClassSms;
    m.sender_name = name;
    m.sender_address = from;
    // The SMS text is stored as the subject, and json_message and store list read it back from
    // there.
    m.subject = threadly::to_utf16(text);
    m.delivery_time = time;
    m.modification_time = time;
    m.status = device::kMsgStatusRecTypeSms;
    return m;
}

// One id per line. With --json, each line is a separate object rather than one array, unlike store
// list.
void print_ids(const std::vector<StoredMessage>& messages, bool json) {
    for (const StoredMessage& m : messages) {
        if (json)
            std::cout << "{\"id\":\"" << device::entry_id_hex(m.entry_id) << "\"}\n";
        else
            std::cout << device::entry_id_hex(m.entry_id) << "\n";
    }
}

// Falls back to naming messages.db under the root when no problem text was recorded.
std::string store_problem() {
    const std::string& why = device::last_problem();
    return why.empty() ? device::root() + "/messages.db" : why;
}

// Stores the messages one by one and prints the id of each that was committed, also
// when a later one fails (a disk that fills up half-way).
void store_and_print(std::vector<StoredMessage>& messages, bool json) {
    // Clears first so that a problem read afterwards comes from this add.
    device::clear_problem();
    const bool stored = device::add_messages(messages);
    std::vector<StoredMessage> committed;
    // Only messages whose entry_id was filled are treated as committed and printed.
    for (const StoredMessage& m : messages)
        if (!m.entry_id.empty()) committed.push_back(m);
    print_ids(committed, json);
    // The committed ids are printed before the failure is thrown, so both can appear in one run.
    if (!stored) throw Failure("cannot write the message store: " + store_problem());
}

// Converts UTC to local time and formats it. No time, or a local value below zero, gives an empty
// string, shown as "time":"" in JSON.
std::string local_time_text(const std::optional<std::int64_t>& utc) {
    if (!utc) return {};
    const std::int64_t local = static_cast<std::int64_t>(threadly::utc_to_local(*utc));
    return local < 0 ? std::string() : tools::iso8601(static_cast<threadly::FileTime>(local));
}

std::string json_message(const StoredMessage& m) {
    std::string out = "{\"id\":\"" + device::entry_id_hex(m.entry_id) + "\"";
    out += ",\"folder\":\"" + std::string(kFolderNames[static_cast<int>(m.folder)]) + "\"";
    // Missing flags count as 0, so such a message reads as incoming and unread.
    const std::uint32_t flags = m.flags.value_or(0);
    out += ",\"flags\":" + std::to_string(flags);
    // incoming and unread are derived from the flag bits. An outbox message from store add carries
    // FromMe, Read and Unsent, so it shows incoming false and unread false.
    out += ",\"incoming\":" + std::string((flags & device::kMsgFlagFromMe) ? "false" : "true");
    out += ",\"unread\":" + std::string((flags & device::kMsgFlagRead) ? "false" : "true");
    out += ",\"class\":" + tools::json_string(m.message_class.value_or(u""));
    out += ",\"from\":{\"name\":" + tools::json_string(m.sender_name.value_or(u"")) +
           ",\"address\":" + tools::json_string(m.sender_address.value_or(u"")) + "}";
    out += ",\"to\":[";
    for (std::size_t i = 0; i < m.recipients.size(); ++i) {
        if (i) out += ",";
        out += "{\"name\":" + tools::json_string(m.recipients[i].name) +
               ",\"address\":" + tools::json_string(m.recipients[i].address) + "}";
    }
    out += "],\"text\":" + tools::json_string(m.subject.value_or(u""));
    // Uses the delivery time, or the modification time when there is none.
    out += ",\"time\":\"" + local_time_text(m.delivery_time ? m.delivery_time : m.modification_time) + "\"";
    out += ",\"submitted\":" + std::string(m.submitted ? "true" : "false") + "}";
    return out;
}

const CommandRegistration deliver(
    "deliver", "deliver --from NUMBER [--name NAME] [--time ISO8601] [--repeat N] [--json] TEXT", [](Arguments& args) {
        const bool json = args.flag("--json");
        auto from = args.option("--from");
        const std::string name = args.option("--name").value_or("");
        const std::int64_t time = message_time(args);
        // --repeat builds that many identical messages, capped at kMaxRepeat; --repeat 0 builds
        // none.
        const std::uint64_t repeat = args.number_option("--repeat", 1);
        if (repeat > kMaxRepeat) throw UsageError("--repeat is at most " + std::to_string(kMaxRepeat));
        const std::string text = one_text(args, "deliver --from NUMBER [--name NAME] [--time ISO8601] TEXT");
        // --from is checked only after one_text, so a missing text is reported before a missing
        // --from.
        if (!from) throw UsageError("deliver needs --from NUMBER");
        // Each message arrives on its own, as SMS do: one write each.
        std::vector<StoredMessage> messages;
        for (std::uint64_t i = 0; i < repeat; ++i)
            messages.push_back(incoming(threadly::to_utf16(*from), threadly::to_utf16(name), text, time));
        store_and_print(messages, json);
        return 0;
    });

const CommandRegistration deliver_report(
    "deliver-report", "deliver-report --for NUMBER [--failed] [--time ISO8601] [--json] TEXT", [](Arguments& args) {
        const bool json = args.flag("--json");
        const bool failed = args.flag("--failed");
        auto number = args.option("--for");
        const std::int64_t time = message_time(args);
        const std::string text = one_text(args, "deliver-report --for NUMBER [--failed] [--time ISO8601] TEXT");
        if (!number) throw UsageError("deliver-report needs --for NUMBER");
        // A status report comes from the network on behalf of the recipient.
        std::vector<StoredMessage> messages{incoming(threadly::to_utf16(*number), u"", text, time)};
        messages.front().message_class = failed ? device::kClassNonDeliveryReport : device::kClassDeliveryReport;
        store_and_print(messages, json);
        return 0;
    });

const CommandRegistration store_add(
    "store add",
    "store add --folder inbox|sent|drafts|outbox [--from N] [--name S] [--to N,N...] [--read] [--submit] "
    "[--time ISO8601] [--json] TEXT",
    [](Arguments& args) {
        const bool json = args.flag("--json");
        const bool read = args.flag("--read");
        const bool submit = args.flag("--submit");
        auto folder_name = args.option("--folder");
        const std::string from = args.option("--from").value_or("");
        const std::string name = args.option("--name").value_or("");
        const std::vector<std::u16string> to = split_numbers(args.option("--to").value_or(""));
        const std::int64_t time = message_time(args);
        const std::string text = one_text(args, "store add --folder F [options] TEXT");
        if (!folder_name) throw UsageError("store add needs --folder inbox|sent|drafts|outbox");
        // The folder is parsed after the text, so a bad folder name is reported only when the text
        // word is present.
        const SmsFolder folder = parse_folder(*folder_name);
        StoredMessage m = incoming(threadly::to_utf16(from), threadly::to_utf16(name), text, time);
        m.folder = folder;
        // Inbox messages keep their sender and ignore --to and --submit. --read alone sets the
        // read flag.
        if (folder == SmsFolder::Inbox) {
            m.flags = read ? device::kMsgFlagRead : 0;
        } else {
            // Outgoing messages: no sender; recipients in the order given, the name (if
            // any) on the first.
            m.sender_name.reset();
            m.sender_address.reset();
            m.flags = device::kMsgFlagFromMe | device::kMsgFlagRead;
            // Drafts and outbox are marked unsent; sent items are not.
            if (folder != SmsFolder::SentItems) *m.flags |= device::kMsgFlagUnsent;
            for (std::size_t i = 0; i < to.size(); ++i)
                m.recipients.push_back({i == 0 ? threadly::to_utf16(name) : u"", to[i]});
            // Only an outbox message can be submitted; --submit in drafts or sent is ignored.
            m.submitted = submit && folder == SmsFolder::Outbox;
        }
        std::vector<StoredMessage> messages{m};
        store_and_print(messages, json);
        return 0;
    });

const CommandRegistration store_list("store list", "store list [--folder F] [--json]", [](Arguments& args) {
    const bool json = args.flag("--json");
    auto folder_name = args.option("--folder");
    args.positional(0, "store list [--folder F] [--json]");
    std::optional<SmsFolder> folder;
    // Without --folder, the optional stays empty and read_messages gets no folder.
    if (folder_name) folder = parse_folder(*folder_name);
    device::clear_problem();
    std::vector<StoredMessage> messages;
    if (!device::read_messages(folder, messages)) throw Failure("cannot read the message store: " + store_problem());
    if (json) {
        std::cout << "[";
        for (std::size_t i = 0; i < messages.size(); ++i) std::cout << (i ? ",\n" : "\n") << json_message(messages[i]);
        // Unlike contact list, an empty result still prints the brackets on separate lines.
        std::cout << "\n]\n";
        return 0;
    }
    for (const StoredMessage& m : messages) {
        // The second column is the sender address followed by the recipient addresses,
        // comma-separated. Outgoing messages from store add have no sender, so only recipients
        // show.
        std::u16string who = m.sender_address.value_or(u"");
        for (const auto& r : m.recipients) who += (who.empty() ? u"" : u",") + r.address;
        std::cout << device::entry_id_hex(m.entry_id) << "\t" << kFolderNames[static_cast<int>(m.folder)] << "\t"
                  << m.flags.value_or(0) << "\t" << tools::printable(threadly::to_utf8(who)) << "\t"
                  << local_time_text(m.delivery_time ? m.delivery_time : m.modification_time) << "\t"
                  << tools::printable(threadly::to_utf8(m.subject.value_or(u""))) << "\n";
    }
    return 0;
});

const CommandRegistration store_delete("store delete", "store delete ID", [](Arguments& args) {
    // The id is decoded from hex before the store is touched; an id not found fails as no such
    // message.
    const std::string id = entry_argument(args.positional(1, "store delete ID")[0]);
    if (!device::delete_message(id)) throw Failure("no such message");
    return 0;
});

const CommandRegistration store_mark_read("store mark-read", "store mark-read ID", [](Arguments& args) {
    const std::string id = entry_argument(args.positional(1, "store mark-read ID")[0]);
    // Same decoding and failure message as store delete.
    if (!device::mark_message_read(id)) throw Failure("no such message");
    return 0;
});

const CommandRegistration transmit("transmit", "transmit [--json]", [](Arguments& args) {
    const bool json = args.flag("--json");
    args.positional(0, "transmit [--json]");
    device::init();
    device::clear_problem();
    // transmit_outbox gets the current UTC time and returns the count sent, or a negative value
    // when the store cannot be written.
    const int sent = device::transmit_outbox(static_cast<std::int64_t>(tools::utc_now()));
    if (sent < 0) throw Failure("cannot write the message store: " + store_problem());
    if (json)
        std::cout << "{\"transmitted\":" << sent << "}\n";
    else
        std::cout << sent << "\n";
    return 0;
});

}  // namespace
