// How threadly-engine prints chats and events.
#pragma once

#include "chat/chat_engine.h"

#include <string>

namespace engine_tool {

std::string hex(const threadly::entry_id& id);

// A message as one line of text or one JSON object, read from the store as needed.
std::string message_line(threadly::Message& message, bool json, threadly::ChatEngine* engine);
// The same line of a message already read from the store.
std::string filled_message_line(const threadly::Message& message, bool json);
// One chat as JSON. With the engine, messages are read from the store first (text,
// time, direction); without, only their ids and folders are printed. lines: the
// messages formatted already, one per message (from message_line).
std::string chat_json(const threadly::Chat& chat, threadly::ChatEngine* engine, const std::string* lines = nullptr);
// One chat as lines of text.
std::string chat_text(const threadly::Chat& chat, threadly::ChatEngine* engine, const std::string* lines = nullptr);

std::string event_json(const threadly::ChatEvent& event);
std::string alert_json(const threadly::Message& message);

// Why the message store could not be read, for a one-line error.
std::string store_problem();

}  // namespace engine_tool
