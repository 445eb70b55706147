// Matcher: the abstract test whether a text matches.
#include "Matcher.h"

#include "Collection.h"
#include "Container.h"

ET_DEFINE_CLASS(Matcher, Object, "Libs/Foundation/impl/body/Matcher", "Libs/Foundation/impl/public/Matcher",
                __LINE__, 9, false)

Matcher::~Matcher() = default;

// The base version reports an abstract-method error and matches nothing.
bool Matcher::MatchString(const char*, int) {
    AbstractMethod("MatchString");
    return false;
}

// A null object never matches; the text is passed with length -1.
bool Matcher::Match(Object* object) { return object && MatchString(object->AsString(), -1); }

// Adds each element that Match accepts, in iteration order, then recycles the iterator. A null
// argument does nothing.
void Matcher::Select(ET_Container* container, ET_Collection* collection) {
    if (container == nullptr || collection == nullptr) return;
    Iterator* it = container->MakeIterator(true);
    while (Object* element = (*it)())
        if (Match(element)) collection->Add(element);
    it->Recycle();
}
