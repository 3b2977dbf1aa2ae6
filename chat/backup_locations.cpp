/*
 * Lists backup folders, My Documents first, then a same-named folder on each qualifying card. Also
 * finds an existing backup by searching those folders from last to first.
 */
#include "chat/backup_locations.h"

#include "chat/backup_document.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace threadly {

std::vector<std::u16string> backup_locations() {
    const std::u16string my_documents = expand_path(u"%my_documents%");
    std::vector<std::u16string> locations{my_documents};
    const std::size_t sep = my_documents.find_last_of(u"/\\");
    // The last path component, or the whole path when it has no separator.
    const std::u16string folder_name = sep == std::u16string::npos ? my_documents : my_documents.substr(sep + 1);
    find_drives([&](const std::u16string& card) {
        // A card must be a directory with more than 1,000,000 free and must not itself hold My
        // Documents.
        if (file_info(card).is_directory() && free_space(card) > 1'000'000 &&
            !is_in_folder(my_documents, expand_path(card)))
            locations.push_back(join_path(card, folder_name));
        return true;
    });
    return locations;
}

std::u16string find_backup_file() {
    const std::vector<std::u16string> locations = backup_locations();
    for (auto it = locations.rbegin(); it != locations.rend(); ++it) {
        const std::u16string path = join_path(*it, kBackupFileName);
        if (file_info(path).exists()) return path;
    }
    return {};
}

}  // namespace threadly
