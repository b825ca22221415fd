#include "merge/merge.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

#include "image/byte_order.h"
#include "image/disk_image.h"

namespace dorvex {

namespace {

constexpr int32_t kDiskHeaderSize = DiskImage::kDiskHeaderSize;
constexpr int32_t kTrackCount = DiskImage::kTrackCount;
constexpr int32_t kMaxDisks = DiskImage::kMaxDisks;
constexpr int32_t kSectorHeaderSize = DiskImage::kSectorHeaderSize;

// Disk header fields: what the output keeps of its base's header comes
// before the disk size.
constexpr int32_t kKeptHeaderBytes = 28;
constexpr int32_t kDiskSizeOffset = 28;
constexpr int32_t kTrackTableOffset = 32;
static_assert(kTrackTableOffset + 4 * kTrackCount == kDiskHeaderSize,
              "the track table ends the disk header");

// Sector header fields.
constexpr int32_t kSectorCountOffset = 4;
constexpr int32_t kDeletedOffset = 7;
constexpr int32_t kStatusOffset = 8;
constexpr int32_t kDataLengthOffset = 14;

// Statuses of a read that ended normally: 0x10 records deleted data, and
// the mark travels with the copy.
constexpr uint8_t kStatusNormal = 0x00;
constexpr uint8_t kStatusDeleted = 0x10;

// A sector count and a data length are 16 bits wide.
constexpr int32_t kMaxSectorsPerTrack = 65535;
// The largest size code whose nominal length a 16-bit length can hold.
constexpr int32_t kLargestHeldSizeCode = 9;

constexpr int64_t kMaxDiskSize = std::numeric_limits<int32_t>::max();

void EncodeLe16(uint32_t value, uint8_t* p) {
  p[0] = static_cast<uint8_t>(value & 0xFF);
  p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void EncodeLe32(int32_t value, uint8_t* p) {
  const uint32_t u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>((u >> (8 * i)) & 0xFF);
}

// One sector as a dump holds it: where its header lies, its address as a
// key, its data length and whether it is a good copy.
struct Copy {
  uint64_t at = 0;
  uint32_t key = 0;
  int32_t length = 0;
  bool good = false;
};

uint32_t KeyOf(const uint8_t* header) {
  return (uint32_t{header[0]} << 24) | (uint32_t{header[1]} << 16) |
         (uint32_t{header[2]} << 8) | uint32_t{header[3]};
}

bool IsGood(const uint8_t* header, int32_t length) {
  const uint8_t status = header[kStatusOffset];
  const int32_t n = header[3];
  if (status != kStatusNormal && status != kStatusDeleted) return false;
  return n <= kLargestHeldSizeCode && length == (128 << n);
}

// Whether `length` bytes at `p` are all one value: a formatter's filler.
bool IsFiller(const uint8_t* p, int32_t length) {
  for (int32_t i = 1; i < length; ++i) {
    if (p[i] != p[0]) return false;
  }
  return true;
}

// Where the disks of one dump lie, found as the extraction finds them.
struct DiskIndex {
  int32_t count = 0;
  int64_t offsets[kMaxDisks] = {};
};

DiskIndex IndexDisks(const DumpBytes& dump) {
  DiskIndex index;
  int64_t offset = 0;
  while (index.count < kMaxDisks) {
    if (static_cast<uint64_t>(offset) + kDiskHeaderSize > dump.size) break;
    index.offsets[index.count++] = offset;
    offset += DecodeLe32(dump.bytes + offset + kDiskSizeOffset);
    if (offset < 0 || offset > std::numeric_limits<int32_t>::max()) break;
  }
  return index;
}

// The byte ranges of a dump that earlier walks took: a walk that meets one
// ends, so that no byte of a dump goes into the output twice however its
// disks and tracks overlap.
class TakenRanges {
 public:
  bool Overlaps(uint64_t from, uint64_t to) const {
    auto next = ranges_.upper_bound(from);
    if (next != ranges_.end() && next->first < to) return true;
    if (next == ranges_.begin()) return false;
    return std::prev(next)->second > from;
  }
  void Take(uint64_t from, uint64_t to) {
    if (from < to) ranges_.emplace(from, to);
  }

 private:
  std::map<uint64_t, uint64_t> ranges_;  // start to end, disjoint
};

// One dump's selected disk: where it lies and its track table.
struct DumpDisk {
  bool present = false;
  int64_t base = 0;
  int32_t size = 0;
  int64_t end = 0;  // where its bytes end: its size's, or the file's
  const uint8_t* header = nullptr;
};

DumpDisk DiskOf(const DumpBytes& dump, const DiskIndex& index, int32_t k) {
  DumpDisk disk;
  if (k >= index.count) return disk;
  disk.present = true;
  disk.base = index.offsets[k];
  disk.header = dump.bytes + disk.base;
  disk.size = DecodeLe32(disk.header + kDiskSizeOffset);
  const int64_t end = disk.base + disk.size;
  const int64_t file_end = static_cast<int64_t>(dump.size);
  disk.end = std::min(end, file_end);
  return disk;
}

// Walks track `t` of `disk` as the dump records it into `copies`: from
// the table entry that passes the extraction's track check, the first
// header's sector count of sectors, each header then its data, ending
// early where one would leave the disk or the file or meet bytes that an
// earlier walk took.
void WalkTrack(const DumpBytes& dump, const DumpDisk& disk, int32_t t,
               TakenRanges& taken, std::vector<Copy>& copies) {
  copies.clear();
  if (!disk.present) return;
  const int32_t entry = DecodeLe32(disk.header + kTrackTableOffset + 4 * t);
  if (entry == 0 || entry > disk.size) return;
  const int64_t start = disk.base + entry;
  if (start < 0) return;
  int64_t at = start;
  int32_t count = 0;
  for (int32_t i = 0; i == 0 || i < count; ++i) {
    if (at < disk.base || at + kSectorHeaderSize > disk.end) break;
    const uint8_t* header = dump.bytes + at;
    const int32_t length = DecodeLe16(header + kDataLengthOffset);
    const int64_t next = at + kSectorHeaderSize + length;
    if (next > disk.end) break;
    if (taken.Overlaps(static_cast<uint64_t>(at), static_cast<uint64_t>(next)))
      break;
    if (i == 0) {
      count = DecodeLe16(header + kSectorCountOffset);
      if (count == 0) break;
    }
    copies.push_back(Copy{static_cast<uint64_t>(at), KeyOf(header), length,
                          IsGood(header, length)});
    at = next;
  }
  taken.Take(static_cast<uint64_t>(start), static_cast<uint64_t>(at));
}

// Where each address occurs in one dump's copy of a track, sorted by
// address and then by place, so that every question about an address is a
// binary search however many sectors a hostile track holds.
class AddressIndex {
 public:
  static constexpr int32_t kNone = -1;

  void Make(const std::vector<Copy>& copies) {
    sorted_.clear();
    for (size_t i = 0; i < copies.size(); ++i) {
      sorted_.emplace_back(copies[i].key, static_cast<int32_t>(i));
    }
    std::sort(sorted_.begin(), sorted_.end());
  }
  // How many copies of `key` the track holds.
  int32_t Count(uint32_t key) const {
    const auto range = Range(key);
    return static_cast<int32_t>(range.second - range.first);
  }
  // The place of the first copy of `key`, or kNone.
  int32_t First(uint32_t key) const {
    const auto range = Range(key);
    return range.first == range.second ? kNone : range.first->second;
  }

 private:
  using Entry = std::pair<uint32_t, int32_t>;
  std::pair<std::vector<Entry>::const_iterator,
            std::vector<Entry>::const_iterator>
  Range(uint32_t key) const {
    const auto by_key = [](const Entry& a, const Entry& b) {
      return a.first < b.first;
    };
    return std::equal_range(sorted_.begin(), sorted_.end(), Entry{key, 0},
                            by_key);
  }

  std::vector<Entry> sorted_;
};

}  // namespace

Merge::Merge(std::vector<DumpBytes> dumps) : dumps_(std::move(dumps)) {
  Plan();
}

namespace {

constexpr size_t kNoDump = static_cast<size_t>(-1);

// What the planning of one track works in, kept from track to track so
// that its vectors are allocated once.
struct TrackWork {
  std::vector<std::vector<Copy>> walks;  // a dump each
  std::vector<AddressIndex> index;
  // Each dump's copy that takes part for the address at hand, or kNone.
  std::vector<int32_t> part;
  // The output track: whose copy each sector is, and whether the rules
  // choose it (an address's slot) or it stays as the base has it (a twin).
  struct Slot {
    size_t dump;
    size_t copy;
    bool chosen;
  };
  std::vector<Slot> slots;
};

// The chosen copy of one address among the copies that take part.
struct Choice {
  size_t taken = kNoDump;
  int32_t agreeing = 0;  // good copies that hold its data
  int32_t good = 0;
  bool taken_good = false;
  bool contested = false;
};

}  // namespace

namespace {

const uint8_t* DataOf(const std::vector<DumpBytes>& dumps, size_t dump,
                      const Copy& copy) {
  return dumps[dump].bytes + copy.at + kSectorHeaderSize;
}

// Counts, for each later dump, the sectors compared with the disk's base
// and those that agree.
void CompareWithBase(const std::vector<DumpBytes>& dumps,
                     const std::vector<std::vector<Copy>>& walks,
                     const std::vector<AddressIndex>& index, size_t disk_base,
                     std::vector<int32_t>& compared,
                     std::vector<int32_t>& agreeing) {
  // Over the addresses both hold once with good copies, filler left out.
  for (const Copy& mine : walks[disk_base]) {
    if (!mine.good || index[disk_base].Count(mine.key) != 1) continue;
    for (size_t d = disk_base + 1; d < walks.size(); ++d) {
      if (index[d].Count(mine.key) != 1) continue;
      const Copy& theirs =
          walks[d][static_cast<size_t>(index[d].First(mine.key))];
      if (!theirs.good) continue;
      const uint8_t* a = DataOf(dumps, disk_base, mine);
      const uint8_t* b = DataOf(dumps, d, theirs);
      if (IsFiller(a, mine.length) && IsFiller(b, theirs.length)) continue;
      ++compared[d];
      if (std::memcmp(a, b, static_cast<size_t>(mine.length)) == 0) {
        ++agreeing[d];
      }
    }
  }
}

// Lays out the output track's slots in `work`.
void SlotTrack(TrackWork& work, size_t track_base) {
  // The base's sectors in its order: the first copy of each address is
  // that address's slot, a later one stays as the base has it.
  work.slots.clear();
  const std::vector<Copy>& base_walk = work.walks[track_base];
  for (size_t i = 0; i < base_walk.size(); ++i) {
    const bool first = work.index[track_base].First(base_walk[i].key) ==
                       static_cast<int32_t>(i);
    work.slots.push_back({track_base, i, first});
  }
  // Then each address a later dump holds once and the base lacks, where
  // the first dump to hold it once has it.
  const auto added_before = [&](size_t d, uint32_t key) {
    for (size_t e = track_base + 1; e < d; ++e) {
      if (work.index[e].Count(key) == 1) return true;
    }
    return false;
  };
  for (size_t d = track_base + 1; d < work.walks.size(); ++d) {
    for (size_t i = 0; i < work.walks[d].size(); ++i) {
      const uint32_t key = work.walks[d][i].key;
      if (work.index[d].Count(key) != 1 ||
          work.index[track_base].Count(key) > 0 || added_before(d, key)) {
        continue;
      }
      work.slots.push_back({d, i, true});
    }
  }
  if (work.slots.size() > static_cast<size_t>(kMaxSectorsPerTrack)) {
    work.slots.resize(static_cast<size_t>(kMaxSectorsPerTrack));
  }
}

// The chosen copy among those that `part` says take part.
Choice Choose(const std::vector<DumpBytes>& dumps,
              const std::vector<std::vector<Copy>>& walks,
              const std::vector<int32_t>& part) {
  const auto copy_of = [&](size_t d) -> const Copy& {
    return walks[d][static_cast<size_t>(part[d])];
  };
  const auto same_data = [&](size_t a, size_t b) {
    return copy_of(a).length == copy_of(b).length &&
           std::memcmp(DataOf(dumps, a, copy_of(a)),
                       DataOf(dumps, b, copy_of(b)),
                       static_cast<size_t>(copy_of(a).length)) == 0;
  };
  Choice choice;
  size_t first_held = kNoDump, first_good = kNoDump;
  for (size_t d = 0; d < walks.size(); ++d) {
    if (part[d] == AddressIndex::kNone) continue;
    if (first_held == kNoDump) first_held = d;
    if (!copy_of(d).good) continue;
    ++choice.good;
    if (first_good == kNoDump) first_good = d;
    if (!same_data(d, first_good)) choice.contested = true;
    // The data most good copies hold; of data held alike, the first
    // dump's, from the first dump that holds it.
    int32_t holders = 0;
    for (size_t e = 0; e < walks.size(); ++e) {
      if (part[e] != AddressIndex::kNone && copy_of(e).good &&
          same_data(d, e)) {
        ++holders;
      }
    }
    if (holders > choice.agreeing) {
      choice.agreeing = holders;
      choice.taken = d;
    }
  }
  choice.taken_good = choice.taken != kNoDump;
  if (!choice.taken_good) choice.taken = first_held;
  return choice;
}

// Notes in `outcome` what the choice did to the sector, when it did any.
void NoteOutcome(const std::vector<DumpBytes>& dumps, const TrackWork& work,
                 int32_t t, uint32_t key, size_t track_base,
                 const Choice& choice, DiskOutcome& outcome) {
  const int32_t base_part = work.part[track_base];
  const bool added = base_part == AddressIndex::kNone;
  const bool repaired =
      !added && choice.taken_good &&
      !work.walks[track_base][static_cast<size_t>(base_part)].good;
  const bool still_bad = !choice.taken_good;
  if (!added && !repaired && !still_bad && !choice.contested) return;
  SectorOutcome sector;
  sector.track = t;
  sector.c = static_cast<uint8_t>(key >> 24);
  sector.h = static_cast<uint8_t>(key >> 16);
  sector.r = static_cast<uint8_t>(key >> 8);
  sector.n = static_cast<uint8_t>(key);
  sector.repaired = repaired;
  sector.added = added;
  sector.still_bad = still_bad;
  sector.contested = choice.contested;
  sector.taken = static_cast<int32_t>(choice.taken);
  sector.agreeing = choice.agreeing;
  sector.good = choice.good;
  for (size_t d = 0; d < work.walks.size(); ++d) {
    SectorCopy copy;
    if (work.part[d] != AddressIndex::kNone) {
      const Copy& held = work.walks[d][static_cast<size_t>(work.part[d])];
      const uint8_t* header = dumps[d].bytes + held.at;
      copy.state = held.good ? CopyState::kGood : CopyState::kBad;
      copy.status = header[kStatusOffset];
      copy.deleted = header[kDeletedOffset];
      copy.length = held.length;
    } else if (work.index[d].Count(key) > 1) {
      copy.state = CopyState::kTwin;
    }
    sector.copies.push_back(copy);
  }
  outcome.repaired += repaired;
  outcome.added += added;
  outcome.still_bad += still_bad;
  outcome.contested += choice.contested;
  outcome.outcomes.push_back(std::move(sector));
}

// Appends the slots of `work` to the output, from `size` on: each slot's
// header with the track's sector count, then its data. A disk whose size
// would leave the 32-bit range ends its track there. Returns the sectors
// laid.
int32_t LayTrack(const TrackWork& work, int64_t disk_length,
                 std::vector<Merge::Piece>& pieces, uint64_t& size) {
  int64_t track_length = 0;
  size_t laid = 0;
  for (const TrackWork::Slot& slot : work.slots) {
    const Copy& copy = work.walks[slot.dump][slot.copy];
    const int64_t length = kSectorHeaderSize + copy.length;
    if (disk_length + track_length + length > kMaxDiskSize) break;
    track_length += length;
    ++laid;
  }
  for (size_t i = 0; i < laid; ++i) {
    const TrackWork::Slot& slot = work.slots[i];
    const Copy& copy = work.walks[slot.dump][slot.copy];
    const uint32_t length =
        static_cast<uint32_t>(kSectorHeaderSize + copy.length);
    pieces.push_back(Merge::Piece{size, copy.at, length,
                                  static_cast<int32_t>(slot.dump),
                                  static_cast<uint16_t>(laid)});
    size += length;
  }
  return static_cast<int32_t>(laid);
}

}  // namespace

void Merge::Plan() {
  const size_t dump_count = dumps_.size();
  std::vector<DiskIndex> indexes;
  int32_t disk_count = 0;
  for (const DumpBytes& dump : dumps_) {
    indexes.push_back(IndexDisks(dump));
    disk_count = std::max(disk_count, indexes.back().count);
  }
  std::vector<TakenRanges> taken(dump_count);
  TrackWork work;
  work.walks.resize(dump_count);
  work.index.resize(dump_count);
  work.part.resize(dump_count);

  for (int32_t k = 0; k < disk_count; ++k) {
    DiskOutcome outcome;
    outcome.position = k + 1;
    std::vector<DumpDisk> disks;
    size_t disk_base = kNoDump;
    for (size_t d = 0; d < dump_count; ++d) {
      disks.push_back(DiskOf(dumps_[d], indexes[d], k));
      outcome.has.push_back(disks.back().present);
      if (disks.back().present && disk_base == kNoDump) disk_base = d;
    }
    outcome.base = static_cast<int32_t>(disk_base);
    // Sectors compared with the disk's base, and of them those that agree,
    // for each dump.
    std::vector<int32_t> compared(dump_count, 0);
    std::vector<int32_t> agreeing(dump_count, 0);

    // The disk header: the base's first bytes; its size and table once the
    // tracks are laid.
    const uint64_t disk_at = size_;
    const size_t header_from = made_.size();
    made_.insert(made_.end(), disks[disk_base].header,
                 disks[disk_base].header + kKeptHeaderBytes);
    made_.resize(header_from + kDiskHeaderSize, 0);
    pieces_.push_back(Piece{size_, header_from, kDiskHeaderSize, -1, 0});
    size_ += kDiskHeaderSize;
    int32_t table[kTrackCount] = {};

    for (int32_t t = 0; t < kTrackCount; ++t) {
      size_t track_base = kNoDump;
      for (size_t d = 0; d < dump_count; ++d) {
        WalkTrack(dumps_[d], disks[d], t, taken[d], work.walks[d]);
        work.index[d].Make(work.walks[d]);
        if (track_base == kNoDump && !work.walks[d].empty()) track_base = d;
      }
      if (track_base == kNoDump) continue;
      if (track_base != disk_base) {
        outcome.origins.push_back({t, static_cast<int32_t>(track_base)});
      }
      CompareWithBase(dumps_, work.walks, work.index, disk_base, compared,
                      agreeing);
      SlotTrack(work, track_base);
      for (TrackWork::Slot& slot : work.slots) {
        if (!slot.chosen) continue;
        const Copy& copy = work.walks[slot.dump][slot.copy];
        const uint32_t key = copy.key;
        for (size_t d = 0; d < dump_count; ++d) {
          const bool takes_part =
              d == track_base || work.index[d].Count(key) == 1;
          work.part[d] =
              takes_part ? work.index[d].First(key) : AddressIndex::kNone;
        }
        const Choice choice = Choose(dumps_, work.walks, work.part);
        NoteOutcome(dumps_, work, t, key, track_base, choice, outcome);
        slot.dump = choice.taken;
        slot.copy = static_cast<size_t>(work.part[choice.taken]);
      }
      const uint64_t track_at = size_;
      const int32_t laid =
          LayTrack(work, static_cast<int64_t>(size_ - disk_at), pieces_, size_);
      if (laid == 0) continue;
      table[t] = static_cast<int32_t>(track_at - disk_at);
      outcome.sectors += laid;
    }

    EncodeLe32(static_cast<int32_t>(size_ - disk_at),
               &made_[header_from + kDiskSizeOffset]);
    for (int32_t t = 0; t < kTrackCount; ++t) {
      EncodeLe32(
          table[t],
          &made_[header_from + kTrackTableOffset + 4 * static_cast<size_t>(t)]);
    }
    constexpr int32_t kFewestCompared = 8;
    for (size_t d = disk_base + 1; d < dump_count; ++d) {
      if (compared[d] >= kFewestCompared && 2 * agreeing[d] < compared[d]) {
        refusals_.push_back(MergeRefusal{k + 1, static_cast<int32_t>(d),
                                         outcome.base, compared[d],
                                         agreeing[d]});
      }
    }
    disks_.push_back(std::move(outcome));
  }
}

size_t Merge::Read(uint64_t offset, uint8_t* dst, size_t length) const {
  if (offset >= size_ || length == 0) return 0;
  // The piece that holds `offset`: the last that starts at or before it.
  auto piece =
      std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                       [](uint64_t at, const Piece& p) { return at < p.at; });
  --piece;
  size_t done = 0;
  for (; piece != pieces_.end() && done < length; ++piece) {
    const uint64_t skip = offset + done - piece->at;
    const uint64_t left = piece->length - skip;
    const size_t n = static_cast<size_t>(
        std::min<uint64_t>(left, static_cast<uint64_t>(length - done)));
    const uint8_t* from = piece->dump < 0
                              ? made_.data() + piece->from + skip
                              : dumps_[static_cast<size_t>(piece->dump)].bytes +
                                    piece->from + skip;
    std::memcpy(dst + done, from, n);
    if (piece->dump >= 0) {
      // The sector count's two bytes, wherever the copy cut them.
      uint8_t count[2];
      EncodeLe16(piece->count, count);
      for (uint64_t i = 0; i < 2; ++i) {
        const uint64_t at = kSectorCountOffset + i;
        if (at >= skip && at < skip + n) dst[done + (at - skip)] = count[i];
      }
    }
    done += n;
  }
  return done;
}

}  // namespace dorvex
