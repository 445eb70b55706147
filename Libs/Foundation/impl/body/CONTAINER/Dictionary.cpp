// ET_Dictionary, ET_IdDictionary and the dictionary iterator.

#include "Stream.h"
#include "Dictionary.h"

ET_DEFINE_CLASS(ET_Dictionary, ET_Container, "Libs/Foundation/impl/body/CONTAINER/Dictionary",
                "Libs/Foundation/impl/public/Dictionary", __LINE__, 10, false)
ET_DEFINE_CLASS(ET_IdDictionary, ET_Dictionary, "Libs/Foundation/impl/body/CONTAINER/Dictionary",
                "Libs/Foundation/impl/public/Dictionary", __LINE__, 55, false)

// ---- ET_Dictionary --------------------------------------------------------

ET_Dictionary::ET_Dictionary(int capacity)
{
    // The capacity is passed on to the table unchecked.
    InitTable(capacity);
}

ET_Dictionary::~ET_Dictionary()
{
    delete table;
    table = nullptr;
}

void ET_Dictionary::InitTable(int capacity)
{
    delete table;
    // The table compares keys with IsEqual, hashes them with Hash and gets the address of this
    // container's count.
    table = new ET_DictionaryHashTable(capacity, ObjEqual, ObjHash, &count);
}

void ET_Dictionary::InitNew()
{
    ET_Container::InitNew();
    count = 0;
    // Every dictionary made through NewOfMyClass starts with a fresh table of capacity 16.
    InitTable(16);
}

Object* ET_Dictionary::Clone() const
{
    ET_Dictionary* copy = static_cast<ET_Dictionary*>(NewOfMyClass());
    if (!copy) return nullptr;
    DictionaryIterator next(const_cast<ET_Dictionary*>(this));
    while (Object* key = next()) copy->PutAtKeyIfAbsent(next.Value(), key);
    return copy;
}

int ET_Dictionary::Size() const
{
    // The table's capacity, not the number of entries.
    return table ? table->Capacity() : 0;
}

Iterator* ET_Dictionary::MakeIterator(bool)
{
    return new DictionaryIterator(this);
}

bool ET_Dictionary::CheckArgument(const char* method, Object* argument)
{
    if (CheckNullArgument(method, argument)) return true;
    CheckActiveIterators(method);
    return false;
}

Object* ET_Dictionary::AtKey(Object* key)
{
    if (!key) return nullptr;
    // A null key gives null without a lookup.
    return table->AtKey(key, true);
}

Object* ET_Dictionary::PutAtKeyIfAbsent(Object* value, Object* key)
{
    // A null value or key is reported and handed back with nothing added; active iterators are
    // only reported.
    if (CheckNullArgument("PutAtKeyIfAbsent(value)", value)) return value;
    if (CheckNullArgument("PutAtKeyIfAbsent(key)", key)) return value;
    CheckActiveIterators("AddAtKey");
    Object* r = table->AddAtKey(value, key, false);
    // Only a null result from the table leads to the change notice.
    if (!r) NotifyChanged();
    return r;
}

Object* ET_Dictionary::PutAtKey(Object* value, Object* key)
{
    if (CheckNullArgument("PutAtKey(value)", value)) return value;
    if (CheckNullArgument("PutAtKey(key)", key)) return value;
    CheckActiveIterators("AddAtKey");
    Object* old = table->AddAtKey(value, key, true);
    // Storing the value that is already there sends no change notice.
    if (old != value) NotifyChanged();
    return old;
}

Object* ET_Dictionary::RemoveKey(Object* key, Object** value)
{
    if (CheckNullArgument("RemoveKey", key)) return nullptr;
    CheckActiveIterators("RemoveKey");
    Object* r = table->RemoveKey(key, value, true);
    // A key that wasn't present gives null and no notice.
    if (r) NotifyChanged();
    return r;
}

void ET_Dictionary::Empty(int capacity)
{
    CheckActiveIterators("Empty");
    // The capacity goes to the table and sets the size it starts over with.
    table->Empty(capacity);
    NotifyChanged();
}

void ET_Dictionary::FreeAll()
{
    CheckActiveIterators("FreeAll");
    DictionaryIterator next(this);
    while (Object* key = next()) {
        Object* value = next.Value();
        key->FreeAll();
        // A key may be its own value; the guard keeps it from being freed and deleted twice.
        if (value && value != key) value->FreeAll();
        delete key;
        // A value that is its own key has just gone with the key.
        if (value && value != key) delete value;
    }
    // Afterwards the table is emptied, so that it keeps no pointers to the deleted objects.
    Empty(16);
}

void ET_Dictionary::FreeValues()
{
    CheckActiveIterators("FreeValues");
    DictionaryIterator next(this);
    while (next.NextKey()) delete next.Value();
    Empty(16);
}

void ET_Dictionary::FreeAllValues()
{
    CheckActiveIterators("FreeAllValues");
    DictionaryIterator next(this);
    while (next.NextKey()) {
        Object* value = next.Value();
        if (!value) continue;
        // Unlike FreeValues, also frees what each value holds before deleting it.
        value->FreeAll();
        delete value;
    }
    Empty(16);
}

// ---- ET_IdDictionary ------------------------------------------------------

ET_IdDictionary::ET_IdDictionary(int capacity) : ET_Dictionary(NoTable{})
{
    // A virtual call in the base constructor would reach ET_Dictionary::InitTable, so the base
    // builds no table and this one is built here.
    InitTable(capacity);
}

ET_IdDictionary::~ET_IdDictionary() = default;

void ET_IdDictionary::InitTable(int capacity)
{
    delete table;
    // Keys match only when they are the same object, found by address.
    table = new ET_DictionaryHashTable(capacity, PtrEqual, PtrHash, &count);
}

void ET_IdDictionary::InitNew()
{
    // Skips ET_Dictionary::InitNew, which would build an IsEqual table only to replace it at once.
    ET_Container::InitNew();
    count = 0;
    InitTable(16);
}

// ---- DictionaryIterator ---------------------------------------------------

DictionaryIterator::~DictionaryIterator()
{
    Terminate();
}

void DictionaryIterator::Detach()
{
    // With the table gone, a later call on an active iterator terminates it and returns null.
    dict = nullptr;
    table = nullptr;
    Iterator::Detach();
}

Object* DictionaryIterator::operator()()
{
    if (!active) {
        // The first call activates the iterator and takes the table and its start index.
        if (!Activate()) return nullptr;
        table = dict->Table();
        position = table ? table->StartIndex() : 0;
    }
    if (terminated) return nullptr;
    if (!table) {
        Terminate();
        return nullptr;
    }
    // NextIndex moves position onto the returned key, which is where Value reads its value.
    Object* key = table->NextIndex(&position);
    if (!key) Terminate();
    return key;
}

void DictionaryIterator::Reset()
{
    Terminate();
    // Clears the flags, so the next call starts again from the beginning.
    active = 0;
    terminated = 0;
    position = 0;
}

Object* DictionaryIterator::Value()
{
    if (!IsActive() || !table) return nullptr;
    // The value of the key returned last; before the first call or after termination, null.
    return table->ValueAt(position);
}

Object* DictionaryIterator::NextValue()
{
    // Moves to the next key and returns its value; null at the end, and also for a stored null
    // value.
    return (*this)() ? Value() : nullptr;
}

// ---- stream form ----------------------------------------------------------

OStream& ET_Dictionary::PrintOn(OStream& os)
{
    ET_Container::PrintOn(os);
    // The count, a newline, then one "key value" line per entry and a closing blank line.
    os << '\n';
    DictionaryIterator next(this);
    while (Object* key = next()) {
        StorePtr(key, os);
        os << ' ';
        StorePtr(next.Value(), os);
        os << '\n';
    }
    return os << '\n';
}

IStream& ET_Dictionary::ReadFrom(IStream& is)
{
    // Doesn't set count from the stream; entries go in through PutAtKey, so a repeated key keeps
    // the value read last.
    Object::ReadFrom(is);
    int n = 0;
    is >> n;
    for (int i = 0; i < n && is; i++) {
        Object* key = nullptr;
        Object* value = nullptr;
        Object::LoadPtr(is, &key, Object::ClassRecord());
        Object::LoadPtr(is, &value, Object::ClassRecord());
        if (!is) break;
        // A pair with a null key is skipped; a null value is left to PutAtKey, which reports it
        // and adds nothing.
        if (key) PutAtKey(value, key);
    }
    return is;
}
