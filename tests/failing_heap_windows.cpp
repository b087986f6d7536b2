// A DLL linked as qor is, whose heap refuses the answer block, so that every call throws and
// catches inside it: the unwinder's locks and the per-thread exception state run on the
// system's primitives there, and the load test counts what they take and give back.
#include <cstdint>
#include <new>

#include "call.h"
#include "qor.h"

// It hands out no block, so the runtime's delete[] stays the one that matches every new[].
void* operator new[](std::size_t) {  // NOLINT(cert-dcl54-cpp,misc-new-delete-overloads)
  throw std::bad_alloc();
}

extern "C" char* QOR_Function(const char* command) {
  return qor::Call(command, [](std::int32_t) {});
}
