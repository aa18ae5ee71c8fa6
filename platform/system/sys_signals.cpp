#include "platform/system/sys_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t g_stop = 0;
int g_wake[2] = {-1, -1};  // the pipe the handler writes a byte into

void NoteStop(int signal) {
  const int saved = errno;
  if (g_stop == 0) g_stop = signal;
  const char byte = 1;
  // The pipe does not block: once it is full, a waiter has more than enough to wake on.
  [[maybe_unused]] const ssize_t written = write(g_wake[1], &byte, 1);
  errno = saved;
}

}  // namespace

void SYS_IgnoreFileSizeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

bool SYS_CatchStopSignals() {
  if (g_wake[0] < 0 && pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_wake[0] = g_wake[1] = -1;
    return false;
  }
  struct sigaction action {};
  action.sa_handler = NoteStop;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
  return true;
}

int SYS_StopSignal() { return g_stop; }

int SYS_StopDescriptor() { return g_wake[0]; }

const char* SYS_StopSignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: break;
  }
  static thread_local char other[24];
  std::snprintf(other, sizeof other, "signal %d", signal);
  return other;
}

void SYS_EndIfStopped(const char* program) {
  const int signal = g_stop;
  if (signal == 0) return;
  // From here another stop signal ends the process at once: what it made is gone already, and
  // an output nobody reads must not hold it.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (int stop : kStopSignals) sigaction(stop, &fallback, nullptr);
  std::fprintf(stderr, "%s: stopped by %s\n", program, SYS_StopSignalName(signal));
  std::fflush(stderr);
  std::fflush(stdout);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  // Not reached: the signal, unblocked in this thread, ends the process before raise returns.
  std::_Exit(128 + signal);
}
