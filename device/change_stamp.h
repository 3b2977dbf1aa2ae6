// A counter shared by every process of the device, in a small file beside a
// database: each write moves it after committing, so a reader can keep the values it
// has read until it moves.
//
// The file is read and written with plain pread/pwrite rather than mapped: anyone can
// truncate a file (a full disk can leave it short), and a mapped page past the end of
// a file is a SIGBUS. A move writes a value that no earlier move of any process wrote
// (a per-process random start and a per-process sequence), so two processes moving it
// at once can never write back the value that a reader saw before either move.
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

    // Opens the file, creating it (with its 8 bytes reserved on the disk) when
    // missing; false (and no counter) on failure.
    bool map(const std::string& path);
    void unmap();
    // The counter, or nothing while no file is open or the file is short.
    std::optional<std::uint64_t> read() const;
    // Moves the counter; a write that fails (a full disk) leaves readers to see the
    // file short or unchanged. Short: they keep nothing; unchanged: the database
    // write it follows failed too on such a disk, or the next move will tell.
    void bump();

private:
    int fd_ = -1;
};

}  // namespace device
