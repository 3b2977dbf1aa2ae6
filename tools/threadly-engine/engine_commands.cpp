// threadly-engine sync, watch and send.
#include "chat/chat_engine.h"
#include "device/message_queue.h"
#include "device/problem.h"
#include "platform/text.h"
#include "tools/common/command_line.h"
#include "tools/threadly-engine/chat_output.h"
#include "tools/threadly-engine/line_spool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

using tools::Arguments;
using tools::CommandRegistration;

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

// Prints every event as one JSON line the moment it is sent.
class EventPrinter final : public threadly::ChatListener {
public:
    void on_chat_event(const threadly::ChatEvent& event) override {
        std::cout << engine_tool::event_json(event) << std::endl;
    }
};

// A message's place in the order sync reads the store: its folder, then its id as the
// engine orders ids (shorter first, then bytewise).
std::string read_order_key(const threadly::Message& message) {
    std::string key(1, static_cast<char>(message.folder));
    key.append(reinterpret_cast<const char*>(message.id.data()), message.id.size());
    return key;
}
// Keys of read_order_key, never empty.
int compare_read_order(std::string_view a, std::string_view b) {
    if (a[0] != b[0]) return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]) ? -1 : 1;
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int order = std::memcmp(a.data(), b.data(), a.size());
    return (order > 0) - (order < 0);
}

const CommandRegistration sync_command("sync", "sync [--json]", [](Arguments& args) {
    const bool json = args.flag("--json");
    args.positional(0, "sync [--json]");
    threadly::ChatEngine engine;
    device::clear_problem();
    // What the pass reads it formats at once, in its reading order: folder by folder, in
    // id order. A first sync so reads the store once, not once to file and again to
    // print. A line that cannot be kept here is read again below.
    engine_tool::LineLog read_lines;
    bool read_lines_kept = true;
    engine.read_hook = [&](const threadly::Message& message) {
        read_lines_kept = read_lines_kept && read_lines.append(read_order_key(message),
                                                               engine_tool::filled_message_line(message, json));
    };
    engine.update_chats(false, false);
    engine.read_hook = nullptr;
    if (engine.store_unreadable) throw tools::Failure("cannot read the message store: " + engine_tool::store_problem());
    read_lines_kept = read_lines.finish() && read_lines_kept;
    // As the program starts: the chats take their names from the contacts.
    engine.load_contacts();

    // Every message is printed with its text: one the store lists but cannot read is a
    // damaged store, not a blank line. They are taken in reading order (what the pass
    // read from its lines, the rest from the store, which reads ahead in that order),
    // and each is formatted at once and forgotten again: a phone of a million messages
    // is printed without holding a million texts.
    struct Slot {
        threadly::Message* message;
        std::size_t line;
    };
    std::vector<Slot> all;
    std::vector<std::size_t> first_line;
    for (const auto& chat : engine.chats) {
        first_line.push_back(all.size());
        for (threadly::Message& message : chat->messages) all.push_back({&message, all.size()});
    }
    std::sort(all.begin(), all.end(), [](const Slot& a, const Slot& b) {
        return a.message->folder != b.message->folder ? a.message->folder < b.message->folder
                                                      : a.message->id < b.message->id;
    });
    engine_tool::LineSpool lines(all.size());
    std::string wanted;
    for (const Slot& slot : all) {
        threadly::Message& message = *slot.message;
        // A message filed in several chats comes once per chat, one after the other.
        std::string_view key, line;
        bool found = false;
        if (read_lines_kept) {
            wanted = read_order_key(message);
            while (read_lines.current(key, line)) {
                const int order = compare_read_order(key, wanted);
                if (order < 0) {
                    read_lines.next();
                    continue;
                }
                found = order == 0;
                break;
            }
        }
        std::string formatted;
        if (!found) {
            const bool was_filled = message.has_details();
            if (!engine.read_message_if_needed(message))
                throw tools::Failure("cannot read the message store: " + engine_tool::store_problem());
            formatted = engine_tool::message_line(message, json, &engine);
            if (!was_filled) message.drop_details();
            line = formatted;
        }
        if (!lines.put(slot.line, line))
            throw tools::Failure("cannot write a temporary file: " + std::string(std::strerror(errno)));
    }
    if (!lines.finish()) throw tools::Failure("cannot write a temporary file: " + std::string(std::strerror(errno)));
    all = {};
    if (json) std::cout << "[";
    std::vector<std::string> chat_lines;
    for (std::size_t c = 0; c < engine.chats.size(); ++c) {
        const std::size_t count = engine.chats[c]->messages.size();
        chat_lines.resize(count);
        for (std::size_t m = 0; m < count; ++m) chat_lines[m] = lines.get(first_line[c] + m);
        if (json)
            std::cout << (c ? ",\n" : "\n") << engine_tool::chat_json(*engine.chats[c], &engine, chat_lines.data());
        else
            std::cout << engine_tool::chat_text(*engine.chats[c], &engine, chat_lines.data());
    }
    if (json) std::cout << "\n]\n";
    return 0;
});

// Hands the contacts notifications that arrived in the window to the engine's store,
// until the deadline or a stop.
void follow_contacts(threadly::ChatEngine& engine, device::MessageQueue& window,
                     std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    while (!g_stop) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) return;
        device::PostedMessage message;
        if (window.wait_and_take(message, static_cast<int>(std::min<long long>(left, 100))))
            engine.contacts().on_pim_message(message.message, message.param);
    }
}

const CommandRegistration watch_command(
    "watch", "watch [--interval MS] [--passes N]", [](Arguments& args) {
        const std::uint64_t interval = args.number_option("--interval", 1000);
        // 0 would spin a core; a day is longer than anyone waits for a pass.
        if (interval == 0 || interval > 86'400'000)
            throw tools::UsageError("--interval is from 1 to 86400000 milliseconds");
        const std::uint64_t passes = args.number_option("--passes", 0);
        args.positional(0, "watch [--interval MS] [--passes N]");
        std::signal(SIGINT, on_signal);
        std::signal(SIGTERM, on_signal);
        threadly::ChatEngine engine;
        EventPrinter printer;
        // Contact changes arrive as messages to the window, handled between passes.
        device::MessageQueue window;
        engine.contacts().watch_contacts(&window);
        // The first pass and the naming of the chats happen quietly, as a start does.
        for (std::uint64_t pass = 0; !g_stop && (passes == 0 || pass < passes); ++pass) {
            if (pass > 0)
                follow_contacts(engine, window, std::chrono::steady_clock::now() + std::chrono::milliseconds(interval));
            if (g_stop) break;
            const bool touched = engine.update_chats(pass > 0, false);
            if (pass == 0) {
                engine.load_contacts();
                engine.add_listener(&printer);
                std::cout << "{\"ready\":true,\"chats\":" << engine.chats.size() << "}" << std::endl;
            } else if (touched) {
                engine.rematch_chats();  // new chats are named at once
            }
            if (engine.alert_message) {
                std::cout << engine_tool::alert_json(*engine.alert_message) << std::endl;
                engine.alert_message.reset();
            }
        }
        engine.remove_listener(&printer);
        return 0;
    });

const CommandRegistration send_command("send", "send --to N[,N...] TEXT", [](Arguments& args) {
    auto to = args.option("--to");
    const std::string text = args.positional(1, "send --to N[,N...] TEXT")[0];
    if (!to) throw tools::UsageError("send needs --to N[,N...]");
    std::vector<threadly::Correspondent> recipients;
    std::stringstream in(*to);
    for (std::string number; std::getline(in, number, ',');)
        if (number.find_first_not_of(" \t") != std::string::npos) recipients.push_back({u"", threadly::to_utf16(number)});
    if (recipients.empty()) throw tools::UsageError("send needs at least one number in --to");
    threadly::ChatEngine engine;
    if (!engine.send_sms(recipients, threadly::to_utf16(text))) throw tools::Failure("the message was not sent");
    return 0;
});

}  // namespace
