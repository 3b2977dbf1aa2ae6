/*
 * Parses JSON text into Json values with a recursive-descent Reader that walks a borrowed string
 * with one moving index. parse_json succeeds only when a single value, followed by nothing but
 * blanks, covers the whole text. Lookups by a missing key or an out-of-range index return one
 * shared empty Json instead of failing, so chained lookups such as json["forms"][0]["tree"] stay
 * valid at every step.
 */
#include "tests/e2e/json_reader.h"

#include "device/utf.h"

#include <cstdlib>

namespace threadly::testing {
namespace {

// A function-local static, so the reference handed out for every missing lookup outlives any
// caller's Json.
const Json& null_value() {
    static const Json none;
    return none;
}

class Reader {
public:
    explicit Reader(const std::string& text) : s_(text) {}

    // After the value only blanks may remain: for "1 2", parsing stops at the space and i_ never
    // reaches the end, so the parse fails.
    bool document(Json& out) {
        if (!value(out)) return false;
        blanks();
        return i_ == s_.size();
    }

private:
    void blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }
    bool word(const char* w) {
        const std::string expected(w);
        if (s_.compare(i_, expected.size(), expected) != 0) return false;
        i_ += expected.size();
        return true;
    }
    bool value(Json& out) {
        blanks();
        if (i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '{') return object(out);
        if (c == '[') return array(out);
        if (c == '"') {
            out.kind = Json::Kind::String;
            return string(out.text);
        }
        if (word("true")) {
            out.kind = Json::Kind::Bool;
            out.boolean = true;
            return true;
        }
        if (word("false")) {
            out.kind = Json::Kind::Bool;
            return true;
        }
        // For "null", out is left as it was constructed.
        if (word("null")) return true;
        const char* start = s_.c_str() + i_;
        char* end = nullptr;
        // strtod reads from the NUL-terminated c_str, so it stops at the first character that
        // cannot continue a number; end == start means nothing matched, as with a stray letter.
        out.number = std::strtod(start, &end);
        if (end == start) return false;
        out.kind = Json::Kind::Number;
        i_ += static_cast<std::size_t>(end - start);
        return true;
    }
    bool object(Json& out) {
        out.kind = Json::Kind::Object;
        ++i_;
        blanks();
        // "{}" ends at once; otherwise each pass reads a quoted key, a colon and a value, then a
        // comma to go on or a closing brace to end.
        if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
        for (;;) {
            blanks();
            std::string key;
            if (i_ >= s_.size() || s_[i_] != '"' || !string(key)) return false;
            blanks();
            if (i_ >= s_.size() || s_[i_++] != ':') return false;
            if (!value(out.members[key])) return false;
            blanks();
            if (i_ >= s_.size()) return false;
            if (s_[i_] == ',') { ++i_; continue; }
            return s_[i_++] == '}';
        }
    }
    bool array(Json& out) {
        out.kind = Json::Kind::Array;
        ++i_;
        blanks();
        if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
        for (;;) {
            // The item is appended first so that value parses straight into it.
            out.items.emplace_back();
            if (!value(out.items.back())) return false;
            blanks();
            if (i_ >= s_.size()) return false;
            if (s_[i_] == ',') { ++i_; continue; }
            return s_[i_++] == ']';
        }
    }
    // Reads exactly four characters as hexadecimal, so "00e9" gives 0xE9.
    bool hex4(unsigned& code) {
        if (i_ + 4 > s_.size()) return false;
        code = static_cast<unsigned>(std::strtoul(s_.substr(i_, 4).c_str(), nullptr, 16));
        i_ += 4;
        return true;
    }
    bool string(std::string& out) {
        ++i_;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return false;
            const char e = s_[i_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    // A run of escapes is UTF-16 (a surrogate pair is two of them).
                    std::u16string units;
                    for (;;) {
                        unsigned unit = 0;
                        if (!hex4(unit)) return false;
                        units += static_cast<char16_t>(unit);
                        if (s_.compare(i_, 2, "\\u") != 0) break;
                        i_ += 2;
                    }
                    out += device::to_utf8(units);
                    break;
                }
                // Any other escaped character, such as a quote, a backslash or a slash, stands for
                // itself.
                default: out += e; break;
            }
        }
        // Running out of text before the closing quote fails the parse.
        return false;
    }

    // Only a reference is held, so the text must outlive the Reader; parse_json meets this by
    // using the Reader within a single expression.
    const std::string& s_;
    std::size_t i_ = 0;
};

}  // namespace

const Json& Json::operator[](const std::string& key) const {
    const auto it = members.find(key);
    return it == members.end() ? null_value() : it->second;
}

const Json& Json::operator[](std::size_t index) const { return index < items.size() ? items[index] : null_value(); }

std::optional<Json> parse_json(const std::string& text) {
    Json out;
    if (!Reader(text).document(out)) return std::nullopt;
    return out;
}

}  // namespace threadly::testing
