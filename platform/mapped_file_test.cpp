#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <utility>

#include "tests/d88_builder.h"
#include "tests/scratch_dir.h"

namespace dorvex {
namespace {

namespace fs = std::filesystem;

// The open file under `path` mapped into `mapped`, the file closed again:
// -1 when it does not open, else whether it mapped.
int MapPath(const char* path, MappedFile* mapped) {
  std::FILE* file = OpenForReading(path);
  if (file == nullptr) return -1;
  const bool done = mapped->Map(file);
  std::fclose(file);
  return done ? 1 : 0;
}

// A mapped file gives its bytes as they stand, and the identity the rest of
// the platform gives the same file, so that a name can be told to be it.
TEST(MappedFileTest, GivesTheBytesAndIdentityOfTheFile) {
  d88::ScratchDir scratch;
  const d88::Bytes bytes = d88::Pattern(70000, 3);
  ASSERT_TRUE(d88::WriteBytes("dump.d88", bytes));
  ASSERT_TRUE(d88::WriteBytes("other.d88", bytes));
  MappedFile file;
  ASSERT_EQ(MapPath("dump.d88", &file), 1);
  ASSERT_EQ(file.size(), bytes.size());
  EXPECT_EQ(d88::Bytes(file.bytes(), file.bytes() + file.size()), bytes);
  EXPECT_EQ(file.identity().size, bytes.size());
  EXPECT_TRUE(SameFile(file.identity(), IdentifyTarget("dump.d88")));
  EXPECT_FALSE(SameFile(file.identity(), IdentifyTarget("other.d88")));

  // The map outlives the file's closing (and on POSIX its name), and moves
  // whole to another holder. Windows keeps a mapped file's name.
#ifndef _WIN32
  ASSERT_TRUE(RemoveName("dump.d88"));
#endif
  MappedFile moved(std::move(file));
  EXPECT_EQ(file.bytes(), nullptr);
  ASSERT_EQ(moved.size(), bytes.size());
  EXPECT_EQ(d88::Bytes(moved.bytes(), moved.bytes() + moved.size()), bytes);

  // Mapped again, it holds the new file alone.
  ASSERT_EQ(MapPath("other.d88", &moved), 1);
  EXPECT_TRUE(SameFile(moved.identity(), IdentifyTarget("other.d88")));
}

// What opens but cannot be mapped is still known by its identity, and read
// instead.
TEST(MappedFileTest, ToldWhatCannotBeMapped) {
  d88::ScratchDir scratch;
  ASSERT_TRUE(d88::WriteBytes("empty.d88", {}));
  ASSERT_TRUE(d88::WriteBytes("dump.d88", d88::Pattern(100, 1)));
#ifndef _WIN32
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  // A writer of its own, so that opening the FIFO to read does not wait.
  const int writer = open("fifo", O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  fs::create_directory("directory");
#endif
  const struct {
    const char* path;
    int mapped;
  } cases[] = {
      {"empty.d88", 0},
#ifndef _WIN32
      {"fifo", 0},
      {"directory", 0},
#endif
  };
  for (const auto& c : cases) {
    MappedFile file;
    // What was mapped before is given back whatever comes of the next.
    ASSERT_EQ(MapPath("dump.d88", &file), 1);
    EXPECT_EQ(MapPath(c.path, &file), c.mapped) << c.path;
    EXPECT_EQ(file.bytes(), nullptr) << c.path;
    EXPECT_EQ(file.size(), 0u) << c.path;
    EXPECT_TRUE(SameFile(file.identity(), IdentifyTarget(c.path))) << c.path;
  }
#ifndef _WIN32
  close(writer);
#endif
}

}  // namespace
}  // namespace dorvex
