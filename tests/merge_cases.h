#ifndef DORVEX_TESTS_MERGE_CASES_H_
#define DORVEX_TESTS_MERGE_CASES_H_

// Sets of dumps of the same disks, each with one thing the merge must
// rescue, tell or refuse: the report's tests and its schema's check share
// them.

#include <string>
#include <vector>

#include "tests/d88_builder.h"

namespace d88 {

struct MergeCase {
  std::string name;  // as "repaired"
  std::vector<Bytes> dumps;
};

// repaired, added, failed-in-both, twin, contested, deleted-good,
// short-data, fewer-disks, track-from-later, refused. Every dump holds data
// disk 1 with files 102 (7 sectors from sector 1 of track 2) and 103 (2
// sectors on track 4), but for what each case changes.
std::vector<MergeCase> MergeCases();

}  // namespace d88

#endif  // DORVEX_TESTS_MERGE_CASES_H_
