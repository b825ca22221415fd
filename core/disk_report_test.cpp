/*
 * Checks what an observed run reports against what each image was built to contain, and that
 * observing changes nothing the console shows or writes. Recorder receives the run's callbacks and
 * flattens each DiskReport into the d88 expectation records, pairing each failed file with the
 * bytes OnSalvage gave for it. RunOn runs the command on an image in a fresh scratch directory and
 * captures the status, both streams and every file left there. Each test runs the same image
 * observed and plain and compares the two runs, then compares the recorder's disks, failures and
 * doubts with the expected ones.
 */
#include "core/disk_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "core/command.h"
#include "tests/d88_builder.h"
#include "tests/fault_images.h"
#include "tests/scratch_dir.h"

namespace dorvex {
namespace {

// Keeps what a run tells its observer, in the terms of the expectations.
class Recorder : public RunObserver {
 public:
  // The bytes are copied because they are valid only for the call. They are keyed by file index so
  // that OnDisk can attach them to that file's failure, which requires every OnSalvage call of a
  // disk to come before that disk's OnDisk.
  void OnSalvage(const DiskReport&, int32_t file, const uint8_t* bytes,
                 int32_t length) override {
    salvaged_[file].assign(bytes, bytes + length);
  }

  void OnDisk(const DiskReport& report) override {
    d88::ExpectedDisk disk;
    disk.position = report.position;
    disk.verdict = DiskVerdictName(report.verdict);
    disk.disk_number = report.disk_number;
    disk.mark_offset = report.mark_offset;
    disk.mark_value = report.mark_value;
    disk.directory_read = report.directory_read;
    for (int32_t t = 0; t < DiskImage::kTrackCount; ++t) {
      // Only tracks whose state is kNone count as present.
      if (report.tracks[t] == ReadFault::kNone)
        disk.present_tracks.push_back(t);
    }
    // Directory piece states are listed in read order, one per piece.
    for (int32_t k = 0; k < report.piece_count; ++k) {
      if (report.pieces[k].role == PieceRole::kDirectory) {
        disk.directory_states.push_back(ReadFaultName(report.pieces[k].state));
      }
    }
    for (PieceRole role : {PieceRole::kIdentification, PieceRole::kDirectory}) {
      const int32_t k = report.DoubtfulPiece(role);
      if (k >= 0) {
        // The piece is given relative to the block's first piece, so 1 means the block's second
        // piece.
        doubts.push_back(
            Doubt(report, PieceRoleName(role), k, k - FirstOf(report, role)));
      }
    }
    for (int32_t i = 0; i < report.file_count; ++i) {
      const FileReport& file = report.files[i];
      disk.files.push_back(file.name);
      if (file.failed_piece >= 0) failures.push_back(Failure(report, i));
      if (file.doubtful_piece >= 0) {
        doubts.push_back(Doubt(report, file.name, file.doubtful_piece,
                               file.doubtful_piece - file.first_piece));
      }
    }
    disks.push_back(disk);
    // The map is cleared because file indices restart at 0 for each disk, and a later disk must
    // not pick up this disk's salvaged bytes.
    salvaged_.clear();
  }

  std::vector<d88::ExpectedDisk> disks;
  std::vector<d88::ExpectedFailure> failures;
  std::vector<d88::ExpectedDoubt> doubts;

 private:
  // Assumes a piece of `role` exists. It is called only after DoubtfulPiece found one, so the loop
  // stops at or before that index.
  static int32_t FirstOf(const DiskReport& report, PieceRole role) {
    int32_t k = 0;
    while (report.pieces[k].role != role) ++k;
    return k;
  }

  static d88::ExpectedDoubt Doubt(const DiskReport& report,
                                  const std::string& what, int32_t k,
                                  int32_t piece) {
    const PieceReport& p = report.pieces[k];
    d88::ExpectedDoubt doubt;
    doubt.position = report.position;
    doubt.what = what;
    doubt.piece = piece;
    doubt.doubt = SectorDoubtName(p.doubt);
    doubt.track = p.at.track;
    doubt.c = p.at.c;
    doubt.h = p.at.h;
    doubt.r = p.at.r;
    doubt.n = p.size_code;
    doubt.from = p.from;
    doubt.length = p.length;
    doubt.status = p.marks.status;
    doubt.deleted = p.marks.deleted != 0;
    doubt.twin = p.marks.twin;
    return doubt;
  }

  // Not static because it reads salvaged_, where operator[] yields empty bytes for a failed file
  // that got no OnSalvage.
  d88::ExpectedFailure Failure(const DiskReport& report, int32_t i) {
    const FileReport& file = report.files[i];
    const PieceReport& piece = report.pieces[file.failed_piece];
    d88::ExpectedFailure failure;
    failure.position = report.position;
    failure.file = file.name;
    failure.salvage = file.salvage_name;
    failure.piece = file.failed_piece - file.first_piece;
    failure.state = ReadFaultName(piece.state);
    failure.track = piece.at.track;
    failure.c = piece.at.c;
    failure.h = piece.at.h;
    failure.r = piece.at.r;
    failure.n = piece.size_code;
    failure.from = piece.from;
    failure.length = piece.length;
    failure.held = piece.held;
    for (int32_t k = 0; k < file.piece_count; ++k) {
      const PieceReport& p = report.pieces[file.first_piece + k];
      failure.piece_states.push_back(ReadFaultName(p.state));
      if (p.state == ReadFault::kNone) continue;
      // Adjacent failed pieces merge into one range. Failed pieces at 0 and 1024, each 1024 long,
      // give (0, 2048), while a piece read whole between them splits the ranges.
      if (!failure.missing.empty() && failure.missing.back().second == p.from) {
        failure.missing.back().second = p.from + p.length;
      } else {
        failure.missing.emplace_back(p.from, p.from + p.length);
      }
    }
    failure.salvaged = salvaged_[i];
    return failure;
  }

  std::map<int32_t, d88::Bytes> salvaged_;
};

struct Console {
  int status;
  std::string out, err;
  std::map<std::string, d88::Bytes> files;
};

// Runs the command on `image` in a directory of its own, observed or not.
Console RunOn(const d88::Bytes& image, RunObserver* observer) {
  d88::ScratchDir scratch;
  // Status -1 marks a failed setup, kept apart from the command's own 0 and 1.
  if (!d88::WriteBytes("image.d88", image)) return Console{-1, {}, {}, {}};
  std::ostringstream out, err;
  // A null entry ends argv as it ends main's, and argc 2 counts the program name and the image.
  const char* const argv[] = {"dorvex", "image.d88", nullptr};
  Console console;
  console.status = RunCommand(
      2, argv, MessageStream(out, TextForm::kShiftJis, StandardStream::kOutput),
      MessageStream(err, TextForm::kShiftJis, StandardStream::kError), nullptr,
      observer);
  console.out = out.str();
  console.err = err.str();
  // The image itself is among the listed files. Both runs have it, so comparing the two still
  // holds.
  for (const std::string& name : scratch.List()) {
    console.files[name] = *d88::ReadBytes(name);
  }
  return console;
}

// A damaged directory: an observed run reads it piece by piece, and must
// still take from it exactly the entries that a plain run does, which stops
// at the first piece that fails and keeps what that one held.
TEST(DiskReportTest, ReadsADamagedDirectoryAsAPlainRunDoes) {
  const struct {
    const char* what;
    std::function<void(d88::Disk&)> damage;
    // Whether the recorder should see the directory read whole, which is true only for the
    // undamaged case.
    bool directory_read;
  } cases[] = {
      {"whole", [](d88::Disk&) {}, true},
      {"sector 13 missing",
       [](d88::Disk& d) { d.tracks[0].erase(d.tracks[0].begin() + 12); },
       false},
      {"sector 14 missing",
       [](d88::Disk& d) { d.tracks[0].erase(d.tracks[0].begin() + 13); },
       false},
      {"sector 13 short", [](d88::Disk& d) { d.tracks[0][12].data.resize(4); },
       false},
      {"sector 14 short", [](d88::Disk& d) { d.tracks[0][13].data.resize(4); },
       false},
  };
  for (const auto& c : cases) {
    d88::DataDisk data(6);
    data.AddFile(0, 1, 1, d88::Pattern(40, 15));   // in sector 13
    data.AddFile(64, 1, 2, d88::Pattern(50, 16));  // at byte 0 of sector 14
    c.damage(data.disk());
    const d88::Bytes image = d88::BuildImage({data.disk()});
    Recorder recorder;
    // Each RunOn has its own scratch directory, so the plain run does not see the observed run's
    // output files.
    const Console observed = RunOn(image, &recorder);
    const Console plain = RunOn(image, nullptr);
    EXPECT_EQ(observed.out, plain.out) << c.what;
    EXPECT_EQ(observed.err, plain.err) << c.what;
    EXPECT_EQ(observed.files, plain.files) << c.what;
    // One data disk in the image means exactly one OnDisk call.
    ASSERT_EQ(recorder.disks.size(), 1u) << c.what;
    EXPECT_EQ(recorder.disks[0].directory_read, c.directory_read) << c.what;
  }
}

// Each image with one fault made on purpose: the run must say where it is
// and why, keep every piece it could read, and write and say exactly what it
// writes and says unobserved.
TEST(DiskReportTest, ExplainsEachFaultAsItWasMade) {
  // Each fault image carries its own expected disks, failures and doubts, in the order the run
  // reports them.
  for (const d88::FaultImage& image : d88::FaultImages()) {
    Recorder recorder;
    const Console observed = RunOn(image.image, &recorder);
    const Console plain = RunOn(image.image, nullptr);
    EXPECT_EQ(observed.status, plain.status) << image.name;
    EXPECT_EQ(observed.out, plain.out) << image.name;
    EXPECT_EQ(observed.err, plain.err) << image.name;
    EXPECT_EQ(observed.files, plain.files) << image.name;

    // Recorded disks are matched to expectations by index, in OnDisk order.
    ASSERT_EQ(recorder.disks.size(), image.disks.size()) << image.name;
    for (size_t d = 0; d < image.disks.size(); ++d) {
      const d88::ExpectedDisk& want = image.disks[d];
      const d88::ExpectedDisk& got = recorder.disks[d];
      const std::string what = image.name + ", disk " + std::to_string(d + 1);
      EXPECT_EQ(got.position, want.position) << what;
      EXPECT_EQ(got.verdict, want.verdict) << what;
      EXPECT_EQ(got.disk_number, want.disk_number) << what;
      EXPECT_EQ(got.mark_offset, want.mark_offset) << what;
      EXPECT_EQ(got.mark_value, want.mark_value) << what;
      EXPECT_EQ(got.directory_read, want.directory_read) << what;
      EXPECT_EQ(got.files, want.files) << what;
      EXPECT_EQ(got.present_tracks, want.present_tracks) << what;
      EXPECT_EQ(got.directory_states, want.directory_states) << what;
    }
    // Failures are recorded disk by disk and in file order within a disk, so the expectation list
    // must follow that order.
    ASSERT_EQ(recorder.failures.size(), image.failures.size()) << image.name;
    for (size_t i = 0; i < image.failures.size(); ++i) {
      const d88::ExpectedFailure& want = image.failures[i];
      const d88::ExpectedFailure& got = recorder.failures[i];
      const std::string what = image.name + ", " + want.file;
      EXPECT_EQ(got.position, want.position) << what;
      EXPECT_EQ(got.file, want.file) << what;
      EXPECT_EQ(got.salvage, want.salvage) << what;
      EXPECT_EQ(got.piece, want.piece) << what;
      EXPECT_EQ(got.state, want.state) << what;
      // Grouping the coordinates into one vector shows all of them in a single message when any
      // one differs.
      EXPECT_EQ(std::vector<int>({got.track, got.c, got.h, got.r, got.n}),
                std::vector<int>({want.track, want.c, want.h, want.r, want.n}))
          << what;
      EXPECT_EQ(std::vector<int>({got.from, got.length, got.held}),
                std::vector<int>({want.from, want.length, want.held}))
          << what;
      EXPECT_EQ(got.missing, want.missing) << what;
      EXPECT_EQ(got.piece_states, want.piece_states) << what;
      EXPECT_EQ(got.salvaged, want.salvaged) << what;
    }
    // Within a disk, the identification block's doubt comes first, then the directory's, then the
    // files' in order, as OnDisk pushes them.
    ASSERT_EQ(recorder.doubts.size(), image.doubts.size()) << image.name;
    for (size_t i = 0; i < image.doubts.size(); ++i) {
      const d88::ExpectedDoubt& want = image.doubts[i];
      const d88::ExpectedDoubt& got = recorder.doubts[i];
      const std::string what = image.name + ", " + want.what;
      EXPECT_EQ(got.position, want.position) << what;
      EXPECT_EQ(got.what, want.what) << what;
      EXPECT_EQ(got.piece, want.piece) << what;
      EXPECT_EQ(got.doubt, want.doubt) << what;
      EXPECT_EQ(std::vector<int>({got.track, got.c, got.h, got.r, got.n}),
                std::vector<int>({want.track, want.c, want.h, want.r, want.n}))
          << what;
      EXPECT_EQ(std::vector<int>({got.from, got.length}),
                std::vector<int>({want.from, want.length}))
          << what;
      EXPECT_EQ(std::vector<int>({got.status, got.deleted, got.twin}),
                std::vector<int>({want.status, want.deleted, want.twin}))
          << what;
    }
  }
}

}  // namespace
}  // namespace dorvex
