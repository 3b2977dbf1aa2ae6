/*
 * Wraps the process's default SQLite file system in one that passes each call through, except that
 * writes and truncations fail while write_fault() reports a full or read-only disk, and under
 * read-only deletions and the creation of missing files fail too. fault_vfs_name registers the
 * wrapper once and returns its name for sqlite3_open_v2. x_open lays each file out as a FaultFile
 * with the real file's record right behind it, and picks the method table that matches that
 * record's version. Every forwarder reaches the default file system through g_real, which is set
 * before registration.
 */
#include "device/sqlite_fault_vfs.h"

#include "device/fault_switch.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>

namespace device {
namespace {

// Each open file is this record followed by the real file of the default system.
struct FaultFile {
    // Must stay first: SQLite passes a pointer to it, and real_of casts that pointer back to the
    // FaultFile.
    sqlite3_file base;
    // Points into the extra bytes that fault_vfs_name adds to szOsFile, just past this record.
    sqlite3_file* real;
};

sqlite3_vfs* g_real = nullptr;

sqlite3_file* real_of(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file)->real; }

// SQLite turns these into SQLITE_FULL and SQLITE_READONLY / I/O errors as it does for
// a real disk: the statement fails and its transaction rolls back.
int refused_write() {
    // Read on each call, so a change of the switch reaches files already open; None yields
    // SQLITE_OK, which is zero, so callers test the result as a condition.
    switch (write_fault()) {
        case WriteFault::Full: return SQLITE_FULL;
        case WriteFault::ReadOnly: return SQLITE_READONLY;
        case WriteFault::None: break;
    }
    return SQLITE_OK;
}

int x_close(sqlite3_file* f) {
    sqlite3_file* real = real_of(f);
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    return rc;
}
int x_read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    return real_of(f)->pMethods->xRead(real_of(f), out, amount, offset);
}
int x_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    // Among file methods only writes and truncations consult the switch; reads, syncs and locks go
    // straight through.
    if (int rc = refused_write()) return rc;
    return real_of(f)->pMethods->xWrite(real_of(f), data, amount, offset);
}
int x_truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (int rc = refused_write()) return rc;
    return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
int x_sync(sqlite3_file* f, int flags) { return real_of(f)->pMethods->xSync(real_of(f), flags); }
int x_file_size(sqlite3_file* f, sqlite3_int64* size) { return real_of(f)->pMethods->xFileSize(real_of(f), size); }
int x_lock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xLock(real_of(f), level); }
int x_unlock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xUnlock(real_of(f), level); }
int x_check_reserved_lock(sqlite3_file* f, int* out) {
    return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
int x_file_control(sqlite3_file* f, int op, void* arg) {
    return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int x_sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int x_device_characteristics(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
// The shared-memory index is memory, not the disk: readers need it, so it stays.
int x_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return real_of(f)->pMethods->xShmMap(real_of(f), region, size, extend, out);
}
int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void x_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int x_shm_unmap(sqlite3_file* f, int delete_flag) { return real_of(f)->pMethods->xShmUnmap(real_of(f), delete_flag); }
int x_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return real_of(f)->pMethods->xFetch(real_of(f), offset, amount, out);
}
int x_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
    return real_of(f)->pMethods->xUnfetch(real_of(f), offset, p);
}

// One table per version the real file offers, so SQLite never calls a method that
// the real file lacks.
sqlite3_io_methods make_methods(int version) {
    sqlite3_io_methods m{};
    m.iVersion = version;
    m.xClose = x_close;
    m.xRead = x_read;
    m.xWrite = x_write;
    m.xTruncate = x_truncate;
    m.xSync = x_sync;
    m.xFileSize = x_file_size;
    m.xLock = x_lock;
    m.xUnlock = x_unlock;
    m.xCheckReservedLock = x_check_reserved_lock;
    m.xFileControl = x_file_control;
    m.xSectorSize = x_sector_size;
    m.xDeviceCharacteristics = x_device_characteristics;
    if (version >= 2) {
        m.xShmMap = x_shm_map;
        m.xShmLock = x_shm_lock;
        m.xShmBarrier = x_shm_barrier;
        m.xShmUnmap = x_shm_unmap;
    }
    if (version >= 3) {
        m.xFetch = x_fetch;
        m.xUnfetch = x_unfetch;
    }
    return m;
}

// Index n holds the table for version n + 1; built at static initialisation, before any open.
const sqlite3_io_methods kMethods[3] = {make_methods(1), make_methods(2), make_methods(3)};

int x_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    auto* file = reinterpret_cast<FaultFile*>(f);
    // Null until the real open succeeds: SQLite does not call x_close on a file whose methods are
    // null after a failed open.
    file->base.pMethods = nullptr;
    // file + 1 is the first byte past the FaultFile, where the real file system's record is
    // placed.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    // A file that does not exist yet cannot be made on a read-only disk (an empty one
    // can on a full disk: it takes no data blocks).
    if ((flags & SQLITE_OPEN_CREATE) && write_fault() == WriteFault::ReadOnly) {
        int exists = 0;
        // A null name (a temporary file) or a failed existence check lets the open go on to the
        // real file system.
        if (name && g_real->xAccess(g_real, name, SQLITE_ACCESS_EXISTS, &exists) == SQLITE_OK && !exists)
            return SQLITE_CANTOPEN;
    }
    const int rc = g_real->xOpen(g_real, name, file->real, flags, out_flags);
    if (rc != SQLITE_OK || !file->real->pMethods) return rc;
    const int version = file->real->pMethods->iVersion;
    // Clamps to the three tables: a real version 3 file gets kMethods[2], a version 4 one gets the
    // version 3 table too, and version 0 gets the version 1 table.
    file->base.pMethods = &kMethods[version < 1 ? 0 : version > 3 ? 2 : version - 1];
    return rc;
}

int x_delete(sqlite3_vfs*, const char* name, int sync_dir) {
    // Under a full-disk fault, deletion still reaches the real file system.
    if (write_fault() == WriteFault::ReadOnly) return SQLITE_IOERR_DELETE;
    return g_real->xDelete(g_real, name, sync_dir);
}
int x_access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int x_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return g_real->xFullPathname(g_real, name, size, out);
}
void* x_dl_open(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void x_dl_error(sqlite3_vfs*, int size, char* out) { g_real->xDlError(g_real, size, out); }
void (*x_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return g_real->xDlSym(g_real, handle, symbol); }
void x_dl_close(sqlite3_vfs*, void* handle) { g_real->xDlClose(g_real, handle); }
int x_randomness(sqlite3_vfs*, int size, char* out) { return g_real->xRandomness(g_real, size, out); }
int x_sleep(sqlite3_vfs*, int microseconds) { return g_real->xSleep(g_real, microseconds); }
int x_current_time(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int x_get_last_error(sqlite3_vfs*, int size, char* out) {
    return g_real->xGetLastError ? g_real->xGetLastError(g_real, size, out) : 0;
}
int x_current_time_int64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }

sqlite3_vfs g_vfs{};

}  // namespace

const char* fault_vfs_name() {
    static std::once_flag once;
    static bool registered = false;
    // Concurrent first callers wait for one registration; later calls only read registered.
    std::call_once(once, [] {
        g_real = sqlite3_vfs_find(nullptr);
        // g_vfs is version 2 and forwards xCurrentTimeInt64 unconditionally, so a default file
        // system without that method leaves the wrapper unregistered.
        if (!g_real || g_real->iVersion < 2 || !g_real->xCurrentTimeInt64) return;
        g_vfs.iVersion = 2;
        // For example, on a 64-bit build FaultFile takes 16 bytes, so a real szOsFile of 120 makes
        // SQLite allocate 136 bytes per file.
        g_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + g_real->szOsFile;
        g_vfs.mxPathname = g_real->mxPathname;
        g_vfs.zName = "threadly-faults";
        g_vfs.xOpen = x_open;
        g_vfs.xDelete = x_delete;
        g_vfs.xAccess = x_access;
        g_vfs.xFullPathname = x_full_pathname;
        g_vfs.xDlOpen = x_dl_open;
        g_vfs.xDlError = x_dl_error;
        g_vfs.xDlSym = x_dl_sym;
        g_vfs.xDlClose = x_dl_close;
        g_vfs.xRandomness = x_randomness;
        g_vfs.xSleep = x_sleep;
        g_vfs.xCurrentTime = x_current_time;
        g_vfs.xGetLastError = x_get_last_error;
        g_vfs.xCurrentTimeInt64 = x_current_time_int64;
        // The 0 keeps the default file system as the default, so only connections opened with this
        // name pass through the wrapper.
        registered = sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK;
    });
    // Null makes sqlite3_open_v2 use the default file system, with no faults injected.
    return registered ? "threadly-faults" : nullptr;
}

}  // namespace device
