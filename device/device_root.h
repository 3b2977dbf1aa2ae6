// The simulated phone's file system: one host folder, the device root, holding the
// special folders, inserted storage cards and the device databases.
#pragma once

#include <string>
#include <string_view>

namespace device {

// Host path of the device root, without a trailing "/". THREADLY_DEVICE_ROOT, else
// $XDG_DATA_HOME/threadly/device, else ~/.local/share/threadly/device.
std::string root();
// The same, into a string that keeps its room: no allocation once it is large enough.
void root_into(std::string& out);

// Points this process (and the programs it starts) at another device root.
void set_root(const std::string& path);

// Host path of a device path: "/Temp/a.txt" (or with backslashes) lies under the root.
std::string host_path(std::string_view device_path);

// Host path of a shell special folder by its number (5 My Documents, 36 Windows, ...),
// empty for an unknown number. My Documents may be moved (onto a storage card) by the
// string value "My Documents" under HKEY_LOCAL_MACHINE\System\Explorer\Shell Folders.
std::string special_folder(int folder);

// A phone is there: the device root is a folder that holds the device's registry.
// Only init creates one; everything else reads or changes an existing phone.
bool phone_exists();

// True when a storage card (or anything else the user names) may take this name
// inside the device root: a plain folder name that is none of the device's own
// folders or files, compared without regard to case as the phone does.
bool free_device_name(const std::string& name);

// Creates the device root, its folders, databases and device programs. Idempotent.
// tools_dir is where threadly-phone lives (the device programs call it); empty means
// the folder of the running executable.
bool init(const std::string& tools_dir = {});

// Folder of the running executable (from /proc/self/exe).
std::string executable_dir();

}  // namespace device
