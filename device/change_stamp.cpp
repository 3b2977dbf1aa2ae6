#include "device/change_stamp.h"

#include "device/fault_switch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <random>

namespace device {
namespace {

// Values this process writes: a random 32-bit start in the high half, a sequence in
// the low half. Never zero, so a file of zeroes (new or punched) reads as "moved".
std::uint64_t next_value() {
    static const std::uint64_t base = [] {
        std::random_device random;
        return (static_cast<std::uint64_t>(random()) << 32) | (static_cast<std::uint64_t>(random() & 0xFFFF) << 16);
    }();
    static std::atomic<std::uint64_t> sequence{1};
    return base + sequence.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

bool ChangeStamp::map(const std::string& path) {
    unmap();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    // Reserve the bytes now, while the disk may still have room, so later moves only
    // overwrite them.
    if (ok && st.st_size < 8) ok = write_fault_errno() == 0 && posix_fallocate(fd, 0, 8) == 0;
    if (!ok) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void ChangeStamp::unmap() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::optional<std::uint64_t> ChangeStamp::read() const {
    if (fd_ < 0) return std::nullopt;
    std::uint64_t value = 0;
    if (::pread(fd_, &value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) return std::nullopt;
    return value;
}

void ChangeStamp::bump() {
    if (fd_ < 0) return;
    const std::uint64_t value = next_value();
    if (::pwrite(fd_, &value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
        // Readers must not keep what they read: make the file short, which they treat
        // as "nothing to keep".
        if (::ftruncate(fd_, 0) != 0) return;
    }
}

}  // namespace device
