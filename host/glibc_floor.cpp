// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// What else it takes for qor-call to run on every glibc from 2.17, beside glibc_floor.h's
// bindings: the parts of the statically linked C++ runtime and unwinder that the build
// machine's glibc would tie to its newer versions get what they need from here instead,
// defined in this program only (hidden), so that no library that it loads ever sees them.
// The shims declare what they stand for, where glibc's headers would give it other
// visibility.
#include <link.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "glibc_floor.h"

// Every name here is the C library's or the C++ runtime's own, which is the point.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,cert-dcl58-cpp)

#define QOR_HIDDEN __attribute__((visibility("hidden")))
#define QOR_FIRST(alias, name) __asm__(".symver " #alias "," #name "@" QOR_GLIBC_FIRST)

extern "C" {

// The program's start. glibc's first __libc_start_main runs only the constructors that it is
// handed: before 2.34 the program brought the code that runs them itself (libc_nonshared.a's
// __libc_csu_init), and the start-up object of 2.34 and later hands none, since the newer
// entry point runs them on its own. So the start-up object's call comes here (the link wraps
// it), and hands over what __libc_csu_init did; every glibc since 2.17 runs that exactly once.
using Main = int (*)(int, char**, char**);
using Constructor = void (*)(int, char**, char**);
int QorFirstLibcStartMain(Main, int, char**, Constructor, void (*)(), void (*)(), void*);
QOR_FIRST(QorFirstLibcStartMain, __libc_start_main);

// Laid down by the linker around the program's own constructors, and by crti.o.
extern const Constructor __init_array_start[] QOR_HIDDEN;
extern const Constructor __init_array_end[] QOR_HIDDEN;
void _init() __attribute__((weak)) QOR_HIDDEN;

// As __libc_csu_init of a dynamically linked program: the preinit array is the loader's.
static void RunConstructors(int argc, char** argv, char** envp) {
  if (_init != nullptr) _init();
  for (const Constructor* constructor = __init_array_start; constructor != __init_array_end;
       ++constructor) {
    (*constructor)(argc, argv, envp);
  }
}

int __wrap___libc_start_main(Main main, int argc, char** argv, Constructor init, void (*fini)(),
                             void (*rtld_fini)(), void* stack_end) {
  return QorFirstLibcStartMain(main, argc, argv, init != nullptr ? init : RunConstructors, fini,
                               rtld_fini, stack_end);
}

// The unwinder's threading calls, weak in it, which glibc 2.34 moved into libc under new
// versions. pthread_once_t and pthread_key_t are plain ints on every glibc target.
int QorFirstPthreadOnce(int*, void (*)());
QOR_FIRST(QorFirstPthreadOnce, pthread_once);
int QorFirstPthreadKeyCreate(unsigned*, void (*)(void*));
QOR_FIRST(QorFirstPthreadKeyCreate, __pthread_key_create);
QOR_HIDDEN int pthread_once(int* once, void (*init)()) { return QorFirstPthreadOnce(once, init); }
QOR_HIDDEN int __pthread_key_create(unsigned* key, void (*destructor)(void*)) {
  return QorFirstPthreadKeyCreate(key, destructor);
}

// Set by glibc 2.32 and later while the process has one thread, so that the C++ runtime may
// skip its atomic operations; this program runs threads, and "not single-threaded" is always
// correct.
QOR_HIDDEN char __libc_single_threaded = 0;

}  // extern "C"

namespace {

struct Search {
  ElfW(Addr) address;
  dl_find_object* found;
};

// The loader's addresses are numbers in its tables, and pointers to the unwinder.
// NOLINTBEGIN(performance-no-int-to-ptr)
int FindObject(dl_phdr_info* info, std::size_t, void* data) {
  auto& search = *static_cast<Search*>(data);
  bool holds = false;
  ElfW(Addr) start = ~ElfW(Addr){0};
  ElfW(Addr) end = 0;
  void* eh_frame = nullptr;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    const ElfW(Addr) at = info->dlpi_addr + header.p_vaddr;
    if (header.p_type == PT_LOAD) {
      holds = holds || (search.address >= at && search.address - at < header.p_memsz);
      start = at < start ? at : start;
      end = at + header.p_memsz > end ? at + header.p_memsz : end;
    } else if (header.p_type == PT_GNU_EH_FRAME) {
      eh_frame = reinterpret_cast<void*>(at);
    }
  }
  if (!holds) return 0;
  *search.found = dl_find_object{};
  search.found->dlfo_map_start = reinterpret_cast<void*>(start);
  search.found->dlfo_map_end = reinterpret_cast<void*>(end);
  search.found->dlfo_eh_frame = eh_frame;
  return 1;
}
// NOLINTEND(performance-no-int-to-ptr)

}  // namespace

// glibc 2.35's fast lookup of the object that holds an address, which the unwinder takes
// when it was built against such a glibc; here it walks the loaded objects, as unwinders
// did before it.
extern "C" QOR_HIDDEN int _dl_find_object(void* address, dl_find_object* result) {
  Search search{reinterpret_cast<ElfW(Addr)>(address), result};
  return dl_iterate_phdr(FindObject, &search) != 0 ? 0 : -1;
}

// The C++ runtime's throws of its own errors, all that its functexcept.o holds, so that none
// of it is linked. The runtime's versions construct its exception classes, which bring along
// the rest of its strings and std::random_device, and with it glibc 2.36's arc4random.
// Nothing in qor-call catches them: either way, the program ends.
namespace std {

[[noreturn]] static void QorRuntimeError(const char* what) {
  (void)std::fprintf(stderr, "qor-call: internal error: %s\n", what);
  std::abort();
}
void __throw_bad_alloc() { QorRuntimeError("out of memory"); }
void __throw_bad_array_new_length() { QorRuntimeError("bad array new length"); }
void __throw_bad_cast() { QorRuntimeError("bad cast"); }
void __throw_bad_exception() { QorRuntimeError("bad exception"); }
void __throw_bad_typeid() { QorRuntimeError("bad typeid"); }
void __throw_domain_error(const char* what) { QorRuntimeError(what); }
void __throw_invalid_argument(const char* what) { QorRuntimeError(what); }
void __throw_length_error(const char* what) { QorRuntimeError(what); }
void __throw_logic_error(const char* what) { QorRuntimeError(what); }
void __throw_out_of_range(const char* what) { QorRuntimeError(what); }
void __throw_overflow_error(const char* what) { QorRuntimeError(what); }
void __throw_range_error(const char* what) { QorRuntimeError(what); }
void __throw_runtime_error(const char* what) { QorRuntimeError(what); }
void __throw_underflow_error(const char* what) { QorRuntimeError(what); }
// NOLINTNEXTLINE(cert-dcl50-cpp): the runtime's own signature
void __throw_out_of_range_fmt(const char* what, ...) { QorRuntimeError(what); }

}  // namespace std
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,cert-dcl58-cpp)
