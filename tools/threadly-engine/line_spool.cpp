#include "tools/threadly-engine/line_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace engine_tool {
namespace {

constexpr std::size_t kFlushAt = 256 * 1024;

// A few thousand lines are not worth a file.
constexpr std::size_t kSpoolFrom = 16'384;

int unlinked_temporary_file() {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/threadly-lines.XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd >= 0) ::unlink(path.c_str());
    return fd;
}

}  // namespace

LineSpool::LineSpool(std::size_t count) : start_(count, 0), length_(count, 0) {
    if (count >= kSpoolFrom) fd_ = unlinked_temporary_file();
    if (fd_ < 0) memory_.resize(count);
}

LineSpool::~LineSpool() {
    if (fd_ >= 0) ::close(fd_);
}

bool LineSpool::put(std::size_t slot, const std::string& line) {
    if (fd_ < 0) {
        memory_[slot] = line;
        return true;
    }
    start_[slot] = flushed_ + pending_.size();
    length_[slot] = static_cast<std::uint32_t>(line.size());
    pending_ += line;
    return pending_.size() < kFlushAt || flush();
}

bool LineSpool::finish() { return fd_ < 0 || flush(); }

bool LineSpool::flush() {
    const char* data = pending_.data();
    std::size_t left = pending_.size();
    while (!failed_ && left > 0) {
        const ssize_t n = ::pwrite(fd_, data, left, static_cast<off_t>(flushed_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
        flushed_ += static_cast<std::uint64_t>(n);
    }
    pending_.clear();
    return !failed_;
}

std::string LineSpool::get(std::size_t slot) const {
    if (fd_ < 0) return memory_[slot];
    std::string line(length_[slot], '\0');
    std::size_t got = 0;
    while (got < line.size()) {
        const ssize_t n = ::pread(fd_, line.data() + got, line.size() - got, static_cast<off_t>(start_[slot] + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        got += static_cast<std::size_t>(n);
    }
    return line;
}

}  // namespace engine_tool
