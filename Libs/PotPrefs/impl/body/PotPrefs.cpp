/*
 * Preference stores behind one interface. PotPrefs is the empty, read-only base. PotPrefsImpl
 * keeps a tree of dictionaries whose keys are dotted paths, and Set creates the missing levels of
 * a path. CompPotPrefs stacks layers: reads take the first non-null answer in layer order, writes
 * go to the first writable layer, and index, dictionary and array queries merge all layers.
 * EnvPrefs and SysPrefs answer from the environment and the system. Decorators forward each call
 * to a target they hold a reference on: ConvertPotPrefs maps keys and values through
 * PotPrefsMapper, and TracePotPrefs prints calls to standard output while the shared tracing flag
 * is on.
 */
#include "PotPrefs.h"

#include <cstdio>
#include <string>

#include "AnyPrettyIO.h"
#include "CLib.h"
#include "Container.h"
#include "OrdColl.h"
#include "PotConvert.h"
#include "PotPrefsMapper.h"
#include "PrefValues.h"
#include "System.h"

#define PREFS_SOURCE "Libs/PotPrefs/impl/body/PotPrefs"
#define PREFS_HEADER "Libs/PotPrefs/impl/public/PotPrefs"

ET_DEFINE_CLASS(PotPrefs, RefCounted, PREFS_SOURCE, PREFS_HEADER, __LINE__, 14, false)
ET_DEFINE_CLASS(PotPrefsImpl, PotPrefs, PREFS_SOURCE, PREFS_HEADER, __LINE__, 41, false)
ET_DEFINE_CLASS(CompPotPrefs, PotPrefs, PREFS_SOURCE, PREFS_HEADER, __LINE__, 73, false)
ET_DEFINE_CLASS(EnvPrefs, PotPrefs, PREFS_SOURCE, PREFS_HEADER, __LINE__, 108, false)
ET_DEFINE_CLASS(SysPrefs, PotPrefs, PREFS_SOURCE, PREFS_HEADER, __LINE__, 118, false)
ET_DEFINE_CLASS(PotPrefsDecorator, PotPrefs, PREFS_SOURCE, PREFS_HEADER, __LINE__, 128, false)
ET_DEFINE_CLASS(ConvertPotPrefs, PotPrefsDecorator, PREFS_SOURCE, PREFS_HEADER, __LINE__, 160, false)
ET_DEFINE_CLASS(TracePotPrefs, PotPrefsDecorator, PREFS_SOURCE, PREFS_HEADER, __LINE__, 176, false)

namespace {

const char* KeyText(const Pot& key) {
    // A null string gives "", so key text is never null.
    const char* s = PotString(key).AsString();
    return s ? s : "";
}

}  // namespace

// ---------------------------------------------------------------- PotPrefs

Pot PotPrefs::Set(const Pot&, const Pot&) { return Pot(0); }
// Every default answers with nothing; Set answers with the int 0, as CompPotPrefs::Set does when
// no layer is writable.
Pot PotPrefs::Get(const Pot&) { return Pot(); }
bool PotPrefs::CanSet(const Pot&) { return !IsReadOnly(); }
Pot PotPrefs::GetIndex(const Pot&) { return Pot(); }
Pot PotPrefs::RemoveAt(const Pot&) { return Pot(); }
// Removal is allowed exactly when setting is allowed, unless a subclass says otherwise.
bool PotPrefs::CanRemoveAt(const Pot& key) { return CanSet(key); }
PotDict PotPrefs::GetDict(const Pot&) { return PotDict(); }
PotArray PotPrefs::GetArray(const Pot&) { return PotArray(0); }
PotString PotPrefs::GetName() { return PotString(); }
Iterator* PotPrefs::GetLayers() { return new EmptyIterator(); }
bool PotPrefs::IsReadOnly() { return true; }
bool PotPrefs::IsModified() { return false; }
void PotPrefs::Store() {}
void PotPrefs::Load() {}
PotString PotPrefs::GetInfo() { return PotString(); }

// ------------------------------------------------------------ PotPrefsImpl

PotPrefsImpl::PotPrefsImpl(const Pot& name) : data(PotDict()), name(name) {}
PotPrefsImpl::PotPrefsImpl(const Pot& name, const Pot& dict) : data(dict), name(name) {}
// Prototypes hold no values.
PotPrefsImpl::PotPrefsImpl(ProtoTag p) : PotPrefs(p), data(Pot()), name(Pot()) {}

void PotPrefsImpl::SetData(const Pot& dict) { data = PotDict(dict); }

PotDict PotPrefsImpl::FindParent(const Pot& key, PotString* last, bool create) {
    // A non-dictionary data value makes every lookup fail. Only a creating call replaces it, with
    // an empty dictionary, and the old value is lost.
    if (!IsDictLike(data)) {
        if (!create) return PotDict(Pot());
        data = PotDict();
    }
    return FindParentIn(data, key, last, create);
}

PotDict PotPrefsImpl::FindParentIn(const PotDict& dict, const Pot& key, PotString* last, bool create) {
    // "A.B.c" walks slot A and then slot B, and returns B's dictionary with last set to "c". A key
    // without '.' returns dict itself with the whole key as last.
    std::string text = KeyText(key);
    PotDict current = dict;
    std::string::size_type begin = 0;
    for (;;) {
        std::string::size_type dot = text.find('.', begin);
        if (dot == std::string::npos) break;
        std::string component = text.substr(begin, dot - begin);
        PotSlot slot(component.c_str());
        Pot next = current.At(slot);
        // A missing or non-dictionary level ends a plain lookup with null. When creating, it is
        // replaced by a frame of the type the mapper gives for the path so far ("A", then "A.B"),
        // or by a plain dictionary when it gives none.
        if (!IsDictLike(next)) {
            if (!create) return PotDict(Pot());
            PotString type = PotPrefsMapper::STypeOfPath(Pot(text.substr(0, dot).c_str()));
            if (type.Length() > 0)
                next = PotFrame(static_cast<RefCounted*>(nullptr), type);
            else
                next = PotDict();
            current.AtSlotPut(slot, next);
        }
        current = PotDict(next);
        begin = dot + 1;
    }
    if (last) *last = PotString(Pot(text.c_str() + begin));
    return current;
}

Pot PotPrefsImpl::Set(const Pot& key, const Pot& value) {
    PotString last;
    PotDict parent = FindParent(key, &last, true);
    if (parent.IsNull()) return Pot();
    PotSlot slot(last);
    Pot old = parent.At(slot);
    // Storing null removes the slot only in a struct; any other dictionary keeps the slot with a
    // null value. The previous value is returned either way.
    if (value.IsNull() && parent.Type() == ePotStruct)
        parent.Remove(slot);
    else
        parent.AtSlotPut(slot, value);
    return old;
}

Pot PotPrefsImpl::Get(const Pot& key) {
    // The empty key answers with the whole tree itself, not a copy.
    if (PotString(key).Length() == 0) return data;
    PotString last;
    PotDict parent = FindParent(key, &last, false);
    if (parent.IsNull()) return Pot();
    return parent.At(PotSlot(last));
}

bool PotPrefsImpl::CanSet(const Pot& key) {
    // An unset key whose mapper root is not empty can be set only when that root already holds a
    // value.
    if (Get(key).IsNull()) {
        PotString root = PotPrefsMapper::SCopyRootOfKey(key);
        if (root.Length() > 0) return !Get(root).IsNull();
    }
    return !IsReadOnly();
}

Pot PotPrefsImpl::GetIndex(const Pot& key) {
    PotString last;
    PotDict parent = FindParent(key, &last, false);
    if (parent.IsNull()) return Pot();
    // An empty last part lists the parent itself: the key "" lists the top-level slots, and "A."
    // lists those of A.
    PotDict dict = last.Length() > 0 ? PotDict(parent.At(PotSlot(last))) : parent;
    if (dict.IsNull()) return Pot();
    return dict.Indices();
}

Pot PotPrefsImpl::RemoveAt(const Pot& key) {
    PotString last;
    PotDict parent = FindParent(key, &last, false);
    if (parent.IsNull()) return Pot();
    PotSlot slot(last);
    Pot old = parent.At(slot);
    parent.Remove(slot);
    return old;
}

PotDict PotPrefsImpl::GetDict(const Pot& key) {
    PotString last;
    PotDict parent = FindParent(key, &last, false);
    if (parent.IsNull()) return PotDict(Pot());
    // GetDict and GetArray return deep copies, so changes to the result never reach the tree.
    return PotDict(PotDict(parent.At(PotSlot(last))).DeepCopy());
}

PotArray PotPrefsImpl::GetArray(const Pot& key) {
    PotString last;
    PotDict parent = FindParent(key, &last, false);
    if (parent.IsNull()) return PotArray(Pot());
    return PotArray(PotArray(parent.At(PotSlot(last))).DeepCopy());
}

PotString PotPrefsImpl::GetName() { return name; }
bool PotPrefsImpl::IsReadOnly() { return false; }

// ------------------------------------------------------------ CompPotPrefs

CompPotPrefs::CompPotPrefs(const Pot& name) : layers(new ET_OrdCollection(1)), name(name) {}
CompPotPrefs::CompPotPrefs(ProtoTag p) : PotPrefs(p), name(Pot()) {}

CompPotPrefs::~CompPotPrefs() {
    if (layers) {
        // Drops the reference that AddLayer took on each layer.
        for (int i = 0; i < layers->Size(); i++) static_cast<PotPrefs*>(layers->At(i))->Unref();
        delete layers;
        layers = nullptr;
    }
}

int CompPotPrefs::LayerCount() const { return layers ? layers->Size() : 0; }
// No checks: callers keep the index below LayerCount, which is 0 when there is no collection.
PotPrefs* CompPotPrefs::LayerAt(int index) const { return static_cast<PotPrefs*>(layers->At(index)); }

void CompPotPrefs::AddLayer(PotPrefs* layer, bool load) {
    if (!layer) return;
    if (!layers) layers = new ET_OrdCollection(1);
    // The composite takes its own reference, so a layer made with new and passed straight in is
    // owned by the composite alone.
    layer->Ref();
    layers->Add(layer);
    if (load) layer->Load();
}

PotPrefs* CompPotPrefs::FirstWritableLayer() {
    for (int i = 0; i < LayerCount(); i++)
        if (!LayerAt(i)->IsReadOnly()) return LayerAt(i);
    return nullptr;
}

Pot CompPotPrefs::Set(const Pot& key, const Pot& value) {
    PotPrefs* layer = FirstWritableLayer();
    return layer ? layer->Set(key, value) : Pot(0);
}

Pot CompPotPrefs::Get(const Pot& key) {
    for (int i = 0; i < LayerCount(); i++) {
        Pot v = LayerAt(i)->Get(key);
        // The first layer in order with a non-null value hides all later ones.
        if (!v.IsNull()) return v;
    }
    return Pot();
}

bool CompPotPrefs::CanSet(const Pot& key) {
    PotPrefs* layer = FirstWritableLayer();
    return layer ? layer->CanSet(key) : false;
}

Pot CompPotPrefs::GetIndex(const Pot& key) {
    PotDict names;
    for (int i = 0; i < LayerCount(); i++) {
        PotArray index(LayerAt(i)->GetIndex(key));
        // The names dictionary serves as a set, so a name found in several layers appears once.
        for (int j = 0; j < index.Len(); j++) names.AtSlotPut(PotSlot(index.At(j)), Pot());
    }
    return names.Indices();
}

Pot CompPotPrefs::RemoveAt(const Pot& key) {
    PotPrefs* layer = FirstWritableLayer();
    return layer ? layer->RemoveAt(key) : Pot();
}

bool CompPotPrefs::CanRemoveAt(const Pot& key) {
    PotPrefs* layer = FirstWritableLayer();
    // Only a value held by the first writable layer can be removed; one that exists only in a
    // later layer cannot.
    if (!layer || layer->Get(key).IsNull()) return false;
    return layer->CanRemoveAt(key);
}

PotDict CompPotPrefs::GetDict(const Pot& key) {
    PotDict result;
    for (int i = 0; i < LayerCount(); i++) {
        PotDict dict = LayerAt(i)->GetDict(key);
        PotArray names = dict.Indices();
        for (int j = 0; j < names.Len(); j++) {
            PotSlot slot(names.At(j));
            // Merged one top-level slot at a time, with earlier layers winning; nested values are
            // taken whole from the layer that wins the slot.
            if (!result.HasSlot(slot)) result.AtSlotPut(slot, dict.At(slot));
        }
    }
    return result;
}

PotArray CompPotPrefs::GetArray(const Pot& key) {
    PotArray result(0);
    for (int i = 0; i < LayerCount(); i++) {
        PotArray array = LayerAt(i)->GetArray(key);
        for (int j = 0; j < array.Len(); j++) {
            Pot element = array.At(j);
            // Elements are appended in layer order, skipping any that Find already locates in the
            // result.
            if (result.Find(element) < 0) result.Append(element);
        }
    }
    return result;
}

PotString CompPotPrefs::GetName() { return name; }
Iterator* CompPotPrefs::GetLayers() { return layers ? layers->MakeIterator(true) : new EmptyIterator(); }

bool CompPotPrefs::IsReadOnly() { return FirstWritableLayer() == nullptr; }

bool CompPotPrefs::IsModified() {
    for (int i = 0; i < LayerCount(); i++)
        if (LayerAt(i)->IsModified()) return true;
    return false;
}

void CompPotPrefs::Store() {
    for (int i = 0; i < LayerCount(); i++) LayerAt(i)->Store();
}

void CompPotPrefs::Load() {
    for (int i = 0; i < LayerCount(); i++) LayerAt(i)->Load();
}

// Adds the layers themselves, without taking references.
void CompPotPrefs::CollectParts(ET_Collection* collection) {
    if (collection && layers) collection->AddAll(layers);
}

// ----------------------------------------------------- EnvPrefs, SysPrefs

Pot EnvPrefs::Get(const Pot& key) {
    // The key text serves as the environment variable's name, and an unset variable gives null.
    const char* value = CLib::Getenv(KeyText(key));
    return value ? Pot(PotString(Pot(value))) : Pot();
}

PotString EnvPrefs::GetName() { return PotString(Pot("EnvPrefs")); }

Pot SysPrefs::Get(const Pot& key) {
    if (!gSystem) return Pot();
    char buffer[65] = {};
    // The buffer starts zeroed and its full size is passed; only a true answer turns it into a
    // value.
    if (gSystem->GetSystemPreference(KeyText(key), buffer, int(sizeof buffer))) return Pot(buffer);
    return Pot();
}

PotString SysPrefs::GetName() { return PotString(Pot("System Preferences")); }

// --------------------------------------------------------------- decorators

PotPrefsDecorator::PotPrefsDecorator(PotPrefs* target) { SetTarget(target); }
PotPrefsDecorator::PotPrefsDecorator(ProtoTag p) : PotPrefs(p) {}

PotPrefsDecorator::~PotPrefsDecorator() {
    if (target) target->Unref();
    target = nullptr;
}

void PotPrefsDecorator::SetTarget(PotPrefs* prefs) {
    // A null target becomes an empty PotPrefs, so forwarded calls always have a target. The new
    // target is referenced before the old one is released, so setting the same target again keeps
    // it alive.
    if (!prefs) prefs = new PotPrefs();
    prefs->Ref();
    if (target) target->Unref();
    target = prefs;
}

Pot PotPrefsDecorator::Set(const Pot& key, const Pot& value) { return target->Set(key, value); }
Pot PotPrefsDecorator::Get(const Pot& key) { return target->Get(key); }
Pot PotPrefsDecorator::GetIndex(const Pot& key) { return target->GetIndex(key); }
Pot PotPrefsDecorator::RemoveAt(const Pot& key) { return target->RemoveAt(key); }
bool PotPrefsDecorator::CanRemoveAt(const Pot& key) { return target->CanRemoveAt(key); }
PotDict PotPrefsDecorator::GetDict(const Pot& key) { return target->GetDict(key); }
PotArray PotPrefsDecorator::GetArray(const Pot& key) { return target->GetArray(key); }
PotString PotPrefsDecorator::GetName() { return target->GetName(); }
Iterator* PotPrefsDecorator::GetLayers() { return target->GetLayers(); }
bool PotPrefsDecorator::IsReadOnly() { return target->IsReadOnly(); }
bool PotPrefsDecorator::IsModified() { return target->IsModified(); }
void PotPrefsDecorator::Store() { target->Store(); }
void PotPrefsDecorator::Load() { target->Load(); }
PotString PotPrefsDecorator::GetInfo() { return target->GetInfo(); }

Pot ConvertPotPrefs::Set(const Pot& key, const Pot& value) {
    PotPrefsMapper* m = PotPrefsMapper::Instance();
    // Only Set and Get convert values: the value is converted from text before it is stored, and
    // the old value is converted back to text. The other calls only map the key.
    return m->ValueToText(target->Set(m->MapKey(key), m->ValueFromText(value)));
}

Pot ConvertPotPrefs::Get(const Pot& key) {
    PotPrefsMapper* m = PotPrefsMapper::Instance();
    return m->ValueToText(target->Get(m->MapKey(key)));
}

Pot ConvertPotPrefs::GetIndex(const Pot& key) { return target->GetIndex(PotPrefsMapper::SMapKey(key)); }
Pot ConvertPotPrefs::RemoveAt(const Pot& key) { return target->RemoveAt(PotPrefsMapper::SMapKey(key)); }
PotDict ConvertPotPrefs::GetDict(const Pot& key) { return target->GetDict(PotPrefsMapper::SMapKey(key)); }
PotArray ConvertPotPrefs::GetArray(const Pot& key) { return target->GetArray(PotPrefsMapper::SMapKey(key)); }

namespace {

// One flag for all trace decorators, switched by SetTracing or by setting the key "Env.trace".
bool gTracing = false;

std::string ValueText(const Pot& value) {
    PotString text = PotToText(value, cAnyPrettyNoHeader);
    const char* s = text.AsString();
    return std::string(s ? s : "", size_t(text.Length()));
}

void TraceLine(const char* format, const PotString& name, const Pot& key, const Pot& value) {
    std::string v = ValueText(value);
    std::printf(format, name.AsString() ? name.AsString() : "", KeyText(key), v.c_str());
    std::fflush(stdout);
}

}  // namespace

TracePotPrefs::TracePotPrefs(PotPrefs* target, const Pot& traceName)
    : PotPrefsDecorator(target), traceName(traceName) {}
TracePotPrefs::TracePotPrefs(ProtoTag p) : PotPrefsDecorator(p), traceName(Pot()) {}

bool TracePotPrefs::Tracing() { return gTracing; }
void TracePotPrefs::SetTracing(bool on) { gTracing = on; }

Pot TracePotPrefs::Set(const Pot& key, const Pot& value) {
    // The flag is switched before the trace line, so the call that turns tracing on is itself
    // printed.
    if (PotString(key) == "Env.trace") gTracing = value.AsBool();
    if (gTracing) TraceLine("%sPrefs::Set('%s')<--%s", traceName, key, value);
    return target->Set(key, value);
}

Pot TracePotPrefs::Get(const Pot& key) {
    Pot answer = target->Get(key);
    if (gTracing) TraceLine("%sPrefs::Get('%s')-->%s", traceName, key, answer);
    return answer;
}

Pot TracePotPrefs::GetIndex(const Pot& key) {
    Pot answer = target->GetIndex(key);
    if (gTracing) TraceLine("%sPrefs::GetIndex('%s')->%s", traceName, key, answer);
    // The target's answer is passed through as an array handle.
    return PotArray(answer);
}

Pot TracePotPrefs::RemoveAt(const Pot& key) {
    if (gTracing) {
        std::printf("%sPrefs::RemoveAt('%s')\n", traceName.AsString() ? traceName.AsString() : "", KeyText(key));
        std::fflush(stdout);
    }
    return target->RemoveAt(key);
}

PotDict TracePotPrefs::GetDict(const Pot& key) {
    Pot answer = target->GetDict(key);
    if (gTracing) TraceLine("%sPrefs::GetDict('%s')->%s\n", traceName, key, answer);
    return PotDict(answer);
}

PotArray TracePotPrefs::GetArray(const Pot& key) {
    Pot answer = target->GetArray(key);
    if (gTracing) TraceLine("%sPrefs::GetArray('%s')->%s\n", traceName, key, answer);
    return PotArray(answer);
}

void TracePotPrefs::Store() {
    if (gTracing) {
        // Printed before the target stores, so the line appears even when storing fails.
        std::printf("%sPrefs::Store()\n", traceName.AsString() ? traceName.AsString() : "");
        std::fflush(stdout);
    }
    target->Store();
}
