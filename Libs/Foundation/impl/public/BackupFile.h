#pragma once

#include "Stream.h"

// Writes a file through an OStream after keeping its previous contents under
// the name followed by "%". The new contents go to a temporary file beside
// the target, which replaces the file at Close only when everything was
// written; a failed write leaves the old file as it was. With the preference
// "Document.MakeBackup" at 0 the "%" copy is removed once the new file is in
// place.
class BackupFile : public Object {
public:
    explicit BackupFile(const char* path);
    // The stream writes into the given buffer instead of the file.
    BackupFile(const char* path, StreamBuf* buffer, bool owns);
    ~BackupFile() override;
    BackupFile(const BackupFile&) = delete;
    BackupFile& operator=(const BackupFile&) = delete;

    // Copies a readable file to its "%" name; false when that copy failed.
    bool MakeBackup(const char* path);
    // Removes the backup when the preference says so and all was written.
    bool DropBackup();
    // Flushes, puts the new file in place and drops the backup as the
    // preference says; answers whether everything was written. Nothing the
    // second time.
    bool Close();

    OStream* Stream() const { return stream; }
    BackupFile& Flush();
    bool Good() const { return stream && stream->Good(); }

    BackupFile& operator<<(char c) { return Put(cTypeChar, long(c)); }
    BackupFile& operator<<(unsigned char c) { return Put(cTypeUChar, long(c)); }
    BackupFile& operator<<(const char* text) { return Put(cTypeText, static_cast<const void*>(text)); }
    BackupFile& operator<<(const unsigned char* text) { return Put(cTypeUText, static_cast<const void*>(text)); }
    BackupFile& operator<<(long v) { return Put(cTypeLong, v); }
    BackupFile& operator<<(unsigned long v) { return Put(cTypeULong, long(v)); }
    BackupFile& operator<<(short v) { return Put(cTypeShort, long(v)); }
    BackupFile& operator<<(unsigned short v) { return Put(cTypeUShort, long(v)); }
    BackupFile& operator<<(int v) { return Put(cTypeInt, long(v)); }
    BackupFile& operator<<(unsigned v) { return Put(cTypeUInt, long(v)); }
    BackupFile& operator<<(double v) { return Put(cTypeDouble, &v); }
    BackupFile& operator<<(float v) {
        double d = v;
        return Put(cTypeFloat, &d);
    }
    BackupFile& operator<<(StreamBase& other) { return Put(cTypeStreamRest, static_cast<const void*>(&other)); }

private:
    template <class V>
    BackupFile& Put(int code, V value) {
        if (stream) stream->Put(code, value);
        return *this;
    }
    void Open(const char* path);

    OStream* stream = nullptr;
    char* backupName = nullptr;
    char* target = nullptr;     // the file the temporary file replaces
    char* tempName = nullptr;
    int tempFd = -1;
};

// Copies a file: the copy is written beside the destination and renamed over
// it, so a symbolic link at the destination is replaced, never followed, and
// a failed copy leaves the destination alone. True on success.
bool CopyFileSafely(const char* from, const char* to);
