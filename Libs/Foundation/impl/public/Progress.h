#pragma once

// Progress reporting that stays invisible for the first 2 seconds of an
// operation, and the interface of a child process with its own channel.

#include <ctime>

#include "Class.h"
#include "Object.h"

class ET_Progress : public Object {
    ET_DECLARE_CLASS(ET_Progress)
public:
    explicit ET_Progress(ProtoTag p) : Object(p) {}
    ET_Progress() = default;

    // The display; this class shows nothing.
    virtual void SetText(const char*) {}
    virtual void Open() {}
    virtual bool Update() { return false; }
    virtual void Close(bool) {}
    virtual void SetOption(bool) {}

    void StartProgress(const char* text, int total, bool option, bool countUp);
    void SetProgress(int value);
    void StepProgress(int n);
    bool EndProgress();   // answers the cancelled flag
    void CancelProgress();
    bool IsCancelled() const { return cancelled; }
    void SetTotal(int n) { total = n; }
    int Value() const { return value; }
    int Total() const { return total; }
    bool IsShown() const { return shown; }

    // The clock of the progress reporters (seconds); tests replace it.
    static void SetClock(time_t (*clock)());
    static bool IsActive();
    static ET_Progress* Default();

private:
    int value = 0;
    int total = 0;
    bool countUp = false;
    bool shown = false;
    int startTime = 0;
    bool cancelled = false;
};

class ChildProcess {
public:
    ChildProcess() = default;
    virtual ~ChildProcess() = default;
    virtual int GetPid() { return -1; }
    virtual int GetDescriptor() { return -1; }
    virtual long Read(char*, int) { return -1; }
    virtual void Terminate() {}
    virtual void Close() {}
    virtual bool IsTerminal() { return false; }
    virtual void SetWindowSize(int, int) {}
    virtual void GetControlChars(char*) {}
};
