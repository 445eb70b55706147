#pragma once

#include "Pot.h"

// The one maker of value implementation objects. Makers answer objects
// without a reference of their own (count 0); the handle that stores one adds
// it. True, false and the shared null object are made once and always keep a
// reference from the factory, so they are never deleted.
class PotImplFactory {
public:
    PotImplFactory();
    virtual ~PotImplFactory();
    PotImplFactory(const PotImplFactory&) = delete;
    PotImplFactory& operator=(const PotImplFactory&) = delete;

    virtual PotImpl* MakeInt(int value);
    virtual PotImpl* MakeDouble(double value);
    virtual PotImpl* MakeProxy(void* pointer, bool owned);
    virtual PotImpl* MakeBool(bool value);
    // The interned string of the text (none: the empty text; length < 0: up to
    // the NUL).
    virtual PotImpl* MakeString(const char* text, int length);
    // Takes the buffer (from CLib's allocator); length -1 is counted later.
    virtual PotImpl* MakeStringOwner(char* buffer, int length);
    virtual PotImpl* MakeArray(int capacity);
    virtual PotImpl* MakeArrayWith(const Pot& value);
    virtual PotImpl* MakeNRArray();
    virtual PotImpl* MakeDict();
    virtual PotImpl* MakeDictFrom(const PotArray& keys);
    // A frame of the registry's descriptor of that name, in the context or none.
    virtual PotImpl* MakeFrame(RefCounted* context, const Pot& descName);
    virtual PotImpl* MakeFrameDesc(int unused, const Pot& name);
    virtual PotImpl* MakeError();
    virtual PotImpl* MakeError(const Pot& type);
    virtual PotImpl* MakeError(const Pot& type, const Pot& value);
    virtual PotImpl* SharedNull();

    // The process's factory, made on first use.
    static PotImplFactory* Instance();
};
