#include "core/extract.h"

#include <cstring>

#include "core/messages.h"
#include "core/output_file.h"
#include "image/byte_order.h"

namespace dorvex {

namespace {

// The directory fills sectors 13 and 14 (size code 1, 256 bytes each) of
// track 0; file data lies in sectors 1 to 5 of size code 3 (1024 bytes).
constexpr int32_t kDirectorySize = RunState::kDirectorySize;
constexpr int32_t kDirectorySector = 13;
constexpr int32_t kDirectorySizeCode = 1;
constexpr int32_t kFileSizeCode = 3;
constexpr int32_t kFirstFileSector = 1;
constexpr int32_t kLastFileSector = 5;
constexpr int32_t kEntrySize = 4;

}  // namespace

void FormatOutputName(int disk_number, int entry, char (&name)[4]) {
  // As "%01X%02X" would write it, without a formatter's cost on every file.
  static const char kDigits[] = "0123456789ABCDEF";
  name[0] = kDigits[static_cast<unsigned>(disk_number) & 0xFu];
  name[1] = kDigits[static_cast<unsigned>(entry) >> 4 & 0xFu];
  name[2] = kDigits[static_cast<unsigned>(entry) & 0xFu];
  name[3] = 0;
}

namespace {

// Reads the directory into its buffer piece by piece, telling `report` of
// each piece; a piece not read whole is zeros. A directory not read whole
// is read once more as an unobserved run reads it: its pieces up to the
// first that failed, and what that one held, make its entries.
void ReadDirectoryExplained(RunState& run, DiskReport& report) {
  const SectorRun start{0, 0, 0, kDirectorySector};
  const bool read_whole =
      report.AddRun(run.image, PieceRole::kDirectory, -1, start,
                    kDirectorySizeCode, kDirectorySize, run.directory) < 0;
  report.directory_read = read_whole;
  if (read_whole) return;
  std::memset(run.directory, 0, RunState::kDirectorySize);
  run.image.ReadSectors(start.track, start.c, start.h, start.r,
                        kDirectorySizeCode, run.directory, kDirectorySize);
}

// Reads the file of `entry` into the file buffer piece by piece, telling
// `report` of it and of each piece, zeros where a piece could not be read.
// Returns its index in the report. Each piece's marks are asked for right
// after its read, while its header still stands in the image's buffer: a
// read of the whole file first would have moved the buffer on, and every
// piece would be looked up twice.
int32_t ReadExplained(RunState& run, int entry, const char* name,
                      int32_t start_track, int32_t start_sector, int32_t length,
                      DiskReport& report) {
  const int32_t index =
      report.AddFile(entry, name, length, start_track, start_sector);
  FileReport& file = report.files[index];
  file.failed_piece = report.AddRun(
      run.image, PieceRole::kFile, index,
      SectorRun{start_track, start_track / 2, start_track % 2, start_sector},
      kFileSizeCode, length, run.file);
  file.piece_count = report.piece_count - file.first_piece;
  return index;
}

// Hands the file at `index` of `report`, which could not be read whole, to
// the observer, under the name its readable part is saved as.
void HandOver(RunState& run, int32_t index, DiskReport& report,
              RunObserver& observer) {
  FileReport& file = report.files[index];
  FormatSalvageName(file.name, report.position, report.number_seen_before,
                    file.salvage_name);
  observer.OnSalvage(report, index, run.file, file.length);
}

}  // namespace

int ExtractFiles(RunState& run, int disk_number, WrittenNames& written,
                 const MessageStream& err, RunObserver* observer) {
  DiskImage& image = run.image;
  DiskReport* report = run.report;
  const bool explain = report != nullptr && observer != nullptr;
  // What cannot be read stays zero, and zero entries are empty: a disk whose
  // directory is unreadable yields no files and no messages.
  std::memset(run.directory, 0, sizeof run.directory);
  if (explain) {
    ReadDirectoryExplained(run, *report);
  } else {
    image.ReadSectors(0, 0, 0, kDirectorySector, kDirectorySizeCode,
                      run.directory, kDirectorySize);
  }
  image.SetSectorRange(kFirstFileSector, kLastFileSector);
  int failed = 0;

  for (int entry = 0; entry < kDirectoryEntries; ++entry) {
    const uint8_t* fields = run.directory + kEntrySize * entry;
    const int32_t start_sector = fields[0];
    const int32_t start_track = fields[1];
    const int32_t length = DecodeLe16(fields + 2);
    if (length == 0) continue;

    char name[4];
    FormatOutputName(disk_number, entry, name);
    // Every piece read whole, one by one, fills the buffer as one read of
    // the run does.
    int32_t index = -1;
    bool read_whole = false;
    if (explain) {
      index = ReadExplained(run, entry, name, start_track, start_sector, length,
                            *report);
      read_whole = report->files[index].failed_piece < 0;
    } else {
      read_whole = image.ReadSectors(start_track, start_track / 2,
                                     start_track % 2, start_sector,
                                     kFileSizeCode, run.file, length) == length;
    }
    if (!read_whole) {
      WriteReadFailed(err, name);
      if (explain) HandOver(run, index, *report, *observer);
      ++failed;
      continue;
    }
    bool found_taken = false;
    const bool done =
        !run.writes_files ||
        WriteOutputFile(name, run.file, length, image.GetFileIdentity(),
                        written.GuessFor(disk_number, entry), &found_taken);
    written.Note(disk_number, entry, done, found_taken);
    if (!done) {
      WriteWriteFailed(err, name);
      ++failed;
    }
  }
  return failed;
}

}  // namespace dorvex
