// The records of the chat model: the chat that groups a correspondent's messages
// (phone/message.h), and the events that tell screens what changed.
#pragma once

#include "phone/message.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace threadly {

struct Chat {
    std::vector<Message> messages;
    std::u16string name;
    std::u16string number;
    std::u16string label;
    std::u16string key;
    std::int32_t contact_oid = -1;
    std::int32_t unread_count = 0;
    std::u16string draft_text;  // memory only
};

enum ChatEventKind : std::int32_t {
    ChatInserted = 1,
    ChatChanged = 2,
    ChatRemoved = 3,
    MessageAdded = 4,
    MessageRemoved = 6,
};

struct ChatEvent {
    std::int32_t kind = 0;
    std::int32_t index = 0;
    Chat* chat = nullptr;
};

class ChatListener {
public:
    virtual ~ChatListener() = default;
    virtual void on_chat_event(const ChatEvent& event) = 0;
};

}  // namespace threadly
