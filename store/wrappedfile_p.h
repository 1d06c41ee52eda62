#pragma once
// The calls that every file of this store's VFSs makes alike: such a file wraps a file of
// the default VFS (its member real) and may hold writes of its own, which send(f) puts in
// the real file (answering the first failure) before it syncs or tells its size.

#include <sqlcipher/sqlite3.h>

namespace store::detail {

// The engine's file controls that neither read nor change what the file holds: they need
// the gathered writes neither sent first nor the window dropped. (The size hint comes
// with nearly every write of a growing file.)
inline bool leavesContentsAlone(int op) {
    switch (op) {
    case SQLITE_FCNTL_LOCKSTATE:
    case SQLITE_FCNTL_LAST_ERRNO:
    case SQLITE_FCNTL_SIZE_HINT:
    case SQLITE_FCNTL_CHUNK_SIZE:
    case SQLITE_FCNTL_PERSIST_WAL:
    case SQLITE_FCNTL_VFSNAME:
    case SQLITE_FCNTL_POWERSAFE_OVERWRITE:
    case SQLITE_FCNTL_PRAGMA:
    case SQLITE_FCNTL_BUSYHANDLER:
    case SQLITE_FCNTL_TEMPFILENAME:
    case SQLITE_FCNTL_MMAP_SIZE:
    case SQLITE_FCNTL_HAS_MOVED:
        return true;
    default:
        return false;
    }
}

template <typename File, int (*send)(File*)> struct WrappedFile {
    static File* of(sqlite3_file* file) { return reinterpret_cast<File*>(file); }
    static const sqlite3_io_methods* realMethods(File* f) { return f->real->pMethods; }

    static int sync(sqlite3_file* file, int flags) {
        File* f = of(file);
        if (const int rc = send(f); rc != SQLITE_OK)
            return rc;
        return realMethods(f)->xSync(f->real, flags);
    }
    static int fileSize(sqlite3_file* file, sqlite3_int64* size) {
        File* f = of(file);
        if (const int rc = send(f); rc != SQLITE_OK)
            return rc;
        return realMethods(f)->xFileSize(f->real, size);
    }
    static int checkReservedLock(sqlite3_file* file, int* out) {
        File* f = of(file);
        return realMethods(f)->xCheckReservedLock(f->real, out);
    }
    static int sectorSize(sqlite3_file* file) {
        File* f = of(file);
        return realMethods(f)->xSectorSize(f->real);
    }
    static int deviceCharacteristics(sqlite3_file* file) {
        File* f = of(file);
        return realMethods(f)->xDeviceCharacteristics(f->real);
    }
};

} // namespace store::detail
