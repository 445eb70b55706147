#pragma once

// Layered preferences: settings kept as values under dotted keys
// ("System.AbortLevel"). PotPrefs is the interface every layer, combination of
// layers and decorator implements; PotPrefs itself is the empty layer, which
// holds nothing.

#include "Pot.h"
#include "RefCounted.h"

class Iterator;
class ET_OrdCollection;

class PotPrefs : public RefCounted {
    ET_DECLARE_CLASS(PotPrefs)
public:
    PotPrefs() = default;
    explicit PotPrefs(ProtoTag p) : RefCounted(p) {}

    // The layer's own result: the old value, or int 0 when nothing was stored.
    virtual Pot Set(const Pot& key, const Pot& value);
    virtual Pot Get(const Pot& key);
    virtual bool CanSet(const Pot& key);
    // The names under the key, or null.
    virtual Pot GetIndex(const Pot& key);
    virtual Pot RemoveAt(const Pot& key);
    virtual bool CanRemoveAt(const Pot& key);
    virtual PotDict GetDict(const Pot& key);
    virtual PotArray GetArray(const Pot& key);
    virtual PotString GetName();
    // The layers of a combination; the caller recycles the iterator.
    virtual Iterator* GetLayers();
    virtual bool IsReadOnly();
    virtual bool IsModified();
    virtual void Store();
    virtual void Load();
    virtual PotString GetInfo();
};

// A layer that keeps its settings in memory as one tree of dictionaries.
class PotPrefsImpl : public PotPrefs {
    ET_DECLARE_CLASS(PotPrefsImpl)
public:
    explicit PotPrefsImpl(const Pot& name);
    PotPrefsImpl(const Pot& name, const Pot& dict);
    explicit PotPrefsImpl(ProtoTag p);

    Pot Set(const Pot& key, const Pot& value) override;
    Pot Get(const Pot& key) override;
    bool CanSet(const Pot& key) override;
    Pot GetIndex(const Pot& key) override;
    Pot RemoveAt(const Pot& key) override;
    PotDict GetDict(const Pot& key) override;
    PotArray GetArray(const Pot& key) override;
    PotString GetName() override;
    bool IsReadOnly() override;

    // The dictionary that holds the key's last component (into *last), or
    // null; with create on, missing or non-container steps become containers.
    virtual PotDict FindParent(const Pot& key, PotString* last, bool create);
    virtual PotDict FindParentIn(const PotDict& dict, const Pot& key, PotString* last, bool create);

    void SetData(const Pot& dict);
    PotDict GetData() const { return data; }

protected:
    PotDict data;
    PotString name;
};

// Layers stacked in order: reads take the first layer's value, writes go to
// the first writable layer, listings merge all layers.
class CompPotPrefs : public PotPrefs {
    ET_DECLARE_CLASS(CompPotPrefs)
public:
    explicit CompPotPrefs(const Pot& name);
    explicit CompPotPrefs(ProtoTag p);
    ~CompPotPrefs() override;

    Pot Set(const Pot& key, const Pot& value) override;
    Pot Get(const Pot& key) override;
    bool CanSet(const Pot& key) override;
    Pot GetIndex(const Pot& key) override;
    Pot RemoveAt(const Pot& key) override;
    bool CanRemoveAt(const Pot& key) override;
    PotDict GetDict(const Pot& key) override;
    PotArray GetArray(const Pot& key) override;
    PotString GetName() override;
    Iterator* GetLayers() override;
    bool IsReadOnly() override;
    bool IsModified() override;
    void Store() override;
    void Load() override;
    void CollectParts(ET_Collection* collection) override;

    // Takes one reference of the layer and appends it; loads it when asked.
    void AddLayer(PotPrefs* layer, bool load);
    PotPrefs* FirstWritableLayer();
    int LayerCount() const;
    PotPrefs* LayerAt(int index) const;

private:
    ET_OrdCollection* layers = nullptr;
    PotString name;
};

// Read-only: a key answers the environment variable of that name.
class EnvPrefs : public PotPrefs {
    ET_DECLARE_CLASS(EnvPrefs)
public:
    EnvPrefs() = default;
    explicit EnvPrefs(ProtoTag p) : PotPrefs(p) {}
    Pot Get(const Pot& key) override;
    PotString GetName() override;
};

// Read-only: asks the operating-system object (nothing on Unix).
class SysPrefs : public PotPrefs {
    ET_DECLARE_CLASS(SysPrefs)
public:
    SysPrefs() = default;
    explicit SysPrefs(ProtoTag p) : PotPrefs(p) {}
    Pot Get(const Pot& key) override;
    PotString GetName() override;
};

// Passes every operation on to its target.
class PotPrefsDecorator : public PotPrefs {
    ET_DECLARE_CLASS(PotPrefsDecorator)
public:
    explicit PotPrefsDecorator(PotPrefs* target);
    explicit PotPrefsDecorator(ProtoTag p);
    ~PotPrefsDecorator() override;

    Pot Set(const Pot& key, const Pot& value) override;
    Pot Get(const Pot& key) override;
    Pot GetIndex(const Pot& key) override;
    Pot RemoveAt(const Pot& key) override;
    bool CanRemoveAt(const Pot& key) override;
    PotDict GetDict(const Pot& key) override;
    PotArray GetArray(const Pot& key) override;
    PotString GetName() override;
    Iterator* GetLayers() override;
    bool IsReadOnly() override;
    bool IsModified() override;
    void Store() override;
    void Load() override;
    PotString GetInfo() override;

    // None gives a new empty layer, so there is always a target.
    void SetTarget(PotPrefs* prefs);
    PotPrefs* GetTarget() const { return target; }

protected:
    PotPrefs* target = nullptr;
};

// Maps older keys and the older text forms of points, rectangles, fonts and
// colours to the current layout (PotPrefsMapper) on the way in and out.
class ConvertPotPrefs : public PotPrefsDecorator {
    ET_DECLARE_CLASS(ConvertPotPrefs)
public:
    explicit ConvertPotPrefs(PotPrefs* target) : PotPrefsDecorator(target) {}
    explicit ConvertPotPrefs(ProtoTag p) : PotPrefsDecorator(p) {}

    Pot Set(const Pot& key, const Pot& value) override;
    Pot Get(const Pot& key) override;
    Pot GetIndex(const Pot& key) override;
    Pot RemoveAt(const Pot& key) override;
    PotDict GetDict(const Pot& key) override;
    PotArray GetArray(const Pot& key) override;
};

// Prints each operation on standard output while tracing is on; setting
// "Env.trace" through any of them switches tracing for all.
class TracePotPrefs : public PotPrefsDecorator {
    ET_DECLARE_CLASS(TracePotPrefs)
public:
    TracePotPrefs(PotPrefs* target, const Pot& traceName);
    explicit TracePotPrefs(ProtoTag p);

    Pot Set(const Pot& key, const Pot& value) override;
    Pot Get(const Pot& key) override;
    Pot GetIndex(const Pot& key) override;
    Pot RemoveAt(const Pot& key) override;
    PotDict GetDict(const Pot& key) override;
    PotArray GetArray(const Pot& key) override;
    void Store() override;

    static bool Tracing();
    static void SetTracing(bool on);

private:
    PotString traceName;
};
