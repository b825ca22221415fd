/*
 * Turns the merge command's arguments into a MergeOptions and works out the output's default name.
 * ParseMergeOptions walks the arguments once, left to right. Help, version and each usage error
 * return at once, so whatever follows them is never read. MergedName only rewrites a path string
 * and touches no file.
 */
#include "merge/merge_options.h"

namespace dorvex {

const char kMergeUsage[] =
    "Usage: dorvex-merge [OPTIONS] DUMP DUMP [DUMP...]\n"
    "Writes one D88 image from two or more dumps of the same disks, taking\n"
    "the best copy of every sector, and reports what that rescued. The\n"
    "dumps are given in order of preference; none of them is changed.\n"
    "\n"
    "  -o OUT     write the image to OUT (default: beside the first dump,\n"
    "             its name with -merged before the extension)\n"
    "  -f         replace OUT when it exists\n"
    "  --json     print the report as one JSON object\n"
    "  --help     print this and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Exit status: 0 when the image was written, 1 when a dump cannot be\n"
    "read, the dumps are not of the same disks or the image cannot be\n"
    "written (nothing is then left behind), 2 for a usage error.\n";

namespace {

// Only `action` and `error` are set. The caller must not use the other fields, since they keep
// their defaults and any dumps read so far are dropped.
MergeOptions UsageError(std::string error) {
  MergeOptions options;
  options.action = MergeOptions::Action::kUsageError;
  options.error = std::move(error);
  return options;
}

}  // namespace

// Options and dumps may be mixed in any order. The dump count is judged only after the whole line
// has been read.
MergeOptions ParseMergeOptions(const std::vector<std::string>& args) {
  MergeOptions options;
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An argument of one character, "-" included, is a dump, and so is everything after "--". That
    // is why "-" alone is taken as a dump's name.
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      options.dumps.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--help" || arg == "-h") {
      options.action = MergeOptions::Action::kHelp;
      return options;
    } else if (arg == "--version") {
      options.action = MergeOptions::Action::kVersion;
      return options;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "-f" || arg == "--force") {
      options.force = true;
    } else if (arg.rfind("-o", 0) == 0) {
      const bool joined = arg.size() > 2;
      if (!joined && i + 1 >= args.size()) {
        return UsageError("-o needs a file name");
      }
      options.output = joined ? arg.substr(2) : args[++i];
      // An empty name, as from -o "", is a usage error, because an empty `output` means the
      // default name beside the first dump.
      if (options.output.empty()) return UsageError("-o needs a file name");
    } else {
      return UsageError("unknown option '" + arg + "'");
    }
  }
  if (options.dumps.size() < 2) {
    return UsageError(options.dumps.empty()
                          ? "no dump given"
                          : "a merge needs two dumps or more");
  }
  return options;
}

// Example on Windows: in "C:\disks\game.d88" the last separator is at 8, so the name starts at 9.
// The last dot is at 13, past that, so the result is "C:\disks\game-merged.d88".
std::string MergedName(const std::string& dump, bool backslash_separates) {
  size_t name = 0;  // where the last component starts
  for (size_t i = 0; i < dump.size(); ++i) {
    const char c = dump[i];
    if (c == '/' || (backslash_separates && (c == '\\' || c == ':'))) {
      name = i + 1;
    }
  }
  // Example: "dir.v2/game" has its name starting at 7 and its only dot at 3. The dot is moved to
  // the end, and the result is "dir.v2/game-merged".
  size_t dot = dump.rfind('.');
  // A dot that starts the name (".d88") or lies before it is no extension.
  if (dot == std::string::npos || dot <= name) dot = dump.size();
  return dump.substr(0, dot) + "-merged" + dump.substr(dot);
}

}  // namespace dorvex
