// Lines formatted in one order and printed in another. sync formats messages in the
// order the store reads them fastest and prints them chat by chat; a phone of a million
// messages prints 100 MB, which goes to an unlinked temporary file instead of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine_tool {

// An unlinked temporary file written at its end and read back at any offset; nothing is
// opened until the first write.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Appends the bytes; returns where they start, or -1 when the file failed (then
    // every later call fails too).
    std::int64_t append(std::string_view bytes);
    // Reads size bytes from offset into out; false when they cannot be read back.
    bool read(std::uint64_t offset, std::size_t size, std::string& out) const;
    bool failed() const { return failed_; }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool failed_ = false;
};

// Lines put in any order by slot, read back in ascending slot order. Spooled, the
// slots are cut into at most 64 runs; each run's lines are gathered in a buffer of
// their own and written a block at a time, and reading a run reads its blocks in a
// few calls: the file is never read a line at a time.
class LineSpool {
public:
    explicit LineSpool(std::size_t count);
    LineSpool(const LineSpool&) = delete;
    LineSpool& operator=(const LineSpool&) = delete;

    // Keeps the line of slot (each slot once). False when the temporary file failed.
    bool put(std::size_t slot, std::string_view line);
    // Everything put is readable after this. False when the temporary file failed.
    bool finish();
    // The line of slot, valid until the next call; empty when it was never put or
    // cannot be read back. Slots are asked for in ascending order (an earlier one
    // costs a second read of its run).
    std::string_view get(std::size_t slot);

private:
    struct Run {
        std::string pending;  // records: slot within the run (4 bytes), length (4), line
        std::vector<std::pair<std::uint64_t, std::size_t>> blocks;  // written: offset, size
    };
    bool flush(Run& run);
    bool load(std::size_t run);

    std::size_t count_;
    std::size_t run_slots_ = 0;  // 0: the lines stay in memory_
    std::vector<std::string> memory_;
    std::vector<Run> runs_;
    TemporaryFile file_;
    // The run read back last: its bytes, and where each of its lines starts in them.
    std::size_t loaded_ = SIZE_MAX;
    std::string loaded_bytes_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> loaded_lines_;  // start, length
};

// Records appended in one order and read back in the same order: sync keeps here the
// lines of the messages its pass reads as the pass reads them. Small logs stay in
// memory; larger ones spill to a temporary file a block at a time.
class LineLog {
public:
    LineLog() = default;
    LineLog(const LineLog&) = delete;
    LineLog& operator=(const LineLog&) = delete;

    // Appends one record: a key (compared by the reader) and its line.
    bool append(std::string_view key, std::string_view line);
    // Ends writing; reading starts at the first record. False when the file failed.
    bool finish();
    // The record under the cursor; false at the end (or when the file failed).
    bool current(std::string_view& key, std::string_view& line);
    void next();

private:
    bool fill();

    std::string pending_;  // records: key length (4 bytes), line length (4), key, line
    TemporaryFile file_;
    bool spilled_ = false;
    // Reading: the file's bytes from read_offset_ on, a block at a time.
    std::string window_;
    std::size_t at_ = 0;
    std::uint64_t read_offset_ = 0;
    std::uint64_t file_size_ = 0;
    bool finished_ = false;
};

}  // namespace engine_tool
