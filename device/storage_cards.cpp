/*
 * Records inserted storage cards in the device database, while each card's files live in a folder
 * of the device root. Removing a card moves that folder under .removed-cards, and inserting the
 * name again moves it back. Every database use takes the database and a local guard from
 * device_database_for_cards. space_for reports a card's capacity less its files for paths inside a
 * card folder, and the host file system's figures otherwise.
 */
#include "device/storage_cards.h"

#include "device/device_root.h"
#include "device/sqlite.h"

#include <sys/statvfs.h>

#include <filesystem>
#include <mutex>

namespace device {
namespace fs = std::filesystem;

// Defined with the registry: cards live in the device's own database.
Database* device_database_for_cards(std::unique_lock<std::mutex>& guard);

namespace {

bool plain_name(const std::string& name) { return free_device_name(name); }

fs::path removed_cards_folder() { return fs::path(root()) / ".removed-cards"; }

// A file whose size cannot be read is left out; an error while walking ends the walk with the
// total so far.
std::uint64_t used_bytes(const fs::path& folder) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code size_ec;
        if (it->is_regular_file(size_ec)) {
            const auto size = it->file_size(size_ec);
            if (!size_ec) total += size;
        }
    }
    return total;
}

}  // namespace

std::vector<StorageCard> storage_cards() {
    std::vector<StorageCard> cards;
    std::unique_lock<std::mutex> guard;
    Database* db = device_database_for_cards(guard);
    if (!db) return cards;
    Statement st(*db, "SELECT name, capacity FROM storage_cards ORDER BY inserted, name");
    while (st.step() == SQLITE_ROW) cards.push_back({st.column_text(0), static_cast<std::uint64_t>(st.column_int(1))});
    return cards;
}

bool insert_card(const std::string& name, std::uint64_t capacity) {
    if (!plain_name(name)) return false;
    std::error_code ec;
    const fs::path folder = fs::path(root()) / name;
    const fs::path kept = removed_cards_folder() / name;
    // The kept folder returns only when no folder of that name is already in the root.
    if (!fs::exists(folder, ec) && fs::exists(kept, ec)) fs::rename(kept, folder, ec);
    fs::create_directories(folder, ec);
    if (ec) return false;
    std::unique_lock<std::mutex> guard;
    Database* db = device_database_for_cards(guard);
    if (!db) return false;
    // inserted is one past the highest so far (1 for the first card); an existing name keeps its
    // position and takes only the new capacity.
    Statement st(*db,
                 "INSERT INTO storage_cards (name, capacity, inserted) VALUES (?1, ?2,"
                 " (SELECT COALESCE(MAX(inserted), 0) + 1 FROM storage_cards))"
                 " ON CONFLICT (name) DO UPDATE SET capacity=excluded.capacity");
    st.bind(1, name).bind(2, static_cast<std::int64_t>(capacity));
    return st.run();
}

bool remove_card(const std::string& name) {
    if (!plain_name(name)) return false;
    {
        // The braces end the statement and the guard before the folders move.
        std::unique_lock<std::mutex> guard;
        Database* db = device_database_for_cards(guard);
        if (!db) return false;
        Statement st(*db, "DELETE FROM storage_cards WHERE name=?1");
        st.bind(1, name);
        // No changed row means no card had that name, and the folder stays where it is.
        if (!st.run() || db->changes() == 0) return false;
    }
    std::error_code ec;
    const fs::path folder = fs::path(root()) / name;
    const fs::path kept = removed_cards_folder() / name;
    fs::create_directories(removed_cards_folder(), ec);
    fs::remove_all(kept, ec);
    fs::rename(folder, kept, ec);
    return !ec;
}

std::optional<SpaceInfo> space_for(const std::string& host_path) {
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(host_path, ec);
    if (ec || !fs::exists(target, ec)) return std::nullopt;
    const fs::path device = fs::weakly_canonical(root(), ec);
    for (const StorageCard& card : storage_cards()) {
        const fs::path folder = device / card.name;
        // Compares whole path components: with root /r, card sd matches /r/sd/a.txt but not
        // /r/sdx.
        auto [end, unused] = std::mismatch(folder.begin(), folder.end(), target.begin(), target.end());
        if (end == folder.end()) {
            const std::uint64_t used = used_bytes(folder);
            // Capacity 100 with 130 bytes used gives 0 free instead of a wrapped value.
            return SpaceInfo{card.capacity, used >= card.capacity ? 0 : card.capacity - used};
        }
    }
    struct statvfs info {};
    if (statvfs(target.c_str(), &info) != 0) return std::nullopt;
    return SpaceInfo{static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize,
                     static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize};
}

}  // namespace device
