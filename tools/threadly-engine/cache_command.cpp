// threadly-engine cache FILE: what a cache file holds, read as the engine reads it.
#include "chat/chat_cache.h"
#include "tools/common/command_line.h"
#include "tools/threadly-engine/chat_output.h"

#include <iostream>

namespace {

const tools::CommandRegistration cache_command("cache", "cache FILE [--json]", [](tools::Arguments& args) {
    const bool json = args.flag("--json");
    const std::string file = args.positional(1, "cache FILE [--json]")[0];
    std::vector<std::unique_ptr<threadly::Chat>> chats;
    if (!threadly::read_cache_file(file, chats)) {
        // A cache that fails anywhere yields no chats at all.
        std::cerr << "threadly-engine: load_cache failed: " << file << "\n";
        if (json) std::cout << "{\"loaded\":false}\n";
        return 1;
    }
    if (json) {
        std::cout << "[";
        for (std::size_t i = 0; i < chats.size(); ++i)
            std::cout << (i ? ",\n" : "\n") << engine_tool::chat_json(*chats[i], nullptr);
        std::cout << "\n]\n";
    } else {
        for (const auto& chat : chats) std::cout << engine_tool::chat_text(*chat, nullptr);
    }
    return 0;
});

}  // namespace
