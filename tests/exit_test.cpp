// A host may end its process while another of its threads waits in the library, as it may
// around a bare sleep: the process must end at once, with the host's own exit status, and not
// wait for the call or crash in the library's unload. A plain program: the library path is its
// argument; CTest's time limit catches a process that waits for the call instead.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "library.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    return 2;
  }
  std::string error;
  qor::host::Library library = qor::host::OpenLibrary(argv[1], error);
  qor::host::Function function =
      library != nullptr ? qor::host::FindFunction(library, "QOR_Function", error) : nullptr;
  if (function == nullptr) {
    std::printf("FAILED: %s\n", error.c_str());
    return 1;
  }
  std::thread([function] { function("wait=600000"); }).detach();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::printf("exiting while another thread waits\n");
  std::fflush(stdout);
  std::exit(EXIT_SUCCESS);
}
