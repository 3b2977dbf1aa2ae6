/*
 * Checks the platform time helpers against fixed dates and calendar rules. FileTime counts
 * 100-nanosecond ticks from 1601-01-01. Conversions to and from calendar fields, Unix milliseconds
 * and fractional-second date times must round-trip exactly. Invalid calendar input and overflowing
 * millisecond values must fail and leave the output untouched. Formatting and the zone bias depend
 * on process state, so EnvScope sets LC_ALL or TZ for one block and restores it afterwards,
 * running tzset after each change.
 */
#include "platform/time.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace threadly {
namespace {

// One environment variable set for a scope; on leaving it gets back its old value, or
// its absence, even when an assertion ends the test early. tzset follows every change
// so that a TZ change reaches the C library's zone at once.
class EnvScope {
public:
    // The old value is copied into a std::string before set runs, because setenv may invalidate
    // the pointer getenv returned.
    EnvScope(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        set(value);
    }
    // Restores the saved value, or unsets the variable if it was absent at construction, and runs
    // tzset again through set.
    ~EnvScope() { set(saved_ ? saved_->c_str() : nullptr); }
    // Copying is deleted so that no two scopes restore the same variable.
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

    void set(const char* value) {
        if (value)
            setenv(name_, value, 1);
        else
            unsetenv(name_);
        tzset();
    }

private:
    // Not owned: the pointer must stay valid for the scope's whole life, which the string literals
    // passed here do.
    const char* name_;
    std::optional<std::string> saved_;
};

// t starts at 0, so a failed conversion records a test failure through EXPECT_TRUE and still
// returns 0 instead of stopping the test.
FileTime make_time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    SystemTime st;
    st.year = year;
    st.month = month;
    st.day = day;
    st.hour = hour;
    st.minute = minute;
    st.second = second;
    FileTime t = 0;
    EXPECT_TRUE(system_time_to_file_time(st, t));
    return t;
}

TEST(TimeTest, ConversionsRoundTrip) {
    EXPECT_EQ(make_time(1601, 1, 1), 0u);
    EXPECT_EQ(make_time(1970, 1, 1), kUnixEpochAsFileTime);
    EXPECT_EQ(file_time_to_unix_ms(kUnixEpochAsFileTime), 0);
    // One second is 1000 ms and 10,000,000 ticks, so a millisecond is 10,000 ticks and a tick is
    // 100 ns.
    EXPECT_EQ(unix_ms_to_file_time(1000), kUnixEpochAsFileTime + 10'000'000);

    // Adding 1230 ms worth of ticks to 23:59:58 on the leap day gives 23:59:59.230, which must not
    // spill into March.
    const FileTime t = make_time(2024, 2, 29, 23, 59, 58) + 1230 * 10'000;
    SystemTime st;
    ASSERT_TRUE(file_time_to_system_time(t, st));
    EXPECT_EQ(st.year, 2024);
    EXPECT_EQ(st.month, 2);
    EXPECT_EQ(st.day, 29);
    EXPECT_EQ(st.hour, 23);
    EXPECT_EQ(st.minute, 59);
    EXPECT_EQ(st.second, 59);
    EXPECT_EQ(st.milliseconds, 230);
    // day_of_week counts from Sunday as 0.
    EXPECT_EQ(st.day_of_week, 4);  // a Thursday

    DateTime dt;
    ASSERT_TRUE(file_time_to_date_time(t, dt));
    // DateTime keeps the milliseconds as a fraction of the seconds field: 59 + 0.230.
    EXPECT_NEAR(dt.seconds, 59.23, 1e-9);
    FileTime back = 0;
    ASSERT_TRUE(date_time_to_file_time(dt, back));
    EXPECT_EQ(back, t);

    // February 30 is refused, and the output keeps its earlier value of 5.
    SystemTime bad = st;
    bad.month = 2;
    bad.day = 30;
    FileTime untouched = 5;
    EXPECT_FALSE(system_time_to_file_time(bad, untouched));
    EXPECT_EQ(untouched, 5u);
}

TEST(TimeTest, CheckedMillisecondConversionRefusesOverflow) {
    FileTime out = 0;
    EXPECT_TRUE(unix_ms_to_file_time_checked(0, out));
    EXPECT_EQ(out, kUnixEpochAsFileTime);
    // INT64_MAX milliseconds cannot be scaled by 10,000 into ticks. The Unix epoch lies
    // 11,644,473,600,000 ms after 1601-01-01, so the next value is one millisecond before FileTime
    // zero and would be negative.
    EXPECT_FALSE(unix_ms_to_file_time_checked(INT64_MAX, out));
    EXPECT_FALSE(unix_ms_to_file_time_checked(-11644473600001LL, out));
}

TEST(TimeTest, CompareIsSigned) {
    EXPECT_EQ(compare_file_times(1, 2), -1);
    EXPECT_EQ(compare_file_times(2, 2), 0);
    EXPECT_EQ(compare_file_times(3, 2), 1);
    // With the top bit set, the value ranks below 0, so the comparison reads the ticks as signed.
    EXPECT_EQ(compare_file_times(0x8000000000000000ULL, 0), -1);
}

TEST(TimeTest, DayMonthPictureFollowsTheLocale) {
    {
        // In en_US the short picture puts the month first, so November 22 formats as 11.22; the
        // de_DE block below puts the day first.
        EnvScope us("LC_ALL", "en_US.UTF-8");
        EXPECT_EQ(day_month_picture(false), u"MM.dd");
        EXPECT_EQ(day_month_picture(true), u"MMMM dd");
        EXPECT_EQ(to_utf8(format_date(make_time(2000, 11, 22), DateFormat::LongDayMonth)), "November 22");
        EXPECT_EQ(to_utf8(format_date(make_time(2000, 11, 22), DateFormat::ShortDayMonth)), "11.22");
    }
    {
        EnvScope de("LC_ALL", "de_DE.UTF-8");
        EXPECT_EQ(day_month_picture(false), u"dd.MM");
        EXPECT_EQ(day_month_picture(true), u"dd MMMM");
        EXPECT_EQ(to_utf8(format_date(make_time(2000, 11, 22), DateFormat::LongDayMonth)), "22 November");
        // LongMonth gives only the month's name, in the locale's language.
        EXPECT_EQ(to_utf8(format_date(make_time(2000, 3, 5), DateFormat::LongMonth)), "März");
    }
}

TEST(TimeTest, FormatsTheLocalTimeAsGiven) {
    EnvScope us("LC_ALL", "en_US.UTF-8");
    // 15:04:05 local time: the short form shows the 12-hour 3:04 without seconds, and the long
    // form keeps them.
    const FileTime t = make_time(2026, 12, 12, 15, 4, 5);
    const std::string short_time = to_utf8(format_time(t, false));
    EXPECT_EQ(short_time.substr(0, 4), "3:04");
    EXPECT_EQ(short_time.find(":05"), std::string::npos);
    EXPECT_NE(to_utf8(format_time(t, true)).find("3:04:05"), std::string::npos);
    EXPECT_EQ(to_utf8(format_date(t, DateFormat::ShortDate)), "12/12/26");
    EXPECT_EQ(to_utf8(format_date(t, DateFormat::LongDate)), "Saturday, December 12, 2026");
    EXPECT_EQ(to_utf8(format_date(t, DateFormat::YearMonth)), "December 2026");
    EXPECT_EQ(to_utf8(format_date(t, DateFormat::ShortMonth)), "Dec");
}

TEST(TimeTest, BiasMatchesTheHostZone) {
    // The TZ value from outside the test is recorded so the last check can prove the scope put it
    // back.
    const char* before = std::getenv("TZ");
    const std::optional<std::string> outside = before ? std::optional<std::string>(before) : std::nullopt;
    {
        EnvScope tz("TZ", "Europe/Moscow");
        // The bias is in minutes and negative for a zone ahead of UTC: Moscow at UTC+3 gives -180.
        EXPECT_EQ(current_bias(), -180);
        tz.set("UTC");
        EXPECT_EQ(current_bias(), 0);
    }
    const char* after = std::getenv("TZ");
    EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, outside);
}

}  // namespace
}  // namespace threadly
