/*
 * Lays a thin VFS over SQLite's default one that hands file calls on to the wrapped file, except
 * that writes are refused while a process-wide flag is set. install registers it once; x_open then
 * pairs each file SQLite opens with one of the base VFS, which the other x_ functions reach
 * through real_of. FullDisk objects hold no state of their own: they all switch the same flag, so
 * creating or destroying one affects every connection on this VFS.
 */
#include "testing/full_disk.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace marl_testing {
namespace {

// Atomic because a test may switch it while connections on other threads are writing.
std::atomic<bool> g_full{false};
sqlite3_vfs* g_base = nullptr;
// SQLite keeps a pointer to the registered VFS, and open files point at the method table, so both
// need to live as long as the process.
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

// Our file: the base VFS's file follows it in the same allocation.
struct File {
  // Must stay the first member: SQLite knows the file only as a sqlite3_file*, and real_of casts
  // that pointer back to File.
  sqlite3_file base;
  // Points into the same allocation, which SQLite provides and frees, so nothing here deletes it.
  sqlite3_file* real;
};

sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

int x_close(sqlite3_file* f) { return real_of(f)->pMethods->xClose(real_of(f)); }
int x_read(sqlite3_file* f, void* buf, int amt, sqlite3_int64 off) {
  return real_of(f)->pMethods->xRead(real_of(f), buf, amt, off);
}
int x_write(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 off) {
  // Only this call is refused. Reads, locks, syncs and truncation still reach the base file, so
  // what was stored before stays readable.
  if (g_full.load()) return SQLITE_FULL;
  return real_of(f)->pMethods->xWrite(real_of(f), buf, amt, off);
}
int x_truncate(sqlite3_file* f, sqlite3_int64 size) {
  return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
int x_sync(sqlite3_file* f, int flags) { return real_of(f)->pMethods->xSync(real_of(f), flags); }
int x_file_size(sqlite3_file* f, sqlite3_int64* size) {
  return real_of(f)->pMethods->xFileSize(real_of(f), size);
}
int x_lock(sqlite3_file* f, int lock) { return real_of(f)->pMethods->xLock(real_of(f), lock); }
int x_unlock(sqlite3_file* f, int lock) { return real_of(f)->pMethods->xUnlock(real_of(f), lock); }
int x_check_reserved(sqlite3_file* f, int* out) {
  return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
int x_file_control(sqlite3_file* f, int op, void* arg) {
  return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int x_sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int x_device(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
int x_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return real_of(f)->pMethods->xShmMap(real_of(f), region, size, extend, out);
}
int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void x_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int x_shm_unmap(sqlite3_file* f, int del) {
  return real_of(f)->pMethods->xShmUnmap(real_of(f), del);
}
int x_fetch(sqlite3_file* f, sqlite3_int64 off, int amt, void** out) {
  return real_of(f)->pMethods->xFetch(real_of(f), off, amt, out);
}
int x_unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) {
  return real_of(f)->pMethods->xUnfetch(real_of(f), off, p);
}

int x_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  auto* file = reinterpret_cast<File*>(f);
  // The base file starts right behind File. Where File takes 16 bytes and the base asks for 120,
  // install requests 136 and the base file begins at byte 16.
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  // The base gets its own VFS pointer, not the one passed in, since it may read its private data
  // from it.
  const int rc = g_base->xOpen(g_base, name, file->real, flags, out_flags);
  // SQLite calls xClose whenever pMethods is set, also after a failed open.
  file->base.pMethods = file->real->pMethods ? &g_methods : nullptr;
  return rc;
}

void install() {
  // Has to come before the registration below, and only once: a later lookup would find this VFS
  // itself, and x_open would call itself without end.
  g_base = sqlite3_vfs_find(nullptr);
  // The copy keeps the base's other functions, such as deleting files and resolving paths; only
  // the opening of files is replaced.
  g_vfs = *g_base;
  g_vfs.zName = "marl-full-disk";
  g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_base->szOsFile;
  g_vfs.xOpen = &x_open;
  // Version 3 tells SQLite that the shared-memory and fetch methods are present. With version 1 it
  // would not use them, and WAL mode normally needs the shared memory.
  g_methods = sqlite3_io_methods{3,
                                 &x_close,
                                 &x_read,
                                 &x_write,
                                 &x_truncate,
                                 &x_sync,
                                 &x_file_size,
                                 &x_lock,
                                 &x_unlock,
                                 &x_check_reserved,
                                 &x_file_control,
                                 &x_sector_size,
                                 &x_device,
                                 &x_shm_map,
                                 &x_shm_lock,
                                 &x_shm_barrier,
                                 &x_shm_unmap,
                                 &x_fetch,
                                 &x_unfetch};
  // The 1 makes this the default VFS, so connections that name no VFS use it.
  sqlite3_vfs_register(&g_vfs, 1);
}

}  // namespace

// Also clears a full state that another FullDisk has set.
FullDisk::FullDisk() {
  static std::once_flag once;
  std::call_once(once, install);
  g_full.store(false);
}

// The VFS stays registered, so connections still open keep working through it.
FullDisk::~FullDisk() { g_full.store(false); }

void FullDisk::fill() { g_full.store(true); }
void FullDisk::make_room() { g_full.store(false); }

}  // namespace marl_testing
