#ifndef DORVEX_MERGE_FILE_STATES_H_
#define DORVEX_MERGE_FILE_STATES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/disk_report.h"
#include "merge/merge.h"

namespace dorvex {

// What one run of the command made of a file of a disk position: the
// image lacks the disk, the disk is no data disk, its directory does not
// list the file, or the file failed, was read whole from a sector the dump
// marks (doubtful), or was read whole from good sectors.
enum class FileState : uint8_t {
  kNoDisk,
  kNotDataDisk,
  kNotListed,
  kFailed,
  kDoubtful,
  kRead,
};

// A stable name for `state`, as "not-listed", for callers outside C++.
const char* FileStateName(FileState state);

// A file's state in one image, and for a failed or doubtful file the piece
// that made it so: its first that failed, or its first doubtful one.
struct FileCopy {
  FileState state = FileState::kNoDisk;
  PieceReport piece;
  DiskVerdict verdict = DiskVerdict::kDataDisk;  // for kNotDataDisk
};

// A file, by disk position and directory entry, that some dump holding its
// disk, or the output, does not read whole from good sectors.
struct MergedFile {
  int32_t position = 0;  // its disk's, from 1
  int32_t entry = 0;
  std::string name;    // the console's, from the first run that lists it
  int32_t length = 0;  // as that run's directory gives it
  std::vector<FileCopy> dumps;  // one a dump, in the dumps' order
  FileCopy output;
};

// What the runs of the command found of each file in each dump and in the
// output: the files worth telling of, by disk position then entry.
struct MergeFiles {
  std::vector<MergedFile> files;
  std::vector<bool> opened;  // whether each dump's run opened it
  bool output_opened = false;
};

// Runs the command over each dump (its bytes in memory) and over the
// output (through merge.Read), writing nothing, and compares what each run
// found of each file. `paths` name the dumps in the runs.
MergeFiles FilesOf(const Merge& merge, const std::vector<DumpBytes>& dumps,
                   const std::vector<std::string>& paths);

// The per-file comparison alone: a file's states in each image, as the runs
// keep them, one table a disk position.
struct ImageFiles {
  bool opened = false;
  // For each disk of the image: its verdict, and each listed file's state
  // and name by entry.
  struct Disk {
    DiskVerdict verdict = DiskVerdict::kDataDisk;
    struct File {
      int32_t entry = 0;
      std::string name;
      int32_t length = 0;
      FileCopy copy;
    };
    std::vector<File> files;
  };
  std::vector<Disk> disks;
};

// Files from the runs over each dump and over the output, as FilesOf
// compares them.
MergeFiles CompareFiles(const std::vector<ImageFiles>& dumps,
                        const ImageFiles& output);

}  // namespace dorvex

#endif  // DORVEX_MERGE_FILE_STATES_H_
