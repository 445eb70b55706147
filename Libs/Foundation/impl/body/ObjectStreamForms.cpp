// The stream forms of Object and ET_Class, object references (StorePtr and
// Object::LoadPtr) and deep clones.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Class.h"
#include "CharTable.h"
#include "ClassManager.h"
#include "Error.h"
#include "ObjArray.h"
#include "OrdColl.h"
#include "Stream.h"

namespace {

// Deepest nesting of "{" entries a reader follows: far beyond real object
// graphs written entry by entry, well within the stack.
constexpr int kMaxNesting = 400;

void LoadReport(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void LoadReport(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    DispatchError(cError, "Object::LoadPtr", fmt, ap);
    va_end(ap);
}

const char* NameOf(const ET_Class* cl) { return cl && cl->Name() ? cl->Name() : "?"; }

// After an entry's fields: everything up to the "}" that closes it, counting
// nested pairs; the first character that is not white space is reported
// (the fields of a class that is not linked are skipped silently).
void SkipToClose(IStream& is, ET_Class* cl, bool report) {
    StreamBuf* b = is.Buffer();
    if (!is.Good()) return;
    int depth = 0;
    bool reported = !report;
    for (;;) {
        int c = b->Take();
        if (c == EOF) {
            is.SetState(cStreamEnd);
            return;
        }
        if (c == '}' && depth == 0) return;
        if (c == '{') depth++;
        else if (c == '}') depth--;
        if (!reported && !(c == ' ' || (c >= '\t' && c <= '\r'))) {
            LoadReport("expected '}' at end of <%s>; got: (%02x)", NameOf(cl), c);
            reported = true;
        }
    }
}

}  // namespace

// The objects one read makes (by the ReadAndMap of Object), in the order they
// are made, each with the table index of its entry and the index at which its
// ReadFrom entered it (the two differ only in a malformed stream). Containers
// never own their elements, so a reader that stops half way must delete what
// it made itself: its caller gets nothing to delete them through.
struct IStream::MadeObjects {
    enum : int { kPending = -2, kNotEntered = -1, kTaken = -3 };
    struct Entry {
        Object* object;
        int index;
        int self;
    };
    std::vector<Entry> entries;
};

namespace {

// Keeps the record of made objects for the outermost reference or field read
// of a stream; nested reads add to the record of the outermost one.
class MadeScope {
public:
    explicit MadeScope(IStream& is) : is(is), owner(is.Made() == nullptr) {
        if (owner) is.SetMade(&own);
    }
    ~MadeScope() {
        if (owner) is.SetMade(nullptr);
    }
    MadeScope(const MadeScope&) = delete;
    MadeScope& operator=(const MadeScope&) = delete;
    bool Owner() const { return owner; }
    std::size_t Size() const { return is.Made()->entries.size(); }

private:
    IStream& is;
    bool owner;
    IStream::MadeObjects own;
};

bool Holds(IStream& is, int index, Object* object) {
    bool present = false;
    return index >= 0 && is.TableAt(index, &present) == object;
}

// Whether the stream still holds the object made (nobody forgot it or took
// it over); when it does, it is forgotten: a later reference reads null.
bool Release(IStream& is, IStream::MadeObjects::Entry& e) {
    if (e.index == IStream::MadeObjects::kTaken) return false;
    if (e.index >= 0 && !Holds(is, e.index, e.object)) return false;
    if (Holds(is, e.self, e.object)) is.TableForgetAt(e.self, e.object);
    if (e.index >= 0) is.TableForgetAt(e.index, e.object);
    e.index = IStream::MadeObjects::kTaken;
    return true;
}

// True when the object is the one made first from mark on and the stream
// still held it; it is then out of the stream and out of the record, and its
// new holder owns it.
bool TakeMade(IStream& is, std::size_t mark, Object* object) {
    IStream::MadeObjects* made = is.Made();
    if (made == nullptr || object == nullptr || mark >= made->entries.size()) return false;
    IStream::MadeObjects::Entry& e = made->entries[mark];
    return e.object == object && e.index >= 0 && Release(is, e);
}

// Deletes the objects made from mark on that nobody took over: forgotten by
// the stream first, their observer links cut (no destructor tells an object
// already gone), then deleted.
void DeleteMade(IStream& is, std::size_t mark) {
    IStream::MadeObjects* made = is.Made();
    if (made == nullptr || mark >= made->entries.size()) return;
    std::vector<Object*> doomed;
    for (std::size_t k = mark; k < made->entries.size(); k++)
        if (Release(is, made->entries[k])) doomed.push_back(made->entries[k].object);
    made->entries.resize(mark);
    for (Object* o : doomed)
        if (o->HasObservers()) o->SetObservers(nullptr);
    for (Object* o : doomed) delete o;
}

}  // namespace

// ---- Object --------------------------------------------------------------------

OStream& Object::PrintOn(OStream& os) {
    os.TableIndexOfOrAdd(this);
    ET_OrdCollection* selection = nullptr;
    if (HasObservers()) {
        ET_OrdCollection* observers = GetObservers();
        if (observers == nullptr || observers->Count() == 0) {
            flags &= ~unsigned(cObjHasObservers);
            DestroyObserverColl();
        } else {
            selection = new ET_OrdCollection(observers->Count());
            for (int i = 0; i < observers->Count(); i++) {
                Object* o = observers->At(i);
                if (o && o->KeepAsObserver(this)) selection->Add(o);
            }
            if (selection->Count() == 0) {
                delete selection;
                selection = nullptr;
            }
        }
    }
    os.Put(cTypeUInt, flags & cObjClassFlagsMask);
    os.PutChar(' ');
    StorePtr(selection, os);
    os.PutChar(' ');
    if (selection) {
        // The selection goes now; its address must not be taken for an
        // object written later in this stream.
        os.TableForget(selection);
        delete selection;
    }
    return os;
}

IStream& Object::ReadFrom(IStream& is) {
    int self = is.TableIndexOfOrAdd(this);
    if (IStream::MadeObjects* made = is.Made()) {
        // Made just before (a subclass reads its own fields after these).
        for (std::size_t k = made->entries.size(); k-- > 0;)
            if (made->entries[k].object == this) {
                made->entries[k].self = self;
                break;
            }
    }
    int value = 0;
    is.Get(cTypeInt, &value);
    MadeScope scope(is);
    std::size_t mark = scope.Size();
    Object* read = nullptr;
    LoadPtr(is, &read, ET_Collection::ClassRecord());
    flags |= unsigned(value) & cObjClassFlagsMask;
    if (is.Fail()) {
        // Whoever keeps the record deletes what the failed read made.
        if (scope.Owner()) DeleteMade(is, mark);
        return is;
    }
    ET_Class* cl = read ? read->IsA() : nullptr;
    if (cl == nullptr || !cl->InheritsFrom(ET_Collection::ClassRecord())) {
        // No observer collection: what the reference made goes again.
        DeleteMade(is, mark);
        return is;
    }
    // A collection made by this very entry becomes the observer collection;
    // one that is referred to is copied, so that no collection ends up
    // owned twice, and one of another class made here goes after the copy.
    ET_OrdCollection* observers;
    if (cl == ET_OrdCollection::ClassRecord() && TakeMade(is, mark, read)) {
        observers = static_cast<ET_OrdCollection*>(read);
    } else {
        observers = new ET_OrdCollection(1);
        observers->AddAll(static_cast<ET_Collection*>(read));
        if (TakeMade(is, mark, read)) delete read;
    }
    if (observers->Count() == 0) {
        delete observers;
        return is;
    }
    flags |= cObjHasObservers;
    SetObservers(observers);
    return is;
}

Object* Object::ReadAndMap(IStream& is) {
    Object* obj = New();
    if (obj == nullptr) return nullptr;
    if (IStream::MadeObjects* made = is.Made())
        made->entries.push_back(IStream::MadeObjects::Entry{obj, IStream::MadeObjects::kPending, -1});
    obj->ReadFrom(is);
    return obj;
}

// ---- ET_Class ------------------------------------------------------------------

OStream& ET_Class::PrintOn(OStream& os) {
    os.Put(cTypeText, static_cast<const void*>(name));
    os.PutChar(' ');
    os.Put(cTypeDouble, &version);
    return os.PutChar(' ');
}

Object* ET_Class::ReadAndMap(IStream& is) {
    char className[1024];
    double versionRead = 0;
    is.Get(cTypeText, className, sizeof className);
    is.Get(cTypeDouble, &versionRead);
    if (!is) return nullptr;
    ET_Class* cl = ET_ClassManager::Instance()->FindOrLoad(className, versionRead);
    if (cl) cl->NoteReadVersion(versionRead);
    return cl;
}

// ---- references ----------------------------------------------------------------

OStream& StorePtr(Object* object, OStream& os) {
    ET_Class* cl = object ? object->IsA() : nullptr;
    int i;
    if (object == nullptr || cl == object) {
        os.PutChar('0');
    } else if ((i = os.TableIndexOf(object)) >= 0) {
        os.PutChar('@');
        os.Put(cTypeLong, long(i));
    } else if (Object* substitute = os.AddressMode() ? object->DeepCloneSubstitute() : nullptr) {
        os.PutChar('#');
        os.Put(cTypeInt, os.TableAdd(object));
        os.PutChar(' ');
        // The address at full pointer width.
        os.Form("%lu", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(substitute)));
    } else {
        if (cl == nullptr || !cl->InheritsFrom(ET_Class::ClassRecord())) os.PutChar('\n');
        os.PutChar('{');
        os.Put(cTypeInt, os.TableAdd(object));
        os.PutChar(' ');
        StorePtr(cl, os);
        object->PrintOn(os);
        os.PutChar('}');
    }
    os.PutChar(' ');
    return os.Flush();
}

IStream& Object::LoadPtr(IStream& is, Object** result, ET_Class* expected) {
    MadeScope scope(is);
    Object* obj = nullptr;
    char c = 0;
    is.Get(cTypeChar, &c);
    if (is.Good()) {
        switch (c) {
        case '0':
            break;
        case '@': {
            int i = -1;
            is.Get(cTypeInt, &i);
            if (!is.Good()) break;
            bool present = false;
            obj = is.TableAt(i, &present);
            if (!present) {
                LoadReport("can't find element %d in instancetable", i);
                obj = nullptr;
            } else if (obj == StreamBase::Forgotten()) {
                LoadReport("object is 1");
                obj = nullptr;
            }
            break;
        }
        case '#': {
            int i = -1;
            std::uintptr_t address = 0;
            is.Get(cTypeInt, &i);
            is.GetAddress(&address);
            if (!is.Good()) break;
            if (!is.AddressMode()) {
                LoadReport("shouldn't happen: got address %lu", static_cast<unsigned long>(address));
                break;
            }
            obj = reinterpret_cast<Object*>(address);
            if (!is.TablePut(i, obj)) {
                LoadReport("index %d far past the object table", i);
                is.SetState(cStreamFail);
                obj = nullptr;
            }
            break;
        }
        case '{': {
            int i = -1;
            is.Get(cTypeInt, &i);
            if (!is.Good()) break;
            if (!is.IndexInReach(i)) {
                LoadReport("index %d far past the object table", i);
                is.SetState(cStreamFail);
                break;
            }
            if (is.Depth() >= kMaxNesting) {
                LoadReport("object entries nested deeper than %d", kMaxNesting);
                is.SetState(cStreamFail);
                break;
            }
            is.DepthCounter()++;
            // "0" names the record of ET_Class; any other reference must be
            // a class record, and an unknown class leaves the entry unread.
            ET_Class* cl = nullptr;
            bool known = true;
            char next = 0;
            is.Get(cTypeChar, &next);
            if (is.Good() && next == '0') {
                cl = ET_Class::ClassRecord();
            } else if (is.Good()) {
                is.PutBack(next);
                Object* clObj = nullptr;
                LoadPtr(is, &clObj, nullptr);
                ET_Class* clClass = clObj ? clObj->IsA() : nullptr;
                if (clClass && clClass->InheritsFrom(ET_Class::ClassRecord())) cl = static_cast<ET_Class*>(clObj);
                else known = false;
            }
            if (is.Good() && known) {
                std::size_t mark = scope.Size();
                obj = cl == ET_Class::ClassRecord() ? cl->ReadAndMap(is) : cl->Proto() ? cl->Proto()->ReadAndMap(is) : nullptr;
                // The record's entry of an object made here gets its index.
                std::vector<IStream::MadeObjects::Entry>& made = is.Made()->entries;
                IStream::MadeObjects::Entry* mine =
                    obj && mark < made.size() && made[mark].object == obj ? &made[mark] : nullptr;
                bool present = false;
                Object* there = is.TableAt(i, &present);
                if (present && there != obj) {
                    // Indexes are never reused in a stream: a second entry
                    // under one index is not taken. The failed read deletes
                    // what it made.
                    LoadReport("object index %d used twice", i);
                    is.SetState(cStreamFail);
                    if (mine) mine->index = IStream::MadeObjects::kNotEntered;
                    obj = nullptr;
                } else {
                    bool entered = is.TablePut(i, obj);
                    if (mine) mine->index = entered ? i : IStream::MadeObjects::kNotEntered;
                }
            }
            SkipToClose(is, cl, known);
            is.DepthCounter()--;
            break;
        }
        default:
            LoadReport("unexpected character 0x%02x", (unsigned char)c);
            break;
        }
    }
    if (scope.Owner() && is.Fail()) {
        // A failed read answers nothing and leaves nothing behind.
        DeleteMade(is, 0);
        obj = nullptr;
    }
    if (obj == nullptr && expected && is.Good() && expected->HasFactory() && !expected->IsAbstract()) {
        // Only a class that can have instances gets a dummy (and the report
        // that says so); a null reference for an abstract class stays null.
        LoadReport("can't read object; creating dummy instance of %s", NameOf(expected));
        Object* proto = expected->Proto();
        obj = proto ? proto->New() : nullptr;
    } else if (obj && expected) {
        ET_Class* cl = obj->IsA();
        if (cl == nullptr || !cl->InheritsFrom(expected))
            LoadReport("trying to read a %s into a %s", NameOf(cl), NameOf(expected));
    }
    if (result) *result = obj;
    return is;
}

// ---- deep clones ---------------------------------------------------------------

Object* Object::DeepClone() {
    if (Object* substitute = DeepCloneSubstitute()) return substitute;
    MemoryBuf buffer(4096);
    Object* copy = nullptr;
    {
        OStream os(&buffer, false);
        os.SetAddressMode(true);
        StorePtr(this, os);
        os.Flush();
        buffer.Rewind();
        IStream is(&buffer, false);
        is.SetAddressMode(true);
        LoadPtr(is, &copy, Object::ClassRecord());
    }
    return copy;
}
