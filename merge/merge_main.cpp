// dorvex-merge: one image from several dumps of the same disks, with the
// best copy of every sector, and what that rescued.

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "merge/merge_command.h"
#include "platform/console.h"

namespace {

// Each stream is looked at once, before anything is written to it.
int Run(const std::vector<std::string>& args) {
  using dorvex::StandardStream;
  const bool own_window =
      dorvex::ConsoleIsOwnWindow(dorvex::ReadConsoleFacts());
  // The report and the JSON end each line in "\n" on every host.
  dorvex::WriteStreamAsBytes(stdout);
  const dorvex::MessageStream out(
      std::cout, dorvex::DetectTextForm(StandardStream::kOutput),
      StandardStream::kOutput);
  const dorvex::MessageStream err(
      std::cerr, dorvex::DetectTextForm(StandardStream::kError),
      StandardStream::kError);
  const dorvex::Language language = dorvex::LanguageOf(
      std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
  std::vector<const char*> argv{"dorvex-merge"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  dorvex::MergeSummary summary;
  const int status = dorvex::RunMerge(
      static_cast<int>(argv.size()), argv.data(), out, err, language, &summary);
  if (own_window) dorvex::HoldMergeWindow(summary, out, err, language);
  return status;
}

}  // namespace

#ifdef _WIN32
#include "platform/arguments.h"

// Windows hands over the arguments as UTF-16; they go on as UTF-8.
int wmain(int argc, wchar_t** argv) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t");
  return Run(dorvex::ArgumentsFromUtf16(
      argc, reinterpret_cast<const char16_t* const*>(argv)));
}
#else
int main(int argc, char** argv) {
  return Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
