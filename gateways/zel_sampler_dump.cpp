#include "zel_sampler_dump.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "../sampler/zel_messages.h"

namespace msg = zel_messages;

namespace {

// The permissions of an ordinary new file: mkstemp's are owner-only.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A descriptor closed when it goes out of scope, unless handed on.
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
  void Release() { descriptor_ = -1; }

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
  bool CommitAs(const char* target) {
    committed_ = rename(path_.c_str(), target) == 0;
    return committed_;
  }

 private:
  std::string path_;
  bool committed_ = false;
};

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
typedef std::unique_ptr<FILE, FileCloser> File;

// Appends `value` in decimal and then `end`: what fprintf's "%u" and the
// character after it write, without parsing a format per label.
void AppendNumber(std::string& text, unsigned long long value, char end) {
  char digits[24];
  char* first = digits + sizeof digits;
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  text.append(first, digits + sizeof digits);
  text.push_back(end);
}

void WriteState(FILE* file, const std::vector<ZelSamplerType*>& samplers,
                unsigned sample) {
  std::string text;
  AppendNumber(text, sample + 1u, '\n');
  AppendNumber(text, samplers.size(), '\n');
  for (const ZelSamplerType* sampler : samplers) {
    AppendNumber(text, sampler->nSites, ' ');
    for (unsigned label : sampler->labels) AppendNumber(text, label, ' ');
    text.push_back('\n');
    fwrite(text.data(), 1, text.size(), file);
    text.clear();
  }
  fwrite(text.data(), 1, text.size(), file);
}

}  // namespace

void SaveAllSamplersStates(const std::vector<ZelSamplerType*>& samplers,
                           unsigned sample, const char* path) {
  // A fresh name created exclusively: whatever was planted at the dump's
  // own path is never opened, only replaced.
  std::string draftPath = std::string(path) + ".XXXXXX";
  Descriptor descriptor(mkstemp(&draftPath[0]));
  if (!descriptor.valid()) throw msg::kDumpFile;
  TemporaryName draft(draftPath);
  if (fchmod(descriptor.get(), NewFileMode()) != 0) throw msg::kDumpFile;
  File file(fdopen(descriptor.get(), "w"));
  if (!file) throw msg::kDumpFile;
  descriptor.Release();

  WriteState(file.get(), samplers, sample);
  const bool written = !ferror(file.get());
  if (fclose(file.release()) != 0 || !written) throw msg::kDumpFile;
  if (!draft.CommitAs(path)) throw msg::kDumpFile;
}
