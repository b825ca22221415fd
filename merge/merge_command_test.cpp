/*
 * Tests RunMerge end to end inside scratch folders. RunWith passes it arguments and captures its
 * exit status, both streams and its summary; Dump builds small one-disk images, and MakeLink makes
 * links where the system allows them. The first test checks which outputs get written or refused,
 * comparing each written file against an image merged beforehand. The second checks that a FIFO
 * dump is read rather than mapped, and the third checks the error text and exit status for each
 * failure.
 */
#include "merge/merge_command.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/d88_builder.h"
#include "tests/scratch_dir.h"

namespace dorvex {
namespace {

namespace fs = std::filesystem;

// One run's exit status, the text it wrote to each stream, and its summary.
struct MergeRun {
  int status;
  std::string out;
  std::string err;
  MergeSummary summary;
};

MergeRun RunWith(const std::vector<std::string>& args,
                 Language language = Language::kEnglish) {
  // The program name comes first because RunMerge skips argv[0]. The other pointers point into
  // `args`, which outlives the call.
  std::vector<const char*> argv{"dorvex-merge"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out, err;
  MergeRun run{};
  // Both streams are plain UTF-8, so WriteText writes every text exactly as it is, with no console
  // path.
  run.status =
      RunMerge(static_cast<int>(argv.size()), argv.data(),
               MessageStream(out, TextForm::kUtf8, StandardStream::kOutput),
               MessageStream(err, TextForm::kUtf8, StandardStream::kError),
               language, &run.summary);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// A data disk whose first ten sectors hold bytes of their own, `seed` on:
// two such disks of different seeds are not dumps of one disk.
d88::Bytes Dump(uint32_t seed) {
  d88::DataDisk disk(1);
  // Sectors 1 to 10 get patterns seeded seed+1 to seed+10. Seeds 1 and 100 therefore give patterns
  // 2 to 11 and 101 to 110, and no pair of sectors shares a seed.
  for (int r = 1; r <= 10; ++r) {
    disk.disk().Write(0, r, 0,
                      d88::Pattern(256, seed + static_cast<uint32_t>(r)));
  }
  return disk.Build();
}

bool MakeLink(const char* target, const char* name, bool hard) {
  std::error_code error;
  if (hard) {
    // The error_code overloads report failure through `error` and do not throw.
    fs::create_hard_link(target, name, error);
  } else {
    fs::create_symlink(target, name, error);
  }
  return !error;  // Windows may refuse links to an unprivileged user
}

// Whatever refuses the output leaves every file as it stood and no new one;
// a written output holds what a run into a fresh name writes.
TEST(MergeCommandTest, WritesOnlyWhereItMay) {
  const d88::Bytes dump = Dump(1);
  const d88::Bytes other = Dump(100);
  // Fifty bytes that are no D88 image, so any rewrite of out.d88 would show.
  const d88::Bytes standing = d88::Pattern(50, 7);
  enum class Link { kNone, kSymbolic, kHard };
  // In "over a link", -f must replace the dangling link itself. In "a dump's other path", the
  // output is a dump reached through a different spelling.
  const struct {
    const char* what;
    std::vector<std::string> args;
    Link link;  // "link" to a.d88
    int status;
    const char* written;  // the name that holds the merged image, or null
  } cases[] = {
      {"default name", {"a.d88", "b.d88"}, Link::kNone, 0, "a-merged.d88"},
      {"new name",
       {"-o", "new.d88", "a.d88", "b.d88"},
       Link::kNone,
       0,
       "new.d88"},
      {"over a file",
       {"-f", "-o", "out.d88", "a.d88", "b.d88"},
       Link::kNone,
       0,
       "out.d88"},
      {"over a link",
       {"-f", "-o", "dangling", "a.d88", "b.d88"},
       Link::kNone,
       0,
       "dangling"},
      {"file exists",
       {"-o", "out.d88", "a.d88", "b.d88"},
       Link::kNone,
       1,
       nullptr},
      {"link exists",
       {"-o", "dangling", "a.d88", "b.d88"},
       Link::kNone,
       1,
       nullptr},
      {"a dump",
       {"-f", "-o", "b.d88", "a.d88", "b.d88"},
       Link::kNone,
       1,
       nullptr},
      {"a dump's other path",
       {"-f", "-o", "./a.d88", "a.d88", "b.d88"},
       Link::kNone,
       1,
       nullptr},
      {"a link to a dump",
       {"-f", "-o", "link", "a.d88", "b.d88"},
       Link::kSymbolic,
       1,
       nullptr},
      {"a hard link to a dump",
       {"-f", "-o", "link", "a.d88", "b.d88"},
       Link::kHard,
       1,
       nullptr},
      {"a directory",
       {"-f", "-o", "dir", "a.d88", "b.d88"},
       Link::kNone,
       1,
       nullptr},
      {"no such folder",
       {"-o", "none/out.d88", "a.d88", "b.d88"},
       Link::kNone,
       1,
       nullptr},
      {"no such dump",
       {"-o", "new.d88", "a.d88", "none.d88"},
       Link::kNone,
       1,
       nullptr},
      {"a folder as a dump",
       {"-o", "new.d88", "a.d88", "dir"},
       Link::kNone,
       1,
       nullptr},
      {"not the same disk",
       {"-o", "new.d88", "a.d88", "c.d88"},
       Link::kNone,
       1,
       nullptr},
      {"not the same disk, JSON",
       {"--json", "-o", "new.d88", "a.d88", "c.d88"},
       Link::kNone,
       1,
       nullptr},
  };
  // Two equal dumps merged into a fresh name, in a scratch folder of their own: the image every
  // written case must match.
  d88::Bytes merged;
  {
    d88::ScratchDir scratch;
    ASSERT_TRUE(d88::WriteBytes("a.d88", dump));
    ASSERT_TRUE(d88::WriteBytes("b.d88", dump));
    ASSERT_EQ(RunWith({"-o", "m.d88", "a.d88", "b.d88"}).status, 0);
    merged = d88::ReadBytes("m.d88").value_or(d88::Bytes());
    ASSERT_FALSE(merged.empty());
  }
  for (const auto& c : cases) {
    // Each case starts from a fresh folder holding the same files.
    d88::ScratchDir scratch;
    ASSERT_TRUE(d88::WriteBytes("a.d88", dump));
    ASSERT_TRUE(d88::WriteBytes("b.d88", dump));
    ASSERT_TRUE(d88::WriteBytes("c.d88", other));
    ASSERT_TRUE(d88::WriteBytes("out.d88", standing));
    fs::create_directory("dir");
    // "missing" never exists, so the link dangles. Where symlinks cannot be made, every case
    // naming "dangling" is skipped.
    const bool dangling = MakeLink("missing", "dangling", false);
    if (!dangling &&
        std::find(c.args.begin(), c.args.end(), "dangling") != c.args.end()) {
      continue;
    }
    if (c.link != Link::kNone &&
        !MakeLink("a.d88", "link", c.link == Link::kHard)) {
      continue;
    }
    const std::vector<std::string> before = scratch.List();
    // symlink_status makes a dangling link count as standing.
    const bool stood =
        c.written != nullptr && fs::exists(fs::symlink_status(c.written));
    const MergeRun run = RunWith(c.args);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    EXPECT_EQ(run.summary.written, c.written != nullptr) << c.what;
    EXPECT_EQ(d88::ReadBytes("a.d88"), dump) << c.what;
    EXPECT_EQ(d88::ReadBytes("b.d88"), dump) << c.what;
    EXPECT_EQ(d88::ReadBytes("c.d88"), other) << c.what;
    if (c.written == nullptr) {
      // An unchanged listing shows that no ".merging" file was left behind.
      EXPECT_EQ(scratch.List(), before) << c.what;
      EXPECT_EQ(d88::ReadBytes("out.d88"), standing) << c.what;
      // A JSON refusal goes to `out` and not `err`, so either stream may hold the message.
      EXPECT_FALSE(run.err.empty() && run.out.empty()) << c.what;
      continue;
    }
    std::vector<std::string> after = before;
    // A fresh name adds one entry; a replaced name keeps the listing as it was.
    if (!stood) {
      after.push_back(c.written);
      std::sort(after.begin(), after.end());
    }
    EXPECT_EQ(scratch.List(), after) << c.what;
    // With -f, a link at the output name is replaced, not written through.
    EXPECT_FALSE(fs::is_symlink(c.written)) << c.what;
    EXPECT_EQ(d88::ReadBytes(c.written), merged) << c.what;
    EXPECT_EQ(run.summary.output, c.written) << c.what;
    EXPECT_FALSE(run.out.empty()) << c.what;
  }
}

#ifndef _WIN32
// A dump that cannot be mapped, as a FIFO, is read instead, opened once:
// its writer gives its bytes once. The output is what the same bytes in a
// file make.
TEST(MergeCommandTest, ReadsADumpThatCannotBeMapped) {
  d88::ScratchDir scratch;
  d88::Bytes two = Dump(1);
  const d88::Bytes second = Dump(1);
  // b.d88 holds two equal disks and a.d88 only the first, so the second disk comes from b alone.
  two.insert(two.end(), second.begin(), second.end());
  ASSERT_TRUE(d88::WriteBytes("a.d88", Dump(1)));
  ASSERT_TRUE(d88::WriteBytes("b.d88", two));
  ASSERT_EQ(RunWith({"-o", "from-file.d88", "a.d88", "b.d88"}).status, 0);
  // mkfifo returns 0 on success.
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  // Opening a FIFO for writing blocks until a reader opens it, so the writer must run beside
  // RunWith and is joined afterwards.
  std::thread writer([&] {
    std::ofstream out("fifo", std::ios::binary);
    out.write(reinterpret_cast<const char*>(two.data()),
              static_cast<std::streamsize>(two.size()));
  });
  const MergeRun run = RunWith({"-o", "from-fifo.d88", "a.d88", "fifo"});
  writer.join();
  EXPECT_EQ(run.status, 0) << run.err;
  const std::optional<d88::Bytes> merged = d88::ReadBytes("from-file.d88");
  ASSERT_TRUE(merged);
  // two.size() / 2 is one disk, so more than one and a half disks means the second disk is in the
  // output.
  EXPECT_GT(merged->size(), two.size() / 2 * 3 / 2);  // the second disk too
  EXPECT_EQ(d88::ReadBytes("from-fifo.d88"), merged);
}
#endif

TEST(MergeCommandTest, ToldWhatFailedAndWhy) {
  const struct {
    std::vector<std::string> args;
    Language language;
    int status;
    const char* said;  // in the errors
  } cases[] = {
      {{}, Language::kEnglish, 2, "no dump given"},
      {{"a.d88"}, Language::kEnglish, 2, "two dumps or more"},
      {{"-q", "a.d88", "b.d88"}, Language::kEnglish, 2, "unknown option '-q'"},
      {{"a.d88", "b.d88", "-o"}, Language::kEnglish, 2, "-o needs"},
      {{"a.d88", "none.d88"}, Language::kEnglish, 1, "cannot open none.d88"},
      {{"a.d88", "none.d88"},
       Language::kJapanese,
       1,
       "none.d88 をオープンできません"},
      {{"-o", "a.d88", "a.d88", "b.d88"},
       Language::kEnglish,
       1,
       "a.d88 is one of the dumps"},
      {{"-o", "out.d88", "a.d88", "b.d88"},
       Language::kEnglish,
       1,
       "out.d88 exists; -f replaces it"},
      {{"-o", "out.d88", "a.d88", "b.d88"},
       Language::kJapanese,
       1,
       "out.d88 は既にあります"},
      {{"-f", "-o", "dir", "a.d88", "b.d88"},
       Language::kEnglish,
       1,
       "cannot write dir"},
  };
  // Every case fails before writing, so these files stand unchanged for all of them.
  d88::ScratchDir scratch;
  ASSERT_TRUE(d88::WriteBytes("a.d88", Dump(1)));
  ASSERT_TRUE(d88::WriteBytes("b.d88", Dump(1)));
  ASSERT_TRUE(d88::WriteBytes("out.d88", d88::Pattern(10, 1)));
  fs::create_directory("dir");
  for (const auto& c : cases) {
    const MergeRun run = RunWith(c.args, c.language);
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    EXPECT_EQ(run.status, c.status) << line;
    // Each expected phrase is looked for in the errors only.
    EXPECT_NE(run.err.find(c.said), std::string::npos) << line << run.err;
    // The summary flags a usage error exactly when the status is 2.
    EXPECT_EQ(run.summary.usage_error, c.status == 2) << line;
  }
}

}  // namespace
}  // namespace dorvex
