// The value factory: the one maker of value implementation objects.
#include "PotImplFactory.h"

#include "PotFrameDescRegistry.h"
#include "SimplePotImpl.h"
#include "SimplePotStringTable.h"

namespace {

// The factory is made on first request. The shared true, false and null objects are made by the
// first factory that is constructed.
PotImplFactory* gFactory = nullptr;
PotImpl* gTrue = nullptr;
PotImpl* gFalse = nullptr;
PotImpl* gSharedNull = nullptr;

// Deletes the factory at process end; the shared objects and the interned
// strings stay.
struct FactoryExit {
    // After this runs, gFactory is null again, so a later Instance call would build a new factory.
    ~FactoryExit() {
        delete gFactory;
        gFactory = nullptr;
    }
} gFactoryExit;

}  // namespace

// The factory is created on the first call and reused afterwards.
PotImplFactory* PotImplFactory::Instance() {
    if (gFactory == nullptr)
        gFactory = new PotImplFactory;
    return gFactory;
}

PotImplFactory::PotImplFactory() {
    // The shared objects are made only once, even if a factory is built again after FactoryExit.
    if (gTrue == nullptr) {
        gTrue = new SimplePotBoolImpl(true);
        gFalse = new SimplePotBoolImpl(false);
        gSharedNull = new PotNullImpl;
    }
    // A reference per factory: no handle can take these to 0.
    gTrue->pot_Ref();
    gFalse->pot_Ref();
    gSharedNull->pot_Ref();
    // This makes sure the string table exists once any factory does.
    SimplePotStringTable::Instance();
}

PotImplFactory::~PotImplFactory() = default;

PotImpl* PotImplFactory::MakeInt(int value) { return new SimplePotIntImpl(value); }
PotImpl* PotImplFactory::MakeDouble(double value) { return new SimplePotDoubleImpl(value); }
PotImpl* PotImplFactory::MakeProxy(void* pointer, bool owned) { return new SimplePotProxyImpl(pointer, owned); }
// No allocation takes place: every true is the one shared true object, and every false is the one
// shared false object.
PotImpl* PotImplFactory::MakeBool(bool value) { return value ? gTrue : gFalse; }

PotImpl* PotImplFactory::MakeString(const char* text, int length) {
    // The text goes to the string table's Intern rather than into a new owner object.
    return SimplePotStringTable::Instance()->Intern(text, length);
}

PotImpl* PotImplFactory::MakeStringOwner(char* buffer, int length) {
    return new SimplePotStringOwnerImpl(buffer, length);
}

PotImpl* PotImplFactory::MakeArray(int capacity) { return new SimplePotArrayImpl(capacity); }

// The array starts with capacity 1 and holds the given value.
PotImpl* PotImplFactory::MakeArrayWith(const Pot& value) {
    SimplePotArrayImpl* array = new SimplePotArrayImpl(1);
    array->pot_Append(value);
    return array;
}

PotImpl* PotImplFactory::MakeNRArray() { return new SimplePotNRArrayImpl; }
PotImpl* PotImplFactory::MakeDict() { return new SimplePotDictImpl; }
PotImpl* PotImplFactory::MakeDictFrom(const PotArray& keys) { return new SimplePotDictImpl(keys); }

PotImpl* PotImplFactory::MakeFrame(RefCounted* context, const Pot& descName) {
    // Lookup returns the descriptor already registered under this name, or registers a new one.
    // Frames made with the same name therefore get the same descriptor.
    PotImpl* desc = PotFrameDescRegistry::Lookup(descName);
    SimplePotFrameImpl* frame = new SimplePotFrameImpl(context, static_cast<SimplePotFrameDescImpl*>(desc));
    frame->Enroll();
    return frame;
}

// The int argument is not used.
PotImpl* PotImplFactory::MakeFrameDesc(int, const Pot& name) { return new SimplePotFrameDescImpl(name); }
PotImpl* PotImplFactory::MakeError() { return new PotErrorImpl; }
PotImpl* PotImplFactory::MakeError(const Pot& type) { return new PotErrorImpl(type); }
PotImpl* PotImplFactory::MakeError(const Pot& type, const Pot& value) { return new PotErrorImpl(type, value); }
// Every call returns the same object; the PBF decoder uses it for null items.
PotImpl* PotImplFactory::SharedNull() { return gSharedNull; }
