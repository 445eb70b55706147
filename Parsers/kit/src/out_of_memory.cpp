// The end of a server whose memory ran out where nothing could give the
// request up (kit/memory.h).

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <new>

#include "kit/memory.h"

namespace {

std::terminate_handler g_next_handler = nullptr;

[[noreturn]] void ExitOutOfMemory() {
  static const char kText[] = ": virtual memory exhausted\n";
  ssize_t ignored = write(2, kText, sizeof kText - 1);
  (void)ignored;
  // Not exit: the static destructors and exit handlers would run over the
  // half-built state of the request that ran out, and exit would flush the
  // connection's buffered answer, waiting for the client up to the peer
  // timeout; under the leak checker of a sanitizer build its report and exit
  // code would take the place of status 1.
  _exit(1);
}

// std::terminate is entered by a throw that nothing handled (or that left a
// noexcept function): that exception is then the current one. Anything else
// goes to the handler that was there before, the C++ runtime's, which names
// the exception and aborts.
[[noreturn]] void OnTerminate() {
  // Rethrown only when there is one: a rethrow without one would come back here.
  if (std::current_exception() != nullptr) {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      ExitOutOfMemory();
    } catch (...) {
    }
  }
  if (g_next_handler != nullptr) g_next_handler();
  std::abort();
}

}  // namespace

void EndOnUnhandledOutOfMemory() {
  if (std::get_terminate() == OnTerminate) return;
  g_next_handler = std::set_terminate(OnTerminate);
}
