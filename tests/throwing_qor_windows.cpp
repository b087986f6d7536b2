// A DLL linked as qor is, that hands every answer back through a throw and a catch of its
// own, so that the unwinder's locks and each thread's exception state run on the system's
// primitives inside it, and the load test counts what they take and give back. The catch
// marks the answer, so the test sees that the throw really happened.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "call.h"
#include "qor.h"

namespace {

struct Thrown {
  char* answer;
};

[[gnu::noinline]] void Throw(Thrown thrown) { throw thrown; }

}  // namespace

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
