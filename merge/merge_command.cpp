#include "merge/merge_command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "merge/merge.h"
#include "merge/merge_options.h"
#include "merge/merge_report.h"
#include "platform/fault_guard.h"
#include "platform/files.h"
#include "platform/mapped_file.h"

namespace dorvex {

namespace {

// The lines the command itself says; the report's are merge_report's. Each
// holds at most one "%s", the name of a file, but for those a FaultGuard
// says as they stand.
enum class Line {
  kCannotOpen,
  kCannotRead,
  kOutputIsDump,
  kOutputExists,
  kCannotWrite,
  kDumpChanged,
  kDumpChangedAfter,
  kWentTo,
  kPressEnter,
  kDropDumps,
};

struct LineText {
  const char* english;
  const char* japanese;
};

const LineText kLines[] = {
    {"dorvex-merge: cannot open %s\n",
     "dorvex-merge: %s をオープンできません\n"},
    {"dorvex-merge: cannot read %s\n",
     "dorvex-merge: %s の読み込みに失敗しました\n"},
    {"dorvex-merge: %s is one of the dumps; name another output with -o\n",
     "dorvex-merge: %s は元のダンプの一つです. -o で別の出力先を指定して"
     "ください\n"},
    {"dorvex-merge: %s exists; -f replaces it\n",
     "dorvex-merge: %s は既にあります. 置き換えるには -f を付けてください\n"},
    {"dorvex-merge: cannot write %s; nothing was written\n",
     "dorvex-merge: %s の書き込みに失敗しました. 何も書き出していません\n"},
    {"dorvex-merge: a dump changed or could not be read during the merge; "
     "nothing was written\n",
     "dorvex-merge: 統合中にダンプが変わったか, 読めなくなりました. "
     "何も書き出していません\n"},
    {"dorvex-merge: the image was written, but a dump changed or could not "
     "be read before its report\n",
     "dorvex-merge: イメージは書き出しましたが, 報告の前にダンプが変わったか, "
     "読めなくなりました\n"},
    {"Wrote the merged image to %s.\n",
     "統合したイメージを %s に書き出しました.\n"},
    {"Press Enter to close this window.\n",
     "Enter キーを押すとこのウィンドウを閉じます.\n"},
    {"Drop two or more D88 dumps of the same disks onto dorvex-merge.exe.\n",
     "同じディスクの D88 ダンプを 2 つ以上 dorvex-merge.exe にドロップして"
     "ください.\n"},
};

// A file larger than this is no set of floppy disks (64 disks of the
// largest format take some 100 MiB): holding it whole would take memory
// for nothing.
constexpr uint64_t kMaxDumpBytes = uint64_t{1} << 30;

// The output is written and dumps are read this many bytes at a time.
constexpr size_t kChunkBytes = size_t{1} << 20;

// Tries at a name for the new file before the output is given up.
constexpr int kNewNameTries = 100;

// Writes the UTF-8 `text`: to a Windows console a line at a time through
// its own interface, to anything else as it is.
void WriteText(const MessageStream& stream, const std::string& text) {
  if (stream.bytes == nullptr) return;
  if (stream.form == TextForm::kWindowsConsole) {
    size_t from = 0;
    while (from < text.size()) {
      size_t end = text.find('\n', from);
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string line = text.substr(from, end - from);
      if (!WriteToConsole(stream.console, line.c_str())) {
        stream.bytes->write(line.data(),
                            static_cast<std::streamsize>(line.size()));
      }
      from = end;
    }
  } else {
    stream.bytes->write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  stream.bytes->flush();
}

const char* TextOf(Language language, Line line) {
  const LineText& text = kLines[static_cast<int>(line)];
  return language == Language::kJapanese ? text.japanese : text.english;
}

void Say(const MessageStream& stream, Language language, Line line,
         const std::string& name = std::string()) {
  std::string said = TextOf(language, line);
  const size_t at = said.find("%s");
  if (at != std::string::npos) said.replace(at, 2, name);
  WriteText(stream, said);
}

// A dump held whole, and which file it was as opened: mapped where it can
// be, so that its bytes are the file cache's own, which the system can drop
// again under memory pressure; or else read into memory of the program's.
//
// A file cut shorter while mapped takes its pages with it, and touching
// them is a bus error on POSIX (Windows refuses to cut a mapped file). Only
// reading it all first would prevent that, at the cost of a copy of every
// dump and memory that cannot be dropped: a dump changed during a merge
// gives no sound image either way. A FaultGuard turns the bus error into a
// message and exit status 1, the new file removed.
struct Dump {
  MappedFile mapped;
  std::unique_ptr<uint8_t[]> read;  // never zeroed first: every byte is read
  size_t size = 0;
  size_t room = 0;
  FileIdentity identity;

  const uint8_t* bytes() const {
    return mapped.bytes() != nullptr ? mapped.bytes() : read.get();
  }
};

enum class ReadResult { kRead, kCannotOpen, kCannotRead };

// Gives `dump` room for `room` bytes, keeping those it holds.
void MakeRoom(Dump* dump, size_t room) {
  std::unique_ptr<uint8_t[]> larger(new uint8_t[room]);
  if (dump->size > 0) std::memcpy(larger.get(), dump->read.get(), dump->size);
  dump->read = std::move(larger);
  dump->room = room;
}

// Reads the open `file` whole, to its end, whatever its size said: a pipe
// tells none. Sized by what the system says, with one byte more to find the
// end, the bytes are read once where they stay.
bool ReadWhole(std::FILE* file, Dump* dump) {
  if (dump->identity.size < kMaxDumpBytes) {
    MakeRoom(dump, static_cast<size_t>(dump->identity.size) + 1);
  }
  for (;;) {
    if (dump->size == dump->room) {
      if (dump->room >= kMaxDumpBytes) return false;
      MakeRoom(dump, std::min<size_t>(std::max(2 * dump->room, kChunkBytes),
                                      kMaxDumpBytes));
    }
    const size_t wanted = dump->room - dump->size;
    const size_t got =
        std::fread(dump->read.get() + dump->size, 1, wanted, file);
    dump->size += got;
    if (got < wanted) return std::ferror(file) == 0;
  }
}

// Holds the file under `path` whole: mapped, or read from the same open
// file when it cannot be (a FIFO's writer would not wait for a second
// open).
ReadResult ReadDump(const std::string& path, Dump* dump) {
  std::FILE* file = OpenForReading(path.c_str());
  if (file == nullptr) return ReadResult::kCannotOpen;
  const bool mapped = dump->mapped.Map(file);
  dump->identity = dump->mapped.identity();
  dump->size = dump->mapped.size();
  const bool well = mapped ? dump->size < kMaxDumpBytes : ReadWhole(file, dump);
  std::fclose(file);
  return well ? ReadResult::kRead : ReadResult::kCannotRead;
}

// Whether `output` names one of `dumps`: the name itself (a hard link
// included) or what a link there leads to.
bool IsOneOfTheDumps(const std::string& output,
                     const std::vector<Dump>& dumps) {
  FileIdentity named;
  if (InspectName(output.c_str(), &named) == NameKind::kNothing) return false;
  const FileIdentity target = IdentifyTarget(output.c_str());
  for (const Dump& dump : dumps) {
    if (SameFile(named, dump.identity) || SameFile(target, dump.identity)) {
      return true;
    }
  }
  return false;
}

enum class WriteResult { kWritten, kNameTaken, kFailed };

// Writes the merge's image into a new file beside `output`, then gives it
// that name: only while none stands there, or with `force` over what does.
// On any failure the new file is removed again; `guard` removes it on a
// fault.
WriteResult WriteOutput(const Merge& merge, const std::string& output,
                        bool force, FaultGuard* guard) {
  std::string part;
  OutputHandle handle = kNoHandle;
  for (int tries = 0; tries < kNewNameTries && handle == kNoHandle; ++tries) {
    part = output + ".merging" + (tries == 0 ? "" : std::to_string(tries));
    bool taken = false;
    handle = CreateNewFile(part.c_str(), &taken);
    if (handle == kNoHandle && !taken) return WriteResult::kFailed;
  }
  if (handle == kNoHandle) return WriteResult::kFailed;
  // Named once it is surely ours; nothing read from a dump until then.
  guard->RemoveOnFault(part.c_str());
  std::vector<uint8_t> chunk(kChunkBytes);
  bool well = true;
  for (uint64_t offset = 0; well && offset < merge.size();) {
    const uint64_t left = merge.size() - offset;
    const size_t wanted =
        left < kChunkBytes ? static_cast<size_t>(left) : kChunkBytes;
    const size_t got = merge.Read(offset, chunk.data(), wanted);
    well = got == wanted && WriteToFile(handle, chunk.data(), got);
    offset += got;
  }
  well = CloseFile(handle) && well;
  bool taken = false;
  if (well) {
    well = force ? MoveOverName(part.c_str(), output.c_str())
                 : MoveToNewName(part.c_str(), output.c_str(), &taken);
  }
  guard->ForgetFile();
  if (well) return WriteResult::kWritten;
  RemoveName(part.c_str());
  return taken ? WriteResult::kNameTaken : WriteResult::kFailed;
}

}  // namespace

int RunMerge(int argc, const char* const* argv, const MessageStream& out,
             const MessageStream& err, Language language,
             MergeSummary* summary) {
  MergeSummary unused;
  if (summary == nullptr) summary = &unused;
  *summary = MergeSummary();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const MergeOptions options = ParseMergeOptions(args);
  switch (options.action) {
    case MergeOptions::Action::kHelp:
      WriteText(out, kMergeUsage);
      return 0;
    case MergeOptions::Action::kVersion:
      WriteText(out, "dorvex-merge " DORVEX_VERSION "\n");
      return 0;
    case MergeOptions::Action::kUsageError:
      summary->usage_error = true;
      WriteText(err, "dorvex-merge: " + options.error +
                         "\nTry 'dorvex-merge --help'.\n");
      return 2;
    case MergeOptions::Action::kMerge:
      break;
  }

  std::vector<Dump> dumps(options.dumps.size());
  for (size_t i = 0; i < dumps.size(); ++i) {
    const ReadResult read = ReadDump(options.dumps[i], &dumps[i]);
    if (read != ReadResult::kRead) {
      Say(err, language,
          read == ReadResult::kCannotOpen ? Line::kCannotOpen
                                          : Line::kCannotRead,
          options.dumps[i]);
      return 1;
    }
  }
  const std::string output =
      options.output.empty() ? MergedName(options.dumps[0], kBackslashSeparates)
                             : options.output;
  summary->output = output;
  if (IsOneOfTheDumps(output, dumps)) {
    Say(err, language, Line::kOutputIsDump, output);
    return 1;
  }
  // Told before the work; the final rename checks again.
  if (!options.force &&
      InspectName(output.c_str(), nullptr) != NameKind::kNothing) {
    Say(err, language, Line::kOutputExists, output);
    return 1;
  }

  std::vector<DumpBytes> bytes;
  std::vector<FaultGuard::Range> mapped;
  for (const Dump& dump : dumps) {
    bytes.push_back({dump.bytes(), dump.size});
    if (dump.mapped.bytes() != nullptr) {
      mapped.push_back({dump.mapped.bytes(), dump.mapped.size()});
    }
  }
  // The maps are read from here on.
  FaultGuard guard(mapped, TextOf(language, Line::kDumpChanged));
  const Merge merge(bytes);
  if (!merge.refusals().empty()) {
    if (options.json) {
      WriteText(out, ReportJson(merge, nullptr, options.dumps, output, false));
    } else {
      WriteText(err, RefusalText(merge, options.dumps, language));
    }
    return 1;
  }
  switch (WriteOutput(merge, output, options.force, &guard)) {
    case WriteResult::kWritten:
      break;
    case WriteResult::kNameTaken:
      Say(err, language, Line::kOutputExists, output);
      return 1;
    case WriteResult::kFailed:
      Say(err, language, Line::kCannotWrite, output);
      return 1;
  }
  summary->written = true;
  guard.Say(TextOf(language, Line::kDumpChangedAfter));
  const MergeFiles files = FilesOf(merge, bytes, options.dumps);
  if (options.json) {
    WriteText(out, ReportJson(merge, &files, options.dumps, output, true));
  } else {
    WriteText(out, ReportText(merge, files, options.dumps, output, language));
  }
  return 0;
}

void HoldMergeWindow(const MergeSummary& summary, const MessageStream& out,
                     const MessageStream& err, Language language) {
  if (summary.written) {
    Say(out, language, Line::kWentTo, summary.output);
  } else if (summary.usage_error) {
    Say(err, language, Line::kDropDumps);
  }
  Say(out, language, Line::kPressEnter);
  WaitForKey();
}

}  // namespace dorvex
