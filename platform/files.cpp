#include "platform/files.h"

#include "device/fault_switch.h"
#include "device/storage_cards.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace threadly {
namespace {

std::string without_trailing_separator(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

FileTime local_file_time(const struct timespec& t) {
    const std::int64_t ms = static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
    return utc_to_local(static_cast<std::int64_t>(unix_ms_to_file_time(ms)));
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Entries of the folder of a pattern path ("dir/*.lng") whose names match it,
// case-insensitively as the platform does.
template <typename Visit>
bool list_matching(const std::u16string& pattern_path, Visit&& visit) {
    const std::string host = host_path(pattern_path);
    const std::size_t sep = host.find_last_of('/');
    const std::string folder = sep == std::string::npos ? "." : (sep == 0 ? "/" : host.substr(0, sep));
    const std::string pattern = sep == std::string::npos ? host : host.substr(sep + 1);
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) return true;
    while (dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        struct stat info {};
        if (stat((folder + "/" + name).c_str(), &info) != 0) continue;
        if (!visit(to_utf16(name), S_ISDIR(info.st_mode))) return false;
    }
    return true;
}

// Parent before child, each logged as the platform call it stands for.
void create_expanded_directory(std::u16string path) {
    while (path.size() > 1 && path.back() == u'/') path.pop_back();
    const std::size_t sep = path.find_last_of(u'/');
    if (sep != std::u16string::npos && sep > 0) {
        const std::u16string parent = path.substr(0, sep);
        struct stat st {};
        if (stat(to_utf8(parent).c_str(), &st) != 0) create_expanded_directory(parent);
    }
    const int result = mkdir(to_utf8(path).c_str(), 0755) == 0 ? 1 : 0;
    log() << u"CreateDirectoryW {" << path << u"} result=" << result << u"\n";
}

}  // namespace

int write_refused() { return device::write_fault_errno(); }

FileInfo file_info(const std::u16string& path) {
    FileInfo info;
    info.path = path;
    const std::string host = without_trailing_separator(host_path(path));
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) {
        info.last_error = errno;
        return info;
    }
    info.attributes = S_ISDIR(st.st_mode) ? kFileAttributeDirectory : kFileAttributeNormal;
    if (access(host.c_str(), W_OK) != 0) info.attributes |= 0x01;  // read-only
    info.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    info.creation_time = local_file_time(st.st_ctim);
    info.last_write_time = local_file_time(st.st_mtim);
    return info;
}

void create_directory(const std::u16string& path) { create_expanded_directory(expand_path(path)); }

bool delete_file(const std::u16string& path) { return unlink(host_path(path).c_str()) == 0; }

std::u16string path_ignoring_case(const std::u16string& path) {
    const FileInfo exact = file_info(path);
    if (exact.exists() && !exact.is_directory()) return path;
    const std::size_t sep = path.find_last_of(u"/\\");
    const std::u16string folder =
        sep == std::u16string::npos ? std::u16string() : (sep == 0 ? std::u16string(u"/") : path.substr(0, sep));
    const std::u16string wanted = ascii_lower(sep == std::u16string::npos ? path : path.substr(sep + 1));
    if (wanted.empty()) return path;
    std::u16string found;
    list_matching(join_path(folder, u"*"), [&](const std::u16string& name, bool is_dir) {
        if (is_dir || ascii_lower(name) != wanted) return true;
        found = join_path(folder, name);
        return false;
    });
    return found.empty() ? path : found;
}

std::uint64_t free_space(const std::u16string& path) {
    auto space = device::space_for(host_path(path));
    return space ? space->free : 0;
}

std::uint64_t total_space(const std::u16string& path) {
    auto space = device::space_for(host_path(path));
    return space ? space->total : 0;
}

bool find_drives(const std::function<bool(const std::u16string& card_path)>& callback) {
    const std::u16string my_documents = expand_path(u"%my_documents%");
    log() << u"find_drives: mydoc={" << my_documents << u"}\n";
    for (const device::StorageCard& card : device::storage_cards()) {
        const std::u16string path = u"/" + to_utf16(card.name);
        if (is_in_folder(my_documents, expand_path(path)) || total_space(path) <= 1'000'000) {
            log() << u"skipping result={" << path << u"}\n";
            continue;
        }
        log() << u"returning result={" << path << u"}\n";
        if (!callback(path)) break;
    }
    return true;
}

bool find_files(FileVisitor& visitor, const std::u16string& directory, const std::u16string& file_pattern,
                const std::u16string& directory_pattern, bool recursive) {
    struct Search {
        FileVisitor& visitor;
        bool recursive;
        // False when a visitor answer ends everything.
        bool run(const std::u16string& dir, const std::u16string& files, const std::u16string& dirs) {
            const bool go_on = list_matching(join_path(dir, files), [&](const std::u16string& name, bool is_dir) {
                return is_dir || visitor.on_file(join_path(dir, name));
            });
            if (!go_on) return false;
            return list_matching(join_path(dir, dirs), [&](const std::u16string& name, bool is_dir) {
                if (!is_dir || name == u"." || name == u"..") return true;
                const std::u16string path = join_path(dir, name);
                if (!visitor.on_directory(path)) return false;
                // A stop inside a subfolder ends only that inner search.
                if (recursive) run(path, files, dirs);
                return true;
            });
        }
    };
    Search{visitor, recursive}.run(directory, file_pattern, directory_pattern);
    return true;
}

}  // namespace threadly
