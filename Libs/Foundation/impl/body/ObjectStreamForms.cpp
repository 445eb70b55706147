// The stream forms of Object and ET_Class, and deep clones.
//
// These need the typed object streams (OStream, IStream and their object
// tables), which are built on top of this core. Until they exist, Object and
// ET_Class write and read nothing, ReadAndMap makes a plain new instance, and
// DeepClone goes through a handler the stream layer installs.
#include "Class.h"
#include "Error.h"

namespace {
DeepCloneFunc gDeepClone = nullptr;
}

DeepCloneFunc SetDeepCloneHandler(DeepCloneFunc handler) {
    DeepCloneFunc old = gDeepClone;
    gDeepClone = handler;
    return old;
}

OStream& Object::PrintOn(OStream& os) { return os; }
IStream& Object::ReadFrom(IStream& is) { return is; }

Object* Object::ReadAndMap(IStream& is) {
    Object* obj = New();
    if (obj)
        obj->ReadFrom(is);
    return obj;
}

Object* Object::DeepClone() {
    if (Object* substitute = DeepCloneSubstitute())
        return substitute;
    if (gDeepClone == nullptr) {
        Error("DeepClone", "object streams not linked to application");
        return nullptr;
    }
    return gDeepClone(this);
}

OStream& ET_Class::PrintOn(OStream& os) { return os; }

Object* ET_Class::ReadAndMap(IStream&) { return nullptr; }
