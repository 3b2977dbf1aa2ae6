/*
 * Formats chats, messages, chat events and alerts for the engine tool's output, either as
 * tab-separated text or as JSON objects. The public functions share private per-message formatters
 * steered by Known: without an engine only a message's id and folder are printed, while with one
 * each message is read through read_message_if_needed and printed whole or marked unreadable.
 * chat_json and chat_text can instead take ready-made lines, one per message. Text fields pass
 * through tools::printable and JSON strings through json_string, so no message text can break a
 * line or the JSON.
 */
#include "tools/threadly-engine/chat_output.h"

#include "device/device_root.h"
#include "device/message_admin.h"
#include "device/problem.h"
#include "platform/text.h"
#include "tools/common/command_line.h"
#include "tools/common/time_text.h"

namespace engine_tool {
namespace {

using tools::json_string;

std::string boolean(bool value) { return value ? "true" : "false"; }

// Kinds outside these five print as "Unknown"; event_json still prints the numeric kind beside the
// name.
const char* event_name(std::int32_t kind) {
    switch (kind) {
        case threadly::ChatInserted: return "ChatInserted";
        case threadly::ChatChanged: return "ChatChanged";
        case threadly::ChatRemoved: return "ChatRemoved";
        case threadly::MessageAdded: return "MessageAdded";
        case threadly::MessageRemoved: return "MessageRemoved";
        default: return "Unknown";
    }
}

// What is known of a message to print: only its id (no engine), all of it, or that the
// store could not read it.
enum class Known { IdOnly, Filled, Unreadable };

// The id and folder are always present; the remaining fields appear only when the message was
// read.
std::string message_json(const threadly::Message& m, Known known) {
    std::string out = "{\"id\":\"" + hex(m.id) + "\",\"folder\":" + std::to_string(m.folder);
    if (known == Known::Filled) {
        out += ",\"incoming\":" + boolean(m.incoming()) + ",\"unread\":" + boolean(m.unread());
        out += ",\"report\":" + std::to_string(m.report_kind);
        out += ",\"text\":" + json_string(m.text()) + ",\"time\":\"" + tools::iso8601(m.time) + "\"";
    } else if (known == Known::Unreadable) {
        out += ",\"readable\":false";
    }
    return out + "}";
}

// Columns after the id and folder: "<" for incoming or ">" for outgoing, "*" when unread or a
// blank otherwise, the time, then the escaped text.
std::string message_text(const threadly::Message& m, Known known) {
    std::string out = "  " + hex(m.id) + "\t" + std::to_string(m.folder);
    if (known == Known::Filled)
        out += std::string("\t") + (m.incoming() ? "<" : ">") + (m.unread() ? "*" : " ") + "\t" +
               tools::iso8601(m.time) + "\t" + tools::printable(threadly::to_utf8(m.text()));
    return out;
}

std::string message_line(const threadly::Message& m, bool json, Known known) {
    return json ? message_json(m, known) : message_text(m, known);
}

// Takes the message by non-const reference because read_message_if_needed may fill it in.
std::string message_json(threadly::Message& m, threadly::ChatEngine* engine) {
    if (!engine) return message_json(m, Known::IdOnly);
    return message_json(m, engine->read_message_if_needed(m) ? Known::Filled : Known::Unreadable);
}

}  // namespace

// Hands the id's raw bytes to device::entry_id_hex as a string_view, with no copy.
std::string hex(const threadly::entry_id& id) {
    return device::entry_id_hex(std::string_view(reinterpret_cast<const char*>(id.data()), id.size()));
}

// With an engine the message is read first; a failed read prints its id and folder as unreadable.
std::string message_line(threadly::Message& m, bool json, threadly::ChatEngine* engine) {
    if (!engine) return message_line(m, json, Known::IdOnly);
    return message_line(m, json, engine->read_message_if_needed(m) ? Known::Filled : Known::Unreadable);
}

// No engine is consulted: the caller vouches that the message already holds its fields.
std::string filled_message_line(const threadly::Message& m, bool json) { return message_line(m, json, Known::Filled); }

// When lines is given it must hold one entry per message of the chat, and each is inserted as it
// stands.
std::string chat_json(const threadly::Chat& chat, threadly::ChatEngine* engine, const std::string* lines) {
    std::string out = "{\"name\":" + json_string(chat.name) + ",\"number\":" + json_string(chat.number);
    out += ",\"label\":" + json_string(chat.label) + ",\"key\":" + json_string(chat.key);
    out += ",\"unread\":" + std::to_string(chat.unread_count) + ",\"contact_oid\":" + std::to_string(chat.contact_oid);
    out += ",\"messages\":[";
    for (std::size_t i = 0; i < chat.messages.size(); ++i) {
        out += i ? "," : "";
        if (lines) {
            out += lines[i];
        } else {
            // A copy, so that reading fills the copy and leaves the chat's message as it was.
            threadly::Message m = chat.messages[i];
            out += message_json(m, engine);
        }
    }
    return out + "]}";
}

// The header line carries the key, name, number and unread count separated by tabs, then each
// message follows on its own line.
std::string chat_text(const threadly::Chat& chat, threadly::ChatEngine* engine, const std::string* lines) {
    std::string out = tools::printable(threadly::to_utf8(chat.key)) + "\t" +
                      tools::printable(threadly::to_utf8(chat.name)) + "\t" +
                      tools::printable(threadly::to_utf8(chat.number)) + "\tunread " +
                      std::to_string(chat.unread_count) + "\n";
    for (std::size_t i = 0; i < chat.messages.size(); ++i) {
        if (lines) {
            out += lines[i];
        } else {
            threadly::Message m = chat.messages[i];
            out += message_line(m, false, engine);
        }
        out += "\n";
    }
    return out;
}

std::string event_json(const threadly::ChatEvent& event) {
    std::string out = "{\"event\":\"" + std::string(event_name(event.kind)) + "\",\"kind\":" + std::to_string(event.kind) +
                      ",\"index\":" + std::to_string(event.index);
    // A chat key is printed only when the event carries a chat.
    if (event.chat) out += ",\"chat\":" + json_string(event.chat->key);
    // A renamed chat shows its new name.
    if (event.chat && event.kind == threadly::ChatChanged)
        out += ",\"name\":" + json_string(event.chat->name) + ",\"label\":" + json_string(event.chat->label);
    return out + "}";
}

// Name and address come from the message's correspondent.
std::string alert_json(const threadly::Message& m) {
    const threadly::Correspondent who = m.correspondent();
    return "{\"alert\":{\"id\":\"" + hex(m.id) + "\",\"folder\":" + std::to_string(m.folder) +
           ",\"name\":" + json_string(who.name) + ",\"address\":" + json_string(who.address) +
           ",\"text\":" + json_string(m.text()) + ",\"time\":\"" + tools::iso8601(m.time) + "\"}}";
}

std::string store_problem() {
    const std::string& why = device::last_problem();
    // With no recorded problem, the store's file path stands in as the message.
    return why.empty() ? device::root() + "/messages.db" : why;
}

}  // namespace engine_tool
