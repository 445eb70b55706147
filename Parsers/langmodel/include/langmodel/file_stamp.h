#pragma once

// What tells one version of a source file from the next, for the unit cache
// and the project registry. The last-modification time at the resolution the
// file system keeps, and the size: the time in whole seconds is not enough,
// since an editor saves a file within the second in which the indexer read
// it. The file's identity (device and inode) and its change time: tools set
// the modification time back (`cp -p`, `touch -r`, an archive unpacked), so
// that a file replaced by another one (a rename onto it) or rewritten in
// place may show the old time and size; the change time follows every such
// write, and no tool can set it.

#include <sys/stat.h>

#include <cstdint>

struct FileStamp {
  int64_t seconds = 0;  // 0 (the whole stamp empty) when the file could not be examined
  int64_t nanoseconds = 0;
  int64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t change_seconds = 0;
  int64_t change_nanoseconds = 0;

  bool operator==(const FileStamp& other) const {
    return seconds == other.seconds && nanoseconds == other.nanoseconds && size == other.size &&
           device == other.device && inode == other.inode && change_seconds == other.change_seconds &&
           change_nanoseconds == other.change_nanoseconds;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of a file's status.
inline FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  stamp.nanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
  stamp.size = static_cast<int64_t>(st.st_size);
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.change_seconds = static_cast<int64_t>(st.st_ctim.tv_sec);
  stamp.change_nanoseconds = static_cast<int64_t>(st.st_ctim.tv_nsec);
  return stamp;
}
