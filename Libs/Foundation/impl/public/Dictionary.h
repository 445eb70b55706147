#pragma once

#include "Container.h"
#include "DictionaryHashTable.h"

// ET_Dictionary: keys mapped to values; keys compared by Hash and IsEqual.
// The container operations apply to the keys; walks follow the table's slot
// order. Size() is the table's capacity. A dictionary does not move its
// iterators: changes during a walk are only warned about.
class ET_Dictionary : public ET_Container {
    ET_DECLARE_CLASS(ET_Dictionary)
public:
    explicit ET_Dictionary(int capacity = 16);
    explicit ET_Dictionary(ProtoTag p) : ET_Container(p) {}
    ~ET_Dictionary() override;

    void FreeAll() override;
    void InitNew() override;
    Object* Clone() const override;
    // The container part, a newline, each pair's key and value references on
    // a line, and a closing newline.
    OStream& PrintOn(OStream& os) override;
    IStream& ReadFrom(IStream& is) override;
    int Size() const override;
    Iterator* MakeIterator(bool forward = true) override;

    virtual void Empty(int capacity);                                  // 33
    // Null when the pair went in; the value argument when key is present.
    virtual Object* PutAtKeyIfAbsent(Object* value, Object* key);      // 34
    // Null when the pair went in; the old value when key was present (the
    // stored key object stays).
    virtual Object* PutAtKey(Object* value, Object* key);              // 35
    // The stored key removed, or null; the value through *value.
    virtual Object* RemoveKey(Object* key, Object** value = nullptr);  // 36

    Object* AtKey(Object* key);
    // Deletes every value (keys untouched), then empties the dictionary.
    void FreeValues();
    // FreeAll and delete of every value, then empties the dictionary.
    void FreeAllValues();
    // Null-argument Warning (true) or active-iterator Warning (false).
    bool CheckArgument(const char* method, Object* argument);

    ET_DictionaryHashTable* Table() const { return table; }

protected:
    struct NoTable {};
    explicit ET_Dictionary(NoTable) {}
    virtual void InitTable(int capacity);

    ET_DictionaryHashTable* table = nullptr;
};

// A dictionary of identity keys.
class ET_IdDictionary : public ET_Dictionary {
    ET_DECLARE_CLASS(ET_IdDictionary)
public:
    explicit ET_IdDictionary(int capacity = 16);
    explicit ET_IdDictionary(ProtoTag p) : ET_Dictionary(p) {}
    ~ET_IdDictionary() override;

    void InitNew() override;

protected:
    void InitTable(int capacity) override;
};

// Walks a dictionary's keys in slot order; Value() answers the value under
// the key returned last. Not pooled.
class DictionaryIterator : public Iterator {
public:
    explicit DictionaryIterator(ET_Dictionary* dict) : dict(dict) {}
    ~DictionaryIterator() override;
    Object* operator()() override;
    void Reset() override;
    ET_Container* GetContainer() override { return dict; }
    void Detach() override;

    Object* Value();
    Object* NextKey() { return (*this)(); }
    Object* NextValue();

private:
    int position = 0;
    ET_DictionaryHashTable* table = nullptr;
    ET_Dictionary* dict = nullptr;
};
