/*
 * Splits each textual registry path into a hive and a key, then forwards the read, write or delete
 * to the device registry store. Reads succeed only when the stored value has the type the call
 * asks for.
 */
#include "platform/registry.h"

#include "device/registry_db.h"

#include <array>
#include <optional>
#include <string_view>

namespace threadly {
namespace {

struct HivePrefix {
    std::u16string_view prefix;
    device::Hive hive;
};

// No hive name here is a prefix of another, so the first match is the only one.
constexpr std::array<HivePrefix, 4> kHives = {{
    {u"HKEY_CLASSES_ROOT", device::Hive::ClassesRoot},
    {u"HKEY_CURRENT_USER", device::Hive::CurrentUser},
    {u"HKEY_LOCAL_MACHINE", device::Hive::LocalMachine},
    {u"HKEY_USERS", device::Hive::Users},
}};

struct KeyPath {
    device::Hive hive;
    std::u16string key;
};

// The hive prefix, then one separator, then the key path.
std::optional<KeyPath> split(const std::u16string& path) {
    for (const HivePrefix& h : kHives) {
        // Hive names match with exact case.
        if (std::u16string_view(path).substr(0, h.prefix.size()) != h.prefix) continue;
        // The character after the hive name is taken as the separator and skipped.
        // "HKEY_CURRENT_USER\Software\Orvano" gives CurrentUser and "Software\Orvano"; the bare
        // hive name gives an empty key.
        const std::size_t rest = h.prefix.size() + 1;
        return KeyPath{h.hive, rest < path.size() ? path.substr(rest) : std::u16string()};
    }
    return std::nullopt;
}

}  // namespace

bool reg_read_dword(const std::u16string& path, const std::u16string& name, std::uint32_t& output) {
    auto key = split(path);
    device::RegistryValue value;
    if (!key || !device::registry_read(key->hive, key->key, name, value)) return false;
    // A value stored as a string fails here rather than being converted.
    if (value.type != device::ValueType::Dword) return false;
    output = value.dword;
    return true;
}

bool reg_read_bool(const std::u16string& path, const std::u16string& name, bool& output) {
    std::uint32_t value = 0;
    if (!reg_read_dword(path, name, value)) return false;
    // Any non-zero DWORD reads as true.
    output = value != 0;
    return true;
}

bool reg_read_string(const std::u16string& path, const std::u16string& name, std::u16string& output) {
    auto key = split(path);
    device::RegistryValue value;
    if (!key || !device::registry_read(key->hive, key->key, name, value)) return false;
    if (value.type != device::ValueType::String) return false;
    output = value.text;
    return true;
}

bool reg_write_dword(const std::u16string& path, const std::u16string& name, std::uint32_t value) {
    auto key = split(path);
    if (!key) return false;
    // The type is written along with the value, so a later read that asks for the other type
    // fails.
    return device::registry_write(key->hive, key->key, name, {device::ValueType::Dword, value, {}});
}

bool reg_write_string(const std::u16string& path, const std::u16string& name, const std::u16string& text) {
    auto key = split(path);
    if (!key) return false;
    return device::registry_write(key->hive, key->key, name, {device::ValueType::String, 0, text});
}

bool reg_delete_value(const std::u16string& path, const std::u16string& name) {
    auto key = split(path);
    if (!key) return false;
    // A missing key counts as success, and no deletion is attempted.
    if (!device::registry_key_exists(key->hive, key->key)) return true;
    return device::registry_delete_value(key->hive, key->key, name);
}

}  // namespace threadly
