// BackupFile: writing a file with a "%" backup of its old contents, through a
// temporary file that replaces the file only when everything was written.
#include "BackupFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CLib.h"
#include "PrefAccess.h"
#include "Strings.h"
#include "System.h"

namespace {

// The file a path names: the target of a symbolic link, else the path.
std::string ResolvedTarget(const char* path) {
    char resolved[PATH_MAX];
    struct stat st;
    if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(path, resolved)) return resolved;
    return path;
}

// A new temporary file beside path, created exclusively; its descriptor and
// name, or -1.
int MakeTempBeside(const std::string& path, std::string* name) {
    std::string pattern = path + ".XXXXXX";
    std::string buffer = pattern;
    int fd = ::mkstemp(&buffer[0]);
    if (fd >= 0) *name = buffer;
    return fd;
}

// The permission bits a replaced file keeps, or those of a new file.
mode_t ModeFor(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const char* bytes, long n) {
    while (n > 0) {
        long k = CLib::Write(fd, bytes, n);
        if (k <= 0) return false;
        bytes += k;
        n -= k;
    }
    return true;
}

}  // namespace

bool CopyFileSafely(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) return false;
    int in = CLib::Open(from, O_RDONLY);
    if (in < 0) return false;
    std::string temp;
    int out = MakeTempBeside(to, &temp);
    bool ok = out >= 0;
    if (ok) {
        char block[65536];
        long n;
        while ((n = CLib::Read(in, block, sizeof block)) > 0)
            if (!(ok = WriteAll(out, block, n))) break;
        ok = ok && n == 0;
        ok = ok && ::fchmod(out, ModeFor(from)) == 0;
        ok = ok && ::fsync(out) == 0;
        ok = CLib::Close(out) == 0 && ok;
        ok = ok && CLib::Rename(temp.c_str(), to) == 0;
        if (!ok) CLib::Unlink(temp.c_str());
    }
    CLib::Close(in);
    return ok;
}

BackupFile::BackupFile(const char* path) : Object(0) {
    bool backedUp = MakeBackup(path);
    Open(path);
    if (!backedUp && stream) stream->SetState(cStreamFail);
}

BackupFile::BackupFile(const char* path, StreamBuf* buffer, bool owns) : Object(0) {
    bool backedUp = MakeBackup(path);
    stream = new OStream(buffer, owns);
    if (!backedUp) stream->SetState(cStreamFail);
}

BackupFile::~BackupFile() {
    if (stream) Close();
}

void BackupFile::Open(const char* path) {
    std::string file = path ? ResolvedTarget(path) : std::string();
    std::string temp;
    tempFd = path ? MakeTempBeside(file, &temp) : -1;
    if (tempFd < 0) {
        // Nothing can be written: a stream in the fail state.
        stream = new OStream(new FileBuf(), true);
        stream->SetState(cStreamFail);
        return;
    }
    ::fchmod(tempFd, ModeFor(file));
    target = StrSave(file.c_str());
    tempName = StrSave(temp.c_str());
    auto* buffer = new FileBuf(tempFd);
    buffer->SetBuffer(nullptr, 4096, 0, true);
    stream = new OStream(buffer, true);
}

bool BackupFile::MakeBackup(const char* path) {
    if (path == nullptr) return false;
    std::string name = std::string(path) + "%";
    strreplace(&backupName, name.c_str());
    // The copy is made from the file the path names, beside the path.
    if (::access(path, R_OK) != 0) return true;
    if (gSystem) return gSystem->CopyFile(path, name.c_str());
    return CopyFileSafely(path, name.c_str());
}

bool BackupFile::DropBackup() {
    if (backupName && GetPrefInt("Document.MakeBackup", 1) == 0 && stream && stream->Good())
        CLib::Unlink(backupName);
    ZeroFilledFree(backupName);
    backupName = nullptr;
    return true;
}

BackupFile& BackupFile::Flush() {
    if (stream) stream->Flush();
    return *this;
}

bool BackupFile::Close() {
    if (stream == nullptr) return false;
    stream->Flush();
    if (tempFd >= 0 && stream->Good() && ::fsync(tempFd) != 0) stream->SetState(cStreamBad);
    if (tempFd >= 0 && stream->Good()) {
        // Close before the rename, so that a failed close counts too.
        auto* buffer = static_cast<FileBuf*>(stream->Buffer());
        buffer->SetMayClose(false);
        if (CLib::Close(tempFd) != 0) stream->SetState(cStreamBad);
        tempFd = -1;
        if (stream->Good() && CLib::Rename(tempName, target) != 0) stream->SetState(cStreamBad);
    }
    bool written = stream->Good();
    DropBackup();
    // A stream that failed closes its temporary file with its buffer.
    delete stream;
    stream = nullptr;
    tempFd = -1;
    if (tempName && !written) CLib::Unlink(tempName);
    ZeroFilledFree(tempName);
    ZeroFilledFree(target);
    tempName = target = nullptr;
    return written;
}
