#ifndef DORVEX_MERGE_MERGE_COMMAND_H_
#define DORVEX_MERGE_MERGE_COMMAND_H_

#include <string>

#include "core/messages.h"
#include "core/probe_missing.h"

namespace dorvex {

// What a run of dorvex-merge did, for the window it may hold open.
struct MergeSummary {
  bool usage_error = false;
  std::string output;    // the output's name, once the dumps were read
  bool written = false;  // the output stands complete under that name
};

// The whole of dorvex-merge: `argv` holds the program name and the
// arguments (UTF-8). Reads the dumps whole, merges them and writes the
// output beside (or, with -f, over) what stands, through a new file in the
// output's folder renamed into place: a failure leaves nothing behind. The
// report goes to `out`, errors to `err`, as UTF-8 text in `language` (a
// Windows console takes it through its own interface). Returns 0 when the
// image was written, 1 when it was not, 2 for a usage error.
int RunMerge(int argc, const char* const* argv, const MessageStream& out,
             const MessageStream& err, Language language,
             MergeSummary* summary = nullptr);

// For a console window made for this run alone, which closes when the
// program ends (a drop onto dorvex-merge.exe): says where the image went,
// or what to drop, then waits for Enter.
void HoldMergeWindow(const MergeSummary& summary, const MessageStream& out,
                     const MessageStream& err, Language language);

}  // namespace dorvex

#endif  // DORVEX_MERGE_MERGE_COMMAND_H_
