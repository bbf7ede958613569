/*
 * Tests replace_file, which puts new bytes at a path and reports success as a bool. Each test runs
 * in a fresh mkdtemp folder that TearDown removes. It judges the result by the file's content, its
 * permission bits and the folder's listing. A replaced file keeps its mode and a new one gets 0666
 * less the umask. Only unlocked leftovers named for the target are cleared, a symbolic link is
 * itself replaced, and a missing folder makes the call fail.
 */
#include "common/replace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>

namespace snapveil {
namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "snapveil-replace-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, which is why pattern is a mutable string.
    folder_ = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(folder_); }

  static void write(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  static std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  static mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so modes
    // compare as plain values like 0600.
    return info.st_mode & 07777;
  }
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.insert(entry.path().filename().string());
    return names;
  }

  fs::path folder_;
};

TEST_F(ReplaceFileTest, KeepsTheReplacedFilesModeAndGivesANewFileTheUmasksMode) {
  struct Case {
    const char* name;
    std::optional<mode_t> existing;
    mode_t umask_value;
    mode_t expected;
  };
  // A new file's mode is 0666 with the umask's bits cleared: 0666 & ~022 is 0644, and 0666 & ~077
  // is 0600.
  const Case cases[] = {
      {"private file", 0600, 022, 0600},
      {"group-readable file", 0640, 077, 0640},
      {"new file, umask 077", std::nullopt, 077, 0600},
      {"new file, umask 022", std::nullopt, 022, 0644},
  };
  for (const Case& c : cases) {
    const fs::path path = folder_ / c.name;
    if (c.existing) {
      write(path, "old");
      ASSERT_EQ(chmod(path.c_str(), *c.existing), 0);
    }
    // The umask is process-wide, so it is set just around the call and restored before any
    // assertion can return early.
    const mode_t previous = umask(c.umask_value);
    const bool replaced = replace_file(path, "new content");
    umask(previous);
    ASSERT_TRUE(replaced) << c.name;
    EXPECT_EQ(read(path), "new content") << c.name;
    EXPECT_EQ(mode_of(path), c.expected) << c.name;
  }
  EXPECT_EQ(entries().size(), std::size(cases)) << "no temporary is left behind";
}

TEST_F(ReplaceFileTest, RemovesOnlyStaleTemporariesOfItsOwnNaming) {
  const std::string live = ".shot.png.snapveil-L1ve00";
  // Only the first two names are stale temporaries of shot.png. The others differ in target,
  // leading dot, suffix or suffix length, and the live one is locked.
  for (const char* name :
       {".shot.png.snapveil-Ab12Cd", ".shot.png.snapveil-zz99ZZ", live.c_str(), ".other.png.snapveil-Ab12Cd",
        "shot.png.backup", "shot.png.Ab12Cd", ".shot.png.snapveil-toolong1"}) {
    write(folder_ / name, "left over");
  }
  // A save still running in another process holds its temporary locked.
  int held = open((folder_ / live).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // An exclusive flock marks this temporary as in use, so replace_file must leave it in place.
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  ASSERT_TRUE(replace_file(folder_ / "shot.png", "png"));
  close(held);
  EXPECT_EQ(entries(), (std::set<std::string>{"shot.png", live, ".other.png.snapveil-Ab12Cd", "shot.png.backup",
                                              "shot.png.Ab12Cd", ".shot.png.snapveil-toolong1"}));
}

TEST_F(ReplaceFileTest, ReplacesALinkItselfAndNeverTheFileItPointsTo) {
  write(folder_ / "secret", "key");
  ASSERT_EQ(chmod((folder_ / "secret").c_str(), 0600), 0);
  // The link's target has mode 0600 and content "key". Both must stay untouched, and the new
  // shot.png must take the umask mode 0644.
  fs::create_symlink(folder_ / "secret", folder_ / "shot.png");
  const mode_t previous = umask(022);
  ASSERT_TRUE(replace_file(folder_ / "shot.png", "png"));
  umask(previous);
  EXPECT_FALSE(fs::is_symlink(folder_ / "shot.png"));
  EXPECT_EQ(read(folder_ / "shot.png"), "png");
  EXPECT_EQ(mode_of(folder_ / "shot.png"), 0644u) << "a link's target lends it no mode";
  EXPECT_EQ(read(folder_ / "secret"), "key");
}

TEST_F(ReplaceFileTest, FailsWithoutAFolderToWriteIn) {
  EXPECT_FALSE(replace_file(folder_ / "missing" / "shot.png", "png"));
}

}  // namespace
}  // namespace snapveil
