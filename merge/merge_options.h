#ifndef DORVEX_MERGE_MERGE_OPTIONS_H_
#define DORVEX_MERGE_MERGE_OPTIONS_H_

#include <string>
#include <vector>

namespace dorvex {

// What a merge's command line asks for.
struct MergeOptions {
  enum class Action { kMerge, kHelp, kVersion, kUsageError };
  Action action = Action::kMerge;
  std::string error;   // for kUsageError: what is wrong
  std::string output;  // -o; empty: beside the first dump
  bool force = false;  // -f: an existing output may be replaced
  bool json = false;
  std::vector<std::string> dumps;
};

// Reads `args` (the arguments after the program name): -o OUT, -f, --json,
// --help, --version, then the dumps; "--" ends the options. Fewer than two
// dumps, an unknown option or -o without a name is a usage error.
MergeOptions ParseMergeOptions(const std::vector<std::string>& args);

// The output's name when none is given: beside `dump`, its name with
// "-merged" before the extension of its last component ("a/game.d88" gives
// "a/game-merged.d88"); a leading dot is no extension. `backslash_separates`:
// '\' and a drive's ':' end a folder's name too, as on Windows.
std::string MergedName(const std::string& dump, bool backslash_separates);

// Whether this host's paths take '\' as a separator.
#ifdef _WIN32
constexpr bool kBackslashSeparates = true;
#else
constexpr bool kBackslashSeparates = false;
#endif

// What --help prints.
extern const char kMergeUsage[];

}  // namespace dorvex

#endif  // DORVEX_MERGE_MERGE_OPTIONS_H_
