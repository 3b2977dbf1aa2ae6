// Times: FILETIME values (100 ns units since 1601-01-01), local unless said otherwise,
// their conversions, and the locale's date and time formats.
#pragma once

#include <cstdint>
#include <string>

namespace threadly {

using FileTime = std::uint64_t;

struct SystemTime {
    int year = 1601, month = 1, day_of_week = 1, day = 1;
    int hour = 0, minute = 0, second = 0, milliseconds = 0;
};

// A broken-down date whose seconds carry the fraction.
struct DateTime {
    int year = 1601, month = 1, day = 1, hour = 0, minute = 0;
    double seconds = 0;
};

inline constexpr std::uint64_t kFileTimeUnitsPerSecond = 10'000'000;
inline constexpr std::int64_t kFileTimeUnitsPerMinute = 60 * static_cast<std::int64_t>(kFileTimeUnitsPerSecond);
inline constexpr std::int64_t kFileTimeUnitsPerDay = 1440 * kFileTimeUnitsPerMinute;
inline constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;

// Minutes to add to local time for UTC (local = UTC - bias), daylight saving included
// as it is now.
int current_bias();

// The store keeps UTC, the program shows local time: the one conversion each way, with
// the bias of now (as the phone does).
FileTime utc_to_local(std::int64_t utc);
std::int64_t local_to_utc(FileTime local);

// Current local time as a FILETIME.
FileTime local_now();

bool file_time_to_system_time(FileTime time, SystemTime& out);
bool system_time_to_file_time(const SystemTime& time, FileTime& out);
std::int64_t file_time_to_unix_ms(FileTime time);
FileTime unix_ms_to_file_time(std::int64_t ms);
// False when the result would not fit a FILETIME.
bool unix_ms_to_file_time_checked(std::int64_t ms, FileTime& out);
bool date_time_to_file_time(const DateTime& date, FileTime& out);
bool file_time_to_date_time(FileTime time, DateTime& out);
int compare_file_times(FileTime a, FileTime b);

enum class DateFormat {
    ShortDate,
    LongDate,
    YearMonth,
    ShortDayMonth,
    LongDayMonth,
    ShortMonth,
    LongMonth,
};

// In the user's locale (LC_ALL, LC_TIME or LANG).
std::u16string format_time(FileTime local_time, bool with_seconds);
std::u16string format_date(FileTime local_time, DateFormat variant);
std::u16string day_month_picture(bool long_form);

// The locale the formats follow, as an ICU locale id ("en_US", "de_DE", ...).
std::string user_locale_id();

}  // namespace threadly
