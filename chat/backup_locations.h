// Where backups go: My Documents, then every storage card with room to spare that
// does not hold My Documents itself. A backup is written to the last of them.
#pragma once

#include <string>
#include <vector>

namespace threadly {

// Folders (device or host paths as the platform functions take them), in order.
std::vector<std::u16string> backup_locations();

// The newest backup file, looked for from the last location to the first; empty when
// there is none.
std::u16string find_backup_file();

}  // namespace threadly
