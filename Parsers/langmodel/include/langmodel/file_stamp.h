#pragma once

// What tells one version of a source file from the next, for the unit cache
// and the project registry: the last-modification time at the resolution the
// file system keeps, and the size. The time in whole seconds is not enough:
// an editor saves a file within the second in which the indexer read it.

#include <sys/stat.h>

#include <cstdint>

struct FileStamp {
  int64_t seconds = 0;  // 0 (the whole stamp empty) when the file could not be examined
  int64_t nanoseconds = 0;
  int64_t size = 0;

  bool operator==(const FileStamp& other) const {
    return seconds == other.seconds && nanoseconds == other.nanoseconds && size == other.size;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of a file's status.
inline FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  stamp.nanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
  stamp.size = static_cast<int64_t>(st.st_size);
  return stamp;
}
