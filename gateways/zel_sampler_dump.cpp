#include "zel_sampler_dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "../sampler/zel_messages.h"

namespace msg = zel_messages;

namespace {

// The fixed sentence first, which callers may match on, then what could
// not be done to which file, and the system's reason.
[[noreturn]] void Refuse(const std::string& what, const std::string& reason) {
  throw std::runtime_error(std::string(msg::kDumpFile) + ": " + what + ": " + reason);
}

[[noreturn]] void Fail(const std::string& what, int error) {
  Refuse(what, std::strerror(error));
}

// The process's file creation mask. Linux shows it in /proc/self/status;
// asking umask() instead sets the mask of every thread of the process for a
// moment, and two calls dumping at once on two threads could then leave it
// at 0 for good.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    unsigned mask = 0;
    if (std::sscanf(line.c_str(), "Umask: %o", &mask) == 1)
      return static_cast<mode_t>(mask);
  }
  const mode_t previous = umask(0);
  umask(previous);
  return previous;
}

// The permissions of an ordinary new file: mkstemp's are owner-only.
mode_t NewFileMode() { return 0666 & ~CurrentUmask(); }

// The folder a new file beside `path` is made in.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  bool valid() const { return descriptor_ >= 0; }
  int get() const { return descriptor_; }
  // Closes it now; the errno of a failure, or 0.
  int Close() {
    const int result = close(descriptor_);
    descriptor_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int descriptor_;
};

// The name of a file this call created: removed when it goes out of scope,
// unless it has been renamed over its target, so that no failure leaves a
// half-written state behind.
class TemporaryName {
 public:
  explicit TemporaryName(std::string path) : path_(std::move(path)) {}
  ~TemporaryName() {
    if (!committed_) unlink(path_.c_str());
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

  // rename replaces the target name itself, never what a link there points
  // to, and readers see either the old state or the new one.
  void CommitAs(const char* target) {
    if (rename(path_.c_str(), target) != 0)
      Fail(std::string("cannot replace ") + target, errno);
    committed_ = true;
  }

 private:
  std::string path_;
  bool committed_ = false;
};

void AppendNumber(std::string& text, uint64_t value, char end) {
  char digits[24];
  const std::to_chars_result written =
      std::to_chars(digits, digits + sizeof digits, value);
  // By count: the pair of pointers takes string's general replace path.
  text.append(digits, static_cast<size_t>(written.ptr - digits));
  text.push_back(end);
}

std::string StateText(const std::vector<ZelSamplerType*>& samplers, unsigned sample) {
  std::string text;
  size_t labels = 0;
  for (const ZelSamplerType* sampler : samplers) labels += sampler->labels.size();
  // Room for the usual one- and two-digit labels and their spaces.
  text.reserve(3 * labels + 12 * samplers.size() + 24);
  AppendNumber(text, sample + 1u, '\n');
  AppendNumber(text, samplers.size(), '\n');
  for (const ZelSamplerType* sampler : samplers) {
    AppendNumber(text, sampler->nSites, ' ');
    for (unsigned label : sampler->labels) AppendNumber(text, label, ' ');
    text.push_back('\n');
  }
  return text;
}

// Writes all of `text`; the errno of a failure, or 0.
int WriteAll(int descriptor, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(descriptor, text.data() + done, text.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(written);
  }
  return 0;
}

void WriteOrFail(const Descriptor& file, const std::string& text,
                 const std::string& name) {
  const int error = WriteAll(file.get(), text);
  if (error != 0) Fail("cannot write " + name, error);
}

void CloseOrFail(Descriptor& file, const std::string& name) {
  const int error = file.Close();
  if (error != 0) Fail("cannot write " + name, error);
}

// `path` and 6 characters that no other call is likely to pick at the same
// moment; the caller retries when the name is taken after all.
std::string CandidateDraftName(const char* path) {
  static std::atomic<uint64_t> calls{0};
  static const char kSymbols[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint64_t mix =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  mix ^= (static_cast<uint64_t>(getpid()) << 32) ^ (calls++ * 0x9E3779B97F4A7C15u);
  std::string name = std::string(path) + ".";
  for (int i = 0; i < 6; ++i) {
    mix = mix * 6364136223846793005u + 1442695040888963407u;
    name.push_back(kSymbols[(mix >> 33) % (sizeof kSymbols - 1)]);
  }
  return name;
}

// Gives the unnamed file open at `descriptor` a fresh name beside `path`;
// false when the system cannot name such a file.
bool NameUnnamedFile(int descriptor, const char* path, std::string& name) {
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", descriptor);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = CandidateDraftName(path);
    if (linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// The state is written into a file that has no name until it is complete,
// so that a process killed while writing leaves nothing behind; it is then
// linked under a fresh name and renamed over the dump. False when the
// folder's file system (or the kernel) offers no such file: the caller then
// writes a named draft instead.
bool SaveThroughUnnamedFile(const std::string& text, const char* path) {
  Descriptor file(open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (!file.valid()) return false;
  WriteOrFail(file, text, std::string("a new file beside ") + path);
  std::string name;
  if (!NameUnnamedFile(file.get(), path, name)) return false;
  // Renamed at once, closed afterwards: a process killed between the link
  // and the rename leaves its (complete) file under the fresh name, so that
  // window is kept to the one system call.
  TemporaryName draft(std::move(name));
  draft.CommitAs(path);
  CloseOrFail(file, path);
  return true;
}

// A fresh name created exclusively: whatever was planted at the dump's own
// path is never opened, only replaced.
void SaveThroughNamedDraft(const std::string& text, const char* path) {
  std::string name = std::string(path) + ".XXXXXX";
  Descriptor file(mkostemp(&name[0], O_CLOEXEC));
  if (!file.valid()) Fail(std::string("cannot create a file beside ") + path, errno);
  TemporaryName draft(name);
  if (fchmod(file.get(), NewFileMode()) != 0) Fail("cannot set up " + name, errno);
  WriteOrFail(file, text, name);
  CloseOrFail(file, name);
  draft.CommitAs(path);
}

// The name as a message shows it: a NUL character as \0.
std::string Printable(const std::string& path) {
  std::string shown;
  for (char c : path) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return shown;
}

// The dump replaces what is at `path` by a new file: that is only safe for
// a regular file, or a symbolic link (the link is replaced, never what it
// points to). A device, a pipe or a socket named by mistake would be gone
// for good, so the call is refused before anything is written. The name is
// looked at without following a link. A system call sees only what comes
// before a NUL character, so a name holding one would dump elsewhere.
void CheckTarget(const std::string& path) {
  if (path.find('\0') != std::string::npos)
    Refuse("cannot replace " + Printable(path), "the file name holds a NUL character");
  struct stat status;
  // Nothing there, or nothing that can be looked at: the writer reports
  // what keeps it from creating its file.
  if (lstat(path.c_str(), &status) != 0) return;
  if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) return;
  if (S_ISDIR(status.st_mode)) Fail("cannot replace " + path, EISDIR);
  Refuse("cannot replace " + path, "it is not a regular file");
}

}  // namespace

void SaveAllSamplersStates(const std::vector<ZelSamplerType*>& samplers, unsigned sample,
                           const std::string& path) {
  CheckTarget(path);
  const std::string text = StateText(samplers, sample);
  if (!SaveThroughUnnamedFile(text, path.c_str()))
    SaveThroughNamedDraft(text, path.c_str());
}
