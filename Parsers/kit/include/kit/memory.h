#pragma once

// Giving memory back after a request that made the server grow.
//
// A server lives for a user's session. Its pools keep the blocks a request
// freed for the next request, and the C library keeps freed memory in its
// heap: after one huge file the server would stay as large as that file made
// it for the rest of the session. So after each request the server loop
// calls GiveBackMemoryAfterRequest, which looks at how much memory the
// server holds (without a system call: the pools count the chunks they take
// from the C library, and the C library's heap is measured by its end) and,
// when that has grown by more than kGiveBackGrowth since the last look that
// gave memory back (or since the start), gives back every chunk of which no
// block is in use, then the C library's free memory.
//
// Each pool gives back its own chunks: it registers a give-back at start and
// tells the kit of every chunk it takes from the C library and gives back.

#include <cstddef>

// Growth above the last level that makes the server give memory back.
constexpr size_t kGiveBackGrowth = size_t{64} << 20;

// A pool's give-back: gives every chunk none of whose blocks is in use back
// to the C library (taking its free blocks off the pool's lists).
using MemoryGiveBack = void (*)();
// Registers a pool's give-back (at most kMaxMemoryGiveBacks; usually from a
// static initialiser). Registering one twice registers it once.
constexpr int kMaxMemoryGiveBacks = 8;
void RegisterMemoryGiveBack(MemoryGiveBack give_back);

// A pool took `bytes` at `chunk` from the C library, or gave them back.
void NoteMemoryTaken(const void* chunk, size_t bytes);
void NoteMemoryGivenBack(const void* chunk, size_t bytes);

// Bytes the server holds beyond what it held when the kit first counted:
// the growth of the C library's heap and the pools' chunks outside it.
size_t MemoryHeld();

// The server loop's call after each request, after everything the request
// made has been freed: gives memory back (GiveBackMemory) when the server
// holds more than kGiveBackGrowth beyond its level after the last give-back.
// True when it gave memory back.
bool GiveBackMemoryAfterRequest();

// Gives back at once: the registered pools' free chunks, the identifier
// table's spare room, the kit pool's free regions, then the C library's free
// memory (malloc_trim).
void GiveBackMemory();
