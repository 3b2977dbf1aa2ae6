#include "chat/backup_locations.h"

#include "chat/backup_document.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace threadly {
namespace {

std::u16string lower(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

}  // namespace

std::vector<std::u16string> backup_locations() {
    const std::u16string my_documents = expand_path(u"%my_documents%");
    std::vector<std::u16string> locations{my_documents};
    const std::size_t sep = my_documents.find_last_of(u"/\\");
    const std::u16string folder_name = sep == std::u16string::npos ? my_documents : my_documents.substr(sep + 1);
    const std::u16string my_documents_lower = lower(my_documents);
    find_drives([&](const std::u16string& card) {
        const std::u16string card_root = lower(expand_path(card));
        const bool holds_my_documents = my_documents_lower.compare(0, card_root.size(), card_root) == 0;
        if (file_info(card).is_directory() && free_space(card) > 1'000'000 && !holds_my_documents)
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
