/*
 * Keeps formatted lines in memory or in an unlinked temporary file so they can be written in one
 * order and read back in another. TemporaryFile opens its file lazily on the first append and
 * fails for good after one error. LineSpool cuts large slot ranges into runs, gathers each run's
 * records in its own buffer and writes them a block at a time; get then loads a whole run at once.
 * LineLog writes records in order, spilling to its file once its buffer passes a block, and finish
 * must come before current or next can read.
 */
#include "tools/threadly-engine/line_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace engine_tool {
namespace {

// A few thousand lines are not worth a file.
constexpr std::size_t kSpoolFrom = 16'384;
// The most runs a spool is cut into: each gathers up to a block before it is written.
constexpr std::size_t kMaxRuns = 64;
// A run's buffer is written once it reaches this size, so with 64 runs at most about 4 MiB waits
// in memory.
constexpr std::size_t kBlock = 64 * 1024;
// A log spills to its file, and reads back, this much at a time.
constexpr std::size_t kLogBlock = 256 * 1024;

// The file is unlinked right after mkstemp, so it disappears when its descriptor is closed; -1
// when no file could be made.
int unlinked_temporary_file() {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/threadly-lines.XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd >= 0) ::unlink(path.c_str());
    return fd;
}

// Lengths and slots are cut to 32 bits in the machine's own byte order, which is enough because
// only this process reads them back.
void put_u32(std::string& out, std::size_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// memcpy, not a cast, because records are packed and a field need not be aligned.
std::uint32_t get_u32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

// ---- TemporaryFile -------------------------------------------------------------------

TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::int64_t TemporaryFile::append(std::string_view bytes) {
    if (failed_) return -1;
    // The first append opens the file; if that fails, failed_ makes every later call fail as well.
    if (fd_ < 0 && (fd_ = unlinked_temporary_file()) < 0) {
        failed_ = true;
        return -1;
    }
    const std::uint64_t start = size_;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // pwrite at size_ appends without a shared file position; a short write loops for the
        // rest, and a write of zero bytes counts as failure.
        const ssize_t n = ::pwrite(fd_, data, left, static_cast<off_t>(size_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            return -1;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
        size_ += static_cast<std::uint64_t>(n);
    }
    return static_cast<std::int64_t>(start);
}

// Appends to out rather than replacing it, so several blocks can be read into one buffer; on
// failure out is cut back to its old length.
bool TemporaryFile::read(std::uint64_t offset, std::size_t size, std::string& out) const {
    if (fd_ < 0 || offset + size > size_) return false;
    const std::size_t base = out.size();
    out.resize(base + size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd_, out.data() + base + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            out.resize(base);
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// ---- LineSpool -----------------------------------------------------------------------

LineSpool::LineSpool(std::size_t count) : count_(count) {
    // Below kSpoolFrom every line stays in memory_ and run_slots_ stays 0, which put and get check
    // to choose the path.
    if (count < kSpoolFrom) {
        memory_.resize(count);
        return;
    }
    // For 1,000,000 lines: ceil(1,000,000 / 64) = 15,625, raised to 16,384 slots a run, giving
    // ceil(1,000,000 / 16,384) = 62 runs.
    run_slots_ = std::max(kSpoolFrom, (count + kMaxRuns - 1) / kMaxRuns);
    runs_.resize((count + run_slots_ - 1) / run_slots_);
}

bool LineSpool::put(std::size_t slot, std::string_view line) {
    if (slot >= count_) return false;
    if (run_slots_ == 0) {
        memory_[slot] = line;
        return true;
    }
    Run& run = runs_[slot / run_slots_];
    put_u32(run.pending, slot % run_slots_);
    put_u32(run.pending, line.size());
    run.pending += line;
    // Returns false only when the run's buffer reached a block and writing it failed.
    return run.pending.size() < kBlock || flush(run);
}

bool LineSpool::flush(Run& run) {
    // An empty buffer writes nothing but still reports an earlier failure of the file.
    if (run.pending.empty()) return !file_.failed();
    const std::int64_t offset = file_.append(run.pending);
    if (offset >= 0) run.blocks.emplace_back(static_cast<std::uint64_t>(offset), run.pending.size());
    run.pending.clear();
    return offset >= 0;
}

bool LineSpool::finish() {
    bool ok = !file_.failed();
    for (Run& run : runs_) {
        ok = flush(run) && ok;
        // Swapping with an empty string frees the buffer's capacity, which clear would keep.
        std::string().swap(run.pending);
    }
    return ok;
}

bool LineSpool::load(std::size_t run) {
    loaded_ = run;
    loaded_bytes_.clear();
    // Slots that were never put stay at {0, 0} and read back as empty lines.
    loaded_lines_.assign(run_slots_, {0, 0});
    for (const auto& [offset, size] : runs_[run].blocks)
        if (!file_.read(offset, size, loaded_bytes_)) return false;
    // The records were written by this process; a cut one ends the run.
    const std::size_t size = loaded_bytes_.size();
    for (std::size_t at = 0; at + 8 <= size;) {
        const std::uint32_t slot = get_u32(loaded_bytes_.data() + at);
        const std::uint32_t length = get_u32(loaded_bytes_.data() + at + 4);
        // A record that runs past the end of the loaded bytes stops parsing, so the slots after it
        // read as empty.
        if (slot >= run_slots_ || length > size - at - 8) break;
        loaded_lines_[slot] = {static_cast<std::uint32_t>(at + 8), length};
        at += 8 + length;
    }
    return true;
}

std::string_view LineSpool::get(std::size_t slot) {
    if (slot >= count_) return {};
    if (run_slots_ == 0) return memory_[slot];
    const std::size_t run = slot / run_slots_;
    if (run != loaded_ && !load(run)) return {};
    const auto [start, length] = loaded_lines_[slot % run_slots_];
    return std::string_view(loaded_bytes_).substr(start, length);
}

// ---- LineLog -------------------------------------------------------------------------

bool LineLog::append(std::string_view key, std::string_view line) {
    // Same layout as a LineSpool record, except the first field is the key's length, not a slot.
    put_u32(pending_, key.size());
    put_u32(pending_, line.size());
    pending_ += key;
    pending_ += line;
    if (pending_.size() < kLogBlock) return true;
    spilled_ = true;
    const bool ok = file_.append(pending_) >= 0;
    file_size_ += pending_.size();
    pending_.clear();
    return ok;
}

bool LineLog::finish() {
    finished_ = true;
    if (!spilled_) {
        // A log that never spilled is read straight from memory, and fill then has nothing to add.
        window_ = std::move(pending_);
        return true;
    }
    bool ok = true;
    if (!pending_.empty()) {
        ok = file_.append(pending_) >= 0;
        file_size_ += pending_.size();
    }
    std::string().swap(pending_);
    return ok && !file_.failed();
}

// Keeps the unread bytes of the window and reads the next block behind them.
bool LineLog::fill() {
    if (!spilled_ || read_offset_ >= file_size_ || file_.failed()) return false;
    // Dropping the bytes already read keeps the window near one block; a record cut at a block
    // edge is completed by the bytes appended next.
    window_.erase(0, at_);
    at_ = 0;
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(kLogBlock, file_size_ - read_offset_));
    if (!file_.read(read_offset_, size, window_)) return false;
    read_offset_ += size;
    return true;
}

bool LineLog::current(std::string_view& key, std::string_view& line) {
    if (!finished_) return false;
    for (;;) {
        const std::size_t left = window_.size() - at_;
        if (left >= 8) {
            const std::size_t key_size = get_u32(window_.data() + at_);
            const std::size_t line_size = get_u32(window_.data() + at_ + 4);
            // Subtracting step by step avoids overflow when a length field is huge, because
            // key_size is checked before line_size.
            if (left - 8 >= key_size && left - 8 - key_size >= line_size) {
                key = std::string_view(window_).substr(at_ + 8, key_size);
                line = std::string_view(window_).substr(at_ + 8 + key_size, line_size);
                return true;
            }
        }
        if (!fill()) return false;
    }
}

void LineLog::next() {
    std::string_view key, line;
    // Does nothing at the end of the log, so calling it too often is harmless.
    if (current(key, line)) at_ += 8 + key.size() + line.size();
}

}  // namespace engine_tool
