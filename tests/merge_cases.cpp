/*
 * Builds the merge test cases. Each case starts from dumps that Dump makes alike and changes one
 * sector or track in some of them. Case then builds the disks into image bytes in the order given,
 * so dump n of a case is its n-th disk. Because equal seeds give equal bytes, the dumps of a case
 * differ only where its block changes them.
 */
#include "tests/merge_cases.h"

#include <utility>

namespace d88 {

namespace {

constexpr uint8_t kDataCrcError = 0xB0;
constexpr uint8_t kDeletedData = 0x10;

// With the default seed 1, every dump of a case holds the same file contents. The second file's
// seed follows the first's, so Dump(11) differs from Dump(1) in both files.
DataDisk Dump(uint32_t seed = 1) {
  DataDisk disk(1);
  disk.AddFile(2, 2, 1, Pattern(7 * 1024, seed));
  disk.AddFile(3, 4, 1, Pattern(2 * 1024, seed + 1));
  return disk;
}

// Drops sector r of `track`.
void Drop(DataDisk& disk, int track, int r) {
  // Only the first sector whose record is r is removed; a track without one is left as it is.
  std::vector<Sector>& sectors = disk.disk().tracks[track];
  for (size_t i = 0; i < sectors.size(); ++i) {
    if (sectors[i].r == r) {
      sectors.erase(sectors.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

MergeCase Case(std::string name, std::vector<DataDisk> disks) {
  MergeCase c;
  c.name = std::move(name);
  for (const DataDisk& disk : disks) c.dumps.push_back(disk.Build());
  return c;
}

}  // namespace

std::vector<MergeCase> MergeCases() {
  std::vector<MergeCase> cases;
  {
    DataDisk a = Dump(), b = Dump();
    a.disk().FindSector(2, 2)->status = kDataCrcError;
    cases.push_back(Case("repaired", {a, b}));
  }
  {
    DataDisk a = Dump(), b = Dump();
    Drop(a, 2, 2);
    cases.push_back(Case("added", {a, b}));
  }
  {
    DataDisk a = Dump(), b = Dump();
    Drop(a, 2, 2);
    Drop(b, 2, 1);
    cases.push_back(Case("failed-in-both", {a, b}));
  }
  {
    DataDisk a = Dump(), b = Dump();
    a.disk().FindSector(2, 2)->status = kDataCrcError;
    // b gets a second copy of sector 2, appended after the last sector of track 2, while a's
    // sector 2 is marked with a data CRC error.
    b.disk().tracks[2].push_back(*b.disk().FindSector(2, 2));
    cases.push_back(Case("twin", {a, b}));
  }
  {
    DataDisk a = Dump(), b = Dump(), c = Dump();
    // Only b's sector 3 holds other bytes, so a and c agree against it.
    b.disk().FindSector(2, 3)->data = Pattern(1024, 99);
    cases.push_back(Case("contested", {a, b, c}));
  }
  {
    DataDisk a = Dump(), b = Dump();
    a.disk().FindSector(2, 2)->status = kDataCrcError;
    b.disk().FindSector(2, 2)->status = kDeletedData;
    b.disk().FindSector(2, 2)->deleted = kDeletedData;
    cases.push_back(Case("deleted-good", {a, b}));
  }
  {
    DataDisk a = Dump(), b = Dump();
    a.disk().FindSector(2, 2)->data.resize(512);
    cases.push_back(Case("short-data", {a, b}));
  }
  {
    DataDisk a = Dump(), b = Dump();
    DataDisk second(2);
    second.AddFile(0, 2, 1, Pattern(1024, 5));
    MergeCase c = Case("fewer-disks", {a, b});
    // Dump 2 is rebuilt to hold b and then a data disk numbered 2, so dump 1 holds one disk and
    // dump 2 holds two.
    c.dumps[1] = BuildImage({b.disk(), second.disk()});
    cases.push_back(std::move(c));
  }
  {
    DataDisk a = Dump(), b = Dump();
    // a's dump loses track 3 whole, so only b holds it.
    a.disk().tracks.erase(3);
    cases.push_back(Case("track-from-later", {a, b}));
  }
  cases.push_back(Case("refused", {Dump(1), Dump(11)}));
  return cases;
}

}  // namespace d88
