// The device registry: hives, keys and values in one SQLite database in the device
// root, shared safely by every process of the device.
#pragma once

#include <cstdint>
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
bool registry_write(Hive hive, const std::u16string& key, const std::u16string& name, const RegistryValue& value);
bool registry_delete_value(Hive hive, const std::u16string& key, const std::u16string& name);

// Registry path of the device's own settings (moved special folders).
inline constexpr char16_t kShellFoldersKey[] = u"System\\Explorer\\Shell Folders";

}  // namespace device
