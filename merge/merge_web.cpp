// The browser's way into the merge, beside the console's (merge_main.cpp):
// what a page (or Node.js) calls on the WebAssembly build, which exports
// these functions by name. The page has the dumps' bytes, not files: it
// copies each dump once into room the module makes for it, and takes the
// merged image out once, a part at a time, so that the module holds the
// dumps, the plan and one part, never the image whole. The report is the
// console's own, made by the same code, with each dump named as the page
// names it.
//
// One merge at a time: dorvex_merge_begin starts one and forgets the last,
// dorvex_merge_end frees what it held.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/probe_missing.h"
#include "merge/file_states.h"
#include "merge/merge.h"
#include "merge/merge_options.h"
#include "merge/merge_report.h"

namespace {

// The merged image leaves the module this many bytes at a time.
constexpr size_t kPartBytes = size_t{1} << 20;

// A dump larger than this cannot be addressed by the page's 32-bit module
// anyway; above it the room is refused before any is asked for.
constexpr double kMaxDumpBytes = 2147483647.0;

struct Dump {
  std::string name;
  uint8_t* bytes = nullptr;  // malloc'd, so that a failure is a null
  size_t size = 0;
  bool given = false;
};

// A merge under way, and what it made; its Merge reads from `dumps`.
struct MergeState {
  std::vector<Dump> dumps;
  std::unique_ptr<dorvex::Merge> merge;
  std::vector<std::string> names;
  std::string output;
  dorvex::MergeFiles files;  // for a merge that was not refused
  std::string json;
  std::string text;
  std::unique_ptr<uint8_t[]> part;
};

MergeState* g_merge = nullptr;

void Forget() {
  if (g_merge == nullptr) return;
  for (Dump& dump : g_merge->dumps) std::free(dump.bytes);
  delete g_merge;
  g_merge = nullptr;
}

bool Merged() { return g_merge != nullptr && g_merge->merge != nullptr; }

}  // namespace

extern "C" {

// Starts a merge of `count` dumps, forgetting any earlier one. Returns 1;
// 0 when `count` is below 2 (nothing to merge) or there is no memory.
int dorvex_merge_begin(int count) {
  Forget();
  if (count < 2) return 0;
  g_merge = new (std::nothrow) MergeState;
  if (g_merge == nullptr) return 0;
  g_merge->dumps.resize(static_cast<size_t>(count));
  return 1;
}

// Makes room for dump `index` (from 0, in order of preference), `size`
// bytes, under `name` (its file name: the report's name for it), and
// returns the room's address, for the page to copy the dump into. Returns
// 0 (a null) when there is no merge begun, `index` is out of range or
// there is no memory for it.
uint8_t* dorvex_merge_dump(int index, const char* name, double size) {
  if (g_merge == nullptr || Merged() || index < 0 ||
      static_cast<size_t>(index) >= g_merge->dumps.size() || !(size >= 0) ||
      size > kMaxDumpBytes) {
    return nullptr;
  }
  Dump& dump = g_merge->dumps[static_cast<size_t>(index)];
  std::free(dump.bytes);
  dump = Dump();
  dump.size = static_cast<size_t>(size);
  // malloc(0) may give a null; an empty dump still needs an address.
  dump.bytes =
      static_cast<uint8_t*>(std::malloc(dump.size > 0 ? dump.size : 1));
  if (dump.bytes == nullptr) return nullptr;
  dump.name = name != nullptr ? name : "";
  dump.given = true;
  return dump.bytes;
}

// Merges the dumps given, as dorvex-merge does, into an image named
// `output` (empty: dorvex-merge's name beside the first dump), and makes
// the report: JSON as --json prints it, and words. Returns 0 when merged,
// 1 when refused (the dumps are not of the same disks: there is no image),
// -1 when a dump was not given or it was run already.
int dorvex_merge_run(const char* output) {
  if (g_merge == nullptr || Merged()) return -1;
  MergeState& state = *g_merge;
  std::vector<dorvex::DumpBytes> bytes;
  for (const Dump& dump : state.dumps) {
    if (!dump.given) return -1;
    bytes.push_back({dump.bytes, dump.size});
    state.names.push_back(dump.name);
  }
  state.output =
      output != nullptr && output[0] != '\0'
          ? output
          : dorvex::MergedName(state.names[0], dorvex::kBackslashSeparates);
  state.merge = std::make_unique<dorvex::Merge>(bytes);
  if (!state.merge->refusals().empty()) {
    state.json = dorvex::ReportJson(*state.merge, nullptr, state.names,
                                    state.output, false);
    return 1;
  }
  state.files = dorvex::FilesOf(*state.merge, bytes, state.names);
  state.json = dorvex::ReportJson(*state.merge, &state.files, state.names,
                                  state.output, true);
  return 0;
}

// The merged image's name, as the report gives it ("" before a run).
const char* dorvex_merge_output() {
  return Merged() ? g_merge->output.c_str() : "";
}

// The merged image's length in bytes; 0 before a run or when refused.
double dorvex_merge_size() {
  if (!Merged() || !g_merge->merge->refusals().empty()) return 0;
  return static_cast<double>(g_merge->merge->size());
}

// Copies the image's bytes from `offset` on, as many as the part holds,
// into the part; returns the count copied, 0 at the image's end, when there
// is no image or no memory for the part. The part's address comes from
// dorvex_merge_part, once a read has made it.
int dorvex_merge_read(double offset) {
  if (dorvex_merge_size() <= 0 || !(offset >= 0) ||
      offset >= dorvex_merge_size()) {
    return 0;
  }
  if (g_merge->part == nullptr) {
    g_merge->part.reset(new (std::nothrow) uint8_t[kPartBytes]);
    if (g_merge->part == nullptr) return 0;
  }
  return static_cast<int>(g_merge->merge->Read(
      static_cast<uint64_t>(offset), g_merge->part.get(), kPartBytes));
}
const uint8_t* dorvex_merge_part() {
  return g_merge != nullptr ? g_merge->part.get() : nullptr;
}

// The report as JSON, UTF-8, ending in a newline, and its length in bytes
// ("" before a run).
const char* dorvex_merge_json() {
  return Merged() ? g_merge->json.c_str() : "";
}
int dorvex_merge_json_length() {
  return Merged() ? static_cast<int>(g_merge->json.size()) : 0;
}

// The report in words as dorvex-merge prints it, in English (`japanese`
// 0) or Japanese (1): for a refused merge, the lines that say why. Its
// length in bytes then comes from dorvex_merge_text_length.
const char* dorvex_merge_text(int japanese) {
  if (!Merged()) return "";
  const dorvex::Language language =
      japanese != 0 ? dorvex::Language::kJapanese : dorvex::Language::kEnglish;
  MergeState& state = *g_merge;
  state.text = state.merge->refusals().empty()
                   ? dorvex::ReportText(*state.merge, state.files, state.names,
                                        state.output, language)
                   : dorvex::RefusalText(*state.merge, state.names, language);
  return state.text.c_str();
}
int dorvex_merge_text_length() {
  return Merged() ? static_cast<int>(g_merge->text.size()) : 0;
}

// Frees the dumps, the plan and the report.
void dorvex_merge_end() { Forget(); }

}  // extern "C"
