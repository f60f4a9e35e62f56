#include "cli/setting_table.h"

#include <gtest/gtest.h>

#include <set>

#include "common/ascii.h"

namespace quillfen::cli {
namespace {

// The rows and the flag table cannot drift apart: each row's default is
// its flag's as the usage listing shows it, its variable is QUILLFEN_ and
// its setting's name (else its flag's) in upper case, and every flag has
// one row but those the table says have none.
TEST(SettingTableTest, RowsAgreeWithTheFlags) {
  std::set<std::string_view> rows;
  for (const SettingDef& def : SettingTable()) {
    SCOPED_TRACE(def.flag);
    EXPECT_TRUE(rows.insert(def.flag).second) << "two rows";
    const FlagDef* flag = nullptr;
    for (const FlagDef& f : DeclaredFlags()) {
      if (f.name == def.flag) flag = &f;
    }
    ASSERT_NE(flag, nullptr);
    if (flag->kind == FlagKind::kText) {
      EXPECT_EQ(def.default_value, flag->default_value);
    }
    EXPECT_EQ(
        def.variable,
        "QUILLFEN_" + AsciiUpperCase(def.name.empty() ? def.flag : def.name));
    EXPECT_EQ(def.field != nullptr, def.sources != Sources::kVariable);
  }
  for (const FlagDef& f : DeclaredFlags()) {
    // The options of "add" alone, which it reads from the flags, and the
    // fleet's, have no setting either.
    const bool none = f.name == kFlagPassword || f.name == kFlagVersion ||
                      f.name == kFlagConfOutput || f.name == kFlagUrl ||
                      f.name == kFlagColor || f.name == kFlagUnique ||
                      f.name == kFlagIndexName || f.name == kFlagTargets ||
                      f.name == kFlagParallel || f.name == kFlagCanary ||
                      f.name == kFlagFailFast;
    EXPECT_EQ(rows.contains(f.name), !none) << f.name;
  }
}

}  // namespace
}  // namespace quillfen::cli
