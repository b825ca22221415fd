/*
 * Converts each UTF-16 argument into one reused UTF-8 buffer and copies it out as a string.
 */
#include "platform/arguments.h"

#include "platform/files.h"
#include "platform/utf8.h"

namespace dorvex {

std::vector<std::string> ArgumentsFromUtf16(int argc,
                                            const char16_t* const* argv) {
  std::vector<std::string> args;
  std::vector<char> utf8(kMaxPathBytes);
  for (int i = 1; i < argc; ++i) {
    // Zeroing the first byte makes a failed conversion copy out as an empty string.
    if (!Utf16ToUtf8(argv[i], utf8.data(), utf8.size())) utf8[0] = 0;
    args.emplace_back(utf8.data());
  }
  return args;
}

}  // namespace dorvex
