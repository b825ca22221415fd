// Measures dorvex-probe over two collections of generated images
// (bench/bench_images.h) against cat reading the same files, with the page
// cache warm: 1,000 small images (data disks, disks that are not data
// disks, damaged images and files that are not D88 at all), then 600
// larger ones (64-disk images, whole dumps, damaged dumps);
// `dorvex-probe --summary -j 1`, and the same on every core.
// It counts what repeats from run to run on any machine under any load:
// the bytes read (the kernel's count for the process), the system calls
// for each image besides reading it (strace), and the peak resident
// memory; and it times the probe and cat alternately and prints medians
// and the median of each pair of runs' ratio.
// Exits 1 when a count misses its budget (bench/probe_budgets.h) or the
// output is not one line for each image; a wall-time target missed is
// printed, never a failure. Exits 2 when it cannot measure (no strace).
//   probe_bench [RUNS]
//   probe_bench --collection DIR         (only writes the small collection)
//   probe_bench --large-collection DIR   (only writes the larger one)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_images.h"
#include "bench/counting.h"
#include "bench/probe_budgets.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

const char* MetWord(bool met) { return met ? "met" : "MISSED"; }

// True when `output` holds one JSON object a line, one for each image, in
// their order.
bool OutputRight(const fs::path& output,
                 const std::vector<CollectionImage>& images) {
  std::ifstream in(output);
  std::string line;
  size_t seen = 0;
  while (std::getline(in, line)) {
    if (seen >= images.size() || line.empty() || line.front() != '{' ||
        line.back() != '}' ||
        line.find("\"" + images[seen].name + "\"") == std::string::npos) {
      return false;
    }
    ++seen;
  }
  return seen == images.size();
}

// The peak memory of one run and its budget, printed.
struct Peak {
  const char* what;
  long kib;
  long budget_kib;
};

// One collection the benchmark measures, and its budgets.
struct Collection {
  const char* what;
  const char* subdir;
  std::vector<CollectionImage> (*write)(const std::string& dir, int count);
  int count;
  long rss_budget_kib;       // with -j 1, --summary or whole
  long rss_a_thread_kib;     // each thread more
  long rss_whole_extra_kib;  // a whole line's more, with -j 1
};

// Writes `collection` into `scratch`, measures the probe on it against cat
// and prints what it found. True when every count is within its budget and
// every output right.
bool Measure(const Collection& collection, int runs, const fs::path& scratch) {
  const fs::path dir = scratch / collection.subdir;
  fs::create_directories(dir);
  const std::vector<CollectionImage> images =
      collection.write(dir.string(), collection.count);
  if (images.empty()) {
    std::fprintf(stderr, "bench: cannot write the collection\n");
    std::exit(2);
  }
  int64_t bytes = 0, headers = 0;
  for (const CollectionImage& image : images) {
    bytes += image.size;
    headers += image.disk_headers;
  }
  std::printf("%s: %zu images, %lld bytes (%.1f MiB), %lld disks\n",
              collection.what, images.size(), static_cast<long long>(bytes),
              static_cast<double>(bytes) / (1 << 20),
              static_cast<long long>(headers));
  std::printf("runs: %d of each, alternating\n\n", runs);

  // Every program runs in the collection's directory, on the images by
  // name, in name order.
  std::vector<std::string> names;
  for (const CollectionImage& image : images) names.push_back(image.name);
  auto on = [&](std::vector<std::string> args, bool every_image) {
    if (every_image) {
      args.insert(args.end(), names.begin(), names.end());
    } else {
      args.push_back(names.front());
    }
    return args;
  };
  const auto summary = on({PROBE_PATH, "--summary", "-j", "1"}, true);
  const auto summary_one = on({PROBE_PATH, "--summary", "-j", "1"}, false);
  const auto summary_two = on({PROBE_PATH, "--summary", "-j", "2"}, true);
  const auto summary_cores = on({PROBE_PATH, "--summary"}, true);
  const auto full = on({PROBE_PATH, "-j", "1"}, true);
  const auto cat = on({"/bin/cat"}, true);

  // The output first, which also warms the page cache.
  bool right = true;
  int64_t summary_bytes = 0;
  const std::pair<const char*, const std::vector<std::string>*> outputs[] = {
      {"--summary -j 1", &summary},
      {"--summary", &summary_cores},
      {"-j 1", &full}};
  for (const auto& [what, args] : outputs) {
    const fs::path output = scratch / "output.jsonl";
    Finish(Start(*args, dir, output), PROBE_PATH);
    if (args == &summary) {
      summary_bytes = static_cast<int64_t>(fs::file_size(output));
    }
    if (!OutputRight(output, images)) {
      std::printf("output of %s: not one line for each image: WRONG\n", what);
      right = false;
    }
  }
  Spawn(cat, dir);

  const Timed read = Spawn(summary, dir);
  const Timed cat_read = Spawn(cat, dir);
  const long calls = CountSyscalls(summary, dir, scratch);
  const long base = CountSyscalls(summary_one, dir, scratch);
  const long rss = collection.rss_budget_kib;
  const Peak peaks[] = {
      {"--summary -j 1", PeakRssKiB(summary, dir), rss},
      {"-j 1", PeakRssKiB(full, dir), rss + collection.rss_whole_extra_kib},
      {"--summary -j 2", PeakRssKiB(summary_two, dir),
       rss + collection.rss_a_thread_kib}};
  const Timing one = TimeAgainstCat(summary, cat, runs, dir);
  const Timing cores = TimeAgainstCat(summary_cores, cat, runs, dir);
  fs::remove_all(dir);

  const long more_images = static_cast<long>(images.size()) - 1;
  const long line_writes =
      static_cast<long>(summary_bytes / kProbeOutputBuffer);
  const long calls_budget =
      base + kProbeCallsAnImage * more_images + line_writes + kProbeCallsHeap;
  const int64_t read_budget =
      bytes + kProbeDiskHeaderBytes * headers + kProbeReadSlack;
  const bool calls_met = calls <= calls_budget;
  const bool read_met = read.bytes_read >= 0 && read.bytes_read <= read_budget;
  bool rss_met = true;
  for (const Peak& peak : peaks) {
    rss_met = rss_met && peak.kib >= 0 && peak.kib <= peak.budget_kib;
  }

  std::printf("%-22s %10s %14s %12s\n", "", "median ms", "system calls",
              "bytes read");
  std::printf("%-22s %10.1f %14ld %12lld\n", "probe --summary -j 1",
              one.program_ms, calls, static_cast<long long>(read.bytes_read));
  std::printf("%-22s %10.1f\n", "probe --summary", cores.program_ms);
  std::printf("%-22s %10.1f %14s %12lld\n", "cat", one.cat_ms, "",
              static_cast<long long>(cat_read.bytes_read));
  std::printf("  each run, -j 1/cat ms:%s\n", one.each.c_str());
  std::printf("  each run, every core/cat ms:%s\n", cores.each.c_str());
  std::printf(
      "  system calls     %ld, %.3f an image more than one image's %ld "
      "(budget <= %ld: %ld an image: open, look, close; a write each %ld "
      "bytes of output; %ld for the heap): %s\n",
      calls,
      static_cast<double>(calls - base) / static_cast<double>(more_images),
      base, calls_budget, kProbeCallsAnImage, kProbeOutputBuffer,
      kProbeCallsHeap, MetWord(calls_met));
  std::printf(
      "  bytes read       %lld, %.3f passes over the images (budget <= %lld: "
      "1 pass, %lld bytes a disk header, %lld more): %s\n",
      static_cast<long long>(read.bytes_read),
      static_cast<double>(read.bytes_read) / static_cast<double>(bytes),
      static_cast<long long>(read_budget),
      static_cast<long long>(kProbeDiskHeaderBytes),
      static_cast<long long>(kProbeReadSlack), MetWord(read_met));
  for (const Peak& peak : peaks) {
    std::printf("  peak RSS         %ld KiB, %s (budget <= %ld KiB): %s\n",
                peak.kib, peak.what, peak.budget_kib,
                MetWord(peak.kib >= 0 && peak.kib <= peak.budget_kib));
  }
  std::printf(
      "  wall time ratio  %.3f with -j 1, %.3f on every core, medians of the "
      "runs' (target <= %.2f, not a gate): %s, %s\n\n",
      one.ratio, cores.ratio, kProbeWallTarget,
      one.ratio <= kProbeWallTarget ? "met" : "missed",
      cores.ratio <= kProbeWallTarget ? "met" : "missed");
  return calls_met && read_met && rss_met && right;
}

int Main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--collection") {
    return WriteCollection(argv[2], kCollectionImages).empty() ? 1 : 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--large-collection") {
    return WriteLargeCollection(argv[2], kLargeCollectionImages).empty() ? 1
                                                                         : 0;
  }
  if (std::system("command -v strace >/dev/null 2>&1") != 0) {
    std::fprintf(stderr,
                 "bench: strace is needed to count what CI gates on "
                 "(apt-get install strace)\n");
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const fs::path scratch = fs::temp_directory_path() /
                           ("dorvex-probe-bench-" + std::to_string(getpid()));
  // One collection at a time, so that the disk holds one.
  const Collection collections[] = {
      {"collection", "collection", WriteCollection, kCollectionImages,
       kProbeRssBudgetKiB, kProbeRssAThreadKiB, 0},
      {"larger collection", "larger", WriteLargeCollection,
       kLargeCollectionImages, kProbeRssBudgetKiB, kProbeRssAThreadKiB,
       kProbeRssWholeLineKiB}};
  bool met = true;
  for (const Collection& collection : collections) {
    met = Measure(collection, runs, scratch) && met;
  }
  fs::remove_all(scratch);
  return ReportVerdict(met, started);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::Main(argc, argv); }
