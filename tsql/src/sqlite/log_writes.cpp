// The write-ahead log's writes gathered into few write calls (see log_writes.h).
//
// The file system wraps the system's: a database file and its log are opened by the system's
// file system into memory that follows a small head of this file's own; every other file (a
// journal, a temporary file) is opened by it into the memory SQLite gives, untouched. A log's
// head gathers writes; a database's head only tells its log when the connection lets go of the
// log's write lock, the one moment at which frames that were never committed could still be
// held. The log's file format (a header of 32 bytes, then frames of a header of 24 bytes and a
// page; a frame header's second word is not zero for a commit frame alone) is SQLite's
// documented one.
#include "sqlite/log_writes.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <new>

namespace tsql::detail {

namespace {

// A log's writes gathered: up to this many bytes at a time (117 frames of 1 KiB pages). SQLite's
// file system for this system writes less than 128 KiB in one call.
constexpr int kGatheredBytes = 120 * 1024;
// A frame's header, and the smallest page SQLite makes: writes of other sizes (the log's own
// header) go to the file at once, after what was gathered before them.
constexpr int kFrameHeaderBytes = 24;
constexpr int kSmallestPage = 512;

sqlite3_vfs* systemFileSystem = nullptr;
sqlite3_vfs gathering{};

struct LogFile;

struct DatabaseFile {
    sqlite3_file head;
    LogFile* log;  // this connection's log, while it is open
};

struct LogFile {
    sqlite3_file head;
    DatabaseFile* database;
    unsigned char* bytes;     // the bytes held (allocated at the first write), or null
    sqlite3_int64 from;       // the file offset of bytes[0]
    int held;                 // how many bytes of `bytes` hold the file's
    bool changed;             // some of them are not written yet
    bool commitFrameStarted;  // a commit frame's header is held: its page ends the gathering
    bool ofStatements;        // a statement journal, not a log
    bool writing;             // the connection holds the log's write lock
};

// The heads are followed by the system's file, aligned as SQLite aligns what it allocates.
constexpr int kHeadBytes = static_cast<int>((std::max(sizeof(DatabaseFile), sizeof(LogFile)) + 7) / 8 * 8);

sqlite3_file* systemFile(sqlite3_file* file) { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kHeadBytes); }

const sqlite3_io_methods* methodsOf(sqlite3_file* file) { return systemFile(file)->pMethods; }

std::uint32_t bigEndian32(const void* at) {
    const auto* b = static_cast<const unsigned char*>(at);
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

// Writes what the log holds gathered, and holds nothing after; on failure nothing is kept
// either (SQLite fails the write that it was told of, and rewrites whatever it still needs).
int writeGathered(LogFile& log) {
    int rc = SQLITE_OK;
    if (log.held > 0 && log.changed) {
        sqlite3_file* file = systemFile(&log.head);
        rc = file->pMethods->xWrite(file, log.bytes, log.held, log.from);
    }
    log.held = 0;
    log.changed = false;
    log.commitFrameStarted = false;
    return rc;
}

bool haveBytes(LogFile& log) {
    if (!log.bytes) log.bytes = static_cast<unsigned char*>(std::malloc(kGatheredBytes));
    return log.bytes != nullptr;
}

// A read of a whole frame: its header and a page of a size SQLite makes.
bool wholeFrame(int amount) {
    const int page = amount - kFrameHeaderBytes;
    return page >= kSmallestPage && (page & (page - 1)) == 0;
}

// Whether a write of `amount` bytes is held: every record of a statement journal; of a log, a
// frame's header or page (its own header goes to the file at once), and only where the log's
// database file is this file system's (else it would never hear of the write lock let go).
// A write of more than half of what is held goes to the file at once too.
bool gathers(const LogFile& log, int amount) {
    if (amount > kGatheredBytes / 2) return false;
    if (log.ofStatements) return true;
    return log.database && (amount == kFrameHeaderBytes || amount >= kSmallestPage);
}

LogFile& logOf(sqlite3_file* file) { return *reinterpret_cast<LogFile*>(file); }
DatabaseFile& databaseOf(sqlite3_file* file) { return *reinterpret_cast<DatabaseFile*>(file); }

// ---- the log ------------------------------------------------------------------------

int logClose(sqlite3_file* file) {
    LogFile& log = logOf(file);
    const int written = writeGathered(log);
    std::free(log.bytes);
    log.bytes = nullptr;
    if (log.database) log.database->log = nullptr;
    sqlite3_file* system = systemFile(file);
    const int closed = system->pMethods ? system->pMethods->xClose(system) : SQLITE_OK;
    return written != SQLITE_OK ? written : closed;
}

int logRead(sqlite3_file* file, void* into, int amount, sqlite3_int64 offset) {
    LogFile& log = logOf(file);
    if (log.held > 0 && offset < log.from + log.held && offset + amount > log.from) {
        if (offset >= log.from && offset + amount <= log.from + log.held) {
            std::memcpy(into, log.bytes + (offset - log.from), static_cast<std::size_t>(amount));
            return SQLITE_OK;
        }
        if (const int rc = writeGathered(log); rc != SQLITE_OK) return rc;
    }
    // SQLite reads whole frames one after another where it rewrites the checksums of the
    // frames of a transaction that changed a page twice, and where it rebuilds the log's index.
    // While this connection holds the log's write lock no other writes the log: the frames that
    // follow are read with the first, and the headers rewritten are gathered in those bytes.
    sqlite3_file* system = systemFile(file);
    if (log.writing && !log.ofStatements && wholeFrame(amount) && haveBytes(log)) {
        if (const int rc = writeGathered(log); rc != SQLITE_OK) return rc;
        sqlite3_int64 size = 0;
        if (system->pMethods->xFileSize(system, &size) == SQLITE_OK && size - offset >= amount) {
            const int ahead = static_cast<int>(std::min<sqlite3_int64>(kGatheredBytes, size - offset));
            if (system->pMethods->xRead(system, log.bytes, ahead, offset) == SQLITE_OK) {
                log.from = offset;
                log.held = ahead;
                std::memcpy(into, log.bytes, static_cast<std::size_t>(amount));
                return SQLITE_OK;
            }
        }
    }
    return system->pMethods->xRead(system, into, amount, offset);
}

int logWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    LogFile& log = logOf(file);
    const bool frameHeader = amount == kFrameHeaderBytes && !log.ofStatements;
    if (!gathers(log, amount)) {
        if (const int rc = writeGathered(log); rc != SQLITE_OK) return rc;
        return methodsOf(file)->xWrite(systemFile(file), data, amount, offset);
    }
    const bool continues = log.held > 0 && offset >= log.from && offset <= log.from + log.held &&
                           offset + amount <= log.from + kGatheredBytes;
    const bool commitHeader = frameHeader && bigEndian32(static_cast<const unsigned char*>(data) + 4) != 0;
    // A commit frame's header that does not follow what is held (SQLite rewriting the headers
    // of frames already written) is written at once with it.
    const bool commitAppended = commitHeader && continues && offset == log.from + log.held;
    const bool commitFrameEnds = log.commitFrameStarted;
    if (!continues) {
        if (const int rc = writeGathered(log); rc != SQLITE_OK) return rc;
        log.from = offset;
    }
    if (!haveBytes(log)) return methodsOf(file)->xWrite(systemFile(file), data, amount, offset);
    std::memcpy(log.bytes + (offset - log.from), data, static_cast<std::size_t>(amount));
    log.held = std::max(log.held, static_cast<int>(offset - log.from) + amount);
    log.changed = true;
    if (commitAppended) {
        log.commitFrameStarted = true;  // its page follows: the two go with the rest
        return SQLITE_OK;
    }
    if (commitHeader || commitFrameEnds) return writeGathered(log);
    return SQLITE_OK;
}

int logTruncate(sqlite3_file* file, sqlite3_int64 size) {
    if (const int rc = writeGathered(logOf(file)); rc != SQLITE_OK) return rc;
    return methodsOf(file)->xTruncate(systemFile(file), size);
}

int logSync(sqlite3_file* file, int flags) {
    if (const int rc = writeGathered(logOf(file)); rc != SQLITE_OK) return rc;
    return methodsOf(file)->xSync(systemFile(file), flags);
}

int logFileSize(sqlite3_file* file, sqlite3_int64* size) {
    if (const int rc = writeGathered(logOf(file)); rc != SQLITE_OK) return rc;
    return methodsOf(file)->xFileSize(systemFile(file), size);
}

int logFileControl(sqlite3_file* file, int op, void* argument) {
    if (const int rc = writeGathered(logOf(file)); rc != SQLITE_OK) return rc;
    return methodsOf(file)->xFileControl(systemFile(file), op, argument);
}

// ---- what both pass on as they are ----------------------------------------------------

int passLock(sqlite3_file* file, int level) { return methodsOf(file)->xLock(systemFile(file), level); }
int passUnlock(sqlite3_file* file, int level) { return methodsOf(file)->xUnlock(systemFile(file), level); }
int passCheckReservedLock(sqlite3_file* file, int* out) { return methodsOf(file)->xCheckReservedLock(systemFile(file), out); }
int passSectorSize(sqlite3_file* file) { return methodsOf(file)->xSectorSize(systemFile(file)); }
int passDeviceCharacteristics(sqlite3_file* file) { return methodsOf(file)->xDeviceCharacteristics(systemFile(file)); }
int passShmLock(sqlite3_file* file, int offset, int count, int flags) {
    return methodsOf(file)->xShmLock(systemFile(file), offset, count, flags);
}
int passShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    return methodsOf(file)->xShmMap(systemFile(file), region, size, extend, out);
}
void passShmBarrier(sqlite3_file* file) { methodsOf(file)->xShmBarrier(systemFile(file)); }
int passShmUnmap(sqlite3_file* file, int deleteFlag) { return methodsOf(file)->xShmUnmap(systemFile(file), deleteFlag); }
int passFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    return methodsOf(file)->xFetch(systemFile(file), offset, amount, out);
}
int passUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* at) { return methodsOf(file)->xUnfetch(systemFile(file), offset, at); }
int passRead(sqlite3_file* file, void* into, int amount, sqlite3_int64 offset) {
    return methodsOf(file)->xRead(systemFile(file), into, amount, offset);
}
int passWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    return methodsOf(file)->xWrite(systemFile(file), data, amount, offset);
}
int passTruncate(sqlite3_file* file, sqlite3_int64 size) { return methodsOf(file)->xTruncate(systemFile(file), size); }
int passSync(sqlite3_file* file, int flags) { return methodsOf(file)->xSync(systemFile(file), flags); }
int passFileSize(sqlite3_file* file, sqlite3_int64* size) { return methodsOf(file)->xFileSize(systemFile(file), size); }
int passFileControl(sqlite3_file* file, int op, void* argument) {
    return methodsOf(file)->xFileControl(systemFile(file), op, argument);
}

// ---- the database -----------------------------------------------------------------------

int databaseClose(sqlite3_file* file) {
    DatabaseFile& database = databaseOf(file);
    if (database.log) database.log->database = nullptr;
    database.log = nullptr;
    sqlite3_file* system = systemFile(file);
    return system->pMethods ? system->pMethods->xClose(system) : SQLITE_OK;
}

// The log's write lock is the first of the shared-memory locks. When the connection lets go
// of it, whatever the log holds gathered belongs to a transaction that did not commit (a commit
// writes its frames before it returns): it is written now, while no other connection can write
// the log, as SQLite would have written it (SQLite's recovery ignores such frames), and the
// bytes read ahead are let go, since other connections may write the log from then on.
int databaseShmLock(sqlite3_file* file, int offset, int count, int flags) {
    DatabaseFile& database = databaseOf(file);
    const bool writeLock = database.log && offset == 0 && count >= 1;
    if (writeLock && flags == (SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE)) {
        (void)writeGathered(*database.log);
        database.log->writing = false;
    }
    const int rc = methodsOf(file)->xShmLock(systemFile(file), offset, count, flags);
    if (writeLock && rc == SQLITE_OK && flags == (SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE)) database.log->writing = true;
    return rc;
}

const sqlite3_io_methods kLogMethods = {
    3,           logClose,       logRead,       logWrite,       logTruncate,    logSync,     logFileSize,
    passLock,    passUnlock,     passCheckReservedLock,         logFileControl, passSectorSize,
    passDeviceCharacteristics,   passShmMap,    passShmLock,    passShmBarrier, passShmUnmap, passFetch,
    passUnfetch};

const sqlite3_io_methods kDatabaseMethods = {
    3,           databaseClose,  passRead,      passWrite,      passTruncate,    passSync,     passFileSize,
    passLock,    passUnlock,     passCheckReservedLock,         passFileControl, passSectorSize,
    passDeviceCharacteristics,   passShmMap,    databaseShmLock, passShmBarrier, passShmUnmap, passFetch,
    passUnfetch};

int gatheringOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    const bool statements = (flags & SQLITE_OPEN_SUBJOURNAL) != 0;
    const bool log = (flags & SQLITE_OPEN_WAL) != 0 || statements, database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    if (!log && !database) return systemFileSystem->xOpen(systemFileSystem, name, file, flags, outFlags);
    std::memset(file, 0, static_cast<std::size_t>(kHeadBytes));
    sqlite3_file* system = systemFile(file);
    system->pMethods = nullptr;
    const int rc = systemFileSystem->xOpen(systemFileSystem, name, system, flags, outFlags);
    // SQLite closes a file whose methods are set even where its opening failed.
    if (!system->pMethods) return rc;
    if (system->pMethods->iVersion < 3) {
        // A file system of the system without shared memory or maps: its file is used as it is.
        system->pMethods->xClose(system);
        return systemFileSystem->xOpen(systemFileSystem, name, file, flags, outFlags);
    }
    if (database) {
        file->pMethods = &kDatabaseMethods;
        return rc;
    }
    file->pMethods = &kLogMethods;
    logOf(file).ofStatements = statements;
    if (rc == SQLITE_OK && name && !statements) {
        sqlite3_file* ofDatabase = sqlite3_database_file_object(name);
        if (ofDatabase && ofDatabase->pMethods == &kDatabaseMethods) {
            logOf(file).database = &databaseOf(ofDatabase);
            databaseOf(ofDatabase).log = &logOf(file);
        }
    }
    return rc;
}

int passDelete(sqlite3_vfs*, const char* name, int syncFolder) { return systemFileSystem->xDelete(systemFileSystem, name, syncFolder); }
int passAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return systemFileSystem->xAccess(systemFileSystem, name, flags, out); }
int passFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return systemFileSystem->xFullPathname(systemFileSystem, name, size, out);
}
void* passDlOpen(sqlite3_vfs*, const char* name) { return systemFileSystem->xDlOpen(systemFileSystem, name); }
void passDlError(sqlite3_vfs*, int size, char* out) { systemFileSystem->xDlError(systemFileSystem, size, out); }
void (*passDlSym(sqlite3_vfs*, void* library, const char* symbol))(void) {
    return systemFileSystem->xDlSym(systemFileSystem, library, symbol);
}
void passDlClose(sqlite3_vfs*, void* library) { systemFileSystem->xDlClose(systemFileSystem, library); }
int passRandomness(sqlite3_vfs*, int size, char* out) { return systemFileSystem->xRandomness(systemFileSystem, size, out); }
int passSleep(sqlite3_vfs*, int microseconds) { return systemFileSystem->xSleep(systemFileSystem, microseconds); }
int passCurrentTime(sqlite3_vfs*, double* out) { return systemFileSystem->xCurrentTime(systemFileSystem, out); }
int passGetLastError(sqlite3_vfs*, int size, char* out) { return systemFileSystem->xGetLastError(systemFileSystem, size, out); }
int passCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return systemFileSystem->xCurrentTimeInt64(systemFileSystem, out); }

}  // namespace

const char* gatheringFileSystem() {
    static std::once_flag once;
    static const char* name = nullptr;
    std::call_once(once, [] {
        systemFileSystem = sqlite3_vfs_find(nullptr);
        // Only a system file system of the version that this one is written for is wrapped;
        // any other is used as it is.
        if (!systemFileSystem || systemFileSystem->iVersion < 2) return;
        gathering.iVersion = 2;
        gathering.szOsFile = kHeadBytes + systemFileSystem->szOsFile;
        gathering.mxPathname = systemFileSystem->mxPathname;
        gathering.zName = "quarn-gathered-log";
        gathering.xOpen = gatheringOpen;
        gathering.xDelete = passDelete;
        gathering.xAccess = passAccess;
        gathering.xFullPathname = passFullPathname;
        gathering.xDlOpen = passDlOpen;
        gathering.xDlError = passDlError;
        gathering.xDlSym = passDlSym;
        gathering.xDlClose = passDlClose;
        gathering.xRandomness = passRandomness;
        gathering.xSleep = passSleep;
        gathering.xCurrentTime = passCurrentTime;
        gathering.xGetLastError = passGetLastError;
        gathering.xCurrentTimeInt64 = passCurrentTimeInt64;
        if (sqlite3_vfs_register(&gathering, 0) == SQLITE_OK) name = gathering.zName;
    });
    return name;
}

}  // namespace tsql::detail
