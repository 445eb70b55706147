// The value store behind a PotContext: contents, transactions, the index
// managers that keep named values and frames by type, and the I/O managers
// that load and store the contents.
#include "PotContext.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "AnyPrettyIO.h"
#include "Error.h"
#include "PotFormat.h"
#include "PotFrameDescRegistry.h"
#include "PotImpl.h"
#include "PotImplFactory.h"
#include "SimplePotImpl.h"
#include "Stream.h"
#include "StreamBuf.h"
#include "Strings.h"

#define POT_STORE_SOURCE "Libs/Pot/impl/body/PotContext"
#define POT_STORE_HEADER "Libs/Pot/impl/public/PotContext"
// Registers each class of this file with its base class and the source and header paths defined
// above.
ET_DEFINE_CLASS(PotSymtab, Object, POT_STORE_SOURCE, POT_STORE_HEADER, __LINE__, 45, false)
ET_DEFINE_CLASS(PotContextImpl, RefCounted, POT_STORE_SOURCE, POT_STORE_HEADER, __LINE__, 62, false)
ET_DEFINE_CLASS(PotSoupImpl, PotContextImpl, POT_STORE_SOURCE, POT_STORE_HEADER, __LINE__, 99, false)
ET_DEFINE_CLASS(PotIndexManager, RefCounted, POT_STORE_SOURCE, POT_STORE_HEADER, __LINE__, 215, false)
ET_DEFINE_CLASS(PotDummyIndexManager, PotIndexManager, POT_STORE_SOURCE, POT_STORE_HEADER, __LINE__, 236, false)
ET_DEFINE_CLASS(PotStdIndexManager, PotIndexManager, POT_STORE_SOURCE, POT_STORE_HEADER, __LINE__, 255, false)
ET_DEFINE_CLASS(PotAutoIndexManager, PotStdIndexManager, POT_STORE_SOURCE, POT_STORE_HEADER, __LINE__, 280, false)
ET_DEFINE_CLASS(PotSoupModule, RefCounted, POT_STORE_SOURCE, POT_STORE_HEADER, __LINE__, 291, false)
ET_DEFINE_CLASS(PotIOManager, PotSoupModule, POT_STORE_SOURCE, POT_STORE_HEADER, __LINE__, 299, false)
ET_DEFINE_CLASS(PotDummyIOManager, PotIOManager, POT_STORE_SOURCE, POT_STORE_HEADER, __LINE__, 317, false)
ET_DEFINE_CLASS(PotFileIOManager, PotIOManager, POT_STORE_SOURCE, POT_STORE_HEADER, __LINE__, 325, false)

namespace {

PotImplFactory* Factory() { return PotImplFactory::Instance(); }

// Frames made in a context enrol in its index manager and leave when they go.
void EnrollHook(RefCounted* context, const Pot& frame) {
    // Only contexts get frames enrolled; the cast turns away any other reference-counted owner.
    if (PotContextImpl* c = dynamic_cast<PotContextImpl*>(context))
        c->Enroll(frame);
}

// A store removes the frame from every manager it holds: base, transaction, and the one it keeps
// during UnDump. A plain context removes it only from its current manager.
void RemoveHook(RefCounted* context, const Pot& frame) {
    if (PotSoupImpl* soup = dynamic_cast<PotSoupImpl*>(context))
        soup->Leave(frame);
    else if (PotContextImpl* c = dynamic_cast<PotContextImpl*>(context))
        c->Remove(frame);
}

// A static object whose constructor installs the two hooks when this file's statics are
// initialized.
struct InstallHooks {
    InstallHooks() { SetPotFrameContextHooks(PotFrameContextHooks{EnrollHook, RemoveHook}); }
} gInstallHooks;

// The table of in-memory files, keyed by name. It is allocated once and never deleted, so it stays
// usable for the whole run.
PotDict& Files() {
    static PotDict* files = new PotDict();
    return *files;
}

// One dummy manager shared by every UnDump. Its own reference keeps it alive however often stores
// swap it in and out.
PotIndexManager* SharedDummyIndex() {
    static PotIndexManager* dummy = [] {
        PotIndexManager* m = new PotDummyIndexManager;
        m->Ref();
        return m;
    }();
    return dummy;
}

// Releases the manager and clears the pointer, so a second call does nothing.
void Release(PotIndexManager** manager) {
    if (*manager)
        RefCounted::Unref(*manager);
    *manager = nullptr;
}

}  // namespace

// --- query processors and path lists ---

PotQueryProcessor::~PotQueryProcessor() = default;
// The base processor evaluates nothing, and its non-null message makes Failed report true.
Pot PotQueryProcessor::Evaluate(const Pot&, const PotContext&) { return Pot(); }
Pot PotQueryProcessor::Message() { return Pot("Abstract QueryProcessor"); }
bool PotQueryProcessor::Failed() { return !Message().IsNull(); }

PotPathList::~PotPathList() = default;

PotSearchPath::PotSearchPath(const Pot& suffix, const Pot& directories)
    : directories(Pot(directories.AsString())), suffix(Pot(suffix.AsString())) {}

// Tries the name with the suffix appended first, then the bare name. With suffix ".pot" and name
// "base", "base.pot" is searched for in every directory before "base" is.
Pot PotSearchPath::FullPath(const Pot& name) {
    PotString candidate(Pot(name.AsString()));
    candidate.Append(suffix);
    Pot found = Find(candidate);
    if (PotString(found).Length() > 0)
        return found;
    return Find(name);
}

Pot PotSearchPath::Find(const Pot& name) {
    // The system layer's path expansion is not at hand here: components are
    // taken as they stand, joined with "/" and tested with access().
    std::string list = directories.AsString();
    std::string file = name.AsString();
    std::size_t start = 0;
    for (;;) {
        // Directories are separated by ';'. With list "a;b/" and file "x", the paths "a/x" and
        // then "b/x" are tested; an empty component tests the file name as given.
        std::size_t end = list.find(';', start);
        std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string path = dir.empty() ? file : (dir.back() == '/' ? dir + file : dir + "/" + file);
        // An empty file name never matches, so the search then ends with the empty string.
        if (!file.empty() && ::access(path.c_str(), F_OK) == 0)
            return Pot(path.c_str());
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The empty string means not found; FullPath tests its length.
    return PotString();
}

// --- symtab ---

PotSymtab::PotSymtab() : descriptors(Pot(Factory()->MakeDict())) {}

// Descriptors are keyed by their type name, so a later descriptor with the same name replaces the
// earlier one. A handle without an object is keyed by null.
void PotSymtab::Add(const Pot& descriptor) {
    descriptors.AtSlotPut(PotSlot(Pot(descriptor.Impl() ? descriptor.Impl()->pot_TypeName() : Pot())), descriptor);
}

void PotSymtab::AddAll(const PotArray& list) {
    for (int i = 0; i < list.Len(); i++)
        Add(PotFrameDesc(list.At(i)));
}

// An unknown name gives the factory's shared null, not an empty handle.
Pot PotSymtab::Lookup(const Pot& name) {
    Pot found = descriptors.At(PotSlot(name));
    if (found.IsNull())
        return Pot(Factory()->SharedNull());
    return PotFrameDesc(found);
}

// Descriptors are collected in the order of the dictionary's keys.
PotArray PotSymtab::All() {
    PotArray keys = descriptors.Indices();
    PotArray all(Pot(Factory()->MakeArray(keys.Len())));
    for (int i = 0; i < keys.Len(); i++)
        all.Append(descriptors.At(PotSlot(keys.At(i))));
    return all;
}

int PotSymtab::Count() { return descriptors.SlotCount(); }

// Anything read that is not a struct resets the table to an empty dictionary.
void PotSymtab::Read(IStream& stream, PotContextImpl* context) {
    Pot value = PotReader::Read(stream, context, nullptr);
    descriptors = PotDict(value.IsType(ePotStruct) ? value : Pot(Factory()->MakeDict()));
}

// --- contexts and the store ---

PotContextImpl::PotContextImpl(PotIndexManager* indexManager, PotSymtab* table)
    : symtab(table ? table : new PotSymtab) {
    // Assign takes this context's own reference to the manager. A null manager leaves index null,
    // and then Enroll and Remove do nothing.
    RefCounted::Assign(&index, indexManager);
}

// The manager is released before the owned symtab is deleted.
PotContextImpl::~PotContextImpl() {
    Release(&index);
    delete symtab;
    symtab = nullptr;
}

PotIndexManager* PotContextImpl::IndexManager() { return index; }
PotSymtab* PotContextImpl::Symtab() { return symtab; }
void PotContextImpl::ReleaseIndexManagers() { Release(&index); }

bool PotContextImpl::Import(const Pot&) {
    AbstractMethod("Import");
    return false;
}

// Enroll and Remove go through the virtual IndexManager, so a store in a transaction uses its
// transaction manager.
void PotContextImpl::Enroll(const Pot& value) {
    if (PotIndexManager* m = IndexManager())
        m->Enroll(value);
}

void PotContextImpl::Remove(const Pot& value) {
    if (PotIndexManager* m = IndexManager())
        m->Remove(value);
}

// The pointer is cleared before the unref, so code run by the release sees no manager.
void PotContextImpl::Drop(PotIndexManager** manager) {
    PotIndexManager* old = *manager;
    *manager = nullptr;
    if (old)
        RefCounted::Unref(old);
}

void PotContextImpl::ReleaseHeld() { Drop(&index); }

// Returns early while other handles remain, or when only one reference is left. In the latter
// case, the caller drops that last reference next.
void PotContextImpl::HandleDropped() {
    if (--handles > 0 || RefCount() <= 1)
        return;
    // Only frames (or holders without a handle) keep the context now. Held
    // while it lets go: the last frame that goes may release it.
    Ref();
    ReleaseHeld();
    Unref();
}

// A default context with no index manager and a symtab of its own. It is referenced once and never
// released.
PotContextImpl* PotContextImpl::Default() {
    static PotContextImpl* context = [] {
        PotContextImpl* c = new PotContextImpl(nullptr, nullptr);
        c->Ref();
        return c;
    }();
    return context;
}

PotSoupImpl::PotSoupImpl(PotIOManager* manager, PotIndexManager* indexManager, PotSymtab* table)
    : PotContextImpl(indexManager, table) {
    SetIOManager(manager);
}

// A store with a standard index manager and file I/O.
PotSoupImpl::PotSoupImpl(PotSymtab* table) : PotContextImpl(new PotStdIndexManager, table) {
    SetIOManager(new PotFileIOManager);
}

// The I/O manager is detached first, which also clears its pointer back to this store.
PotSoupImpl::~PotSoupImpl() {
    SetIOManager(nullptr);
    delete query;
    query = nullptr;
    workingCopy = Pot();
    contents = Pot();
    Release(&transactionIndex);
}

// Both values go only after the fields and the transaction flag are cleared. Code that runs while
// frames are released therefore sees an emptied store whose managers still exist.
void PotSoupImpl::ReleaseHeld() {
    // The frames go first and leave the index managers, which go after.
    Pot kept = contents, keptCopy = workingCopy;
    contents = Pot();
    workingCopy = Pot();
    inTransaction = 0;
    kept = Pot();
    keptCopy = Pot();
    Drop(&transactionIndex);
    PotContextImpl::ReleaseHeld();
}

// During a transaction that has a duplicated manager, frames enrol in the duplicate; otherwise
// they enrol in the base manager.
PotIndexManager* PotSoupImpl::IndexManager() {
    return Working() && transactionIndex ? transactionIndex : PotContextImpl::IndexManager();
}

void PotSoupImpl::ReleaseIndexManagers() {
    PotContextImpl::ReleaseIndexManagers();
    Release(&transactionIndex);
}

bool PotSoupImpl::Import(const Pot& name) {
    if (io == nullptr)
        return false;
    io->ClearError();
    return io->Import(name);
}

// The new manager is referenced before the old one is released and unlinked from this store. The
// store holds exactly one reference to its current manager.
void PotSoupImpl::SetIOManager(PotIOManager* manager) {
    if (io == manager)
        return;
    if (manager)
        manager->Ref();
    if (io) {
        io->soup = nullptr;
        RefCounted::Unref(io);
    }
    io = manager;
    if (io)
        io->soup = this;
}

// Reads see the working copy while Working() holds.
Pot PotSoupImpl::Contents() { return Working() ? workingCopy : contents; }

// Writes always reach contents, and during a transaction workingCopy as well.
void PotSoupImpl::SetContents(const Pot& value) {
    if (Working())
        workingCopy = value;
    contents = value;
}

Pot PotSoupImpl::EmptyResult() { return Pot(Factory()->MakeArray(1)); }

// The error is cleared before each I/O call, so Error and HasError report only the latest call.
bool PotSoupImpl::Load(const Pot& name) {
    if (io == nullptr)
        return false;
    io->ClearError();
    return io->Load(name);
}

bool PotSoupImpl::Store(const Pot& name) {
    if (io == nullptr)
        return false;
    io->ClearError();
    return io->Store(name);
}

// Refused during a transaction: the result is emptied and an error is set.
bool PotSoupImpl::UnDump(const Pot& name, Pot& result) {
    if (io == nullptr)
        return false;
    io->ClearError();
    if (inTransaction) {
        io->SetError(Pot("PotSoupImpl::UnDump Locked!"));
        result = Pot();
        return false;
    }
    // Loading writes into contents through SetContents, so the current contents are set aside and
    // restored afterwards. The result receives what was loaded.
    Pot kept = contents;
    contents = Pot();
    // Frames made while loading enrol nowhere. The store's own manager is
    // kept referenced here, and frames that go meanwhile still leave it.
    PotIndexManager* keptIndex = index;
    // The dummy gets an extra reference while it is the index; that reference is dropped when the
    // real manager is put back.
    index = SharedDummyIndex();
    index->Ref();
    // undumpIndex lets Leave still remove frames from the real manager while the dummy is in
    // place.
    undumpIndex = keptIndex;
    bool ok = io->Load(name);
    result = contents;
    RefCounted::Unref(index);
    index = keptIndex;
    undumpIndex = nullptr;
    contents = kept;
    return ok;
}

// Store writes whatever Contents() gives, so value is swapped in for the call and the old contents
// are restored.
bool PotSoupImpl::Dump(const Pot& name, const Pot& value) {
    Pot kept = contents;
    contents = value;
    bool ok = Store(name);
    contents = kept;
    return ok;
}

Pot PotSoupImpl::Error() { return io ? io->Error() : Pot(); }
bool PotSoupImpl::HasError() { return io && io->HasError(); }

// The store owns the processor: the previous one is deleted, and passing the current one again
// does nothing.
void PotSoupImpl::SetQueryProcessor(PotQueryProcessor* processor) {
    if (processor == query)
        return;
    delete query;
    query = processor;
}

Pot PotSoupImpl::EvalQuery(const Pot& q) {
    if (query == nullptr)
        return QueryMessage();
    return query->Evaluate(q, PotContext(this));
}

Pot PotSoupImpl::QueryMessage() {
    return query ? query->Message() : Pot("EvalQuery -> no Query Processor");
}

bool PotSoupImpl::QueryFailed() { return query ? query->Failed() : true; }

// For each result element, the first equal element of copy is removed; with copy [a,b,a] and
// result [a], [b,a] remains. Nothing happens if the query failed or either value is not an array.
void PotSoupImpl::RemoveQueryResults(const Pot& q) {
    Pot result = EvalQuery(q);
    if (QueryFailed() || !result.IsType(ePotArray) || !workingCopy.IsType(ePotArray))
        return;
    PotArray copy(workingCopy);
    for (int i = 0; i < result.Len(); i++) {
        Pot element = result.At(i);
        for (int j = 0; j < copy.Len(); j++) {
            if (copy.At(j) == element) {
                copy.Remove(j);
                break;
            }
        }
    }
}

// Nested transactions are refused.
bool PotSoupImpl::BeginTransaction() {
    if (inTransaction)
        return false;
    inTransaction = 1;
    useWorkingCopy = 1;
    // A manager without duplicate (the dummy) leaves the transaction on the
    // base manager.
    PotIndexManager* duplicate = index ? index->DuplicateWithSettings() : nullptr;
    // Any transaction manager left from before is released first.
    Release(&transactionIndex);
    if (duplicate) {
        duplicate->Ref();
        transactionIndex = duplicate;
    }
    // A deep copy, so edits made during the transaction leave contents untouched until commit.
    workingCopy = contents.DeepCopy();
    return true;
}

// Commit makes the working copy the contents and swaps the transaction manager in for the base
// one. Abort drops the transaction manager. Either way, the working copy and flag are cleared.
bool PotSoupImpl::EndTransaction(bool commit) {
    if (!inTransaction)
        return false;
    if (commit) {
        contents = workingCopy;
        if (transactionIndex) {
            PotIndexManager* old = index;
            index = transactionIndex;
            transactionIndex = nullptr;
            if (old)
                RefCounted::Unref(old);
        }
    } else {
        Release(&transactionIndex);
    }
    workingCopy = Pot();
    inTransaction = 0;
    return true;
}

// Every manager the store holds is asked, since the frame may be enrolled in any of them.
void PotSoupImpl::Leave(const Pot& frame) {
    PotIndexManager* managers[] = {index, transactionIndex, undumpIndex};
    for (PotIndexManager* m : managers)
        if (m)
            m->Remove(frame);
}

// --- the handle ---

PotContext::PotContext(PotIOManager* io, PotIndexManager* index, PotQueryProcessor* query) {
    // Defaults are file I/O and a dummy index manager.
    PotSoupImpl* soup = new PotSoupImpl(io ? io : new PotFileIOManager, index ? index : new PotDummyIndexManager,
                                        new PotSymtab);
    if (query)
        soup->SetQueryProcessor(query);
    Hold(soup);
}

PotContext::PotContext(PotContextImpl* object) { Hold(object); }
PotContext::PotContext(const PotContext& other) { Hold(other.impl); }

// The new object is held before the old one is let go. The identity test skips self-assignment.
PotContext& PotContext::operator=(const PotContext& other) {
    if (other.impl != impl) {
        PotContextImpl* old = impl;
        impl = nullptr;
        Hold(other.impl);
        Let(old);
    }
    return *this;
}

PotContext::~PotContext() {
    PotContextImpl* old = impl;
    impl = nullptr;
    Let(old);
}

// Each handle takes one reference and counts itself through HandleTaken.
void PotContext::Hold(PotContextImpl* object) {
    RefCounted::Assign(&impl, object);
    if (impl)
        impl->HandleTaken();
}

// HandleDropped runs while this handle's reference still holds the object; the reference is
// released only afterwards.
void PotContext::Let(PotContextImpl* object) {
    if (object == nullptr)
        return;
    object->HandleDropped();
    RefCounted::Unref(object);
}

// The default handle is allocated once and never destroyed.
PotContext& PotContext::Default() {
    static PotContext* context = new PotContext(new PotFileIOManager, nullptr, nullptr);
    return *context;
}

// The store-only operations below give false, an empty value or a failed query when the object is
// a plain context.
PotSoupImpl* PotContext::Soup() const { return dynamic_cast<PotSoupImpl*>(impl); }
PotIndexManager* PotContext::Index() const { return impl ? impl->IndexManager() : nullptr; }

Pot PotContext::Contents() const { return Soup() ? Soup()->Contents() : Pot(); }
void PotContext::SetContents(const Pot& value) const {
    if (Soup())
        Soup()->SetContents(value);
}
Pot PotContext::EmptyResult() const { return Pot(Factory()->MakeArray(1)); }
bool PotContext::Import(const Pot& name) const { return impl && impl->Import(name); }
bool PotContext::Load(const Pot& name) const { return Soup() && Soup()->Load(name); }
bool PotContext::Store(const Pot& name) const { return Soup() && Soup()->Store(name); }
bool PotContext::UnDump(const Pot& name, Pot& result) const { return Soup() && Soup()->UnDump(name, result); }
bool PotContext::Dump(const Pot& name, const Pot& value) const { return Soup() && Soup()->Dump(name, value); }
Pot PotContext::Error() const { return Soup() ? Soup()->Error() : Pot(); }
bool PotContext::HasError() const { return Soup() && Soup()->HasError(); }
bool PotContext::BeginTransaction() const { return Soup() && Soup()->BeginTransaction(); }
bool PotContext::EndTransaction(bool commit) const { return Soup() && Soup()->EndTransaction(commit); }
bool PotContext::InTransaction() const { return Soup() && Soup()->InTransaction(); }
// The processor is always consumed: without a store it is deleted.
void PotContext::SetQueryProcessor(PotQueryProcessor* processor) const {
    if (Soup())
        Soup()->SetQueryProcessor(processor);
    else
        delete processor;
}
Pot PotContext::EvalQuery(const Pot& query) const { return Soup() ? Soup()->EvalQuery(query) : Pot(); }
Pot PotContext::QueryMessage() const { return Soup() ? Soup()->QueryMessage() : Pot(); }
bool PotContext::QueryFailed() const { return Soup() ? Soup()->QueryFailed() : true; }

Pot PotContext::GetIndices() const { return Index() ? Index()->GetIndices() : Pot(); }
void PotContext::SetIndices(const Pot& dict) const {
    if (Index())
        Index()->SetIndices(dict);
}
Pot PotContext::GetFrameIndex(const Pot& name) const {
    return Index() ? Index()->GetFrameIndex(Pot(name.AsString())) : Pot();
}
Pot PotContext::GetIndex(const Pot& name) const { return Index() ? Index()->GetIndex(name) : Pot(); }
bool PotContext::HasIndex(const Pot& name) const { return Index() && Index()->HasIndex(name); }
void PotContext::SetIndex(const Pot& name, const Pot& value) const {
    if (Index())
        Index()->SetIndex(name, value);
}
void PotContext::AddIndex(const Pot& name, const Pot& value) const {
    // The value is wrapped as an array before it is passed on.
    if (Index())
        Index()->AddIndex(name, PotArray(value));
}
void PotContext::RemoveIndex(const Pot& name) const {
    if (Index())
        Index()->RemoveIndex(name);
}

Pot PotContext::FrameDesc(const Pot& name) const { return PotDict(Pot(PotFrameDescRegistry::Lookup(name))); }
void PotContext::RegisterFile(const Pot& name, const Pot& contents) { PotInMemoryFiles::Register(name, contents); }
// Clearing only reports an error and changes nothing.
void PotContext::Clear() const { ReportError("PotError", "PotContext::Clear\n"); }

PotIndexManager* MakeDummyIndexManager() { return new PotDummyIndexManager; }
PotIndexManager* MakeStdIndexManager() { return new PotStdIndexManager; }
PotIndexManager* MakeAutoIndexManager() { return new PotAutoIndexManager; }
PotIOManager* MakeDummyIOManager() { return new PotDummyIOManager; }
PotIOManager* MakeFileIOManager() { return new PotFileIOManager; }
PotIOManager* MakePathIOManager(PotPathList* paths) { return new PotPathIOManager(paths); }

// --- index managers ---

Pot PotIndexManager::GetIndices() { AbstractMethod("GetIndices"); return Pot(); }
Pot PotIndexManager::GetFrameIndex(const Pot&) { AbstractMethod("GetFrameIndex"); return Pot(); }
Pot PotIndexManager::GetIndex(const Pot&) { AbstractMethod("GetIndex"); return Pot(); }
bool PotIndexManager::HasIndex(const Pot&) { AbstractMethod("HasIndex"); return false; }
void PotIndexManager::PrintStatistics() { AbstractMethod("PrintStatistics"); }
void PotIndexManager::SetIndices(const Pot&) { AbstractMethod("SetIndices"); }
void PotIndexManager::AddFrameIndex(const Pot&) { AbstractMethod("AddFrameIndex"); }
void PotIndexManager::RemoveFrameIndex(const Pot&) { AbstractMethod("RemoveFrameIndex"); }
void PotIndexManager::SetIndex(const Pot&, const Pot&) { AbstractMethod("SetIndex"); }
void PotIndexManager::AddIndex(const Pot&, const Pot&) { AbstractMethod("AddIndex"); }
void PotIndexManager::RemoveIndex(const Pot&) { AbstractMethod("RemoveIndex"); }
void PotIndexManager::Enroll(const Pot&) { AbstractMethod("Enroll"); }
void PotIndexManager::Remove(const Pot&) { AbstractMethod("Remove"); }
PotIndexManager* PotIndexManager::DuplicateWithSettings() { AbstractMethod("DuplicateWithSettings"); return nullptr; }

Pot PotDummyIndexManager::GetIndices() { return Pot(Factory()->MakeDict()); }
Pot PotDummyIndexManager::GetFrameIndex(const Pot&) { return Pot(); }
Pot PotDummyIndexManager::GetIndex(const Pot&) { return Pot(); }

PotStdIndexManager::PotStdIndexManager()
    : indices(Pot(Factory()->MakeDict())), frameIndices(Pot(Factory()->MakeDict())) {}

Pot PotStdIndexManager::GetIndices() { return indices; }

// Frame indices are asked for as "ALL_" plus a type name, so "ALL_Person" reads the slot "Person".
// Any other name gives an empty value.
Pot PotStdIndexManager::GetFrameIndex(const Pot& name) {
    const char* text = name.AsString();
    if (std::strncmp(text, "ALL_", 4) != 0)
        return Pot();
    return frameIndices.At(PotSlot(text + 4));
}

// The name "_" returns one array listing all index names followed by all frame type names.
Pot PotStdIndexManager::GetIndex(const Pot& name) {
    if (std::strcmp(name.AsString(), "_") == 0) {
        PotArray all(Pot(Factory()->MakeArray(1)));
        all.AppendArray(indices.Indices());
        all.AppendArray(frameIndices.Indices());
        return all;
    }
    return indices.At(PotSlot(name));
}

bool PotStdIndexManager::HasIndex(const Pot& name) { return indices.HasSlot(PotSlot(name)); }

void PotStdIndexManager::PrintStatistics() {
    PotArray names = frameIndices.Indices();
    for (int i = 0; i < names.Len(); i++) {
        Pot name = names.At(i);
        StdErr().Form("%s %d\n", name.AsString(), frameIndices.At(PotSlot(name)).Len());
    }
    StdErr().Flush();
}

void PotStdIndexManager::SetIndices(const Pot& dict) { indices = PotDict(dict); }

// Registers the type with an empty list; registering it again replaces its list with an empty one.
void PotStdIndexManager::AddFrameIndex(const Pot& name) { frameIndices.AtSlotPut(PotSlot(name), PotNRArray()); }

void PotStdIndexManager::RemoveFrameIndex(const Pot& name) { frameIndices.Remove(PotSlot(name)); }

void PotStdIndexManager::SetIndex(const Pot& name, const Pot& value) { indices.AtSlotPut(PotSlot(name), value); }

void PotStdIndexManager::RemoveIndex(const Pot& name) { indices.Remove(PotSlot(name)); }

// Only registered types collect frames; frames of other types are ignored.
void PotStdIndexManager::Enroll(const Pot& value) {
    PotSlot type(PotFrame(value).TypeName());
    if (frameIndices.HasSlot(type))
        PotArray(frameIndices.At(type)).Append(value);
}

// Matches by object identity, not value equality, and removes only the first occurrence.
void PotStdIndexManager::Remove(const Pot& value) {
    if (!value.IsType(ePotFrame))
        return;
    PotSlot type(PotFrame(value).TypeName());
    if (!frameIndices.HasSlot(type))
        return;
    PotArray frames(frameIndices.At(type));
    for (int i = 0; i < frames.Len(); i++) {
        if (frames.At(i).Impl() == value.Impl()) {
            frames.Remove(i);
            return;
        }
    }
}

void PotStdIndexManager::CopyFrameTypesTo(PotStdIndexManager* other) {
    PotArray names = frameIndices.Indices();
    for (int i = 0; i < names.Len(); i++)
        other->AddFrameIndex(names.At(i));
}

// The duplicate copies only the type names, each with an empty list; named indices are not copied.
PotIndexManager* PotStdIndexManager::DuplicateWithSettings() {
    PotStdIndexManager* copy = new PotStdIndexManager;
    CopyFrameTypesTo(copy);
    return copy;
}

// Unlike the standard manager, registers a frame's type the first time a frame of that type
// enrols.
void PotAutoIndexManager::Enroll(const Pot& value) {
    if (value.Impl() == nullptr || value.IsNull())
        return;
    Pot type = PotFrame(value).TypeName();
    if (!frameIndices.HasSlot(PotSlot(type)))
        AddFrameIndex(type);
    PotStdIndexManager::Enroll(value);
}

PotIndexManager* PotAutoIndexManager::DuplicateWithSettings() {
    PotAutoIndexManager* copy = new PotAutoIndexManager;
    CopyFrameTypesTo(copy);
    return copy;
}

// --- I/O managers ---

bool PotIOManager::Import(const Pot&) { return true; }
bool PotIOManager::Load(const Pot&) {
    AbstractMethod("Load");
    return false;
}
// The base Store and Save do nothing and report success.
bool PotIOManager::Store(const Pot&) { return true; }
bool PotIOManager::Save() { return true; }

PotFileIOManager::PotFileIOManager() : fileName(Pot("")) {}

// The name is remembered for Save even when opening fails.
bool PotFileIOManager::Load(const Pot& name) {
    fileName = PotString(Pot(name.AsString()));
    IStream* stream = PotOpenFile(name.AsString());
    if (stream == nullptr) {
        SetError(Pot(foundation::form("Cannot open '%.900s'", name.AsString())));
        return false;
    }
    Pot value = PotReader::Read(*stream, soup, nullptr);
    if (soup)
        soup->SetContents(value);
    // Reaching the end of the stream is not a failure; any other state flag is, although the
    // contents have already been replaced by then.
    bool failed = stream->State() != 0 && !(stream->State() & cStreamEnd);
    delete stream;
    if (failed) {
        SetError(Pot(foundation::form("Somenthing wrong with '%.900s'", name.AsString())));
        return false;
    }
    return true;
}

// The text is built in memory first and written through PotWriteFileAtomically, so a failed store
// leaves no partly written file under the name.
bool PotFileIOManager::Store(const Pot& name) {
    MemoryBuf buffer(4096);
    {
        // The stream is scoped so that it is destroyed before the buffer is rewound and read.
        OStream out(&buffer, false);
        AnyPrettyIOWriter writer(0);
        writer.WritePot(out, soup ? soup->Contents() : Pot());
        out.Flush();
    }
    buffer.Rewind();
    if (!PotWriteFileAtomically(name.AsString(), buffer.Start(), buffer.Size())) {
        SetError(Pot(foundation::form("bad ofstream <%.900s>", name.AsString())));
        return false;
    }
    return true;
}

bool PotFileIOManager::Save() { return Store(fileName); }

PotPathIOManager::PotPathIOManager(PotPathList* pathList)
    : loaded(Pot(Factory()->MakeArray(1))), paths(pathList) {}

PotPathIOManager::~PotPathIOManager() { delete paths; }

// Names already loaded, compared as strings, are not loaded again.
bool PotPathIOManager::Import(const Pot& name) {
    for (int i = 0; i < loaded.Len(); i++)
        if (loaded.At(i) == name.AsString())
            return true;
    return LoadFile(name);
}

bool PotPathIOManager::Load(const Pot& name) {
    fileName = PotString(Pot(name.AsString()));
    return LoadFile(name);
}

bool PotPathIOManager::LoadFile(const Pot& name) {
    // The name is recorded before loading, so a load that fails is not retried by Import.
    loaded.Append(Pot(name.AsString()));
    IStream* stream = nullptr;
    MemoryBuf* memory = nullptr;
    // Registered in-memory files take precedence over the path list.
    Pot inMemory = PotInMemoryFiles::Lookup(name);
    if (!inMemory.IsNull()) {
        PotString text(inMemory);
        memory = new MemoryBuf(text.Length() + 1);
        {
            OStream fill(memory, false);
            fill.Write(text.AsString(), text.Length());
        }
        memory->Rewind();
        stream = new IStream(memory, true);
    } else {
        Pot path = paths ? paths->FullPath(name) : PotString();
        if (PotString(path).Length() == 0) {
            SetError(Pot(foundation::form("Can not find '%.900s' in PathList!", name.AsString())));
            return false;
        }
        stream = PotOpenFile(path.AsString());
    }
    if (stream == nullptr || stream->State() != 0) {
        SetError(Pot(foundation::form("Bad ifstream <%.900s>", name.AsString())));
        delete stream;
        return false;
    }
    PotReadErrors errors;
    Pot value = PotReader::Read(*stream, soup, &errors);
    delete stream;
    if (errors.HasError()) {
        SetError(errors.Message());
        return false;
    }
    // The current contents and the value read are flattened into one array, with nulls skipped.
    // Contents [a,b] plus value c give [a,b,c].
    PotArray merged(Pot(Factory()->MakeArray(1)));
    Pot current = soup ? soup->Contents() : Pot();
    if (current.IsType(ePotArray))
        merged.AppendArray(PotArray(current));
    else if (!current.IsNull())
        merged.Append(current);
    if (value.IsType(ePotArray))
        merged.AppendArray(PotArray(value));
    else if (!value.IsNull())
        merged.Append(value);
    if (soup)
        soup->SetContents(merged);
    return true;
}

void PotInMemoryFiles::Register(const Pot& name, const Pot& contents) {
    // Stored as a string; registering the same name again replaces the text.
    Files().AtSlotPut(PotSlot(name), Pot(contents.AsString()));
}

Pot PotInMemoryFiles::Lookup(const Pot& name) {
    PotSlot slot(name);
    return Files().HasSlot(slot) ? Files().At(slot) : Pot();
}

namespace {

// A temporary of a store of the file named base: "." base "." and the six
// characters mkstemp puts in.
bool IsTemporaryOf(const std::string& name, const std::string& base) {
    // With base "data.pot", the name ".data.pot.Ab12Cd" matches, while ".data.pot.tmp" has the
    // wrong length and does not.
    std::string prefix = "." + base + ".";
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); i++) {
        unsigned char c = (unsigned char)name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes this user's temporaries of stores of the same file that were killed
// while they wrote. A store keeps its temporary locked until it has renamed
// it, so a temporary whose lock can be taken is stale; it is removed while
// the lock is held.
void RemoveStaleTemporaries(const std::string& prefix, const std::string& base) {
    // The prefix keeps its trailing slash, so joining it directly to the entry name forms the
    // path.
    DIR* dir = ::opendir(prefix.empty() ? "." : prefix.c_str());
    if (dir == nullptr)
        return;
    while (dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryOf(entry->d_name, base))
            continue;
        std::string path = prefix + entry->d_name;
        // O_NOFOLLOW refuses symbolic links, and O_NONBLOCK keeps the open from waiting on a
        // special file.
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held, named;
        // The file is removed only when it is regular, owned by the effective user, and lockable
        // without waiting, and only if its name still refers to the opened file.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(held, named))
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace

// Writes the data to a temporary in the target's directory, then renames it over path.
bool PotWriteFileAtomically(const char* path, const char* data, long length) {
    if (path == nullptr || *path == 0)
        return false;
    std::string target(path);
    std::size_t slash = target.rfind('/');
    // "dir/a.pot" gives prefix "dir/" and base "a.pot"; "a.pot" gives an empty prefix and base
    // "a.pot".
    std::string prefix = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::vector<char> name;
    int fd = -1;
    // mkstemp creates the file exclusively (O_EXCL), with mode 0600. It is
    // locked while it is written; when a store that cleans up took it for a
    // stale one before the lock, another name is taken.
    for (int attempt = 0; attempt < 8 && fd < 0; attempt++) {
        std::string temp = prefix + "." + base + ".XXXXXX";
        name.assign(temp.begin(), temp.end());
        name.push_back(0);
        // A failing mkstemp ends the store at once, without another attempt.
        fd = ::mkstemp(name.data());
        if (fd < 0)
            return false;
        struct stat held, named;
        // The lock waits for any holder. Afterwards the name must still refer to the same file;
        // otherwise a cleanup removed it, and up to eight attempts are made in all.
        bool mine = ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::lstat(name.data(), &named) == 0 &&
                    SameFile(held, named);
        if (!mine) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return false;
    struct stat old;
    mode_t mode;
    // An existing file's permission bits are kept; a new file gets 0666 under the umask, which is
    // read by setting it and restoring it. A umask of 022 gives 0644.
    if (::stat(path, &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = ::fchmod(fd, mode) == 0;
    long done = 0;
    // Partial writes continue from where they stopped and EINTR is retried; an error or a
    // zero-byte write fails the store.
    while (ok && done < length) {
        ssize_t n = ::write(fd, data + done, std::size_t(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += n;
    }
    // Synced before the rename, so the data is on disk before the name refers to it.
    if (ok && ::fsync(fd) != 0)
        ok = false;
    // Renamed while still locked: until then no other store takes it for a
    // stale one.
    if (ok && ::rename(name.data(), path) != 0)
        ok = false;
    // On any failure the temporary is removed.
    if (!ok)
        ::unlink(name.data());
    ::close(fd);
    // Cleanup runs only after a successful store.
    if (ok)
        RemoveStaleTemporaries(prefix, base);
    return ok;
}
