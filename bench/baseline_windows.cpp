#include <windows.h>

#include "baseline.h"

namespace qor::bench {

void BareYield() { Sleep(0); }

void BareSleep(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

void RestartingRelativeSleep200() { Sleep(200); }

double TimeUnderSignalStorm(void (*)(), int) { return -1; }

const char* BaselineNames() { return "Sleep(0), Sleep"; }

}  // namespace qor::bench
