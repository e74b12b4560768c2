#include "zel_log.h"

#include <iostream>

namespace {

// Null until a call binds the thread; a plain pointer, so that nothing needs
// constructing or destroying per thread.
thread_local std::ostream* boundLog = nullptr;

}  // namespace

std::ostream& zel_thread_log() { return boundLog != nullptr ? *boundLog : std::cerr; }

std::ostream* zel_init_log(std::ostream& stream) {
  std::ostream* previous = boundLog;
  boundLog = &stream;
  return previous;
}

void zel_close_log(std::ostream* previous) { boundLog = previous; }

ScopedLog::ScopedLog(std::streambuf* sink)
    : stream_(sink != nullptr ? sink : std::cerr.rdbuf()),
      previous_(zel_init_log(stream_)) {}

ScopedLog::~ScopedLog() {
  stream_.flush();
  zel_close_log(previous_);
}
