// Merges two or three dumps cut from one input and checks that what the
// merge says and writes holds together: the image it reads out, whole or a
// few odd bytes at a time, is laid as D88 (each disk's size and track
// table agree with its tracks, each header's sector count with its track)
// and is no longer than the dumps plus a disk header a disk; each disk's
// counts are its sectors' outcomes; merging the image with itself gives it
// back; and the reports, text and JSON, are made without fault.
//
// The input is the dumps with kSeparator between them: one dump alone is
// merged with itself, and a third separator on is part of the third dump.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "image/byte_order.h"
#include "image/disk_image.h"
#include "merge/file_states.h"
#include "merge/merge.h"
#include "merge/merge_report.h"

namespace {

using dorvex::CopyState;
using dorvex::DiskImage;
using dorvex::DumpBytes;
using dorvex::Merge;

// Long and odd enough that no image the seeds start from holds it by
// chance.
const char kSeparator[] = "\n--dorvex-merge-dump--\n";
constexpr size_t kSeparatorLength = sizeof kSeparator - 1;
constexpr size_t kMostDumps = 3;

constexpr int64_t kDiskHeaderSize = DiskImage::kDiskHeaderSize;
constexpr int64_t kTrackCount = DiskImage::kTrackCount;
constexpr int64_t kSectorHeaderSize = DiskImage::kSectorHeaderSize;
constexpr int64_t kDiskSizeOffset = 28;
constexpr int64_t kTrackTableOffset = 32;
constexpr int64_t kSectorCountOffset = 4;
constexpr int64_t kDataLengthOffset = 14;

// Reads that start and end at every kind of place: inside a sector header,
// across one, across a disk header.
constexpr size_t kOddReads[] = {1, 15, 16, 17, 687, 689, 4097};

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "merge does not hold: %s\n", what);
  std::abort();
}

std::vector<DumpBytes> DumpsOf(const uint8_t* data, size_t size) {
  std::vector<DumpBytes> dumps;
  const uint8_t* const end = data + size;
  const uint8_t* from = data;
  while (dumps.size() + 1 < kMostDumps) {
    const uint8_t* at =
        std::search(from, end, kSeparator, kSeparator + kSeparatorLength);
    if (at == end) break;
    dumps.push_back({from, static_cast<uint64_t>(at - from)});
    from = at + kSeparatorLength;
  }
  dumps.push_back({from, static_cast<uint64_t>(end - from)});
  if (dumps.size() == 1) dumps.push_back(dumps.front());
  return dumps;
}

std::vector<uint8_t> ReadWhole(const Merge& merge) {
  std::vector<uint8_t> image(static_cast<size_t>(merge.size()));
  Check(merge.Read(0, image.data(), image.size()) == image.size(),
        "the whole image read in one");
  uint8_t past = 0;
  Check(merge.Read(merge.size(), &past, 1) == 0, "nothing past the end");
  return image;
}

void CheckOddReads(const Merge& merge, const std::vector<uint8_t>& image) {
  std::vector<uint8_t> chunk(
      *std::max_element(std::begin(kOddReads), std::end(kOddReads)));
  size_t at = 0;
  for (size_t i = 0; at < image.size(); ++i) {
    const size_t wanted = kOddReads[i % std::size(kOddReads)];
    const size_t got = merge.Read(at, chunk.data(), wanted);
    Check(got == std::min(wanted, image.size() - at),
          "a read short only at the end");
    Check(std::memcmp(chunk.data(), image.data() + at, got) == 0,
          "odd reads give the whole read's bytes");
    at += got;
  }
}

// Walks the image as D88 and checks each disk's layout against its
// outcome: returns nothing, aborts on the first fault.
void CheckLayout(const Merge& merge, const std::vector<uint8_t>& image) {
  const int64_t size = static_cast<int64_t>(image.size());
  int64_t disk_at = 0;
  for (const dorvex::DiskOutcome& disk : merge.disks()) {
    Check(disk_at + kDiskHeaderSize <= size, "a disk header a disk");
    const uint8_t* header = image.data() + disk_at;
    const int64_t disk_size = dorvex::DecodeLe32(header + kDiskSizeOffset);
    Check(disk_size >= kDiskHeaderSize && disk_at + disk_size <= size,
          "the disk size within the image");
    // The tracks lie back to back after the header, in track order.
    int64_t next = kDiskHeaderSize;
    int32_t sectors = 0;
    for (int64_t t = 0; t < kTrackCount; ++t) {
      const int64_t entry =
          dorvex::DecodeLe32(header + kTrackTableOffset + 4 * t);
      if (entry == 0) continue;
      Check(entry == next && entry < disk_size,
            "each track where the one before ends, inside the disk");
      int64_t at = disk_at + entry;
      const int64_t disk_end = disk_at + disk_size;
      Check(at + kSectorHeaderSize <= disk_end, "a track's first header");
      const int32_t count =
          dorvex::DecodeLe16(image.data() + at + kSectorCountOffset);
      Check(count > 0, "a track of sectors");
      for (int32_t i = 0; i < count; ++i) {
        Check(at + kSectorHeaderSize <= disk_end, "a sector header inside");
        const uint8_t* sector = image.data() + at;
        Check(dorvex::DecodeLe16(sector + kSectorCountOffset) == count,
              "every header's count its track's");
        at +=
            kSectorHeaderSize + dorvex::DecodeLe16(sector + kDataLengthOffset);
        Check(at <= disk_end, "a sector's data inside");
      }
      next = at - disk_at;
      sectors += count;
    }
    Check(next == disk_size, "the disk ends with its last track");
    Check(sectors == disk.sectors, "the sectors counted the sectors laid");
    disk_at += disk_size;
  }
  Check(disk_at == size, "the disks fill the image");
}

// The dump that is the base of `track` of `disk`.
int32_t TrackBase(const dorvex::DiskOutcome& disk, int32_t track) {
  for (const dorvex::TrackOrigin& origin : disk.origins) {
    if (origin.track == track) return origin.base;
  }
  return disk.base;
}

void CheckOutcomes(const Merge& merge, size_t dump_count) {
  const int32_t dumps = static_cast<int32_t>(dump_count);
  Check(merge.disks().size() <= static_cast<size_t>(DiskImage::kMaxDisks),
        "at most the disks a dump holds");
  for (size_t k = 0; k < merge.disks().size(); ++k) {
    const dorvex::DiskOutcome& disk = merge.disks()[k];
    Check(disk.position == static_cast<int32_t>(k + 1), "positions in order");
    Check(disk.has.size() == dump_count && disk.base >= 0 &&
              disk.base < dumps && disk.has[static_cast<size_t>(disk.base)],
          "a base that has the disk");
    for (int32_t d = 0; d < disk.base; ++d) {
      Check(!disk.has[static_cast<size_t>(d)], "the first that has it");
    }
    int32_t last_track = -1;
    for (const dorvex::TrackOrigin& origin : disk.origins) {
      Check(origin.track > last_track && origin.track < kTrackCount &&
                origin.base > disk.base && origin.base < dumps,
            "origins a later dump's, in track order");
      last_track = origin.track;
    }
    int32_t repaired = 0, added = 0, still_bad = 0, contested = 0;
    last_track = 0;
    for (const dorvex::SectorOutcome& s : disk.outcomes) {
      Check(s.track >= last_track && s.track < kTrackCount,
            "outcomes in output order");
      last_track = s.track;
      Check(s.repaired || s.added || s.still_bad || s.contested,
            "an outcome only for a sector something happened to");
      Check(!(s.repaired && s.added), "repaired or added, not both");
      Check(s.copies.size() == dump_count && s.taken >= 0 && s.taken < dumps,
            "a copy a dump, one taken");
      const CopyState taken = s.copies[static_cast<size_t>(s.taken)].state;
      if (s.still_bad) {
        Check(taken == CopyState::kBad && s.good == 0 && s.agreeing == 0,
              "still bad: a bad copy taken, no good one");
      } else {
        Check(taken == CopyState::kGood && s.agreeing >= 1 &&
                  s.agreeing <= s.good && s.good <= dumps,
              "a good copy taken, held by the most");
      }
      Check(!s.contested || s.good >= 2, "contested between good copies");
      const CopyState base =
          s.copies[static_cast<size_t>(TrackBase(disk, s.track))].state;
      Check(!s.added || base == CopyState::kMissing,
            "added: the base lacks it");
      Check(!s.repaired || base == CopyState::kBad,
            "repaired: the base's copy bad");
      repaired += s.repaired;
      added += s.added;
      still_bad += s.still_bad;
      contested += s.contested;
    }
    Check(repaired == disk.repaired && added == disk.added &&
              still_bad == disk.still_bad && contested == disk.contested,
          "the disk's counts its outcomes'");
    Check(disk.outcomes.size() <= static_cast<size_t>(disk.sectors) &&
              disk.repaired + disk.added <= disk.sectors,
          "counts within the sectors");
  }
  for (const dorvex::MergeRefusal& refusal : merge.refusals()) {
    Check(refusal.position >= 1 &&
              refusal.position <= static_cast<int32_t>(merge.disks().size()),
          "a refusal of a disk position");
    const dorvex::DiskOutcome& disk =
        merge.disks()[static_cast<size_t>(refusal.position - 1)];
    Check(refusal.base == disk.base && refusal.dump > disk.base &&
              refusal.dump < dumps,
          "a refusal of a later dump");
    Check(refusal.compared >= 8 && 2 * refusal.agreeing < refusal.compared,
          "a refusal of fewer than half agreeing");
  }
}

void CheckReports(const Merge& merge, const std::vector<DumpBytes>& dumps) {
  const std::vector<std::string> paths = {"first.d88", "second.d88",
                                          "third.d88"};
  const std::vector<std::string> named(paths.begin(),
                                       paths.begin() + dumps.size());
  const std::string output = "merged.d88";
  if (!merge.refusals().empty()) {
    Check(
        !dorvex::RefusalText(merge, named, dorvex::Language::kEnglish).empty(),
        "a refusal told");
    const auto json = nlohmann::json::parse(
        dorvex::ReportJson(merge, nullptr, named, output, false), nullptr,
        false);
    Check(!json.is_discarded(), "the refusal's JSON");
    return;
  }
  const dorvex::MergeFiles files = dorvex::FilesOf(merge, dumps, named);
  Check(files.opened.size() == dumps.size(), "a run a dump");
  for (const dorvex::MergedFile& file : files.files) {
    Check(file.dumps.size() == dumps.size() && file.position >= 1 &&
              file.position <= static_cast<int32_t>(merge.disks().size()),
          "a file of a disk position, a state a dump");
  }
  for (const dorvex::Language language :
       {dorvex::Language::kEnglish, dorvex::Language::kJapanese}) {
    Check(!dorvex::ReportText(merge, files, named, output, language).empty(),
          "a text report");
  }
  const std::string json =
      dorvex::ReportJson(merge, &files, named, output, true);
  Check(!json.empty() && json.back() == '\n', "one JSON line");
  Check(!nlohmann::json::parse(json, nullptr, false).is_discarded(),
        "the report's JSON");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<DumpBytes> dumps = DumpsOf(data, size);
  const Merge merge(dumps);
  uint64_t together = 0;
  for (const DumpBytes& dump : dumps) together += dump.size;
  Check(merge.size() <= together + static_cast<uint64_t>(kDiskHeaderSize) *
                                       merge.disks().size(),
        "no byte of a dump laid twice");
  const std::vector<uint8_t> image = ReadWhole(merge);
  CheckOddReads(merge, image);
  CheckLayout(merge, image);
  CheckOutcomes(merge, dumps.size());

  // The image is what the merge would make of it alone, and of it twice.
  const DumpBytes again{image.data(), image.size()};
  const Merge twice(std::vector<DumpBytes>{again, again});
  Check(twice.refusals().empty() && twice.size() == image.size() &&
            ReadWhole(twice) == image,
        "the image merged with itself is itself");

  CheckReports(merge, dumps);
  return 0;
}
