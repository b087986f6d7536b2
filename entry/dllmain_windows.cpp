#include <windows.h>

#include "threads_windows.h"

// libstdc++'s own hook for handing back what it allocates once per load: the pool it keeps
// for throwing exceptions when the heap is exhausted. Its name is libstdc++'s, reserved or not.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
namespace __gnu_cxx {
void __freeres() noexcept;
}  // namespace __gnu_cxx
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

// Runs under the loader lock, where almost nothing is safe to do, so it does only this: the
// DLL carries its own static C++ runtime, which takes an emergency exception pool from the
// host's heap at start-up, and FLS slots for the threads that throw, and never returns them.
// A host that unloads the DLL after each use would lose them every time. When FreeLibrary
// unloads the DLL (a null `reserved`), nothing of the DLL can run any more, so they go back.
// At process exit they die with the process, and other threads may be gone mid-call: nothing
// is done there.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    qor::ReleaseThreadKeys();
    __gnu_cxx::__freeres();
  }
  return TRUE;
}
