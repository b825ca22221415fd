/*
 * Checks that ArgumentsFromUtf16 drops the program name and keeps non-ASCII paths intact.
 */
#include "platform/arguments.h"

#include <gtest/gtest.h>

namespace dorvex {
namespace {

TEST(ArgumentsTest, TakesEachArgumentAfterTheProgramAsUtf8) {
  // 0xD800 is a lone high surrogate, so this argument comes back empty.
  const char16_t unpaired[] = {u'a', 0xD800, u'b', 0};
  const char16_t* const argv[] = {
      u"dorvex-merge.exe", u"C:\\ディスク\\画像.d88", unpaired, u"-o", nullptr};
  EXPECT_EQ(ArgumentsFromUtf16(4, argv),
            (std::vector<std::string>{"C:\\ディスク\\画像.d88", "", "-o"}));
}

}  // namespace
}  // namespace dorvex
