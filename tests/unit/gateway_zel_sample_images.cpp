// zel_sample_images through the standalone host, for what Octave code
// cannot produce: a cell element that holds no array (Octave fills every
// element of a cell array with one); and the dump file's failures, which
// name the file and the system's reason.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/standalone_mx_testing.h"
#include "sampler/zel_messages.h"

namespace {

namespace msg = zel_messages;
using namespace zel_standalone;

// Two images of 3 and 2 sites, K = 2, V = 3, every input given.
std::vector<mxArray*> TwoImages() {
  return {CellRow({DenseMatrix(3, 3, {1, .5, .2, .5, 1, .3, .2, .3, 1}),
                   DenseMatrix(2, 2, {1, .4, .4, 1})}),
          CellRow({Empty(), Empty()}),
          CellRow({Row({1, 1}), Row({1, 1})}),
          Row({1, 2}),
          CellRow({Empty(), Empty()}),
          CellRow({Empty(), Empty()}),
          CellRow({Row({0, 0}), Row({0, 0})}),
          CellRow({Column({1, 2, 3}), Column({3, 1})}),
          CellRow({Scalar(3), Scalar(3)}),
          CellRow({Scalar(.5), Scalar(.5)}),
          CellRow({Scalar(1), Scalar(2)})};
}

// Puts `value` in element `image` of the cell array at position `at`; a
// null value leaves the element without an array.
std::vector<mxArray*> WithElement(size_t at, size_t image, mxArray* value) {
  std::vector<mxArray*> inputs = TwoImages();
  mxArray* cell = inputs.at(at);
  mxSetCell(cell, static_cast<mwIndex>(image), value);
  return inputs;
}

// The per-image check would read the missing array; the call is refused
// first, for any position and any image.
TEST(ZelSampleImages, ACellElementWithoutAnArrayIsRefused) {
  const struct {
    size_t at;
    size_t image;
  } cases[] = {{0, 0}, {0, 1}, {1, 1}, {7, 0}, {10, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("input " + std::to_string(c.at + 1) + ", image " +
                 std::to_string(c.image + 1));
    Call call(1, WithElement(c.at, c.image, nullptr));
    ASSERT_TRUE(call.failed());
    EXPECT_EQ(call.error(), msg::kEmptyCellElement);
  }
}

// A folder of the test's own, and TOPICSEG_DUMP_FILE pointing into it, for
// the length of a scope.
class DumpFolder {
 public:
  DumpFolder() {
    char name[] = "/tmp/zel_dump_test.XXXXXX";
    folder_ = mkdtemp(name) != nullptr ? name : "";
  }
  ~DumpFolder() {
    unsetenv("TOPICSEG_DUMP_FILE");
    if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  DumpFolder(const DumpFolder&) = delete;
  DumpFolder& operator=(const DumpFolder&) = delete;

  // Dumps go to `name` inside the folder; returns its path.
  std::string DumpTo(const std::string& name) const {
    const std::string path = folder_ + "/" + name;
    setenv("TOPICSEG_DUMP_FILE", path.c_str(), 1);
    return path;
  }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* listing = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(listing))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(listing);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string FileText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(ZelSampleImagesDump, GoesWhereTheEnvironmentSays) {
  DumpFolder dumps;
  ASSERT_FALSE(dumps.folder().empty());
  const std::string path = dumps.DumpTo("state.dat");
  Call call(1, TwoImages());
  ASSERT_FALSE(call.failed()) << call.error();
  const std::string text = FileText(path);
  EXPECT_EQ(text.substr(0, 4), "2\n2\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
}

// The fixed sentence first, so that a caller matching it still matches;
// then what could not be done to which file, and why.
TEST(ZelSampleImagesDump, AFailureNamesTheFileAndTheReason) {
  DumpFolder dumps;
  ASSERT_FALSE(dumps.folder().empty());
  const std::string missing = dumps.DumpTo("no such folder/state.dat");
  {
    Call call(1, TwoImages());
    ASSERT_TRUE(call.failed());
    EXPECT_EQ(call.error(), std::string(msg::kDumpFile) +
                                ": cannot create a file beside " + missing +
                                ": No such file or directory");
  }
  const std::string folder = dumps.DumpTo("a folder");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  {
    Call call(1, TwoImages());
    ASSERT_TRUE(call.failed());
    EXPECT_EQ(call.error(), std::string(msg::kDumpFile) + ": cannot replace " + folder +
                                ": Is a directory");
  }
  // Neither failure left a draft behind.
  EXPECT_EQ(Names(dumps.folder()), std::vector<std::string>{"a folder"});
}

// Replacing a pipe or a device by the dump would destroy it: the call is
// refused before anything is written, and the node stays as it was.
TEST(ZelSampleImagesDump, ATargetThatIsNotARegularFileIsLeftAlone) {
  DumpFolder dumps;
  ASSERT_FALSE(dumps.folder().empty());
  const std::string pipe = dumps.DumpTo("a pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  struct stat before;
  ASSERT_EQ(lstat(pipe.c_str(), &before), 0);
  {
    Call call(1, TwoImages());
    ASSERT_TRUE(call.failed());
    EXPECT_EQ(call.error(), std::string(msg::kDumpFile) + ": cannot replace " + pipe +
                                ": it is not a regular file");
  }
  struct stat after;
  ASSERT_EQ(lstat(pipe.c_str(), &after), 0);
  EXPECT_TRUE(S_ISFIFO(after.st_mode));
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Names(dumps.folder()), std::vector<std::string>{"a pipe"});
}

}  // namespace
