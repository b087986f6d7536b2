// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// What a POSIX host may do to its own threads while one of them waits in the library, through
// the real loader: cancel it (the sleep is a cancellation point, so the thread must end as a
// cancelled thread ends around a bare sleep, its cleanup handlers run and nothing kept), keep
// cancellation disabled (the call then waits out its time and answers), and fork (the child,
// which has only the forking thread, calls at once). A plain program: the library path is its
// argument; it prints a line per check and a closing count.
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "accounting.h"
#include "child/library.h"
#include "load.h"
#include "report.h"

namespace {

using Clock = std::chrono::steady_clock;
using qor::test::Check;

qor::host::Function qor_function = nullptr;

// The host's own cleanup, which a cancelled thread must still run.
void MarkCleanedUp(void* flag) { *static_cast<bool*>(flag) = true; }

struct Waiter {
  pthread_t thread{};
  const char* command = "wait=10000";
  bool disable_cancel = false;
  bool cleaned_up = false;
  std::string answer;
  Clock::duration took{};
};

void* Wait(void* arg) {
  Waiter& waiter = *static_cast<Waiter*>(arg);
  if (waiter.disable_cancel) pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
  pthread_cleanup_push(MarkCleanedUp, &waiter.cleaned_up);
  const Clock::time_point start = Clock::now();
  char* answer = qor_function(waiter.command);
  waiter.took = Clock::now() - start;
  waiter.answer = answer != nullptr ? answer : "(null)";
  qor::host::ReleaseAnswer(answer);
  if (waiter.disable_cancel) {
    // The cancellation that arrived during the call is still pending; it ends the thread at
    // its next cancellation point, as it would after a bare sleep.
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
    pthread_testcancel();
  }
  pthread_cleanup_pop(0);
  return nullptr;
}

bool Start(Waiter& waiter) { return pthread_create(&waiter.thread, nullptr, Wait, &waiter) == 0; }

void* Join(Waiter& waiter) {
  void* result = nullptr;
  pthread_join(waiter.thread, &result);
  return result;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void CancelsAWaitingThread() {
  Waiter waiter;
  if (!Check(Start(waiter), "starts a waiting thread")) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const Clock::time_point cancelled = Clock::now();
  pthread_cancel(waiter.thread);
  const bool ended_cancelled = Join(waiter) == PTHREAD_CANCELED;
  // A cancelled sleep ends at once; the bound leaves room for a loaded machine and qemu.
  const double took = Seconds(Clock::now() - cancelled);
  Check(ended_cancelled, "a thread cancelled during a 10 s wait ends as cancelled");
  Check(took < 5, "it ends soon after the cancellation: " + std::to_string(took) + " s");
  Check(waiter.cleaned_up, "its cleanup handler runs");
}

void WaitsOutTheCallWithCancellationDisabled() {
  Waiter waiter;
  waiter.command = "wait=300";
  waiter.disable_cancel = true;
  if (!Check(Start(waiter), "starts a thread that disables cancellation")) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pthread_cancel(waiter.thread);
  const bool ended_cancelled = Join(waiter) == PTHREAD_CANCELED;
  Check(waiter.answer == "Result=300",
        "with cancellation disabled the call answers: " + waiter.answer);
  Check(waiter.took >= std::chrono::milliseconds(300),
        "and waits its whole time: " + std::to_string(Seconds(waiter.took)) + " s");
  Check(ended_cancelled && waiter.cleaned_up,
        "the pending cancellation then ends the thread at its next cancellation point");
}

// Rounds of cancelled calls, watching everything the process hands out: once the first round
// has paid for what cancellation sets up on first use (glibc loads its unwinder), nothing may
// grow.
void CancelledCallsKeepNothing() {
  constexpr std::size_t kRounds = 5;
  constexpr std::size_t kThreads = 40;
  std::vector<std::size_t> held;
  held.reserve(kRounds * qor::host::Resources().size());
  std::vector<Waiter> waiters(kThreads);
  bool all_cancelled = true;
  for (std::size_t round = 0; round < kRounds; ++round) {
    for (Waiter& waiter : waiters) {
      waiter = Waiter{};
      if (!Start(waiter)) {
        Check(false, "starts the threads of a round");
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (Waiter& waiter : waiters) pthread_cancel(waiter.thread);
    for (Waiter& waiter : waiters) {
      all_cancelled = all_cancelled && Join(waiter) == PTHREAD_CANCELED;
    }
    qor::test::RecordRound(held);
  }
  Check(all_cancelled, std::to_string(kRounds * kThreads) + " waiting threads end as cancelled");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's allocator holds freed blocks back; only its own leak report counts there.
  constexpr bool kCountHeap = false;
#else
  constexpr bool kCountHeap = true;
#endif
  qor::test::CheckNothingGrew(std::to_string(kThreads) + " cancelled calls a round", held,
                              kCountHeap);
}

void CallsStillWork() {
  char* answer = qor_function("wait=1");
  Check(answer != nullptr && std::strcmp(answer, "Result=1") == 0,
        "after the cancellations the calling thread still gets its answer");
  qor::host::ReleaseAnswer(answer);
  Waiter waiter;
  waiter.command = "wait=2";
  const bool ok = Start(waiter) && Join(waiter) == nullptr && waiter.answer == "Result=2";
  Check(ok, "and so does a new thread: " + waiter.answer);
}

// The child of a fork has only the thread that forked; the library holds no lock a lost
// thread could have left taken, so the child calls as any process does.
void ForkWhileAnotherThreadWaits() {
  Waiter waiter;
  if (!Check(Start(waiter), "starts a waiting thread before the fork")) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  (void)std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    char* answer = qor_function("wait=10");
    const bool ok = answer != nullptr && std::strcmp(answer, "Result=10") == 0;
    _exit(ok ? 0 : 1);
  }
  int status = -1;
  const bool forked = child > 0 && waitpid(child, &status, 0) == child;
  Check(forked && WIFEXITED(status) && WEXITSTATUS(status) == 0,
        "a child forked while another thread waits calls and gets its answer");
  pthread_cancel(waiter.thread);
  Check(Join(waiter) == PTHREAD_CANCELED, "the parent's waiting thread is still cancellable");
}

}  // namespace

int main(int argc, char** argv) {
  const qor::test::Loaded loaded = qor::test::LoadQorFromArguments(argc, argv);
  if (loaded.function == nullptr) return qor::test::Summary();
  qor_function = loaded.function;

  CancelsAWaitingThread();
  WaitsOutTheCallWithCancellationDisabled();
  CancelledCallsKeepNothing();
  CallsStillWork();
  ForkWhileAnotherThreadWaits();

  qor::host::CloseLibrary(loaded.library);
  return qor::test::Summary();
}
