#include "platform/fault_guard.h"

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#endif

namespace dorvex {

#if defined(_WIN32) || defined(__EMSCRIPTEN__)

// Windows refuses to cut a mapped file, and the browser's build maps none.
FaultGuard::FaultGuard(const std::vector<Range>& ranges, const char*)
    : ranges_(ranges) {}
FaultGuard::~FaultGuard() = default;
void FaultGuard::Say(const char*) {}
void FaultGuard::RemoveOnFault(const char*) {}
void FaultGuard::ForgetFile() {}

#else  // POSIX

namespace {

// Linux takes paths of up to 4096 bytes with the terminating zero, more
// than the other systems take.
constexpr size_t kMaxPathBytes = 4096;

// What the handler reads. It lives in static storage, as the handler may
// make nothing, and is set before any touch of a watched range can need it.
struct Watch {
  const FaultGuard::Range* ranges = nullptr;
  size_t range_count = 0;
  const char* message = "";
  size_t message_size = 0;
  char file[kMaxPathBytes] = {};  // empty: none
  struct sigaction previous;
};

Watch g_watch;

// Keeps the compiler from moving a change to g_watch past a later touch of
// a watched range, where the handler would need it.
void Publish() { std::atomic_signal_fence(std::memory_order_seq_cst); }

bool IsWatched(const void* address) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  for (size_t i = 0; i < g_watch.range_count; ++i) {
    const uintptr_t begin =
        reinterpret_cast<uintptr_t>(g_watch.ranges[i].bytes);
    if (at >= begin && at - begin < g_watch.ranges[i].size) return true;
  }
  return false;
}

// Calls only what a signal handler may: sigaction, raise, write, unlink
// and _exit.
void OnBusError(int signal_number, siginfo_t* info, void*) {
  if (!IsWatched(info->si_addr)) {
    // No file changed under the program: a fault of its own, left to stop
    // it (and leave a core) as it would have without the guard.
    sigaction(signal_number, &g_watch.previous, nullptr);
    raise(signal_number);
    return;
  }
  const char* left = g_watch.message;
  size_t left_size = g_watch.message_size;
  while (left_size > 0) {
    const ssize_t wrote = write(STDERR_FILENO, left, left_size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    left += wrote;
    left_size -= static_cast<size_t>(wrote);
  }
  if (g_watch.file[0] != '\0') unlink(g_watch.file);
  _exit(1);
}

}  // namespace

FaultGuard::FaultGuard(const std::vector<Range>& ranges, const char* message)
    : ranges_(ranges) {
  g_watch.ranges = ranges_.data();
  g_watch.range_count = ranges_.size();
  Say(message);
  ForgetFile();
  struct sigaction action = {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &g_watch.previous);
}

FaultGuard::~FaultGuard() {
  sigaction(SIGBUS, &g_watch.previous, nullptr);
  g_watch.range_count = 0;
  g_watch.ranges = nullptr;
  ForgetFile();
}

void FaultGuard::Say(const char* message) {
  // The length taken now, as strlen is no call a handler may make
  // everywhere.
  g_watch.message = message;
  g_watch.message_size = std::strlen(message);
  Publish();
}

void FaultGuard::RemoveOnFault(const char* path) {
  const size_t size = std::strlen(path);
  if (size < kMaxPathBytes) {
    std::memcpy(g_watch.file, path, size + 1);
  } else {
    g_watch.file[0] = '\0';
  }
  Publish();
}

void FaultGuard::ForgetFile() {
  g_watch.file[0] = '\0';
  Publish();
}

#endif

}  // namespace dorvex
