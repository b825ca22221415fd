/*
 * Tests the merge of D88 dumps by building small images in memory from Disk values, handing their
 * bytes to Merge, and checking what comes out. FollowsTheRules runs a table of cases, each
 * comparing the merged bytes with an image built from the expected disks, or expecting a refusal,
 * and checking each disk's four counts. Later tests check the per-sector report, the tracks taken
 * from another dump, which disk is refused, reads from hostile images, and a merge of two
 * half-damaged sample dumps that dorvex then extracts. Each test keeps its `images` alive while
 * the merge is used, because Hold passes only each image's address and size.
 */
#include "merge/merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/d88_builder.h"
#include "tests/run_command.h"
#include "tests/sample_image.h"
#include "tests/scratch_dir.h"

namespace dorvex {
namespace {

using d88::Bytes;
using d88::Disk;

constexpr int kTracks = 4;
// Four tracks of four sectors make 16 sectors, the figure that several cases expect as kTracks *
// kSectors.
constexpr int kSectors = 4;

// A disk of four tracks of four 256-byte sectors, each sector's data its
// own, as a dump read without fault gives it.
Disk Intact(const std::string& name = "DUMP") {
  Disk disk;
  disk.name = name;
  disk.media_type = 0x20;
  for (int t = 0; t < kTracks; ++t) {
    disk.FormatTrack(t, 1, kSectors, 1);
    for (int r = 1; r <= kSectors; ++r) {
      // The seed is t * 16 + r, so no two sectors share one: for example, track 1 sector 2 gets 18
      // and track 3 sector 4 gets 52.
      disk.FindSector(t, r)->data = d88::Pattern(256, uint32_t(t * 16 + r));
    }
  }
  return disk;
}

// The same disk with every sector's data another: a dump of another disk.
Disk Other() {
  Disk disk = Intact("OTHER");
  for (auto& [t, sectors] : disk.tracks) {
    for (d88::Sector& sector : sectors) {
      // Offsetting by 1000 gives seeds 1001 to 1052, so none matches a seed that Intact uses, and
      // every sector compares unlike.
      sector.data = d88::Pattern(256, 1000u + uint32_t(t * 16 + sector.r));
    }
  }
  return disk;
}

// FindSector's result is dereferenced unchecked, so the caller must name a sector the disk holds.
d88::Sector& At(Disk& disk, int t, int r) { return *disk.FindSector(t, r); }

// Sector r of track t marked as the controller failed it, its data spoiled.
Disk Spoiled(Disk disk, int t, int r, uint8_t status) {
  At(disk, t, r).status = status;
  // 7777 is not a seed that Intact uses, so the spoiled data differs from the good copy.
  At(disk, t, r).data = d88::Pattern(256, 7777);
  return disk;
}

// Only the first sector numbered r on track t is erased; any other copy stays.
Disk Without(Disk disk, int t, int r) {
  auto& sectors = disk.tracks[t];
  for (auto it = sectors.begin(); it != sectors.end(); ++it) {
    if (it->r == r) {
      sectors.erase(it);
      break;
    }
  }
  return disk;
}

Disk WithoutTrack(Disk disk, int t) {
  disk.tracks.erase(t);
  return disk;
}

// Sector r of track t held a second time at the end of its track, with
// `status` and data of its own.
Disk Twinned(Disk disk, int t, int r, uint8_t status) {
  // The copy keeps the original's header and address; only its status and data differ, and it goes
  // after the track's last sector.
  d88::Sector twin = At(disk, t, r);
  twin.status = status;
  twin.data = d88::Pattern(256, 4242);
  disk.tracks[t].push_back(twin);
  return disk;
}

// The status stays as it was, so the copy is still good but holds other data: the material for the
// contested cases.
Disk Rewritten(Disk disk, int t, int r, uint32_t seed) {
  At(disk, t, r).data = d88::Pattern(256, seed);
  return disk;
}

struct Counts {
  // Aggregate order is repaired, added, still_bad, contested; `{}` expects all four to be zero.
  int repaired = 0, added = 0, still_bad = 0, contested = 0;
};

struct Case {
  std::string name;
  std::vector<std::vector<Disk>> dumps;  // each dump's disks
  std::vector<Disk> expected;            // the merged image's disks
  std::vector<Counts> counts;            // a disk each
  // When true, only the refusal is checked; `expected` and `counts` are left empty.
  bool refused = false;
};

std::vector<Case> Cases() {
  const Disk intact = Intact();
  std::vector<Case> cases;
  cases.push_back({"alike dumps give the same image",
                   {{intact}, {intact}},
                   {intact},
                   {{}}});
  // The base's copy has status 0xB0 and the later one is good, so the later copy's data fills the
  // image and repaired is 1.
  cases.push_back({"a bad copy is repaired from a later dump",
                   {{Spoiled(intact, 1, 2, 0xB0)}, {intact}},
                   {intact},
                   {{1, 0, 0, 0}}});
  cases.push_back({"a good copy is kept over a later bad one",
                   {{intact}, {Spoiled(intact, 1, 2, 0xB0)}},
                   {intact},
                   {{}}});
  {
    // Bad in both: the first dump's copy, its status as it recorded it.
    const Disk a = Spoiled(intact, 1, 2, 0xB0);
    // The expected disk is `a`, so the 0xB0 status is kept, not the 0xE0 of the second dump.
    cases.push_back({"a sector bad in every dump stays bad, the first's",
                     {{a}, {Spoiled(intact, 1, 2, 0xE0)}},
                     {a},
                     {{0, 0, 1, 0}}});
  }
  {
    Disk expected = Without(intact, 2, 3);
    // The added sector sits after sectors 1, 2 and 4 of track 2, not in its place in the intact
    // order.
    expected.tracks[2].push_back(*Disk(intact).FindSector(2, 3));
    cases.push_back({"a sector the base lacks is added at its track's end",
                     {{Without(intact, 2, 3)}, {intact}},
                     {expected},
                     {{0, 1, 0, 0}}});
    // Two later dumps hold the missing sector, yet added stays 1.
    cases.push_back({"a sector two later dumps add is added once",
                     {{Without(intact, 2, 3)}, {intact}, {intact}},
                     {expected},
                     {{0, 1, 0, 0}}});
  }
  // A whole track taken from a later dump adds nothing to the four counts;
  // NamesTheTracksTakenFromAnotherDump checks where it is reported.
  cases.push_back({"a track the base lacks comes whole from a later dump",
                   {{WithoutTrack(intact, 3)}, {intact}},
                   {intact},
                   {{}}});
  {
    // The base's first copy takes the chosen copy's place; its twin stays.
    const Disk a = Twinned(Spoiled(intact, 1, 2, 0xB0), 1, 2, 0x00);
    // Expected: the first copy now holds intact's data, and the twin with status 0 and seed 4242
    // stays after it.
    cases.push_back({"a twin in the base: its first copy is repaired",
                     {{a}, {intact}},
                     {Twinned(intact, 1, 2, 0x00)},
                     {{1, 0, 0, 0}}});
  }
  {
    const Disk a = Spoiled(intact, 1, 2, 0xB0);
    // The later dump holds sector 1/2 twice, so it supplies nothing; the base keeps its bad copy
    // and still_bad is 1.
    cases.push_back({"a twin in a later dump takes no part",
                     {{a}, {Twinned(intact, 1, 2, 0x00)}},
                     {a},
                     {{0, 0, 1, 0}}});
  }
  // Both copies are good but unlike; the first dump's wins and contested is 1.
  cases.push_back({"two good copies that differ: the first dump's",
                   {{intact}, {Rewritten(intact, 0, 3, 5555)}},
                   {intact},
                   {{0, 0, 0, 1}}});
  {
    const Disk b = Rewritten(intact, 0, 3, 5555);
    Disk c = b;
    At(c, 0, 3).density = 0x40;  // the same data under another header
    // b and c hold the same data, two against one, and the result is b itself, header included,
    // not c with density 0x40.
    cases.push_back({"three good copies: the data most hold, from its first",
                     {{intact}, {b}, {c}},
                     {b},
                     {{0, 0, 0, 1}}});
  }
  {
    const Disk b = Rewritten(intact, 0, 3, 5555);
    // The first and third dumps agree, two against one, so intact's data stands.
    cases.push_back({"three good copies: a majority for the first's data",
                     {{intact}, {b}, {intact}},
                     {intact},
                     {{0, 0, 0, 1}}});
  }
  {
    Disk b = intact;
    At(b, 1, 2).status = 0x10;
    At(b, 1, 2).deleted = 0x10;
    // A status of 0x10 counts as a good copy, and the expected disk is b, so the deleted mark
    // comes over with the data.
    cases.push_back({"deleted data is a good copy, its mark taken with it",
                     {{Spoiled(intact, 1, 2, 0xB0)}, {b}},
                     {b},
                     {{1, 0, 0, 0}}});
  }
  {
    Disk a = intact;
    At(a, 1, 2).data.resize(200);
    // 200 bytes where n = 1 expects 256, so the base's copy counts as bad and is repaired from the
    // later dump.
    cases.push_back({"a data length that is not the nominal one is bad",
                     {{a}, {intact}},
                     {intact},
                     {{1, 0, 0, 0}}});
  }
  {
    Disk a = intact;
    At(a, 1, 2).n = 2;  // 256 bytes where 512 are nominal
    Disk expected = a;
    expected.tracks[1].push_back(*Disk(intact).FindSector(1, 2));
    // The base's n = 2 sector and intact's n = 1 sector have different addresses: the base's, 256
    // bytes where 512 are due, stays bad, and intact's is added at the end of track 1.
    cases.push_back({"the size code is part of the address",
                     {{a}, {intact}},
                     {expected},
                     {{0, 1, 1, 0}}});
  }
  {
    // A first header's count of 0 holds no sector: the track is the
    // later dump's.
    Disk a = Rewritten(intact, 1, 1, 999);
    At(a, 1, 1).sector_count = 0;
    // All counts are zero, as when a whole track is missing from the base.
    cases.push_back({"a track whose first count is 0 holds nothing",
                     {{a}, {intact}},
                     {intact},
                     {{}}});
  }
  // The base has one disk and the later dump two, so the second comes whole and gets an entry of
  // its own in counts.
  cases.push_back({"a dump with fewer disks: the others from the later",
                   {{intact}, {intact, Intact("SECOND")}},
                   {intact, Intact("SECOND")},
                   {{}, {}}});
  cases.push_back({"the output takes the base's header",
                   {{Intact("FIRST")}, {Intact("LATER")}},
                   {Intact("FIRST")},
                   {{}}});
  // All 16 sectors compare unlike, so the merge is refused.
  cases.push_back(
      {"another disk is refused", {{intact}, {Other()}}, {}, {}, true});
  // The first disks agree; the refusal comes from the second disk alone.
  cases.push_back({"a later disk of another disk is refused too",
                   {{intact, intact}, {intact, Other()}},
                   {},
                   {},
                   true});
  {
    // Formatted but empty: zeros on both, which says nothing.
    Disk blank = Intact();
    Disk blank_other = Other();
    for (auto& [t, sectors] : blank.tracks) {
      for (d88::Sector& sector : sectors) sector.data.assign(256, 0xE5);
    }
    for (auto& [t, sectors] : blank_other.tracks) {
      for (d88::Sector& sector : sectors) sector.data.assign(256, 0x00);
    }
    cases.push_back({"filler on both sides is not compared",
                     {{blank}, {blank_other}},
                     {blank},
                     {{0, 0, 0, kTracks * kSectors}}});
  }
  {
    // Fewer than 8 sectors compared prove nothing either way.
    Disk small_a = WithoutTrack(WithoutTrack(Intact(), 2), 3);
    Disk small_b = WithoutTrack(WithoutTrack(Other(), 2), 3);
    small_a = WithoutTrack(small_a, 1);
    small_b = WithoutTrack(small_b, 1);
    // Only track 0 is left, four sectors, below the eight that a refusal needs, so each unlike
    // sector is merely contested.
    cases.push_back({"too few sectors to compare are not refused",
                     {{small_a}, {small_b}},
                     {small_a},
                     {{0, 0, 0, 4}}});
  }
  return cases;
}

std::vector<DumpBytes> Hold(const std::vector<Bytes>& images) {
  std::vector<DumpBytes> dumps;
  for (const Bytes& image : images)
    dumps.push_back({image.data(), image.size()});
  return dumps;
}

Bytes Output(const Merge& merge) {
  Bytes out(static_cast<size_t>(merge.size()));
  // The whole image must come back in one call of its full length.
  EXPECT_EQ(merge.Read(0, out.data(), out.size()), out.size());
  return out;
}

TEST(MergeTest, FollowsTheRules) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> images;
    for (const auto& disks : c.dumps) images.push_back(d88::BuildImage(disks));
    const Merge merge(Hold(images));
    // Any refusal at all counts as refused.
    EXPECT_EQ(!merge.refusals().empty(), c.refused);
    if (c.refused) continue;
    EXPECT_EQ(Output(merge), d88::BuildImage(c.expected));
    // One outcome per disk of the merged image, in the order of `expected`.
    ASSERT_EQ(merge.disks().size(), c.counts.size());
    for (size_t k = 0; k < c.counts.size(); ++k) {
      const DiskOutcome& disk = merge.disks()[k];
      EXPECT_EQ(disk.repaired, c.counts[k].repaired) << k;
      EXPECT_EQ(disk.added, c.counts[k].added) << k;
      EXPECT_EQ(disk.still_bad, c.counts[k].still_bad) << k;
      EXPECT_EQ(disk.contested, c.counts[k].contested) << k;
    }
  }
}

// Each dump's copy of a sector, and which was taken, as the report tells.
TEST(MergeTest, TellsWhatEachDumpHeld) {
  const Disk intact = Intact();
  const std::vector<Bytes> images = {
      d88::BuildImage({Spoiled(intact, 1, 2, 0xB0)}),
      d88::BuildImage({Twinned(intact, 1, 2, 0)}),
      d88::BuildImage({WithoutTrack(intact, 1)}), d88::BuildImage({intact})};
  const Merge merge(Hold(images));
  ASSERT_EQ(merge.disks().size(), 1u);
  const DiskOutcome& disk = merge.disks()[0];
  EXPECT_EQ(disk.base, 0);
  // The count covers all 16 sectors, though only sector 1/2 gets an outcome entry.
  EXPECT_EQ(disk.sectors, kTracks * kSectors);
  ASSERT_EQ(disk.outcomes.size(), 1u);
  const SectorOutcome& sector = disk.outcomes[0];
  EXPECT_EQ(sector.track, 1);
  // Track 1 reports as c 0, h 1 for these disks.
  EXPECT_EQ(sector.c, 0);
  EXPECT_EQ(sector.h, 1);
  EXPECT_EQ(sector.r, 2);
  EXPECT_EQ(sector.n, 1);
  EXPECT_TRUE(sector.repaired);
  // Dump 1 holds a good first copy, but its twin makes it kTwin, so the copy is taken from dump 3.
  EXPECT_EQ(sector.taken, 3);
  ASSERT_EQ(sector.copies.size(), 4u);
  EXPECT_EQ(sector.copies[0].state, CopyState::kBad);
  EXPECT_EQ(sector.copies[0].status, 0xB0);
  EXPECT_EQ(sector.copies[1].state, CopyState::kTwin);
  EXPECT_EQ(sector.copies[2].state, CopyState::kMissing);
  EXPECT_EQ(sector.copies[3].state, CopyState::kGood);
  EXPECT_EQ(sector.copies[3].length, 256);
}

TEST(MergeTest, NamesTheTracksTakenFromAnotherDump) {
  const Disk intact = Intact();
  const std::vector<Bytes> images = {d88::BuildImage({WithoutTrack(intact, 3)}),
                                     d88::BuildImage({intact})};
  const Merge merge(Hold(images));
  ASSERT_EQ(merge.disks()[0].origins.size(), 1u);
  EXPECT_EQ(merge.disks()[0].origins[0].track, 3);
  // Track 3 is missing from dump 0 and comes from dump 1.
  EXPECT_EQ(merge.disks()[0].origins[0].base, 1);
}

TEST(MergeTest, SaysWhichDiskOfWhichDumpIsAnother) {
  const Disk intact = Intact();
  const std::vector<Bytes> images = {d88::BuildImage({intact, intact}),
                                     d88::BuildImage({intact, intact}),
                                     d88::BuildImage({intact, Other()})};
  const Merge merge(Hold(images));
  ASSERT_EQ(merge.refusals().size(), 1u);
  const MergeRefusal& refusal = merge.refusals()[0];
  EXPECT_EQ(refusal.position, 2);
  // The refusal names the third dump against dump 0 as the base, all 16 sectors compared and none
  // agreeing.
  EXPECT_EQ(refusal.dump, 2);
  EXPECT_EQ(refusal.base, 0);
  EXPECT_EQ(refusal.compared, kTracks * kSectors);
  EXPECT_EQ(refusal.agreeing, 0);
}

// Hostile dumps: disks of size 0 that repeat, a track table whose entries
// are alike or point into another track's data. No byte of a dump goes
// into the output twice.
TEST(MergeTest, TakesNoByteOfADumpTwice) {
  Disk intact = Intact();
  const Bytes whole = d88::BuildImage({intact});
  std::vector<std::function<void(Disk&)>> spoil = {
      [](Disk& d) { d.disk_size = 0; },
      [](Disk& d) { d.track_offsets[1] = 688; },
      [](Disk& d) { d.track_offsets[2] = 688 + 16 + 100; },
      [](Disk& d) {
        for (int t = 0; t < 164; ++t) d.track_offsets[t] = 688;
      },
      [](Disk& d) { d.tracks[0][0].sector_count = 16; },
  };
  for (size_t i = 0; i < spoil.size(); ++i) {
    Disk a = intact;
    spoil[i](a);
    // The spoiled disk repeats three times in dump 0, beside one whole disk in dump 1.
    const std::vector<Bytes> images = {d88::BuildImage({a, a, a}), whole};
    const Merge merge(Hold(images));
    // The image must stay within both dumps' bytes plus one 688-byte header per output disk.
    EXPECT_LE(merge.size(),
              images[0].size() + images[1].size() + 688 * merge.disks().size())
        << i;
    // Every byte read back in pieces of any size is the same.
    const Bytes out = Output(merge);
    Bytes pieces;
    // 37 bytes keeps the pieces out of step with sector and track boundaries.
    uint8_t buffer[37];
    for (uint64_t at = 0; at < merge.size();) {
      const size_t got = merge.Read(at, buffer, sizeof buffer);
      // A read of zero bytes before the end would otherwise leave this loop running forever.
      ASSERT_GT(got, 0u);
      pieces.insert(pieces.end(), buffer, buffer + got);
      at += got;
    }
    EXPECT_EQ(pieces, out) << i;
  }
}

// Every other sector of every track of `image` marked with a CRC error in
// its data and its bytes spoiled: those of even places or of odd ones.
Bytes Damaged(Bytes image, size_t parity) {
  // Reads `bytes` bytes at `at` as a little-endian number.
  const auto le = [&](size_t at, int bytes) {
    size_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
      value = (value << 8) | image[at + static_cast<size_t>(i)];
    }
    return value;
  };
  // Each disk's size sits at offset 28, and the loop steps by it; a disk needs a full 688-byte
  // header.
  for (size_t disk = 0; disk + 688 <= image.size(); disk += le(disk + 28, 4)) {
    for (size_t t = 0; t < 164; ++t) {
      // Track entries start at offset 32, four bytes each, counted from the disk's start; 0 means
      // no track.
      const size_t entry = le(disk + 32 + 4 * t, 4);
      if (entry == 0) continue;
      size_t at = disk + entry;
      // In each 16-byte sector header, the count is at offset 4, the status at 8 and the data
      // length at 14; the data follows.
      const size_t count = le(at + 4, 2);
      for (size_t i = 0; i < count; ++i) {
        const size_t length = le(at + 14, 2);
        // Parity 0 spoils sectors 0 and 2 of each track, parity 1 spoils 1 and 3, so each sector
        // is good in exactly one dump.
        if (i % 2 == parity) {
          image[at + 8] = 0xB0;
          // Inverting every byte makes certain the data differs from the good copy.
          for (size_t j = 0; j < length; ++j) image[at + 16 + j] ^= 0xFF;
        }
        at += 16 + length;
      }
    }
  }
  return image;
}

// Two dumps of the sample, each with half its sectors bad: the merged image
// gives dorvex every file of the sample, which neither dump gives alone.
TEST(MergeTest, TwoHalfDumpsOfTheSampleGiveItsFiles) {
  const std::vector<Bytes> images = {Damaged(d88::SampleImage(), 0),
                                     Damaged(d88::SampleImage(), 1)};
  const Merge merge(Hold(images));
  ASSERT_TRUE(merge.refusals().empty());
  // Each bad half is repaired from the other, so the result is the sample's own image.
  EXPECT_EQ(Output(merge), d88::SampleImage());
  d88::ScratchDir scratch;
  ASSERT_TRUE(d88::WriteBytes("a.d88", images[0]));
  ASSERT_TRUE(d88::WriteBytes("merged.d88", Output(merge)));
  EXPECT_GT(d88::RunDorvex({"a.d88"}).summary.files_failed, 0);
  // Only the merged image and the extracted files should then remain in the scratch directory.
  std::filesystem::remove("a.d88");
  const d88::CommandResult result = d88::RunDorvex({"merged.d88"});
  EXPECT_EQ(result.summary.files_failed, 0);
  std::vector<std::string> names = {"merged.d88"};
  for (const auto& [name, bytes] : d88::SampleFiles()) {
    names.push_back(name);
    EXPECT_EQ(d88::ReadBytes(name), bytes) << name;
  }
  std::sort(names.begin(), names.end());
  // Both lists are sorted so the comparison ignores order.
  EXPECT_EQ(scratch.List(), names);
}

}  // namespace
}  // namespace dorvex
