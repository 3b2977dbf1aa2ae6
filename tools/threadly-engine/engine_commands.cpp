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
void read_order_key(const threadly::Message& message, std::string& key) {
    key.assign(1, static_cast<char>(message.folder));
    key.append(reinterpret_cast<const char*>(message.id.data()), message.id.size());
}

// Keys made by read_order_key, never empty.
int compare_read_order(std::string_view a, std::string_view b) {
    if (a[0] != b[0]) return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]) ? -1 : 1;
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int order = std::memcmp(a.data(), b.data(), a.size());
    return (order > 0) - (order < 0);
}

// The printed lines of the chats, numbered chat by chat: each message's line number.
class ChatLines {
public:
    explicit ChatLines(threadly::ChatEngine& engine) : engine_(engine) {
        for (const auto& chat : engine.chats) {
            first_.push_back(total_);
            total_ += chat->messages.size();
        }
    }
    std::size_t total() const { return total_; }
    // Each message with its line, in line order.
    template <typename Visit>
    void each(Visit visit) const {
        std::size_t line = 0;
        for (const auto& chat : engine_.chats)
            for (const threadly::Message& message : chat->messages) visit(message, line++);
    }
    std::size_t first_of_chat(std::size_t chat) const { return first_[chat]; }
    // The message of a line: its chat is the last whose first line is not after it.
    threadly::Message& message(std::size_t line) const {
        const auto chat = static_cast<std::size_t>(std::upper_bound(first_.begin(), first_.end(), line) - first_.begin() - 1);
        return engine_.chats[chat]->messages[line - first_[chat]];
    }

private:
    threadly::ChatEngine& engine_;
    std::vector<std::size_t> first_;
    std::size_t total_ = 0;
};

// A line in reading order. Sorted on keys held in the slots: comparing through the
// messages would chase a pointer into another chat at nearly every step. A key is the
// folder, the id's length and its first 14 bytes (every id of the phone's store,
// whole); longer ids that share those are told apart by the ids themselves.
struct ReadingSlot {
    std::uint64_t high = 0, low = 0;  // the key's 16 bytes, big-endian
    std::uint32_t line = 0;
};

std::vector<ReadingSlot> reading_order(const ChatLines& lines) {
    std::vector<ReadingSlot> all;
    all.reserve(lines.total());
    lines.each([&](const threadly::Message& message, std::size_t line) {
        std::uint8_t key[16] = {static_cast<std::uint8_t>(message.folder),
                                static_cast<std::uint8_t>(std::min<std::size_t>(message.id.size(), 255))};
        std::memcpy(key + 2, message.id.data(), std::min<std::size_t>(message.id.size(), 14));
        ReadingSlot slot;
        for (int i = 0; i < 8; ++i) slot.high = slot.high << 8 | key[i];
        for (int i = 8; i < 16; ++i) slot.low = slot.low << 8 | key[i];
        slot.line = static_cast<std::uint32_t>(line);
        all.push_back(slot);
    });
    std::sort(all.begin(), all.end(), [&](const ReadingSlot& a, const ReadingSlot& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        // Equal keys: the same id filed in two chats, or long ids alike in their start.
        return (a.high & 0xFF000000000000) > (std::uint64_t{14} << 48) &&
               lines.message(a.line).id < lines.message(b.line).id;
    });
    return all;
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
    std::string key_text;
    engine.read_hook = [&](const threadly::Message& message) {
        read_order_key(message, key_text);
        read_lines_kept = read_lines_kept && read_lines.append(key_text, engine_tool::filled_message_line(message, json));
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
    const ChatLines numbering(engine);
    std::vector<ReadingSlot> all = reading_order(numbering);
    engine_tool::LineSpool lines(all.size());
    const auto put = [&](std::uint32_t line, std::string_view text) {
        if (!lines.put(line, text))
            throw tools::Failure("cannot write a temporary file: " + std::string(std::strerror(errno)));
    };
    // What the pass did not read is read from the store a run at a time, together.
    constexpr std::size_t kRun = 256;
    std::vector<threadly::Message*> run;
    std::vector<std::uint32_t> run_lines;
    std::vector<std::uint8_t> run_read, run_was_filled;
    const auto read_run = [&] {
        run_was_filled.clear();
        for (const threadly::Message* message : run) run_was_filled.push_back(message->has_details() ? 1 : 0);
        engine.read_messages_if_needed(run, run_read);
        for (std::size_t i = 0; i < run.size(); ++i) {
            if (!run_read[i]) throw tools::Failure("cannot read the message store: " + engine_tool::store_problem());
            put(run_lines[i], engine_tool::filled_message_line(*run[i], json));
            if (!run_was_filled[i]) run[i]->drop_details();
        }
        run.clear();
        run_lines.clear();
    };
    std::string wanted;
    for (const ReadingSlot& slot : all) {
        threadly::Message& message = numbering.message(slot.line);
        // A message filed in several chats comes once per chat, one after the other.
        std::string_view key, line;
        bool found = false;
        if (read_lines_kept && read_lines.current(key, line)) {
            read_order_key(message, wanted);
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
        if (found) {
            put(slot.line, line);
            continue;
        }
        run.push_back(&message);
        run_lines.push_back(slot.line);
        if (run.size() == kRun) read_run();
    }
    read_run();
    if (!lines.finish()) throw tools::Failure("cannot write a temporary file: " + std::string(std::strerror(errno)));
    all = {};
    if (json) std::cout << "[";
    std::vector<std::string> chat_lines;
    for (std::size_t c = 0; c < engine.chats.size(); ++c) {
        const std::size_t count = engine.chats[c]->messages.size();
        chat_lines.resize(count);
        for (std::size_t m = 0; m < count; ++m) chat_lines[m] = lines.get(numbering.first_of_chat(c) + m);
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
