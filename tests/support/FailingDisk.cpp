/*
 * Puts a VFS layer in front of SQLite's default one: openFile pairs each file with a real one, and
 * the method table forwards calls to it, except that writes fail while an error number is set.
 * That number is global, so changing it also affects files that are already open.
 */
#include "support/FailingDisk.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int> failure{0};
sqlite3_vfs* base = nullptr;
sqlite3_vfs layer{};

// SQLite sees only the first member, so it must stay first for the casts to work. The real file's
// own structure lies directly behind this one, in the same allocation.
struct File {
    sqlite3_file file;
    sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* f) {
    return reinterpret_cast<File*>(f)->real;
}

const sqlite3_io_methods methods = {
    3,
    [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
    [](sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
        return real(f)->pMethods->xRead(real(f), out, n, at);
    },
    [](sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
        if (const int e = failure.load()) {
            // The return code alone loses the cause, so errno carries it: EROFS gives
            // SQLITE_IOERR_WRITE with errno EROFS, while ENOSPC gives SQLITE_FULL. Reads, syncs,
            // truncation and locks still go through.
            errno = e;
            return e == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
        }
        return real(f)->pMethods->xWrite(real(f), in, n, at);
    },
    [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
    [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
    [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
    [](sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); },
    [](sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); },
    [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
    [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
    [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
    [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
    [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
    },
    [](sqlite3_file* f, int offset, int n, int flags) {
        return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    },
    [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
    [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); },
    [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
        return real(f)->pMethods->xFetch(real(f), at, n, out);
    },
    [](sqlite3_file* f, sqlite3_int64 at, void* p) { return real(f)->pMethods->xUnfetch(real(f), at, p); },
};

int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    const int rc = base->xOpen(base, name, file->real, flags, outFlags);
    f->pMethods = rc == SQLITE_OK && file->real->pMethods ? &methods : nullptr;
    return rc;
}

} // namespace

namespace QuillmereTest {

FailingDisk::FailingDisk() {
    // Must be looked up before the layer is registered as default; afterwards it would find the
    // layer itself, and forwarding would never end.
    base = sqlite3_vfs_find(nullptr);
    layer = *base;
    layer.zName = "quillmere-failing-disk";
    // SQLite allocates this many bytes per file, so it has to cover both the wrapper and the real
    // file behind it.
    layer.szOsFile = int(sizeof(File)) + base->szOsFile;
    layer.xOpen = openFile;
    layer.pNext = nullptr;
    sqlite3_vfs_register(&layer, 1);
}

FailingDisk::~FailingDisk() {
    failure = 0;
    sqlite3_vfs_unregister(&layer);
    // Unregistering the default leaves SQLite to pick another, so the earlier one is made default
    // again explicitly.
    sqlite3_vfs_register(base, 1);
}

void FailingDisk::failWritesWith(int systemError) {
    failure = systemError;
}

} // namespace QuillmereTest
