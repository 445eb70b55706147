#pragma once

// Value contexts and the value store behind them: a value tree with a table
// of frame descriptors, an index manager (named values and frames by type),
// an I/O manager (files), an optional query processor and transactions.
#include "Pot.h"
#include "RefCounted.h"

class IStream;
class PotContextImpl;
class PotIndexManager;
class PotIOManager;
class PotSoupImpl;
class PotContext;

class PotQueryProcessor {
public:
    virtual ~PotQueryProcessor();
    virtual Pot Evaluate(const Pot& query, const PotContext& context);
    virtual Pot Message();
    virtual bool Failed();
};

class PotPathList {
public:
    virtual ~PotPathList();
    // The full path of a file name, or the empty string.
    virtual Pot FullPath(const Pot& name) = 0;
};

// Directories separated by ";", tried with the suffix first, then without.
class PotSearchPath : public PotPathList {
public:
    PotSearchPath(const Pot& suffix, const Pot& directories);
    PotSearchPath(const PotSearchPath& other) = default;
    PotSearchPath& operator=(const PotSearchPath& other) = default;
    Pot FullPath(const Pot& name) override;
    Pot Find(const Pot& name);

private:
    PotString directories;
    PotString suffix;
};

class PotSymtab : public Object {
    ET_DECLARE_CLASS(PotSymtab)
public:
    PotSymtab();
    // Prototypes hold no values: they are never destroyed.
    explicit PotSymtab(ProtoTag p) : Object(p), descriptors(Pot()) {}
    void Add(const Pot& descriptor);
    void AddAll(const PotArray& descriptors);
    Pot Lookup(const Pot& name);
    PotArray All();
    int Count();
    void Read(IStream& stream, PotContextImpl* context);

private:
    PotDict descriptors;
};

class PotContextImpl : public RefCounted {
    ET_DECLARE_CLASS(PotContextImpl)
public:
    PotContextImpl(PotIndexManager* index = nullptr, PotSymtab* symtab = nullptr);
    explicit PotContextImpl(ProtoTag p) : RefCounted(p) {}
    ~PotContextImpl() override;

    virtual PotIndexManager* IndexManager();     // 26
    virtual PotSymtab* Symtab();                 // 27
    virtual void ReleaseIndexManagers();         // 28
    virtual bool Import(const Pot& name);        // 29

    void Enroll(const Pot& value);
    void Remove(const Pot& value);
    // A process-wide context without index manager.
    static PotContextImpl* Default();

    // Counted by the PotContext handles. Frames hold their context too, and
    // a store holds its frames: when the last handle goes, the context lets
    // go of what it holds (ReleaseHeld), so that frames only it kept go and
    // release it in turn.
    void HandleTaken() { handles++; }
    void HandleDropped();

protected:
    // Drops the index managers; a store drops its contents first.
    virtual void ReleaseHeld();
    // Clears the field before the manager goes: a frame that goes with the
    // manager must not find it any more.
    static void Drop(PotIndexManager** manager);
    PotSymtab* symtab = nullptr;
    PotIndexManager* index = nullptr;

private:
    int handles = 0;
};

class PotSoupImpl : public PotContextImpl {
    ET_DECLARE_CLASS(PotSoupImpl)
public:
    PotSoupImpl(PotIOManager* io, PotIndexManager* index, PotSymtab* symtab);
    // A store with a PotStdIndexManager and a PotFileIOManager.
    explicit PotSoupImpl(PotSymtab* symtab);
    explicit PotSoupImpl(ProtoTag p) : PotContextImpl(p) {}
    ~PotSoupImpl() override;

    PotIndexManager* IndexManager() override;
    void ReleaseIndexManagers() override;
    bool Import(const Pot& name) override;

    void SetIOManager(PotIOManager* manager);
    PotIOManager* IOManager() const { return io; }
    Pot Contents();
    void SetContents(const Pot& value);
    Pot EmptyResult();
    bool Load(const Pot& name);
    bool Store(const Pot& name);
    bool UnDump(const Pot& name, Pot& result);
    bool Dump(const Pot& name, const Pot& value);
    Pot Error();
    bool HasError();
    void SetQueryProcessor(PotQueryProcessor* processor);
    Pot EvalQuery(const Pot& query);
    Pot QueryMessage();
    bool QueryFailed();
    void RemoveQueryResults(const Pot& query);
    bool BeginTransaction();
    bool EndTransaction(bool commit);
    bool InTransaction() const { return inTransaction != 0; }
    void SetUseWorkingCopy(bool on) { useWorkingCopy = on ? 1 : 0; }
    // A frame that goes leaves every index manager the store holds: the one
    // it enrolled in may no longer be the current one.
    void Leave(const Pot& frame);

protected:
    void ReleaseHeld() override;

private:
    bool Working() const { return inTransaction && useWorkingCopy; }
    Pot contents;
    Pot workingCopy;
    PotIndexManager* transactionIndex = nullptr;
    PotIndexManager* undumpIndex = nullptr;   // the base manager during UnDump
    PotIOManager* io = nullptr;
    PotQueryProcessor* query = nullptr;
    unsigned char inTransaction = 0;
    unsigned char useWorkingCopy = 0;
};

// The counted handle on a store.
class PotContext {
public:
    // A new store with these managers (a missing index manager: a dummy one;
    // a missing I/O manager: a file manager) and a new symtab.
    PotContext(PotIOManager* io = nullptr, PotIndexManager* index = nullptr, PotQueryProcessor* query = nullptr);
    explicit PotContext(PotContextImpl* impl);
    PotContext(const PotContext& other);
    PotContext& operator=(const PotContext& other);
    ~PotContext();

    static PotContext& Default();
    PotContextImpl* Impl() const { return impl; }

    Pot Contents() const;
    void SetContents(const Pot& value) const;
    Pot EmptyResult() const;
    bool Import(const Pot& name) const;
    bool Load(const Pot& name) const;
    bool Store(const Pot& name) const;
    bool UnDump(const Pot& name, Pot& result) const;
    bool Dump(const Pot& name, const Pot& value) const;
    Pot Error() const;
    bool HasError() const;
    bool BeginTransaction() const;
    bool EndTransaction(bool commit) const;
    bool InTransaction() const;
    void SetQueryProcessor(PotQueryProcessor* processor) const;
    Pot EvalQuery(const Pot& query) const;
    Pot QueryMessage() const;
    bool QueryFailed() const;

    Pot GetIndices() const;
    void SetIndices(const Pot& dict) const;
    Pot GetFrameIndex(const Pot& name) const;
    Pot GetIndex(const Pot& name) const;
    bool HasIndex(const Pot& name) const;
    void SetIndex(const Pot& name, const Pot& value) const;
    void AddIndex(const Pot& name, const Pot& value) const;
    void RemoveIndex(const Pot& name) const;

    Pot FrameDesc(const Pot& name) const;
    static void RegisterFile(const Pot& name, const Pot& contents);
    void Clear() const;

private:
    PotSoupImpl* Soup() const;
    PotIndexManager* Index() const;
    // Takes and lets go of one handle and one reference.
    void Hold(PotContextImpl* object);
    static void Let(PotContextImpl* object);
    PotContextImpl* impl = nullptr;
};

// Makers of managers for callers that build their own context.
PotIndexManager* MakeDummyIndexManager();
PotIndexManager* MakeStdIndexManager();
PotIndexManager* MakeAutoIndexManager();
PotIOManager* MakeDummyIOManager();
PotIOManager* MakeFileIOManager();
PotIOManager* MakePathIOManager(PotPathList* paths);

// --- index managers ---

class PotIndexManager : public RefCounted {
    ET_DECLARE_CLASS(PotIndexManager)
public:
    PotIndexManager() = default;
    explicit PotIndexManager(ProtoTag p) : RefCounted(p) {}
    virtual Pot GetIndices();                                 // 26
    virtual Pot GetFrameIndex(const Pot& name);               // 27
    virtual Pot GetIndex(const Pot& name);                    // 28
    virtual bool HasIndex(const Pot& name);                   // 29
    virtual void PrintStatistics();                           // 30
    virtual void SetIndices(const Pot& dict);                 // 31
    virtual void AddFrameIndex(const Pot& name);              // 32
    virtual void RemoveFrameIndex(const Pot& name);           // 33
    virtual void SetIndex(const Pot& name, const Pot& value); // 34
    virtual void AddIndex(const Pot& name, const Pot& array); // 35
    virtual void RemoveIndex(const Pot& name);                // 36
    virtual void Enroll(const Pot& value);                    // 37
    virtual void Remove(const Pot& value);                    // 38
    virtual PotIndexManager* DuplicateWithSettings();         // 39
};

class PotDummyIndexManager : public PotIndexManager {
    ET_DECLARE_CLASS(PotDummyIndexManager)
public:
    PotDummyIndexManager() = default;
    explicit PotDummyIndexManager(ProtoTag p) : PotIndexManager(p) {}
    Pot GetIndices() override;
    Pot GetFrameIndex(const Pot& name) override;
    Pot GetIndex(const Pot& name) override;
    void PrintStatistics() override {}
    void SetIndices(const Pot&) override {}
    void AddFrameIndex(const Pot&) override {}
    void RemoveFrameIndex(const Pot&) override {}
    void SetIndex(const Pot&, const Pot&) override {}
    void RemoveIndex(const Pot&) override {}
    void Enroll(const Pot&) override {}
    void Remove(const Pot&) override {}
    PotIndexManager* DuplicateWithSettings() override { return nullptr; }
};

class PotStdIndexManager : public PotIndexManager {
    ET_DECLARE_CLASS(PotStdIndexManager)
public:
    PotStdIndexManager();
    explicit PotStdIndexManager(ProtoTag p) : PotIndexManager(p), indices(Pot()), frameIndices(Pot()) {}
    Pot GetIndices() override;
    Pot GetFrameIndex(const Pot& name) override;
    Pot GetIndex(const Pot& name) override;
    bool HasIndex(const Pot& name) override;
    void PrintStatistics() override;
    void SetIndices(const Pot& dict) override;
    void AddFrameIndex(const Pot& name) override;
    void RemoveFrameIndex(const Pot& name) override;
    void SetIndex(const Pot& name, const Pot& value) override;
    void RemoveIndex(const Pot& name) override;
    void Enroll(const Pot& value) override;
    void Remove(const Pot& value) override;
    PotIndexManager* DuplicateWithSettings() override;

protected:
    void CopyFrameTypesTo(PotStdIndexManager* other);
    PotDict indices;
    PotDict frameIndices;
};

class PotAutoIndexManager : public PotStdIndexManager {
    ET_DECLARE_CLASS(PotAutoIndexManager)
public:
    PotAutoIndexManager() = default;
    explicit PotAutoIndexManager(ProtoTag p) : PotStdIndexManager(p) {}
    void Enroll(const Pot& value) override;
    PotIndexManager* DuplicateWithSettings() override;
};

// --- I/O managers ---

class PotSoupModule : public RefCounted {
    ET_DECLARE_CLASS(PotSoupModule)
public:
    PotSoupModule() = default;
    explicit PotSoupModule(ProtoTag p) : RefCounted(p) {}
    PotSoupImpl* soup = nullptr;
};

class PotIOManager : public PotSoupModule {
    ET_DECLARE_CLASS(PotIOManager)
public:
    PotIOManager() = default;
    explicit PotIOManager(ProtoTag p) : PotSoupModule(p) {}
    virtual bool Import(const Pot& name);   // 26
    virtual bool Load(const Pot& name);     // 27
    virtual bool Store(const Pot& name);    // 28
    virtual bool Save();                    // 29
    Pot Error() const { return error; }
    bool HasError() const { return !error.IsNull(); }
    void SetError(const Pot& value) { error = value; }
    void ClearError() { error = Pot(); }

protected:
    Pot error;
};

class PotDummyIOManager : public PotIOManager {
    ET_DECLARE_CLASS(PotDummyIOManager)
public:
    PotDummyIOManager() = default;
    explicit PotDummyIOManager(ProtoTag p) : PotIOManager(p) {}
    bool Load(const Pot&) override { return true; }
};

class PotFileIOManager : public PotIOManager {
    ET_DECLARE_CLASS(PotFileIOManager)
public:
    PotFileIOManager();
    explicit PotFileIOManager(ProtoTag p) : PotIOManager(p), fileName(Pot()) {}
    bool Load(const Pot& name) override;
    bool Store(const Pot& name) override;
    bool Save() override;

protected:
    PotString fileName;
};

class PotPathIOManager : public PotFileIOManager {
public:
    // Takes the path list (deleted with the manager).
    explicit PotPathIOManager(PotPathList* paths);
    ~PotPathIOManager() override;
    bool Import(const Pot& name) override;
    bool Load(const Pot& name) override;

private:
    bool LoadFile(const Pot& name);
    PotArray loaded;
    PotPathList* paths;
};

// The process-wide in-memory files the path manager reads before the disk.
class PotInMemoryFiles {
public:
    static void Register(const Pot& name, const Pot& contents);
    // The contents, or null.
    static Pot Lookup(const Pot& name);
};

// Writes the text to the path through a temporary file in the same directory
// that is flushed, synced and renamed over it; the old file stays on failure.
bool PotWriteFileAtomically(const char* path, const char* data, long length);
