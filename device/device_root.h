// The simulated phone's file system: one host folder, the device root, holding the
// special folders, inserted storage cards and the device databases.
#pragma once

#include <string>
#include <string_view>

namespace device {

// Host path of the device root, without a trailing "/". THREADLY_DEVICE_ROOT, else
// $XDG_DATA_HOME/threadly/device, else ~/.local/share/threadly/device.
std::string root();

// Points this process (and the programs it starts) at another device root.
void set_root(const std::string& path);

// Host path of a device path: "/Temp/a.txt" (or with backslashes) lies under the root.
std::string host_path(std::string_view device_path);

// Host path of a shell special folder by its number (5 My Documents, 36 Windows, ...),
// empty for an unknown number. My Documents may be moved (onto a storage card) by the
// string value "My Documents" under HKEY_LOCAL_MACHINE\System\Explorer\Shell Folders.
std::string special_folder(int folder);

// Creates the device root, its folders, databases and device programs. Idempotent.
// tools_dir is where threadly-phone lives (the device programs call it); empty means
// the folder of the running executable.
bool init(const std::string& tools_dir = {});

// Folder of the running executable (from /proc/self/exe).
std::string executable_dir();

}  // namespace device
