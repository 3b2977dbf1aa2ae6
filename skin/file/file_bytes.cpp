/*
 * Reads a whole regular file into a vector and names how a read failed. The file is opened,
 * checked with fstat on the same descriptor, compared against the limit before any buffer is
 * allocated, then read in a loop; once opened, the descriptor is closed on every path.
 */
#include "skin/file/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace threadly {

FileRead read_file_bytes(const std::string& host_file, std::vector<unsigned char>& bytes, std::uint64_t limit) {
    // Cleared first, so every failing result except ShortRead leaves the vector empty.
    bytes.clear();
    // Without O_NONBLOCK a named pipe in place of the file would block the open until
    // some writer came; for a regular file the flag changes nothing.
    const int fd = ::open(host_file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return FileRead::CannotOpen;
    struct stat info {};
    FileRead result = FileRead::Ok;
    if (::fstat(fd, &info) != 0) {
        result = FileRead::CannotOpen;
    } else if (!S_ISREG(info.st_mode)) {
        result = FileRead::NotAFile;
    } else if (static_cast<std::uint64_t>(info.st_size) > limit) {
        result = FileRead::TooLarge;
    } else {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            // Interrupted reads are retried; end of file or any other error ends the loop with
            // what was read so far.
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got < bytes.size()) {
            bytes.resize(got);
            result = FileRead::ShortRead;
        }
    }
    ::close(fd);
    return result;
}

const char* file_read_problem(FileRead result) {
    switch (result) {
        case FileRead::Ok: return "was read";
        case FileRead::CannotOpen: return "cannot be opened";
        case FileRead::NotAFile: return "is not a file";
        case FileRead::TooLarge: return "is too large";
        case FileRead::ShortRead: return "could not be read to its end";
    }
    // Reached only for a value outside the listed ones.
    return "cannot be read";
}

}  // namespace threadly
