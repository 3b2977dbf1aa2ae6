/*
 * Converts between FILETIME counts, broken-down dates and Unix milliseconds with integer day
 * arithmetic anchored at 1601-01-01. It shifts between UTC and local time by the bias in force
 * now. Formatting goes through ICU: one formatter set to GMT is built for each pair of locale id
 * and form, kept in a mutex-guarded cache, and local FILETIMEs are rendered as if they were UTC.
 * The day-month forms find their picture by formatting a probe date in the locale's short date
 * form, so building one of them re-enters the cache.
 */
#include "platform/time.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

namespace threadly {
namespace {

// 100-ns FILETIME units per millisecond.
constexpr std::int64_t kUnitsPerMs = 10'000;
// The largest value the platform's conversions accept.
constexpr std::uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFULL;

// Civil date <-> days, Howard Hinnant's algorithms, days counted from 0000-03-01.
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Counting years from March puts the leap day last, so a year's day offsets do not depend on
    // whether it is a leap year. Example 1601-01-01: y becomes 1600, era 4, yoe 0 and doy 306,
    // giving 4*146097+306 = 584694.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe);
}

// Day number of 1601-01-01, where FILETIME counts from.
constexpr std::int64_t kDaysTo1601 = days_from_civil(1601, 1, 1);

void civil_from_days(std::int64_t z, int& year, int& month, int& day) {
    // Inverse of days_from_civil: the era is floored for negative counts, then the year, the
    // March-based day of year and the month are recovered inside the 400-year cycle.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

bool valid_date(int year, int month, int day) {
    // 29 February passes only in leap years, so 1900-02-29 fails and 2000-02-29 passes.
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// ICU formatters are costly to build; each (locale, form) is built once.
struct FormatterCache {
    std::mutex lock;
    // Keyed by locale id and form number; the DateFormat values and the two time forms at 100 and
    // 101 never share a number.
    std::map<std::pair<std::string, int>, std::unique_ptr<icu::DateFormat>> formats;
};

FormatterCache& formatter_cache() {
    static FormatterCache cache;
    return cache;
}

std::unique_ptr<icu::DateFormat> make_pattern_format(const icu::Locale& locale, const char16_t* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern), locale, status);
    // A pattern that ICU rejects yields null, which format_with turns into empty text.
    if (U_FAILURE(status)) return nullptr;
    return format;
}

std::unique_ptr<icu::DateFormat> make_skeleton_format(const icu::Locale& locale, const char16_t* skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return nullptr;
    // The generator orders the skeleton's fields the way the locale writes them, for example the
    // month name before or after the year.
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status)) return nullptr;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) return nullptr;
    return format;
}

// Forms beyond the DateFormat variants.
constexpr int kTimeWithSeconds = 100;
constexpr int kTimeWithoutSeconds = 101;

std::unique_ptr<icu::DateFormat> make_format(const icu::Locale& locale, int form) {
    switch (form) {
        case kTimeWithSeconds:
            return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
        case kTimeWithoutSeconds:
            return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
        case static_cast<int>(DateFormat::ShortDate):
            return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
        case static_cast<int>(DateFormat::LongDate):
            return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale));
        case static_cast<int>(DateFormat::YearMonth): return make_skeleton_format(locale, u"yMMMM");
        case static_cast<int>(DateFormat::ShortMonth): return make_pattern_format(locale, u"MMM");
        case static_cast<int>(DateFormat::LongMonth): return make_pattern_format(locale, u"MMMM");
        case static_cast<int>(DateFormat::ShortDayMonth):
            return make_pattern_format(locale, day_month_picture(false).c_str());
        case static_cast<int>(DateFormat::LongDayMonth):
            return make_pattern_format(locale, day_month_picture(true).c_str());
    }
    // Any form not listed above gives null.
    return nullptr;
}

std::u16string format_with(int form, FileTime local_time) {
    const std::string locale_id = user_locale_id();
    const icu::Locale locale(locale_id.c_str());
    FormatterCache& cache = formatter_cache();
    std::unique_lock guard(cache.lock);
    // std::map keeps references valid across insertions, so slot can still be used after the lock
    // is released and taken again.
    auto& slot = cache.formats[{locale_id, form}];
    if (!slot) {
        // Day-month pictures format a date themselves: build without the lock held.
        guard.unlock();
        auto made = make_format(locale, form);
        // On failure nothing is cached, so the next call tries to build the formatter again.
        if (!made) return {};
        made->setTimeZone(*icu::TimeZone::getGMT());
        guard.lock();
        // Another thread may have filled the slot in the meantime; the first formatter stored is
        // kept and this one is discarded.
        if (!slot) slot = std::move(made);
    }
    // Local FILETIMEs are formatted as if they were UTC, so no zone shifts them again.
    const UDate date = static_cast<UDate>(file_time_to_unix_ms(local_time));
    icu::UnicodeString text;
    slot->format(date, text);
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

}  // namespace

std::string user_locale_id() {
    const char* names[] = {"LC_ALL", "LC_TIME", "LANG"};
    // The first variable set to a non-empty value decides, and later ones are not looked at.
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string id(value);
        // The encoding and modifier are cut off: "de_DE.UTF-8" gives "de_DE", and "C.UTF-8"
        // becomes "C", which maps to en_US.
        id = id.substr(0, id.find_first_of(".@"));
        if (id == "C" || id == "POSIX" || id.empty()) return "en_US";
        return id;
    }
    return "en_US";
}

FileTime utc_to_local(std::int64_t utc) {
    // Example: at UTC+2 the bias is -120, so local = utc + 120 minutes in FILETIME units.
    return static_cast<FileTime>(utc - static_cast<std::int64_t>(current_bias()) * kFileTimeUnitsPerMinute);
}

std::int64_t local_to_utc(FileTime local) {
    return static_cast<std::int64_t>(local) + static_cast<std::int64_t>(current_bias()) * kFileTimeUnitsPerMinute;
}

int current_bias() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // When local time cannot be determined the bias is 0, which treats local time as UTC.
    if (!localtime_r(&now, &local)) return 0;
    // tm_gmtoff counts seconds east of UTC, so 7200 gives a bias of -120.
    return static_cast<int>(-local.tm_gmtoff / 60);
}

FileTime local_now() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return utc_to_local(static_cast<std::int64_t>(unix_ms_to_file_time(ms)));
}

bool file_time_to_system_time(FileTime time, SystemTime& out) {
    // Values above kMaxFileTime fail; below it, the count fits the signed arithmetic that follows.
    if (time > kMaxFileTime) return false;
    const std::int64_t units = static_cast<std::int64_t>(time);
    const std::int64_t days = units / kFileTimeUnitsPerDay;
    std::int64_t rest = units % kFileTimeUnitsPerDay;
    SystemTime st;
    civil_from_days(days + kDaysTo1601, st.year, st.month, st.day);
    st.day_of_week = static_cast<int>((days + 1) % 7);  // 1601-01-01 was a Monday
    // Example: 36,000,000,000 units is 0 days and one hour, giving 1601-01-01 01:00:00.000 with
    // day of week 1.
    st.hour = static_cast<int>(rest / (3600LL * 10'000'000));
    rest %= 3600LL * 10'000'000;
    st.minute = static_cast<int>(rest / (60LL * 10'000'000));
    rest %= 60LL * 10'000'000;
    st.second = static_cast<int>(rest / 10'000'000);
    st.milliseconds = static_cast<int>((rest % 10'000'000) / kUnitsPerMs);
    out = st;
    return true;
}

// day_of_week is ignored, and seconds must lie in 0..59, with no leap second.
bool system_time_to_file_time(const SystemTime& t, FileTime& out) {
    if (!valid_date(t.year, t.month, t.day) || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 ||
        t.second < 0 || t.second > 59 || t.milliseconds < 0 || t.milliseconds > 999)
        return false;
    const std::int64_t days = days_from_civil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) - kDaysTo1601;
    const std::int64_t seconds = days * 86'400 + t.hour * 3600 + t.minute * 60 + t.second;
    out = static_cast<FileTime>(seconds * 10'000'000 + static_cast<std::int64_t>(t.milliseconds) * kUnitsPerMs);
    return true;
}

std::int64_t file_time_to_unix_ms(FileTime time) {
    // Integer division truncates toward zero, so before 1970 a partial millisecond moves toward
    // the epoch.
    return (static_cast<std::int64_t>(time) - static_cast<std::int64_t>(kUnixEpochAsFileTime)) / kUnitsPerMs;
}

FileTime unix_ms_to_file_time(std::int64_t ms) {
    return static_cast<FileTime>(ms * kUnitsPerMs + static_cast<std::int64_t>(kUnixEpochAsFileTime));
}

bool unix_ms_to_file_time_checked(std::int64_t ms, FileTime& out) {
    const std::int64_t epoch = static_cast<std::int64_t>(kUnixEpochAsFileTime);
    // The lowest accepted value is FILETIME 0, which is -11,644,473,600,000 ms.
    const std::int64_t min_ms = -epoch / kUnitsPerMs;
    const std::int64_t max_ms = (static_cast<std::int64_t>(kMaxFileTime) - epoch) / kUnitsPerMs;
    if (ms < min_ms || ms > max_ms) return false;
    out = unix_ms_to_file_time(ms);
    return true;
}

bool date_time_to_file_time(const DateTime& date, FileTime& out) {
    // The check is written as a negated range so that a NaN seconds value also fails.
    if (!(date.seconds >= 0 && date.seconds < 60)) return false;
    SystemTime st;
    st.year = date.year;
    st.month = date.month;
    st.day = date.day;
    st.hour = date.hour;
    st.minute = date.minute;
    st.second = 0;
    FileTime whole = 0;
    if (!system_time_to_file_time(st, whole)) return false;
    // The seconds and their fraction are rounded to the nearest 100 ns and added to the whole
    // minute: 12.5 s adds 125,000,000 units.
    out = whole + static_cast<FileTime>(std::llround(date.seconds * 10'000'000.0));
    return true;
}

bool file_time_to_date_time(FileTime time, DateTime& out) {
    SystemTime st;
    if (!file_time_to_system_time(time, st)) return false;
    out.year = st.year;
    out.month = st.month;
    out.day = st.day;
    out.hour = st.hour;
    out.minute = st.minute;
    // The seconds come from the remainder within the minute, so the fraction survives: 125,000,000
    // units past the minute give 12.5.
    out.seconds = static_cast<double>(time % (60ULL * 10'000'000)) / 10'000'000.0;
    return true;
}

int compare_file_times(FileTime a, FileTime b) {
    const auto x = static_cast<std::int64_t>(a), y = static_cast<std::int64_t>(b);
    // Returns -1, 0 or 1, in the manner of a three-way comparison.
    return x < y ? -1 : x > y ? 1 : 0;
}

std::u16string format_time(FileTime local_time, bool with_seconds) {
    return format_with(with_seconds ? kTimeWithSeconds : kTimeWithoutSeconds, local_time);
}

std::u16string format_date(FileTime local_time, DateFormat variant) {
    return format_with(static_cast<int>(variant), local_time);
}

std::u16string day_month_picture(bool long_form) {
    // 22 November 2000 in the locale's short date tells whether the month comes first.
    SystemTime probe;
    probe.year = 2000;
    probe.month = 11;
    probe.day = 22;
    FileTime time = 0;
    // The probe is always a valid date, so the result of the conversion is not needed.
    system_time_to_file_time(probe, time);
    const std::u16string text = format_date(time, DateFormat::ShortDate);
    const auto month = text.find(u"11"), day = text.find(u"22");
    // Example: "11/22/00" puts the month first and gives "MM.dd", while "22.11.00" gives "dd.MM".
    // If no "11" is found, the day is taken to come first.
    const bool month_first = month != std::u16string::npos && (day == std::u16string::npos || month < day);
    if (month_first) return long_form ? u"MMMM dd" : u"MM.dd";
    return long_form ? u"dd MMMM" : u"dd.MM";
}

}  // namespace threadly
