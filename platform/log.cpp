#include "platform/log.h"

#include "device/registry_db.h"

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace threadly {
namespace {

class NullLogStream final : public LogStream {
public:
    void write(std::u16string_view) override {}
    void write(std::int32_t) override {}
    void write(double) override {}
    void write_wide(std::int64_t) override {}
    void flush() override {}
    bool is_file() const override { return false; }
};

// Writes go straight to the file descriptor, one write per call, so a line is in the
// file the moment it is logged and lines from other threads never interleave.
class FileLogStream final : public LogStream {
public:
    FileLogStream() {
        const std::string path = host_path(u"/Temp/" + expand_path(u"%app_name%.txt"));
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            static constexpr unsigned char kByteOrderMark[] = {0xFF, 0xFE};
            put(kByteOrderMark, sizeof kByteOrderMark);
        }
    }
    ~FileLogStream() override {
        if (fd_ >= 0) ::close(fd_);
    }

    void write(std::u16string_view text) override {
        std::string bytes;
        bytes.reserve(text.size() * 2);
        for (char16_t c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        std::lock_guard guard(lock_);
        put(bytes.data(), bytes.size());
    }
    void write(std::int32_t value) override { write(number_text(value)); }
    void write_wide(std::int64_t value) override { write(number_text(value)); }
    void write(double value) override {
        char buffer[512];
        const int n = std::snprintf(buffer, sizeof buffer, "%f", value);
        if (n > 0) write(to_utf16(std::string_view(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)))));
    }
    void flush() override {
        std::lock_guard guard(lock_);
        if (fd_ >= 0) ::fsync(fd_);
    }
    bool is_file() const override { return true; }

private:
    void put(const void* data, std::size_t size) {
        const char* p = static_cast<const char*>(data);
        while (fd_ >= 0 && size > 0) {
            const ssize_t n = ::write(fd_, p, size);
            if (n <= 0) return;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    int fd_ = -1;
    std::mutex lock_;
};

struct LogState {
    std::mutex lock;
    std::unique_ptr<LogStream> stream;
    std::optional<std::uint64_t> generation;  // of the registry when the switch was read
    bool enabled = false;
};

LogState& state() {
    static LogState instance;
    return instance;
}

}  // namespace

bool log_enabled() {
    LogState& s = state();
    // The switch is read again whenever the registry may have changed (any write, by
    // any process); in between, asking costs a read of the change stamp.
    const std::optional<std::uint64_t> generation = device::registry_generation();
    {
        std::lock_guard guard(s.lock);
        if (generation && s.generation == generation) return s.enabled;
    }
    std::uint32_t value = 0;
    reg_read_dword(u"HKEY_CURRENT_USER\\Software\\Orvano", u"Log", value);
    std::lock_guard guard(s.lock);
    s.generation = generation;
    s.enabled = value != 0;
    return s.enabled;
}

LogStream& log() {
    const bool want_file = log_enabled();
    LogState& s = state();
    std::lock_guard guard(s.lock);
    if (!s.stream || s.stream->is_file() != want_file) {
        s.stream.reset();
        if (want_file)
            s.stream = std::make_unique<FileLogStream>();
        else
            s.stream = std::make_unique<NullLogStream>();
    }
    return *s.stream;
}

void gluck(std::u16string_view message, std::u16string_view place) {
    LogStream& stream = log();
    stream << u"Gluck: " << message << u" @ " << place << u"\n";
    stream.flush();
    std::fflush(nullptr);
    _exit(kGluckExitStatus);
}

std::uint32_t tick_count() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace threadly
