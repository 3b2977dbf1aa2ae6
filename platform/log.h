// The diagnostic log and the fatal stop.
//
// The DWORD "Log" under HKEY_CURRENT_USER\Software\Orvano switches the log on and is
// re-read at every call of log(): switched on, lines go to "/Temp/" + "%app_name%.txt",
// a UTF-16LE file with a byte-order mark created anew each time; switched off, they go
// nowhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace threadly {

class LogStream {
public:
    virtual ~LogStream() = default;
    virtual void write(std::u16string_view text) = 0;
    virtual void write(std::int32_t value) = 0;   // as "%d"
    virtual void write(double value) = 0;         // as "%f"
    virtual void write_wide(std::int64_t value) = 0;
    virtual void flush() = 0;
    virtual bool is_file() const = 0;

    LogStream& operator<<(std::u16string_view text) { write(text); return *this; }
    LogStream& operator<<(const std::u16string& text) { write(std::u16string_view(text)); return *this; }
    LogStream& operator<<(const char16_t* text) { write(std::u16string_view(text)); return *this; }
    LogStream& operator<<(char16_t c) { write(std::u16string_view(&c, 1)); return *this; }
    LogStream& operator<<(int value) { write(static_cast<std::int32_t>(value)); return *this; }
    LogStream& operator<<(unsigned value) { write_wide(value); return *this; }
    LogStream& operator<<(long value) { write_wide(value); return *this; }
    LogStream& operator<<(long long value) { write_wide(value); return *this; }
    LogStream& operator<<(unsigned long value) { write_wide(static_cast<std::int64_t>(value)); return *this; }
    LogStream& operator<<(unsigned long long value) { write_wide(static_cast<std::int64_t>(value)); return *this; }
    LogStream& operator<<(double value) { write(value); return *this; }
};

// The process-wide stream, switched by the registry value at every call.
LogStream& log();
// The switch itself: true while log lines go to the file. Callers that build a long
// line only for the log ask first.
bool log_enabled();

// gluck: the program's fatal stop, for broken invariants and misuse of the framework.
// Writes "Gluck: " message " @ " place to the log and ends the process with a
// non-zero status: a fatal failure never looks like success.
[[noreturn]] void gluck(std::u16string_view message, std::u16string_view place);

// Exit status of a process ended by gluck.
inline constexpr int kGluckExitStatus = 70;

// Milliseconds from a monotonic tick counter, for timing lines.
std::uint32_t tick_count();

}  // namespace threadly
