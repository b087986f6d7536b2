#include "qor.h"

#include "call.h"
#include "pause.h"

extern "C" char* QOR_Function(const char* command) { return qor::Call(command, qor::PauseThread); }
