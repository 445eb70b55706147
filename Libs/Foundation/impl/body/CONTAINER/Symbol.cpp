// Interned symbols: one sorted process-wide table of texts, each stored once.

#include <cstdio>
#include <cstring>

#include "Stream.h"
#include "CLib.h"
#include "Strings.h"
#include "Symbol.h"

ET_DEFINE_CLASS(ET_SymbolTable, Object, "Libs/Foundation/impl/body/CONTAINER/Symbol", "Libs/Foundation/impl/public/Symbol",
                __LINE__, 45, false)

ET_SymbolTable::~ET_SymbolTable() = default;

static ET_SymbolTable gSymbolTableInstance;

namespace {

// Never freed: interned texts live until the process ends.
char** gTable = nullptr;
int gCount = 0;
int gCapacity = 0;

// Binary search; answers the entry or null, and the last probe in *mid.
const char* Search(const char* text, int* mid)
{
    int lo = 0, hi = gCount - 1;
    *mid = 0;
    while (hi >= lo) {
        *mid = lo + (hi - lo) / 2;
        int c = std::strcmp(gTable[*mid], text);
        if (c == 0) return gTable[*mid];
        if (c > 0)
            hi = *mid - 1;
        else
            lo = *mid + 1;
    }
    return nullptr;
}

void PrintSymbol(char* buffer, std::size_t size, const void* value, int, bool isPointer)
{
    if (isPointer || !buffer || size == 0) return;
    const char* text = value ? static_cast<const ET_Symbol*>(value)->Str() : nullptr;
    std::snprintf(buffer, size, "%s", text ? text : "");
}

ET_Class gSymbolType("ET_Symbol", int(sizeof(void*)), "Libs/Foundation/impl/body/CONTAINER/Symbol", __LINE__, PrintSymbol);

}  // namespace

const char* ET_Symbol::Intern(const char* text)
{
    if (!text) return nullptr;
    if (!gTable) {
        gCapacity = 32;
        gTable = static_cast<char**>(CLib::CAlloc(gCapacity, sizeof(char*)));
    }
    int mid;
    if (const char* found = Search(text, &mid)) return found;
    if (gCount >= gCapacity) {
        int cap = gCapacity * 2;
        char** grown = static_cast<char**>(CLib::CAlloc(cap, sizeof(char*)));
        std::memcpy(grown, gTable, sizeof(char*) * size_t(gCount));
        CLib::Free(gTable);
        gTable = grown;
        gCapacity = cap;
    }
    int p = mid;
    if (gTable[p] && std::strcmp(gTable[p], text) < 0) p++;
    std::memmove(gTable + p + 1, gTable + p, sizeof(char*) * size_t(gCount - p));
    gCount++;
    gTable[p] = StrSave(text, -1);
    return gTable[p];
}

const char* ET_Symbol::Lookup(const char* text)
{
    if (!gTable || !text) return nullptr;
    int mid;
    return Search(text, &mid);
}

int ET_Symbol::InternedCount()
{
    return gCount;
}

int ET_Symbol::TableCapacity()
{
    return gCapacity;
}

const char* ET_Symbol::InternedAt(int i)
{
    return (i >= 0 && i < gCount) ? gTable[i] : nullptr;
}

ET_Class* ET_Symbol::TypeRecord()
{
    return &gSymbolType;
}

OStream& operator<<(OStream& os, const ET_Symbol& symbol)
{
    return os.PutString(symbol.Str(), -1);
}

IStream& operator>>(IStream& is, ET_Symbol& symbol)
{
    char* text = nullptr;
    int length = 0;
    is.GetString(&text, &length);
    // A text read with its length may hold a NUL before its end; the symbol
    // is the text up to it.
    symbol = ET_Symbol(text);
    ZeroFilledFree(text);
    return is;
}
