// Measures dorvex-merge on three dumps of the benchmark's intact image
// (bench/bench_images.h), each damaged its own way, against cat writing the
// three into one file: each dump read once, the output written once, with
// the page cache warm. Between them the dumps hold a good copy of every
// sector, and one sector that the first dump holds good but different,
// which the two others outvote; so the merged image must be the intact
// image, byte for byte, and its report must count what the damage did.
// It counts what repeats from run to run on any machine under any load:
// the bytes read and written (the kernel's counts for the process), the
// system calls besides reading (strace) and the peak resident memory; and
// it times dorvex-merge, with the text report and with --json, and cat
// alternately and prints medians and the median of each pair of runs'
// ratio.
// Exits 1 when a count misses its budget (bench/merge_budgets.h) or the
// merged image or its report is wrong; a wall-time target missed is
// printed, never a failure. Exits 2 when it cannot measure (no strace).
//   merge_bench [RUNS]
//   merge_bench --dumps DIR   (only writes the dumps, dump1.d88 to dump3.d88)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_images.h"
#include "bench/counting.h"
#include "bench/merge_budgets.h"
#include "image/byte_order.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kDiskHeaderSize = 688;
constexpr int64_t kTrackCount = 164;
constexpr int64_t kSectorHeaderSize = 16;
constexpr size_t kNameLength = 16;
constexpr size_t kMediaTypeOffset = 27;
constexpr size_t kDiskSizeOffset = 28;
constexpr size_t kTrackTableOffset = 32;

const char* MetWord(bool met) { return met ? "met" : "MISSED"; }

// The disks of an image as the builder holds them: name, media type and
// each track's sectors, by the disk sizes, track tables and sector counts.
// The intact image is well formed: nothing here doubts it.
std::vector<d88::Disk> DisksOf(const d88::Bytes& image) {
  std::vector<d88::Disk> disks;
  size_t at = 0;
  while (at + kDiskHeaderSize <= image.size()) {
    const uint8_t* header = image.data() + at;
    d88::Disk disk;
    const uint8_t* name_end =
        std::find(header, header + kNameLength, uint8_t{0});
    disk.name.assign(header, name_end);
    disk.media_type = header[kMediaTypeOffset];
    for (int64_t t = 0; t < kTrackCount; ++t) {
      const int32_t entry = dorvex::DecodeLe32(header + kTrackTableOffset +
                                               4 * static_cast<size_t>(t));
      if (entry == 0) continue;
      std::vector<d88::Sector>& track = disk.tracks[static_cast<int>(t)];
      size_t s = at + static_cast<size_t>(entry);
      const int32_t count = dorvex::DecodeLe16(image.data() + s + 4);
      for (int32_t i = 0; i < count; ++i) {
        const uint8_t* h = image.data() + s;
        d88::Sector sector;
        sector.c = h[0];
        sector.h = h[1];
        sector.r = h[2];
        sector.n = h[3];
        sector.density = h[6];
        sector.deleted = h[7];
        sector.status = h[8];
        const size_t length = static_cast<size_t>(dorvex::DecodeLe16(h + 14));
        sector.data.assign(h + kSectorHeaderSize,
                           h + kSectorHeaderSize + length);
        track.push_back(std::move(sector));
        s += kSectorHeaderSize + length;
      }
    }
    disks.push_back(std::move(disk));
    at += static_cast<size_t>(
        dorvex::DecodeLe32(image.data() + at + kDiskSizeOffset));
  }
  return disks;
}

// What the damage should make the report count.
struct Expected {
  int64_t repaired = 0;
  int64_t contested = 1;
};

// Statuses of a read that failed: an ID's CRC, the data's CRC, no data
// address mark.
constexpr uint8_t kBadStatuses[] = {0xA0, 0xB0, 0xE0};

// The three dumps. Dump d lacks track 1 + 10 d + k % 8 of disk k; every
// fourth sector is damaged in one dump alone, bad or, in a dump that is not
// its track's base, missing. So every sector keeps a good copy, and every
// track's base holds all its sectors in order: the merged tracks are the
// intact ones. One sector more is good in every dump but different in the
// first.
std::vector<d88::Bytes> DamagedDumps(const std::vector<d88::Disk>& intact,
                                     Expected* expected) {
  std::vector<std::vector<d88::Disk>> dumps(kMergeDumps, intact);
  bool contested = false;
  for (size_t k = 0; k < intact.size(); ++k) {
    const int lost_base = 1 + static_cast<int>(k % 8);
    for (const auto& [t, sectors] : intact[k].tracks) {
      // The dump that is the track's base: the first that has the track.
      const size_t base = t == lost_base ? 1 : 0;
      for (size_t i = 0; i < sectors.size(); ++i) {
        const size_t mix = k + static_cast<size_t>(t) + i;
        if ((static_cast<size_t>(t) * 5 + i) % 4 != 0) {
          if (!contested && k == 1 && t > 30 && base == 0) {
            dumps[0][k].tracks[t][i].data[0] ^= 0x5A;
            contested = true;
          }
          continue;
        }
        const size_t d = mix % kMergeDumps;
        // Dropped in a later pass, so that indexes hold meanwhile.
        const bool missing = d != base && mix % 2 == 0;
        d88::Sector& sector = dumps[d][k].tracks[t][i];
        if (missing) {
          sector.status = 0xFF;
          sector.data_length = -2;
        } else {
          sector.status = kBadStatuses[mix % std::size(kBadStatuses)];
          expected->repaired += d == base;
        }
      }
    }
    for (size_t d = 0; d < dumps.size(); ++d) {
      dumps[d][k].tracks.erase(lost_base + 10 * static_cast<int>(d));
    }
  }
  std::vector<d88::Bytes> built;
  for (std::vector<d88::Disk>& disks : dumps) {
    for (d88::Disk& disk : disks) {
      for (auto& [t, sectors] : disk.tracks) {
        sectors.erase(std::remove_if(sectors.begin(), sectors.end(),
                                     [](const d88::Sector& s) {
                                       return s.data_length == -2;
                                     }),
                      sectors.end());
      }
    }
    built.push_back(d88::BuildImage(disks));
  }
  return built;
}

// True when the report (--json) counts what the damage did: every sector
// good, none added, the repairs expected and the one contested sector.
bool ReportRight(const fs::path& report, const Expected& expected) {
  std::ifstream in(report);
  const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
  if (json.is_discarded() || !json.contains("disks")) return false;
  int64_t repaired = 0, added = 0, still_bad = 0, contested = 0;
  for (const auto& disk : json["disks"]) {
    repaired += disk.value("repaired", int64_t{0});
    added += disk.value("added", int64_t{0});
    still_bad += disk.value("still_bad", int64_t{0});
    contested += disk.value("contested", int64_t{0});
  }
  std::printf(
      "report: %lld repaired (%lld expected), %lld added, %lld still bad, "
      "%lld contested\n",
      static_cast<long long>(repaired),
      static_cast<long long>(expected.repaired), static_cast<long long>(added),
      static_cast<long long>(still_bad), static_cast<long long>(contested));
  return repaired == expected.repaired && added == 0 && still_bad == 0 &&
         contested == expected.contested;
}

bool SameBytes(const fs::path& path, const d88::Bytes& bytes) {
  const std::optional<d88::Bytes> read = d88::ReadBytes(path);
  return read && *read == bytes;
}

// Writes the damaged dumps into `dir` as dump1.d88 and on, appending their
// names; returns their size together, or -1 when a write fails.
int64_t WriteDumps(const fs::path& dir, const std::vector<d88::Disk>& disks,
                   Expected* expected, std::vector<std::string>* names) {
  int64_t together = 0;
  const std::vector<d88::Bytes> dumps = DamagedDumps(disks, expected);
  for (size_t d = 0; d < dumps.size(); ++d) {
    names->push_back("dump" + std::to_string(d + 1) + ".d88");
    together += static_cast<int64_t>(dumps[d].size());
    if (!d88::WriteBytes(dir / names->back(), dumps[d])) return -1;
  }
  return together;
}

int Main(int argc, char** argv) {
  Manifest unused;
  const d88::Bytes intact = BuildIntactImage(&unused);
  const std::vector<d88::Disk> disks = DisksOf(intact);
  if (d88::BuildImage(disks) != intact) {
    std::fprintf(stderr, "bench: the intact image does not read back\n");
    return 2;
  }
  Expected expected;
  std::vector<std::string> names;
  if (argc == 3 && std::string(argv[1]) == "--dumps") {
    return WriteDumps(argv[2], disks, &expected, &names) < 0 ? 1 : 0;
  }
  if (std::system("command -v strace >/dev/null 2>&1") != 0) {
    std::fprintf(stderr,
                 "bench: strace is needed to count what CI gates on "
                 "(apt-get install strace)\n");
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const fs::path dir = fs::temp_directory_path() /
                       ("dorvex-merge-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);

  const int64_t together = WriteDumps(dir, disks, &expected, &names);
  if (together < 0) {
    std::fprintf(stderr, "bench: cannot write the dumps\n");
    return 2;
  }
  // The run that the system calls are counted over: the same dumps' first
  // disks alone.
  std::vector<std::string> small_names;
  {
    d88::Bytes one = d88::BuildDisk(disks.front());
    for (int d = 0; d < kMergeDumps; ++d) {
      small_names.push_back("small" + std::to_string(d + 1) + ".d88");
      if (!d88::WriteBytes(dir / small_names.back(), one)) return 2;
    }
  }
  std::printf(
      "dumps: %d of %zu disks, %lld bytes (%.1f MiB) together; the merged "
      "image %zu bytes\n",
      kMergeDumps, disks.size(), static_cast<long long>(together),
      static_cast<double>(together) / (1 << 20), intact.size());
  std::printf("runs: %d of each, alternating\n\n", runs);

  const std::string output = "merged.d88";
  auto merge_args = [&](std::vector<std::string> args,
                        const std::vector<std::string>& inputs) {
    args.insert(args.end(), inputs.begin(), inputs.end());
    return args;
  };
  const auto text = merge_args({MERGE_PATH, "-o", output}, names);
  const auto json = merge_args({MERGE_PATH, "--json", "-o", output}, names);
  const auto small =
      merge_args({MERGE_PATH, "-o", "small-merged.d88"}, small_names);
  const auto cat = merge_args({"/bin/cat"}, names);

  // The outputs first, which also warms the page cache.
  bool right = true;
  const fs::path report = dir / "report.json";
  Finish(Start(json, dir, report), MERGE_PATH);
  if (!SameBytes(dir / output, intact)) {
    std::printf("merged image: not the intact image: WRONG\n");
    right = false;
  }
  if (!ReportRight(report, expected)) {
    std::printf("report: not what the damage did: WRONG\n");
    right = false;
  }
  fs::remove(dir / output);
  Spawn(cat, dir, dir / "cat.d88");

  // The counts, each of a run of its own.
  const fs::path text_report = dir / "report.txt";
  const Run counted = Finish(Start(text, dir, text_report), MERGE_PATH);
  const int64_t written_budget =
      static_cast<int64_t>(intact.size() + fs::file_size(text_report));
  fs::remove(dir / output);
  const Timed cat_run = Spawn(cat, dir, dir / "cat.d88");
  const long calls = CountSyscalls(text, dir, dir);
  fs::remove(dir / output);
  const long base = CountSyscalls(small, dir, dir);
  const long rss = PeakRssKiB(text, dir);
  fs::remove(dir / output);
  const Timing with_text =
      TimeAgainstCat(text, cat, runs, dir, dir / "cat.d88", dir / output);
  const Timing with_json =
      TimeAgainstCat(json, cat, runs, dir, dir / "cat.d88", dir / output);
  fs::remove_all(dir);

  const int64_t output_writes =
      (static_cast<int64_t>(intact.size()) + kMergeWriteChunk - 1) /
      kMergeWriteChunk;
  const int64_t report_bytes =
      written_budget - static_cast<int64_t>(intact.size());
  const long calls_budget = base + static_cast<long>(output_writes) - 1 +
                            kMergeCallsADump * kMergeDumps + kMergeCallsPlan +
                            static_cast<long>(report_bytes / kMergeHeapStep);
  const int64_t read_budget = kMergeReadSlack;
  const long rss_budget =
      static_cast<long>(together / 1024) + kMergeRssOverDumpsKiB;
  const bool calls_met = calls <= calls_budget;
  const bool read_met =
      counted.bytes_read >= 0 && counted.bytes_read <= read_budget;
  const bool written_met =
      counted.bytes_written >= 0 && counted.bytes_written <= written_budget;
  const bool rss_met = rss >= 0 && rss <= rss_budget;

  std::printf("%-22s %10s %14s %12s %12s\n", "", "median ms", "system calls",
              "bytes read", "written");
  std::printf("%-22s %10.1f %14ld %12lld %12lld\n", "dorvex-merge",
              with_text.program_ms, calls,
              static_cast<long long>(counted.bytes_read),
              static_cast<long long>(counted.bytes_written));
  std::printf("%-22s %10.1f\n", "dorvex-merge --json", with_json.program_ms);
  std::printf("%-22s %10.1f %14s %12lld %12lld\n", "cat", with_text.cat_ms, "",
              static_cast<long long>(cat_run.bytes_read),
              static_cast<long long>(cat_run.bytes_written));
  std::printf("  each run, merge/cat ms:%s\n", with_text.each.c_str());
  std::printf("  each run, --json/cat ms:%s\n", with_json.each.c_str());
  std::printf(
      "  system calls     %ld, %ld over a run on the first disks alone %ld "
      "(budget <= %ld: %ld a dump, %ld for the plan, one each %lld bytes of "
      "report, a write each %lld bytes of output): %s\n",
      calls, calls - base, base, calls_budget, kMergeCallsADump,
      kMergeCallsPlan, static_cast<long long>(kMergeHeapStep),
      static_cast<long long>(kMergeWriteChunk), MetWord(calls_met));
  std::printf(
      "  bytes read       %lld, %.3f passes over the dumps (budget <= %lld: "
      "the dumps mapped, never read): %s\n",
      static_cast<long long>(counted.bytes_read),
      static_cast<double>(counted.bytes_read) / static_cast<double>(together),
      static_cast<long long>(read_budget), MetWord(read_met));
  std::printf(
      "  bytes written    %lld (budget <= %lld: the image and the report "
      "once): %s\n",
      static_cast<long long>(counted.bytes_written),
      static_cast<long long>(written_budget), MetWord(written_met));
  std::printf(
      "  peak RSS         %ld KiB (budget <= %ld KiB: the dumps and %ld "
      "KiB): %s\n",
      rss, rss_budget, kMergeRssOverDumpsKiB, MetWord(rss_met));
  std::printf(
      "  wall time ratio  %.3f, %.3f with --json, medians of the runs' "
      "(target <= %.2f, not a gate): %s, %s\n\n",
      with_text.ratio, with_json.ratio, kMergeWallTarget,
      with_text.ratio <= kMergeWallTarget ? "met" : "missed",
      with_json.ratio <= kMergeWallTarget ? "met" : "missed");

  const bool met = calls_met && read_met && written_met && rss_met && right;
  return ReportVerdict(met, started);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::Main(argc, argv); }
