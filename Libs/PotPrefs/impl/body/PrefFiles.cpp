/*
 * Reads and writes preference files that each hold one value in text form. A read accepts only a
 * regular file no larger than kMaxPrefFileSize and parses all its bytes with PotReader. A write
 * converts the value with PotToText and either goes through BackupFile, or writes a temporary file
 * beside the target, keeps the previous file as the path plus "%", and renames the new file into
 * place. Failures are reported through the given object's Error together with the errno text.
 */
#include "PrefFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "BackupFile.h"
#include "CLib.h"
#include "Object.h"
#include "PotConvert.h"
#include "PotFormat.h"
#include "Stream.h"

bool ReadPrefValueFile(const char* path, Pot* value) {
    if (!path || !*path) return false;
    // O_NONBLOCK keeps the open of a FIFO or device from blocking before fstat rejects anything
    // that isn't a regular file.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxPrefFileSize) {
        ::close(fd);
        return false;
    }
    std::string bytes;
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
        // Reads are retried on EINTR and stop at end of file or an error; the buffer is then cut
        // to what was read, so a file that shrank in the meantime is parsed as read.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    bytes.resize(got);
    IStream in(int(bytes.size()), bytes.empty() ? nullptr : &bytes[0]);
    *value = PotReader::Read(in, nullptr, nullptr);
    return true;
}

namespace {

bool WriteAllTo(int fd, const char* bytes, size_t n) {
    while (n > 0) {
        ssize_t k = ::write(fd, bytes, n);
        if (k < 0 && errno == EINTR) continue;
        // A write that reports zero bytes counts as failure, so the loop can't spin.
        if (k <= 0) return false;
        bytes += k;
        n -= size_t(k);
    }
    return true;
}

// Keeps the file at path under backup: a second name of the same file, so
// nothing is opened through whatever the backup name was before.
bool KeepBackup(const std::string& path, const std::string& backup) {
    struct stat st;
    // No file at path means there is nothing to keep, which counts as success.
    if (::lstat(path.c_str(), &st) != 0) return true;
    std::string temp = backup + ".XXXXXX";
    // mkstemp only reserves a unique name, which is unlinked so that link can create it; a copy is
    // tried when a hard link can't be made, and the rename then replaces the old backup in one
    // step.
    int fd = ::mkstemp(&temp[0]);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(temp.c_str());
    bool ok = ::link(path.c_str(), temp.c_str()) == 0 || CopyFileSafely(path.c_str(), temp.c_str());
    if (ok && ::rename(temp.c_str(), backup.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

bool WritePrefFile(const char* path, const Pot& value, int writerFlags, bool asMainFile, const Object* reporter,
                   const char* method) {
    PotString text = PotToText(value, writerFlags);
    const char* bytes = text.AsString();
    size_t length = size_t(text.Length());
    bool ok;
    int savedErrno = 0;
    if (asMainFile) {
        BackupFile file(path);
        if (file.Stream()) file.Stream()->Write(bytes, long(length));
        ok = file.Close();
        savedErrno = errno;
    } else {
        std::string target = path;
        std::string temp = target + ".XXXXXX";
        int fd = ::mkstemp(&temp[0]);
        ok = fd >= 0;
        if (ok) {
            struct stat st;
            // umask can only be read by setting it, so it is set to 0 and restored at once.
            mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd, ::stat(path, &st) == 0 ? (st.st_mode & 07777) : (0666 & ~mask));
            ok = WriteAllTo(fd, bytes ? bytes : "", length) && ::fsync(fd) == 0;
            ok = (::close(fd) == 0) && ok;
            // The data is synced before the old file is kept, for example "prefs" as "prefs%", and
            // the new file is renamed over the target.
            ok = ok && KeepBackup(target, target + "%") && ::rename(temp.c_str(), path) == 0;
            // errno is saved before unlink can change it; a failure that leaves errno at 0 is
            // reported as EIO.
            savedErrno = errno;
            if (!ok) ::unlink(temp.c_str());
        } else {
            savedErrno = errno;
        }
    }
    if (!ok && reporter)
        reporter->Error(method, "Could not store file `%s`: %s", path, std::strerror(savedErrno ? savedErrno : EIO));
    return ok;
}
