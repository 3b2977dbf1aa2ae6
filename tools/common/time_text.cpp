/*
 * Converts between ISO 8601 text and threadly::FileTime values. parse_iso8601 matches the fields
 * with one regex, converts them through system_time_to_file_time, adds the fraction of a second,
 * then shifts by the text's zone or the phone's current bias to reach UTC. iso8601 turns a
 * FileTime back into text without any zone, and utc_now reads the system clock.
 */
#include "tools/common/time_text.h"

#include <chrono>
#include <cstdio>
#include <regex>

namespace tools {

bool parse_iso8601(const std::string& text, threadly::FileTime& utc) {
    // Static, so the pattern is compiled only once.
    static const std::regex pattern(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,7}))?)?)?(Z|[+-]\d{2}(?::?\d{2})?)?$)");
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) return false;
    threadly::SystemTime st;
    st.year = std::stoi(m[1]);
    st.month = std::stoi(m[2]);
    st.day = std::stoi(m[3]);
    if (m[4].matched) {
        st.hour = std::stoi(m[4]);
        st.minute = std::stoi(m[5]);
    }
    if (m[6].matched) st.second = std::stoi(m[6]);
    threadly::FileTime time = 0;
    if (!threadly::system_time_to_file_time(st, time)) return false;
    if (m[7].matched) {
        std::string fraction = m[7].str();
        // Padded on the right to seven digits, one per 100 ns unit of a FILETIME: ".5" becomes
        // "5000000", which is half a second.
        fraction.resize(7, '0');
        time += static_cast<threadly::FileTime>(std::stoll(fraction));
    }
    // Minutes to add for UTC: the phone's bias, or the one the text gives.
    std::int64_t bias = threadly::current_bias();
    if (m[8].matched) {
        const std::string zone = m[8].str();
        bias = 0;
        if (zone != "Z") {
            const std::string digits = zone.substr(1);
            const int hours = std::stoi(digits.substr(0, 2));
            const int minutes = digits.size() > 2 ? std::stoi(digits.substr(digits.size() - 2)) : 0;
            if (hours > 23 || minutes > 59) return false;
            // "+02:00" gives -120 minutes, so 12:00+02:00 becomes 10:00 UTC; "-0530" takes hours
            // "05" and the last two digits "30" and gives +330; "+05" gives 300 minutes to
            // subtract.
            bias = (zone[0] == '+' ? -1 : 1) * (hours * 60 + minutes);
        }
    }
    const std::int64_t shifted = static_cast<std::int64_t>(time) + bias * threadly::kFileTimeUnitsPerMinute;
    // A shift before the FILETIME epoch is refused rather than wrapped into a huge unsigned value.
    if (shifted < 0) return false;
    utc = static_cast<threadly::FileTime>(shifted);
    return true;
}

std::string iso8601(threadly::FileTime time) {
    threadly::SystemTime st;
    if (!threadly::file_time_to_system_time(time, st)) return {};
    // The fast path below writes exactly four year digits; other years go through snprintf, which
    // can write a sign or more digits.
    if (st.year < 0 || st.year > 9999) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", st.year, st.month, st.day, st.hour,
                      st.minute, st.second);
        return buffer;
    }
    // The digits by hand: sync prints a time on each of a million lines.
    char text[] = "0000-00-00T00:00:00";
    // Writes the last count digits of value from right to left, zero-padded, e.g. digits(5, 7, 2)
    // puts "07" at offsets 5 and 6.
    const auto digits = [&](int at, int value, int count) {
        for (int i = count - 1; i >= 0; --i, value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
    };
    digits(0, st.year, 4);
    digits(5, st.month, 2);
    digits(8, st.day, 2);
    digits(11, st.hour, 2);
    digits(14, st.minute, 2);
    digits(17, st.second, 2);
    return std::string(text, sizeof text - 1);
}

threadly::FileTime utc_now() {
    using namespace std::chrono;
    // Milliseconds since the Unix epoch, converted by the platform into FileTime units.
    return threadly::unix_ms_to_file_time(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace tools
