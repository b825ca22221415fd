// Writes the fuzzers' seed corpora, made with the test image builder:
//   make_seeds fuzz/corpus fuzz/merge-corpus
// Each seed of the first is an image of at most 16 KiB: valid data disks,
// several disks, and each kind of damage the reader must survive. Each of
// the second is two or three dumps of the same disks, damaged each its own
// way, as the merge fuzzer takes them.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/d88_builder.h"

namespace {

using d88::Bytes;
using d88::DataDisk;
using d88::Disk;

DataDisk SmallDataDisk(int number) {
  DataDisk disk(number);
  disk.AddFile(0, 1, 1, d88::Pattern(1500, static_cast<uint32_t>(number)));
  disk.AddFile(3, 1, 3, d88::Pattern(10, 99));
  return disk;
}

Disk Damaged(const std::function<void(Disk&)>& damage) {
  Disk disk = SmallDataDisk(1).disk();
  damage(disk);
  return disk;
}

// The merge fuzzer's separator between dumps (fuzz/merge_fuzzer.cpp).
const char kDumpSeparator[] = "\n--dorvex-merge-dump--\n";

// A data disk of one file and a short one, without the sectors its
// directory does not use, so that three dumps fit the merge's seeds.
Disk MergeDisk(int number) {
  Disk disk = SmallDataDisk(number).disk();
  auto& track0 = disk.tracks[0];
  track0.erase(track0.begin(), track0.begin() + 12);  // sectors 1 to 12
  disk.tracks[1].resize(3);  // the file's sectors 1 to 3
  return disk;
}

// Ten good sectors of 128 bytes, no data disk: enough to compare two
// dumps whose data differ throughout.
Disk PlainDisk(uint32_t seed) {
  Disk disk;
  for (int t = 0; t < 2; ++t) {
    disk.FormatTrack(t, 1, 5, 0);
    for (int r = 1; r <= 5; ++r) {
      disk.Write(t, r, 0, d88::Pattern(128, seed + static_cast<uint32_t>(r)));
    }
  }
  return disk;
}

Disk Changed(Disk disk, const std::function<void(Disk&)>& change) {
  change(disk);
  return disk;
}

Bytes Dumps(const std::vector<Bytes>& dumps) {
  Bytes joined;
  for (size_t i = 0; i < dumps.size(); ++i) {
    if (i > 0) {
      joined.insert(joined.end(), kDumpSeparator,
                    kDumpSeparator + sizeof kDumpSeparator - 1);
    }
    joined.insert(joined.end(), dumps[i].begin(), dumps[i].end());
  }
  return joined;
}

// Dumps of MergeDisk(1), each changed as given.
Bytes MergeSeed(const std::vector<std::function<void(Disk&)>>& changes) {
  std::vector<Bytes> dumps;
  for (const auto& change : changes) {
    dumps.push_back(d88::BuildDisk(Changed(MergeDisk(1), change)));
  }
  return Dumps(dumps);
}

void Intact(Disk&) {}

// The sector numbered r of a track, which MergeDisk keeps.
d88::Sector& At(Disk& d, int track, int r) { return *d.FindSector(track, r); }

bool WriteSeeds(const std::string& dir,
                const std::vector<std::pair<std::string, Bytes>>& seeds,
                size_t most) {
  for (const auto& [name, bytes] : seeds) {
    if (bytes.size() > most) {
      std::fprintf(stderr, "make_seeds: %s is over %zu bytes\n", name.c_str(),
                   most);
      return false;
    }
    if (!d88::WriteBytes(dir + "/" + name, bytes)) {
      std::fprintf(stderr, "make_seeds: cannot write %s\n", name.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds DIRECTORY MERGE-DIRECTORY\n");
    return 2;
  }
  const std::vector<std::pair<std::string, Bytes>> seeds = {
      {"data-disk", SmallDataDisk(1).Build()},
      {"two-disks",
       d88::BuildImage({SmallDataDisk(0).disk(), DataDisk(9).disk()})},
      {"foreign-then-data",
       d88::BuildImage({DataDisk(10).disk(), SmallDataDisk(2).disk()})},
      {"size-zero", d88::BuildDisk(Damaged([](Disk& d) { d.disk_size = 0; }))},
      {"size-negative",
       d88::BuildDisk(Damaged([](Disk& d) { d.disk_size = -688; }))},
      {"size-huge",
       d88::BuildDisk(Damaged([](Disk& d) { d.disk_size = 0x7FFFFFFF; }))},
      {"track-negative",
       d88::BuildDisk(Damaged([](Disk& d) { d.track_offsets[1] = -600; }))},
      {"track-beyond",
       d88::BuildDisk(Damaged([](Disk& d) { d.track_offsets[0] = 1 << 20; }))},
      {"counts-wrong", d88::BuildDisk(Damaged([](Disk& d) {
         for (auto& sector : d.tracks[0]) sector.sector_count = 40;
       }))},
      {"count-zero", d88::BuildDisk(Damaged(
                         [](Disk& d) { d.tracks[1][0].sector_count = 0; }))},
      {"data-length-short", d88::BuildDisk(Damaged([](Disk& d) {
         d.tracks[1][1].data.resize(100);
       }))},
      {"data-length-lies", d88::BuildDisk(Damaged([](Disk& d) {
         d.tracks[0][12].data_length = 0xFFFF;
       }))},
      {"marked-and-twin", d88::BuildDisk(Damaged([](Disk& d) {
         d.tracks[1][0].status = 0xB0;
         d.tracks[1][1].deleted = 0x10;
         d.tracks[1].push_back(d.tracks[1][2]);
       }))},
      {"size-code-large",
       d88::BuildDisk(Damaged([](Disk& d) { d.tracks[1][0].n = 30; }))},
      {"entry-sector-6",
       [] {
         DataDisk disk = SmallDataDisk(3);
         disk.SetEntry(1, 6, 1, 2000);
         disk.SetEntry(2, 1, 200, 65535);
         return disk.Build();
       }()},
      {"truncated",
       [] {
         Bytes bytes = SmallDataDisk(4).Build();
         bytes.resize(bytes.size() - 700);
         return bytes;
       }()},
      {"header-only", Bytes(688, 0)},
  };
  const std::vector<std::pair<std::string, Bytes>> merge_seeds = {
      {"repaired",
       MergeSeed({[](Disk& d) { At(d, 1, 1).status = 0xB0; }, Intact})},
      {"track-lost-and-bad",
       MergeSeed({[](Disk& d) {
                    d.tracks.erase(1);
                    At(d, 0, 13).status = 0xA0;
                  },
                  [](Disk& d) { At(d, 0, 14).status = 0xB0; }})},
      {"contested-added-short", MergeSeed({[](Disk& d) {
                                             At(d, 1, 2).data[0] ^= 0xFF;
                                             d.tracks[1].erase(
                                                 d.tracks[1].begin() + 2);
                                           },
                                           [](Disk& d) {
                                             At(d, 1, 2).data[0] ^= 0xFF;
                                             At(d, 1, 1).data.resize(100);
                                           },
                                           Intact})},
      {"still-bad-and-twin",
       MergeSeed({[](Disk& d) { At(d, 1, 1).status = 0xB0; },
                  [](Disk& d) {
                    At(d, 1, 1).status = 0xE0;
                    d.tracks[1].push_back(At(d, 1, 3));
                  },
                  [](Disk& d) {
                    At(d, 1, 1).status = 0xA0;
                    At(d, 1, 2).deleted = 0x10;
                    At(d, 1, 2).status = 0x10;
                  }})},
      {"disks-differ",
       Dumps(
           {d88::BuildImage({MergeDisk(1), MergeDisk(2)}),
            d88::BuildDisk(Changed(
                MergeDisk(1), [](Disk& d) { At(d, 0, 14).status = 0xB0; }))})},
      {"refused",
       Dumps({d88::BuildDisk(PlainDisk(1)), d88::BuildDisk(PlainDisk(100))})},
      {"alone", d88::BuildDisk(MergeDisk(3))},
  };
  // Three dumps of 5 KiB, each as much again to grow by.
  constexpr size_t kMostMergeSeed = 3 * 16384;
  return WriteSeeds(argv[1], seeds, 16384) &&
                 WriteSeeds(argv[2], merge_seeds, kMostMergeSeed)
             ? 0
             : 1;
}
