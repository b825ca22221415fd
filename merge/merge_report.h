#ifndef DORVEX_MERGE_MERGE_REPORT_H_
#define DORVEX_MERGE_MERGE_REPORT_H_

#include <string>
#include <vector>

#include "core/probe_missing.h"
#include "merge/file_states.h"
#include "merge/merge.h"

namespace dorvex {

// What the merge rescued, in UTF-8 lines: the output's head line; then for
// each disk its base, its sector count and how many sectors were repaired,
// added, still bad and contested, a line for each such sector (what each
// dump held, which copy was taken), the tracks whose base is another dump,
// and each file of `files` on that disk with its state in each dump and in
// the output. `paths` name the dumps, `output` the image written.
std::string ReportText(const Merge& merge, const MergeFiles& files,
                       const std::vector<std::string>& paths,
                       const std::string& output, Language language);

// All of ReportText's content as one JSON object and a newline (see
// docs/merge.schema.json), each dump named by its argument's position from
// 1 and its path; with the refusals, and `files` null when there are any.
// Paths that are not UTF-8 get U+FFFD for their stray bytes.
std::string ReportJson(const Merge& merge, const MergeFiles* files,
                       const std::vector<std::string>& paths,
                       const std::string& output, bool written);

// For a merge that refused, one UTF-8 line a refusal: which disk of which
// dump is not a dump of the same disk as its base's, and the count of
// sectors compared and agreeing.
std::string RefusalText(const Merge& merge,
                        const std::vector<std::string>& paths,
                        Language language);

// What one dump held of a sector, in words: "missing", "good", "a CRC error
// in its data", "short data (100 of 256 bytes)"... `n` is the address's
// size code.
std::string CopyWords(const SectorCopy& copy, uint8_t n, Language language);

}  // namespace dorvex

#endif  // DORVEX_MERGE_MERGE_REPORT_H_
