#ifndef DORVEX_BENCH_MERGE_BUDGETS_H_
#define DORVEX_BENCH_MERGE_BUDGETS_H_

// The merge benchmark's budgets: what CI gates on, each with its reason,
// and its wall-time target. docs/performance.md holds the same table.

#include <cstdint>

namespace bench {

// The dumps: the intact image (bench/bench_images.h) three times, damaged
// each its own way.
constexpr int kMergeDumps = 3;

// Bytes read (the kernel's count for the process, which counts read calls,
// not the pages of a map): the kernel's reads of the program file as it
// starts it, and nothing of the dumps, each mapped whole (the merge and
// the reports' runs work on the bytes mapped). A dump read as a pipe is,
// its bytes once, which this count would refuse on the benchmark's files.
constexpr int64_t kMergeReadSlack = 4096;

// Bytes written: the merged image once, and the report once, nothing more.

// System calls besides those that read, over those of a run of the same
// command on three dumps of the intact image's first disk (the program's
// start, the dumps opened, looked at and closed, the output's new file and
// its rename, the report):
// each dump mapped once and given back;
constexpr long kMergeCallsADump = 2;
// the plan's pieces and the sector headers it makes, doubled in memory of
// their own past 128 KiB, a map and an unmap each time: 12 for 64 disks;
constexpr long kMergeCallsPlan = 16;
// the heap grown by the C library's steps as the report's lines and the
// files' states are kept: one each 53 KiB of report measured, one each
// 32 KiB allowed;
constexpr int64_t kMergeHeapStep = 32 * 1024;
// and the merged image written a chunk at a time.
constexpr int64_t kMergeWriteChunk = int64_t{1} << 20;

// Peak resident memory: the dumps, held whole (mapped, their pages count
// as the program's once touched, though the system can drop them under
// pressure), and 16 MiB for the rest (the program, a chunk of output, the
// plan and the reports' runs), so that three dumps of 100 MB merge on a
// machine of 1 GB.
constexpr long kMergeRssOverDumpsKiB = 16384;

// Wall time, as the ratio of dorvex-merge's time to cat's writing the
// three dumps into one file, with the page cache warm: printed with "met"
// or "missed", never a failure.
constexpr double kMergeWallTarget = 1.5;

}  // namespace bench

#endif  // DORVEX_BENCH_MERGE_BUDGETS_H_
