// Prints the JSON report of each of the merge's test cases, one line a
// case, for the check of the report's schema; or writes each case's dumps,
// for the page's merge to be checked against dorvex-merge on them:
//   merge_reports
//   merge_reports --write DIR
// Each case is merged as dorvex-merge merges it; a refused one reports no
// files and is not written. --write makes DIR/<case>/<case>-<n>.d88 for
// dump n (from 1), the names the reports give them.

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "merge/merge_report.h"
#include "tests/merge_cases.h"

namespace {

std::string DumpName(const d88::MergeCase& c, size_t i) {
  return c.name + "-" + std::to_string(i + 1) + ".d88";
}

bool WriteCases(const std::filesystem::path& dir) {
  for (const d88::MergeCase& c : d88::MergeCases()) {
    std::error_code error;
    std::filesystem::create_directories(dir / c.name, error);
    if (error) return false;
    for (size_t i = 0; i < c.dumps.size(); ++i) {
      if (!d88::WriteBytes(dir / c.name / DumpName(c, i), c.dumps[i])) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
    if (WriteCases(argv[2])) return 0;
    std::cerr << "merge_reports: cannot write the cases into " << argv[2]
              << "\n";
    return 1;
  }
  if (argc != 1) {
    std::cerr << "usage: merge_reports [--write DIR]\n";
    return 2;
  }
  for (const d88::MergeCase& c : d88::MergeCases()) {
    std::vector<dorvex::DumpBytes> dumps;
    std::vector<std::string> paths;
    for (const d88::Bytes& bytes : c.dumps) {
      dumps.push_back(dorvex::DumpBytes{bytes.data(), bytes.size()});
      paths.push_back(DumpName(c, paths.size()));
    }
    const dorvex::Merge merge(dumps);
    const std::string output = c.name + "-merged.d88";
    if (!merge.refusals().empty()) {
      std::cout << dorvex::ReportJson(merge, nullptr, paths, output, false);
      continue;
    }
    const dorvex::MergeFiles files = dorvex::FilesOf(merge, dumps, paths);
    std::cout << dorvex::ReportJson(merge, &files, paths, output, true);
  }
  return 0;
}
