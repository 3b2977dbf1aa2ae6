// Lines formatted in one order and printed in another. sync formats messages in the
// order the store reads them fastest and prints them chat by chat; a phone of a million
// messages prints 100 MB, which goes to an unlinked temporary file instead of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine_tool {

class LineSpool {
public:
    explicit LineSpool(std::size_t count);
    ~LineSpool();
    LineSpool(const LineSpool&) = delete;
    LineSpool& operator=(const LineSpool&) = delete;

    // Keeps the line of slot (each slot once). False when the temporary file failed.
    bool put(std::size_t slot, const std::string& line);
    // Everything put is readable after this. False when the temporary file failed.
    bool finish();
    // The line of slot; empty when it was never put or cannot be read back.
    std::string get(std::size_t slot) const;

private:
    bool flush();

    int fd_ = -1;  // -1: the lines stay in memory_
    std::string pending_;
    std::uint64_t flushed_ = 0;
    bool failed_ = false;
    std::vector<std::uint64_t> start_;
    std::vector<std::uint32_t> length_;
    std::vector<std::string> memory_;
};

}  // namespace engine_tool
