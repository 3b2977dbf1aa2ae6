// A counter shared by every process of the device, in a small mapped file beside a
// database: each write bumps it after committing, so a reader can keep the values it
// has read until the counter moves. Checking it is a memory read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace device {

class ChangeStamp {
public:
    ChangeStamp() = default;
    ~ChangeStamp() { unmap(); }
    ChangeStamp(const ChangeStamp&) = delete;
    ChangeStamp& operator=(const ChangeStamp&) = delete;

    // Maps the file, creating it when missing; false (and no counter) on failure.
    bool map(const std::string& path);
    void unmap();
    // The counter, or nothing while no file is mapped.
    std::optional<std::uint64_t> read() const {
        if (!counter_) return std::nullopt;
        return __atomic_load_n(counter_, __ATOMIC_ACQUIRE);
    }
    void bump() {
        if (counter_) __atomic_fetch_add(counter_, 1, __ATOMIC_RELEASE);
    }

private:
    std::uint64_t* counter_ = nullptr;
};

}  // namespace device
