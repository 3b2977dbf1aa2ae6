// The device registry: hives, keys and values in one SQLite database in the device
// root, shared safely by every process of the device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace device {

enum class Hive { ClassesRoot = 0, CurrentUser = 1, LocalMachine = 2, Users = 3 };

enum class ValueType { String = 1, Dword = 4 };

struct RegistryValue {
    ValueType type = ValueType::Dword;
    std::uint32_t dword = 0;
    std::u16string text;
};

// Every call opens the registry of the current device root on demand; failures
// answer false.
bool registry_read(Hive hive, const std::u16string& key, const std::u16string& name, RegistryValue& out);
bool registry_key_exists(Hive hive, const std::u16string& key);

// A value that moves whenever any registry value may have changed: a write by any
// process of the device, or this process pointing at another device root. Nothing
// while no registry exists. Reading it allocates nothing once the registry is open,
// so a reader can keep what it read (the log switch, read for every log line).
std::optional<std::uint64_t> registry_generation();
bool registry_write(Hive hive, const std::u16string& key, const std::u16string& name, const RegistryValue& value);
bool registry_delete_value(Hive hive, const std::u16string& key, const std::u16string& name);
// The names of the key's direct subkeys, sorted; empty when it has none.
std::vector<std::u16string> registry_subkeys(Hive hive, const std::u16string& key);
// Removes the key with its values and every key below it.
bool registry_delete_key(Hive hive, const std::u16string& key);

// Registry path of the device's own settings (moved special folders).
inline constexpr char16_t kShellFoldersKey[] = u"System\\Explorer\\Shell Folders";

}  // namespace device
