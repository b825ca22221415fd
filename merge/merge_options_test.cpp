/*
 * Table tests for the merge command line and for the default output name. Each case is run through
 * ParseMergeOptions or MergedName and compared field by field, with the arguments or the path
 * shown on any failure. The cases cover options joined to or apart from their values, "--" and "-"
 * taken as dumps, an early return on --help, each usage error, and how names split on '/', '\' and
 * ':' depending on the flag.
 */
#include "merge/merge_options.h"

#include <gtest/gtest.h>

namespace dorvex {
namespace {

using Action = MergeOptions::Action;

// The "--help" case also holds an unknown "-x" after it. It passes because the parse returns at
// --help before reaching "-x".
TEST(MergeOptionsTest, ReadsTheCommandLine) {
  const struct {
    std::vector<std::string> args;
    Action action;
    std::vector<std::string> dumps;
    std::string output;
    bool force, json;
  } cases[] = {
      {{"a", "b"}, Action::kMerge, {"a", "b"}, "", false, false},
      {{"a", "b", "c"}, Action::kMerge, {"a", "b", "c"}, "", false, false},
      {{"-o", "out", "a", "b"},
       Action::kMerge,
       {"a", "b"},
       "out",
       false,
       false},
      {{"a", "-oout", "b"}, Action::kMerge, {"a", "b"}, "out", false, false},
      {{"-f", "--json", "a", "b"}, Action::kMerge, {"a", "b"}, "", true, true},
      {{"--", "-f", "-o"}, Action::kMerge, {"-f", "-o"}, "", false, false},
      {{"-", "b"}, Action::kMerge, {"-", "b"}, "", false, false},
      {{"a", "--help", "-x"}, Action::kHelp, {"a"}, "", false, false},
      {{"--version"}, Action::kVersion, {}, "", false, false},
      // Usage errors:
      {{}, Action::kUsageError, {}, "", false, false},
      {{"a"}, Action::kUsageError, {}, "", false, false},
      {{"-f", "a"}, Action::kUsageError, {}, "", false, false},
      {{"a", "b", "-o"}, Action::kUsageError, {}, "", false, false},
      {{"-o", "", "a", "b"}, Action::kUsageError, {}, "", false, false},
      {{"-x", "a", "b"}, Action::kUsageError, {}, "", false, false},
      {{"--jsonx", "a", "b"}, Action::kUsageError, {}, "", false, false},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    const MergeOptions options = ParseMergeOptions(c.args);
    EXPECT_EQ(options.action, c.action) << line;
    // An error message is required for a usage error and must be absent for every other action.
    EXPECT_EQ(options.error.empty(), c.action != Action::kUsageError) << line;
    // Dumps, output, force and json are checked only for kMerge. For help, version and usage
    // errors these fields are not part of the result.
    if (c.action != Action::kMerge) continue;
    EXPECT_EQ(options.dumps, c.dumps) << line;
    EXPECT_EQ(options.output, c.output) << line;
    EXPECT_EQ(options.force, c.force) << line;
    EXPECT_EQ(options.json, c.json) << line;
  }
}

// The POSIX case "dir.v2\game" shows a backslash taken as part of the name. The whole string is
// then one component, its dot at 3 counts as the extension, and "-merged" lands inside what
// Windows would call a folder.
TEST(MergeOptionsTest, NamesTheOutputAfterTheFirstDump) {
  const struct {
    const char* dump;
    bool backslash;
    const char* merged;
  } cases[] = {
      {"game.d88", false, "game-merged.d88"},
      {"game", false, "game-merged"},
      {"game.tar.d88", false, "game.tar-merged.d88"},
      {".d88", false, ".d88-merged"},
      {"dir.v2/game", false, "dir.v2/game-merged"},
      {"dir/.hidden", false, "dir/.hidden-merged"},
      {"/disks/game.D88", false, "/disks/game-merged.D88"},
      {"dir.v2\\game", false, "dir-merged.v2\\game"},  // one name on POSIX
      {"dir.v2\\game", true, "dir.v2\\game-merged"},
      {"C:\\disks\\game.d88", true, "C:\\disks\\game-merged.d88"},
      {"C:.d88", true, "C:.d88-merged"},
      {"dir.v2/game", true, "dir.v2/game-merged"},
  };
  // The dump is given back on failure, so a failed case can be told apart from the others.
  for (const auto& c : cases) {
    EXPECT_EQ(MergedName(c.dump, c.backslash), c.merged) << c.dump;
  }
}

}  // namespace
}  // namespace dorvex
