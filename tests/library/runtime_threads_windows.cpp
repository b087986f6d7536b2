// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// The few threading calls that the C++ runtime linked into a DLL that throws makes (the
// unwinder's lock on its frame tables, the exception pool's lock, and the per-thread exception
// state), served straight by the system's own primitives. qor itself throws nothing, so its
// DLL carries none of that runtime; the test DLL that throws is linked with these, as a DLL
// that needs the runtime has to be. The link routes the calls here, so winpthreads never
// starts inside the DLL: each load would otherwise start a fresh static copy of it that
// takes a TLS slot, a thread handle and a few heap blocks, and keeps them after the unload.
// A 32-bit host then dies after about a thousand loads, when the process runs out of slots.
// None of these takes anything a load does not give back: a slim reader/writer lock needs no
// teardown, and the FLS slots are freed when the DLL is unloaded.
#include <windows.h>
#include <pthread.h>

#include <cerrno>
#include <cstddef>

#include "runtime_threads_windows.h"

static_assert(sizeof(pthread_mutex_t) == sizeof(SRWLOCK), "a mutex holds a slim lock in place");

namespace {

SRWLOCK* Lock(pthread_mutex_t* mutex) { return reinterpret_cast<SRWLOCK*>(mutex); }

// A once word is a long, too small for the system's own one-time initialisation on 64-bit
// Windows, so one lock serialises the first runs. The runtime's once routines take no other
// once, so they never wait on it themselves.
SRWLOCK once_lock = SRWLOCK_INIT;

// pthread keys, on FLS slots: unlike TLS, FLS runs a callback for every thread that ends with
// a value set, which is what a key's destructor needs. The runtime creates one key (for the
// exception state of each thread), so a handful covers it.
constexpr std::size_t kKeys = 4;
struct Key {
  DWORD slot;
  void (*destructor)(void*);
};
Key keys[kKeys] = {{FLS_OUT_OF_INDEXES, nullptr},
                   {FLS_OUT_OF_INDEXES, nullptr},
                   {FLS_OUT_OF_INDEXES, nullptr},
                   {FLS_OUT_OF_INDEXES, nullptr}};
SRWLOCK keys_lock = SRWLOCK_INIT;

// The system's callback knows only the value, so each key has a callback of its own.
template <std::size_t kKey>
void WINAPI RunDestructor(void* value) {
  if (value != nullptr && keys[kKey].destructor != nullptr) keys[kKey].destructor(value);
}
constexpr PFLS_CALLBACK_FUNCTION kDestructors[kKeys] = {RunDestructor<0>, RunDestructor<1>,
                                                        RunDestructor<2>, RunDestructor<3>};

}  // namespace

// The linker's --wrap sends the runtime's calls to these names, reserved as they are.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" {

int __wrap_pthread_once(pthread_once_t* once, void (*routine)()) {
  if (InterlockedCompareExchange(once, 0, 0) != 0) return 0;
  AcquireSRWLockExclusive(&once_lock);
  if (*once == 0) {
    routine();
    InterlockedExchange(once, 1);
  }
  ReleaseSRWLockExclusive(&once_lock);
  return 0;
}

int __wrap_pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t*) {
  InitializeSRWLock(Lock(mutex));
  return 0;
}

int __wrap_pthread_mutex_destroy(pthread_mutex_t*) { return 0; }

int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex) {
  AcquireSRWLockExclusive(Lock(mutex));
  return 0;
}

int __wrap_pthread_mutex_unlock(pthread_mutex_t* mutex) {
  ReleaseSRWLockExclusive(Lock(mutex));
  return 0;
}

int __wrap_pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  int result = EAGAIN;
  AcquireSRWLockExclusive(&keys_lock);
  for (std::size_t i = 0; i < kKeys; ++i) {
    if (keys[i].slot != FLS_OUT_OF_INDEXES) continue;
    keys[i].destructor = destructor;
    keys[i].slot = FlsAlloc(kDestructors[i]);
    if (keys[i].slot != FLS_OUT_OF_INDEXES) {
      *key = static_cast<pthread_key_t>(i);
      result = 0;
    }
    break;
  }
  ReleaseSRWLockExclusive(&keys_lock);
  return result;
}

void* __wrap_pthread_getspecific(pthread_key_t key) { return FlsGetValue(keys[key].slot); }

int __wrap_pthread_setspecific(pthread_key_t key, const void* value) {
  return FlsSetValue(keys[key].slot, const_cast<void*>(value)) ? 0 : ENOMEM;
}

}  // extern "C"
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace qor {

// Freeing a slot runs its callback for every thread that still holds a value, so the
// per-thread state of threads that outlive the DLL goes back to the heap too.
void ReleaseThreadKeys() {
  for (Key& key : keys) {
    if (key.slot == FLS_OUT_OF_INDEXES) continue;
    FlsFree(key.slot);
    key.slot = FLS_OUT_OF_INDEXES;
  }
}

}  // namespace qor
