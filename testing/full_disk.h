#pragma once

// A disk that runs full on request, for the tests of what the index does
// when it cannot be written. A small file system cannot be mounted without
// root, so the failure is injected at SQLite's file layer: an SQLite VFS
// over the default one, made the default for this process, whose writes
// fail with SQLITE_FULL (as SQLite reports ENOSPC) while the disk is full.
// Only connections opened after the first FullDisk exists write through it.

namespace marl_testing {

class FullDisk {
 public:
  FullDisk();   // installs the VFS once per process; the disk has room
  ~FullDisk();  // room again
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  void fill();       // every write from now on fails
  void make_room();  // writes succeed again
};

}  // namespace marl_testing
