#include "io/stop_signal.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace xpassign {

namespace {

volatile std::sig_atomic_t noted_signal = 0;

extern "C" void note_signal(int signal) {
  noted_signal = signal;
}

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

const char* signal_name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  return "a signal";
}

}  // namespace

void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a screen write blocked on a reader that stopped reading returns EINTR, so the
  // first signal ends it too. A second signal finds the default action.
  action.sa_flags = SA_RESETHAND;
  for (int signal : stop_signals) {
    struct sigaction previous {};
    // A signal ignored when the program started (nohup, a background job) stays ignored.
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

void stop_if_signalled() {
  if (noted_signal != 0) throw StopRequest{noted_signal};
}

int end_by_signal(const StopRequest& stop, std::string_view program) {
  // A screen that failed (or was blocked when the signal came) would only block again.
  if (!std::ferror(stdout)) std::fflush(stdout);
  const std::string line = std::string(program) + ": stopped by " + signal_name(stop.signal) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::signal(stop.signal, SIG_DFL);
  std::raise(stop.signal);
  return 128 + stop.signal;
}

}  // namespace xpassign
