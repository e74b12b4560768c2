// The toolbox's log: every progress and diagnostic line goes to `flog` as
// whole lines, each ended and flushed. `flog` names the calling thread's log
// stream: a call binds it to its own sink for as long as it runs (ScopedLog),
// so calls on different threads never share a stream; outside any call, and
// on threads no call has bound, it is the standard error stream.
#ifndef ZEL_BASE_ZEL_LOG_H
#define ZEL_BASE_ZEL_LOG_H

#include <ostream>
#include <streambuf>

std::ostream& zel_thread_log();
#define flog (zel_thread_log())

// Binds the calling thread's log to `stream` and returns the stream it was
// bound to before; zel_close_log puts that one back.
std::ostream* zel_init_log(std::ostream& stream);
void zel_close_log(std::ostream* previous);

// Binds the calling thread's log to `sink` (null: the standard error
// stream) from construction to destruction.
class ScopedLog {
 public:
  explicit ScopedLog(std::streambuf* sink);
  ~ScopedLog();
  ScopedLog(const ScopedLog&) = delete;
  ScopedLog& operator=(const ScopedLog&) = delete;

 private:
  std::ostream stream_;
  std::ostream* previous_;
};

// A sink that drops everything: a quiet call's log.
class NullLogBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

#endif
