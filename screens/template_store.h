// Message templates as stored: the personal ones in the string value "Templates" under
// the program's key, and the language's defaults in the text "DefaultTemplates", both
// one text with "/" between the templates.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace threadly {

inline constexpr char16_t kTemplatesValue[] = u"Templates";
inline constexpr char16_t kDefaultTemplatesKey[] = u"DefaultTemplates";

// Takes the part before each "/" as a template: an empty part between two separators
// is an empty template, a trailing "/" adds nothing, a text without "/" is one
// template. An empty text holds none.
std::vector<std::u16string> split_templates(std::u16string_view text);
// The first `count` templates with "/" between them.
std::u16string join_templates(const std::vector<std::u16string>& templates, std::size_t count);

// The personal templates; none when the value is absent or not a text.
std::vector<std::u16string> read_personal_templates();
// Stores the first `count` templates, or deletes the value when count is 0. False
// (and a log line) when the registry refuses.
bool write_personal_templates(const std::vector<std::u16string>& templates, std::size_t count);

}  // namespace threadly
