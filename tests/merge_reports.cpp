// Prints the JSON report of each of the merge's test cases, one line a
// case, for the check of the report's schema:
//   merge_reports
// Each case is merged as dorvex-merge merges it; a refused one reports no
// files and is not written.

#include <iostream>
#include <string>
#include <vector>

#include "merge/merge_report.h"
#include "tests/merge_cases.h"

int main() {
  for (const d88::MergeCase& c : d88::MergeCases()) {
    std::vector<dorvex::DumpBytes> dumps;
    std::vector<std::string> paths;
    for (const d88::Bytes& bytes : c.dumps) {
      dumps.push_back(dorvex::DumpBytes{bytes.data(), bytes.size()});
      paths.push_back(c.name + "-" + std::to_string(paths.size() + 1) + ".d88");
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
