// Registry access by one textual path: a hive name ("HKEY_CURRENT_USER", ...), one
// separator, the key path. Any other beginning names no key and every call fails.
// Reads leave the output untouched on failure.
#pragma once

#include <cstdint>
#include <string>

namespace threadly {

bool reg_read_dword(const std::u16string& path, const std::u16string& name, std::uint32_t& output);
bool reg_read_bool(const std::u16string& path, const std::u16string& name, bool& output);
bool reg_read_string(const std::u16string& path, const std::u16string& name, std::u16string& output);
bool reg_write_dword(const std::u16string& path, const std::u16string& name, std::uint32_t value);
bool reg_write_string(const std::u16string& path, const std::u16string& name, const std::u16string& text);
// Deleting under a key that does not exist succeeds.
bool reg_delete_value(const std::u16string& path, const std::u16string& name);

}  // namespace threadly
