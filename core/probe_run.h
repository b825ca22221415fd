#ifndef DORVEX_CORE_PROBE_RUN_H_
#define DORVEX_CORE_PROBE_RUN_H_

#include <string>
#include <vector>

#include "core/disk_report.h"
#include "core/probe_json.h"
#include "core/probe_missing.h"
#include "core/run_state.h"

namespace dorvex {

// How the probe looks at each image.
struct ProbeSettings {
  bool summary = false;  // counts only
  std::string
      salvage_dir;  // where failed files' readable parts go; empty: nowhere
  Language language = Language::kEnglish;  // of MISSING.txt
};

// What probing one image gave: its line of JSON, whether it opened, and a
// message for each salvaged file that was not written, naming it.
struct ProbeResult {
  std::string line;
  bool opened = false;
  std::vector<std::string> refusals;
};

// Runs the command on the image at `path` in `run` (its report `report`),
// writing none of the console's files or messages, and gives its line;
// with a salvage directory, also writes the readable part of each failed
// file and a MISSING.txt into DIR/<image file name>/, never over a file.
ProbeResult ProbeImage(RunState& run, DiskReport& report,
                       const std::string& path, const ProbeSettings& settings);

// ProbeImage over the image `source` gives, which `path` only names: the
// same line as for a file of those bytes, its size the source's. A source
// without a reader is the file at `path`, as for ProbeImage. Either way
// `run` is left with no source, for a later run to read what it names.
ProbeResult ProbeImageFrom(RunState& run, DiskReport& report,
                           const std::string& path, const ImageSource& source,
                           const ProbeSettings& settings);

// The same run with no line and nothing salvaged: each disk's report as the
// probe keeps it, pieces and all when `with_pieces`, from which ImageLine
// makes the line. Empty, with `opened` (when given) false, when the image
// cannot be opened.
std::vector<ProbedDisk> ProbeDisks(RunState& run, DiskReport& report,
                                   const std::string& path,
                                   const ImageSource& source, bool with_pieces,
                                   bool* opened = nullptr);

}  // namespace dorvex

#endif  // DORVEX_CORE_PROBE_RUN_H_
