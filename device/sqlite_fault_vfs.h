// An SQLite file system that passes everything to the default one, except that writes
// fail as on a read-only or full file system while the device's fault switch says so.
#pragma once

namespace device {

// Registers the file system on first use; its name for sqlite3_open_v2, or null when
// it could not be registered (the default one is used then).
const char* fault_vfs_name();

}  // namespace device
