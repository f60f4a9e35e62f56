#include "common/text_case.h"

#include <gtest/gtest.h>

#include "common/ascii.h"

namespace quillfen {
namespace {

TEST(CaseTest, MapsLettersOfEveryScript) {
  EXPECT_EQ(UpperCase("unique"), "UNIQUE");
  EXPECT_EQ(UpperCase("éclair ßπ"), "ÉCLAIR ßΠ");
  EXPECT_EQ(LowerCase("ÉTÉ_Ωmega"), "été_ωmega");
  EXPECT_EQ(LowerCase("A\xff"
                      "B"),
            "a\xff"
            "b");  // not UTF-8: bytes kept
  EXPECT_EQ(AsciiUpperCase("vArchar(é)"), "VARCHAR(é)");
  // Overlong forms and surrogates are not UTF-8: their bytes pass as they
  // are instead of becoming the character they would spell.
  EXPECT_EQ(UpperCase("a\xC1\xA1"
                      "b"),
            "A\xC1\xA1"
            "B");
  EXPECT_EQ(UpperCase("\xED\xA0\x80"
                      "x"),
            "\xED\xA0\x80"
            "X");
  EXPECT_EQ(LowerCase("\xE0\x81\x81"
                      "Q"),
            "\xE0\x81\x81"
            "q");
}

}  // namespace
}  // namespace quillfen
