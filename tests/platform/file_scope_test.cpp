#include "platform/file_scope.h"

#include <gtest/gtest.h>

#include <fstream>

namespace snapveil::platform {
namespace {

TEST(FileScope, AdmitsOnlyPickedPathsByTheirCanonicalForm) {
  auto folder = std::filesystem::temp_directory_path() / ("snapveil-scope-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "sub");
  std::ofstream(folder / "picked.png") << "x";
  std::ofstream(folder / "other.png") << "y";
  std::filesystem::create_symlink(folder / "other.png", folder / "link.png");

  FileScope scope;
  EXPECT_TRUE(scope.admit((folder / "sub/../picked.png").string()));
  EXPECT_TRUE(scope.admit((folder / "new-save.png").string()));  // a save target need not exist yet
  EXPECT_FALSE(scope.admit("relative.png"));
  EXPECT_FALSE(scope.admit(""));

  EXPECT_EQ(*scope.check((folder / "picked.png").string()), folder / "picked.png");
  EXPECT_TRUE(scope.check((folder / "./sub/../new-save.png").string()).has_value());
  for (auto refused : {folder / "other.png", folder / "link.png", folder / "sub", std::filesystem::path("/etc/passwd")}) {
    auto result = scope.check(refused.string());
    ASSERT_FALSE(result.has_value()) << refused;
    EXPECT_EQ(result.error(),
              "Snapveil can only use files you chose in its file dialogs or dropped on its window: " + refused.string());
  }
  // A picked path later replaced by a link elsewhere resolves elsewhere and is refused.
  std::filesystem::remove(folder / "picked.png");
  std::filesystem::create_symlink(folder / "other.png", folder / "picked.png");
  EXPECT_FALSE(scope.check((folder / "picked.png").string()).has_value());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace snapveil::platform
