#ifndef DORVEX_PLATFORM_ARGUMENTS_H_
#define DORVEX_PLATFORM_ARGUMENTS_H_

#include <string>
#include <vector>

namespace dorvex {

// The arguments after the program's name, as UTF-8, from Windows' UTF-16
// command line, so that a path can hold any character whatever the code
// page. An argument with an unpaired surrogate, which can name no file,
// becomes empty. For the programs that may allocate: the console program
// keeps its own fixed buffers.
std::vector<std::string> ArgumentsFromUtf16(int argc,
                                            const char16_t* const* argv);

}  // namespace dorvex

#endif  // DORVEX_PLATFORM_ARGUMENTS_H_
