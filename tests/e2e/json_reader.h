// A small reader for the JSON the phone's command line prints (the screen dump, the
// store and contact lists): enough to walk trees by key, no more.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace threadly::testing {

struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;  // UTF-8
    std::vector<Json> items;
    std::map<std::string, Json> members;

    const Json& operator[](const std::string& key) const;
    const Json& operator[](std::size_t index) const;
    bool has(const std::string& key) const { return members.count(key) != 0; }
    int as_int() const { return static_cast<int>(number); }
};

// The value the text holds; nothing when it is not JSON.
std::optional<Json> parse_json(const std::string& text);

}  // namespace threadly::testing
