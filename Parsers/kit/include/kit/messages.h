#pragma once

// Per-request message list: up to 999 texts, then "Too much errors." as the 1000th.
// 0 when added, 1 when the list was full.
int pi_add_message(const char* text);
