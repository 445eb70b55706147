#pragma once

#include "HashTable.h"

// Hash table of key/value pairs in two parallel arrays, walked in slot order.
class ET_DictionaryHashTable : public ET_HashTable {
    ET_DECLARE_CLASS(ET_DictionaryHashTable)
public:
    ET_DictionaryHashTable(int capacity, EqualFunc equal, HashFunc hash, int* countLocation = nullptr);
    explicit ET_DictionaryHashTable(ProtoTag p) : ET_HashTable(p) {}
    ~ET_DictionaryHashTable() override;

    void Empty(int capacity) override;
    Object* KeyAt(int index) override;
    void SetKeyAt(Object* key, int index) override;
    void NullAt(int index) override;
    void Swap(int index, int other) override;
    void AddAllTo(ET_HashTable* other) override;
    ET_HashTable* MakeNew(int capacity) override;
    void TakeOver(ET_HashTable* other) override;

    // Without replace: the value argument when the key is present (nothing
    // changes). With replace: the old value (the stored key object stays).
    // Null when the pair went in.
    virtual Object* AddAtKey(Object* value, Object* key, bool replace);     // 44
    // Removes the pair; answers the stored key (value through *value).
    virtual Object* RemoveKey(Object* key, Object** value, bool match);     // 45
    virtual Object* AtKey(Object* key, bool match);                         // 46
    // The stored key or null; *value gets the value or null.
    virtual Object* AssocAt(Object* key, Object** value, bool match);       // 47
    virtual Object* ValueAt(int index);                                     // 48
    virtual void SetValueAt(Object* value, int index);                      // 49

private:
    void InitArrays();
    void FreeArrays();

    Object** keys = nullptr;
    Object** values = nullptr;
};
