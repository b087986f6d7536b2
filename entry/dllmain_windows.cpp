#include <windows.h>

// Runs under the loader lock, where almost nothing is safe to do; the module has nothing to
// set up or tear down anyway, so every event simply succeeds.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
