#ifndef DORVEX_MERGE_MERGE_H_
#define DORVEX_MERGE_MERGE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dorvex {

// One dump of a set of disks, as the merge holds it: its bytes, whole. The
// bytes must outlive every Merge made from it.
struct DumpBytes {
  const uint8_t* bytes = nullptr;
  uint64_t size = 0;
};

// What one dump held of a sector's address in the track where the merge
// looked for it.
enum class CopyState : uint8_t {
  kMissing,  // the dump lacks the disk, the track or the address
  kTwin,     // the address occurs more than once in the dump's track
  kGood,     // status 0x00 or 0x10, and the nominal data length
  kBad,      // any other status, or a data length that is not the nominal
};

// One dump's copy of a sector: its state and what its header records.
struct SectorCopy {
  CopyState state = CopyState::kMissing;
  uint8_t status = 0;   // byte 8 of its header
  uint8_t deleted = 0;  // byte 7, the deleted-data mark as stored
  int32_t length = 0;   // its data length
};

// A sector the merge did something to, or could not: repaired, added,
// still bad or contested (more than one may hold).
struct SectorOutcome {
  int32_t track = 0;
  uint8_t c = 0, h = 0, r = 0, n = 0;
  bool repaired = false;   // the track's base holds a bad copy; taken good
  bool added = false;      // the track's base lacks it
  bool still_bad = false;  // no dump holds a good copy
  bool contested = false;  // good copies' data differ
  int32_t taken = 0;       // the dump whose copy the output holds
  int32_t agreeing = 0;    // good copies holding the data taken
  int32_t good = 0;        // good copies in all
  std::vector<SectorCopy> copies;  // one a dump, in the dumps' order
};

// A track of the output whose base is not its disk's base: the disk's base
// lacks it, or holds none of its sectors.
struct TrackOrigin {
  int32_t track = 0;
  int32_t base = 0;  // the dump the track's base is
};

// What the merge made of one disk position.
struct DiskOutcome {
  int32_t position = 0;   // from 1
  int32_t base = 0;       // the first dump that has the disk
  std::vector<bool> has;  // whether each dump has the disk
  int32_t sectors = 0;    // sectors in the output disk
  int32_t repaired = 0;
  int32_t added = 0;
  int32_t still_bad = 0;
  int32_t contested = 0;
  std::vector<SectorOutcome> outcomes;  // in output order
  std::vector<TrackOrigin> origins;     // in track order
};

// A later dump's disk that is not a dump of its base's disk: of the
// sectors compared, fewer than half agree.
struct MergeRefusal {
  int32_t position = 0;  // the disk's, from 1
  int32_t dump = 0;      // the later dump
  int32_t base = 0;      // the disk's base
  int32_t compared = 0;
  int32_t agreeing = 0;
};

// The merge of two or more dumps of the same disks, given in order of
// preference (every dump number below counts them from 0): which copy of every
// sector the output takes, and the output image itself, read from the plan and
// the dumps' bytes on demand. Plans once, at construction; work and memory grow
// with the dumps' sizes alone.
class Merge {
 public:
  explicit Merge(std::vector<DumpBytes> dumps);

  // Each disk position's outcome, in order.
  const std::vector<DiskOutcome>& disks() const { return disks_; }

  // The later dumps' disks that are not of the same disk as their base's:
  // when any, the output must not be written.
  const std::vector<MergeRefusal>& refusals() const { return refusals_; }

  // The output image's length in bytes.
  uint64_t size() const { return size_; }

  // Copies up to `length` bytes of the output image from `offset` into
  // `dst`; returns the count copied, less only at the image's end.
  size_t Read(uint64_t offset, uint8_t* dst, size_t length) const;

  // A run of the output's bytes: a disk header the merge made, or a
  // dump's sector, header and data, its header's sector count replaced.
  // One a sector keeps the plan within a few megabytes for the largest
  // sets of disks.
  struct Piece {
    uint64_t at = 0;      // its offset in the output
    uint64_t from = 0;    // its offset in what the merge made, or the dump
    uint32_t length = 0;  // at most a header and 65,535 bytes of data
    int32_t dump = -1;    // -1: made by the merge
    uint16_t count = 0;   // a sector's: its track's sector count
  };

 private:
  void Plan();

  std::vector<DumpBytes> dumps_;
  std::vector<DiskOutcome> disks_;
  std::vector<MergeRefusal> refusals_;
  std::vector<uint8_t> made_;  // the disk headers
  std::vector<Piece> pieces_;  // in output order
  uint64_t size_ = 0;
};

}  // namespace dorvex

#endif  // DORVEX_MERGE_MERGE_H_
