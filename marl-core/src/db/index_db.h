#pragma once

// The index database: the one SQLite file (`index_v2.db`) that holds every
// indexed PDF, its pages and full text, the OCR queue, figures, acronyms and
// page embeddings.
//
// This header opens and repairs the file. Each read and write path has a
// header of its own (db/extracted_file.h, db/ocr_queue.h, db/file_rows.h,
// ...), included where it is used; db/connection.h holds the connection, the
// statements and the error type they share. Every write path runs in its own
// transaction (unless stated to run inside the caller's) and leaves nothing
// behind when it fails. Every value reaches SQL through bound parameters.
//
// Threads: a connection is opened without SQLite's internal mutex. Its owner
// serialises every use (the controller keeps the one read-write connection
// behind a mutex shared with the indexer).

#include <filesystem>

#include "db/connection.h"
#include "db/schema.h"

namespace marl_core::db {

struct IndexDb {
  std::filesystem::path path;  // as passed to the open
  Connection connection;
};

// Opens the read-write connection: creates the parent folder, opens, and
// when the file is damaged (not a database, corrupt, or a folder in its
// place) moves it and its -wal/-shm companions aside under a dated name that
// never replaces an earlier copy, then opens a fresh file. When a companion
// cannot be moved the open fails instead of starting beside an old WAL.
// An error of the file system (cannot open, read-only, full, I/O) names the
// file and, when its folder cannot take a new file, the system's reason.
DbResult<IndexDb> open_index_db(const std::filesystem::path& path);

// One attempt: open read-write (creating the file), set WAL, synchronous
// NORMAL, foreign keys, busy timeout and journal size limit, create or
// complete the schema, and stamp a brand-new file with the current version.
// Creates no folder and moves nothing.
DbResult<IndexDb> open_index_connection(const std::filesystem::path& path);

// Renames the file and its -wal and -shm companions to
// PATH.corrupt-SECONDS[-wal|-shm] (with ".N" after SECONDS when such a copy
// exists already). Missing companions are normal. Logs each failed rename and
// goes on with the others; the result says whether anything could not be
// moved.
DbStatus move_corrupt_db_aside(const std::filesystem::path& path);

// A read-only connection for searches and lookups: opened read-only, without
// SQLite's mutex, with a 5000 ms busy timeout, and with two pragmas that suit
// repeated reads of the same pages: mmap_size = 1 GiB (pages are read through
// a memory map of the file) and cache_size = -32768 (a 32 MiB page cache).
// No other pragma is set.
DbResult<Connection> open_index_db_read_only(const std::filesystem::path& path);

// Gives back what a connection holds between uses: the pages of its page
// cache and, on a connection that reads the file through a memory map, the
// mapped pages (clean file pages that a large search touched count as the
// process's resident memory as long as the map holds them). The map is
// dropped with its size kept, and the next read maps the file again; its
// pages then come from the system's file cache, not from the disk. Call it
// between statements (with the connection's lock held); nothing changes
// what a later statement reads.
DbStatus release_connection_memory(Connection& conn);

}  // namespace marl_core::db
