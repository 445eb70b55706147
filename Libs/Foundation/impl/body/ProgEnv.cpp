// The programming-environment hook and its stub.
#include "ProgEnv.h"

#include <cstdio>

#include "ClassManager.h"

// ProgEnv makes the single environment object on first use. It asks the class manager to load
// EtProgEnv and keeps the result only if its class inherits from ET_ProgEnv, deleting anything
// else. Otherwise it falls back to a plain ET_ProgEnv, whose Start just reports that none is
// linked. Holder owns that object and deletes it at static destruction, and Object::Inspect and
// EditSource forward to it.
ET_DEFINE_CLASS(ET_ProgEnv, Object, "Libs/Foundation/impl/body/ProgEnv", "Libs/Foundation/impl/public/ProgEnv", 25,
                21, false)
ET_DEFINE_CLASS(ET_ObjectViewPolicy, Object, "Libs/Foundation/impl/body/ProgEnv",
                "Libs/Foundation/impl/public/ProgEnv", 86, 47, true)

namespace {

struct Holder {
    ET_ProgEnv* env = nullptr;
    ~Holder() {
        delete env;
        env = nullptr;
    }
} gProgEnv;

}  // namespace

void ET_ProgEnv::Start() { std::fputs("QV not linked in\n", stderr); }

void ET_ProgEnv::Release(Object* object) { delete object; }

ET_ProgEnv* ProgEnv() {
    if (gProgEnv.env == nullptr) {
        Object* loaded = ET_ClassManager::Instance()->Load("etprogenv", "EtProgEnv");
        ET_ProgEnv* env = nullptr;
        if (loaded && loaded->IsA()->InheritsFrom(ET_ProgEnv::ClassRecord()))
            env = static_cast<ET_ProgEnv*>(loaded);
        else
            delete loaded;
        gProgEnv.env = env ? env : new ET_ProgEnv;
    }
    return gProgEnv.env;
}

void Object::Inspect(bool flag) { ProgEnv()->InspectObject(this, flag); }

void Object::EditSource(bool flag) { ProgEnv()->ShowClass(IsA(), flag, -1); }
