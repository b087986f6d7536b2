// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// A host may end its process while another of its threads waits in the library, as it may
// around a bare sleep: the process must end at once, with the host's own exit status, and not
// wait for the call or crash in the library's unload. A plain program: the library path is its
// argument; CTest's time limit catches a process that waits for the call instead.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "child/library.h"
#include "load.h"
#include "report.h"

int main(int argc, char** argv) {
  const qor::host::Function function = qor::test::LoadQorFromArguments(argc, argv).function;
  if (function == nullptr) return qor::test::Summary();
  std::thread([function] { function("wait=600000"); }).detach();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::printf("exiting while another thread waits\n");
  (void)std::fflush(stdout);
  std::exit(EXIT_SUCCESS);
}
