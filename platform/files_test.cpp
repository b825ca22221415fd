#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/d88_builder.h"
#include "tests/scratch_dir.h"

namespace dorvex {
namespace {

namespace fs = std::filesystem;

// A file is overwritten in place only when the file opened is the one that
// was looked at: a name can change between the look and the open. The open
// itself changes nothing: the file is cut only after it was written.
TEST(FilesTest, OpenSoleFileOpensOnlyTheFileLookedAt) {
  d88::ScratchDir scratch;
  const d88::Bytes bytes = d88::Pattern(100, 1);
  ASSERT_TRUE(d88::WriteBytes("a", bytes));
  ASSERT_TRUE(d88::WriteBytes("b", bytes));
  FileIdentity a, b;
  ASSERT_EQ(InspectName("a", &a), NameKind::kSoleFile);
  ASSERT_EQ(InspectName("b", &b), NameKind::kSoleFile);
  bool links = true;
  try {
    fs::create_symlink("a", "link");
  } catch (const fs::filesystem_error&) {
    links = false;  // Windows may refuse links to an unprivileged user
  }
  // `other_than`: OpenSoleFileOtherThan, which opens any sole file but the
  // one given, for a name the run wrote itself.
  struct Case {
    const char* name;
    bool other_than;
    const FileIdentity& identity;
    bool opens;
  };
  const Case cases[] = {
      {"a", false, a, true},
      {"a", false, b, false},  // another file took the name
      {"a", false, FileIdentity(), false},
      {"link", false, a, false},  // never through a link
      {"missing", false, a, false},
      {"a", true, b, true},
      {"a", true, FileIdentity(), true},
      {"a", true, a, false},  // the image took the name
      {"link", true, b, false},
      {"missing", true, b, false},
  };
  for (const Case& c : cases) {
    if (!links && std::string(c.name) == "link") continue;
    uint64_t size = 0;
    const OutputHandle handle =
        c.other_than ? OpenSoleFileOtherThan(c.name, c.identity, &size)
                     : OpenSoleFile(c.name, c.identity, &size);
    EXPECT_EQ(handle != kNoHandle, c.opens) << c.name << c.other_than;
    if (handle != kNoHandle) {
      EXPECT_EQ(size, bytes.size()) << c.name;
      EXPECT_TRUE(CloseFile(handle));
    }
    EXPECT_EQ(d88::ReadBytes("a"), bytes) << c.name;
  }
}

// A new file is made only where nothing stands; the caller may ask whether
// a name stood there, or not ask.
TEST(FilesTest, CreateNewFileMakesOnlyANewFile) {
  d88::ScratchDir scratch;
  const d88::Bytes bytes = d88::Pattern(10, 1);
  ASSERT_TRUE(d88::WriteBytes("file", bytes));
  const struct {
    const char* name;
    bool creates, taken;
  } cases[] = {
      {"new", true, false},
      {"file", false, true},
      {"no-such-directory/new", false, false},
  };
  for (const auto& c : cases) {
    for (const bool asks : {true, false}) {
      bool taken = !c.taken;
      const OutputHandle handle =
          CreateNewFile(c.name, asks ? &taken : nullptr);
      EXPECT_EQ(handle != kNoHandle, c.creates) << c.name << asks;
      if (asks) {
        EXPECT_EQ(taken, c.taken) << c.name;
      }
      if (handle != kNoHandle) {
        EXPECT_TRUE(CloseFile(handle));
        EXPECT_TRUE(RemoveName(c.name));
      }
    }
  }
  EXPECT_EQ(d88::ReadBytes("file"), bytes);
}

// A move to a new name never replaces what stands there, a link included;
// a move over a name replaces the name itself, never what a link leads to.
TEST(FilesTest, MovesReplaceOnlyWhenAsked) {
  d88::ScratchDir scratch;
  const d88::Bytes moved = d88::Pattern(10, 1);
  const d88::Bytes standing = d88::Pattern(20, 2);
  bool links = true;
  const struct {
    const char* to;
    bool over, moves, taken;
  } cases[] = {
      {"new", false, true, false},
      {"standing", false, false, true},
      {"link", false, false, true},
      {"no-such-directory/new", false, false, false},
      {"new", true, true, false},
      {"standing", true, true, false},
      {"link", true, true, false},
      {"no-such-directory/new", true, false, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(d88::WriteBytes("from", moved));
    ASSERT_TRUE(d88::WriteBytes("target", standing));
    ASSERT_TRUE(d88::WriteBytes("standing", standing));
    std::error_code error;
    fs::remove("new", error);
    fs::remove("link", error);
    fs::create_symlink("target", "link", error);
    links = !error;  // Windows may refuse links to an unprivileged user
    if (!links && std::string(c.to) == "link") continue;
    bool taken = !c.taken;
    const bool did = c.over ? MoveOverName("from", c.to)
                            : MoveToNewName("from", c.to, &taken);
    EXPECT_EQ(did, c.moves) << c.to << c.over;
    if (!c.over) {
      EXPECT_EQ(taken, c.taken) << c.to;
    }
    if (did) {
      EXPECT_EQ(InspectName("from", nullptr), NameKind::kNothing) << c.to;
      EXPECT_EQ(d88::ReadBytes(c.to), moved) << c.to << c.over;
    } else {
      EXPECT_EQ(d88::ReadBytes("from"), moved) << c.to << c.over;
    }
    EXPECT_EQ(d88::ReadBytes("target"), standing) << c.to << c.over;
    if (!c.moves && std::string(c.to) == "standing") {
      EXPECT_EQ(d88::ReadBytes("standing"), standing);
    }
  }
}

// What a name leads to: a hard link or a symbolic link to a file is that
// file, its own name another.
TEST(FilesTest, IdentifyTargetFollowsLinks) {
  d88::ScratchDir scratch;
  ASSERT_TRUE(d88::WriteBytes("file", d88::Pattern(10, 1)));
  ASSERT_TRUE(d88::WriteBytes("other", d88::Pattern(10, 2)));
  FileIdentity file;
  ASSERT_EQ(InspectName("file", &file), NameKind::kSoleFile);
  EXPECT_TRUE(SameFile(IdentifyTarget("file"), file));
  EXPECT_FALSE(SameFile(IdentifyTarget("other"), file));
  EXPECT_FALSE(IdentifyTarget("missing").known);
  std::error_code error;
  fs::create_hard_link("file", "hard", error);
  if (!error) {
    EXPECT_TRUE(SameFile(IdentifyTarget("hard"), file));
  }
  fs::create_symlink("file", "link", error);
  if (!error) {
    EXPECT_TRUE(SameFile(IdentifyTarget("link"), file));
    FileIdentity link;
    InspectName("link", &link);
    EXPECT_FALSE(SameFile(link, file));
  }
  fs::create_symlink("missing", "dangling", error);
  if (!error) {
    EXPECT_FALSE(IdentifyTarget("dangling").known);
  }
}

}  // namespace
}  // namespace dorvex
