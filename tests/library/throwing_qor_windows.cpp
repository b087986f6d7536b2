// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// A DLL linked as qor is, that hands every answer back through a throw and a catch of its
// own, so that the unwinder's locks and each thread's exception state run on the system's
// primitives inside it, and the load test counts what they take and give back. The catch
// marks the answer, so the test sees that the throw really happened.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "call.h"
#include "qor.h"
#include "runtime_threads_windows.h"

// libstdc++'s own hook for handing back what it allocates once per load: the pool it keeps
// for throwing exceptions when the heap is exhausted. Its name is libstdc++'s, reserved or not.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
namespace __gnu_cxx {
void __freeres() noexcept;
}  // namespace __gnu_cxx
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

struct Thrown {
  char* answer;
};

[[gnu::noinline]] void Throw(Thrown thrown) { throw thrown; }

}  // namespace

// Runs under the loader lock, where almost nothing is safe to do, so it does only this: the
// DLL carries its own static C++ runtime, which takes an emergency exception pool from the
// host's heap at start-up, and FLS slots for the threads that throw, and never returns them.
// When FreeLibrary unloads the DLL (a null `reserved`), nothing of the DLL can run any more, so
// they go back. At process exit they die with the process, and other threads may be gone
// mid-call: nothing is done there.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    qor::ReleaseThreadKeys();
    __gnu_cxx::__freeres();
  }
  return TRUE;
}

extern "C" QOR_API char* QOR_Function(const char* command) {
  try {
    Throw({qor::Call(command, [](std::int32_t) {})});
  } catch (const Thrown& thrown) {
    // "Result" becomes "Caught", as long as the word it replaces.
    constexpr std::string_view kMark = "Caught";
    if (thrown.answer != nullptr) std::copy(kMark.begin(), kMark.end(), thrown.answer);
    return thrown.answer;
  }
  return nullptr;
}
