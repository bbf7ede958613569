#include "platform/file_scope.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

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
  for (auto refused :
       {folder / "other.png", folder / "link.png", folder / "sub", std::filesystem::path("/etc/passwd")}) {
    auto result = scope.check(refused.string());
    ASSERT_FALSE(result.has_value()) << refused;
    EXPECT_EQ(result.error(), "Snapveil can only use files you chose in its file dialogs or dropped on its window: " +
                                  refused.string());
  }
  // A picked path later replaced by a link elsewhere resolves elsewhere and is refused.
  std::filesystem::remove(folder / "picked.png");
  std::filesystem::create_symlink(folder / "other.png", folder / "picked.png");
  EXPECT_FALSE(scope.check((folder / "picked.png").string()).has_value());
  std::filesystem::remove_all(folder);
}

class ScopedOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "snapveil-open-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    std::filesystem::create_directories(folder_ / "pick");
    std::filesystem::create_directories(folder_ / "private");
    std::ofstream(folder_ / "pick/a.png") << "picture";
    std::ofstream(folder_ / "private/id_rsa") << "SECRET KEY";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  static std::string read_fd(int fd) {
    std::string bytes;
    char chunk[256];
    ssize_t got;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(got));
    return bytes;
  }
  std::string refusal(const std::filesystem::path& path) const {
    return "Snapveil can only use files you chose in its file dialogs or dropped on its window: " + path.string();
  }

  std::filesystem::path folder_;
  FileScope scope_;
};

TEST_F(ScopedOpenTest, OpensAdmittedPathsForEachUse) {
  const auto picked = folder_ / "pick/a.png";
  const auto saved = folder_ / "pick/new.png";
  ASSERT_TRUE(scope_.admit(picked.string()));
  ASSERT_TRUE(scope_.admit(saved.string()));

  auto read = scope_.open(picked.string(), FileScope::Use::read);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read_fd(read->fd.get()), "picture");
  EXPECT_EQ(read->path, picked);

  auto located = scope_.open(picked.string(), FileScope::Use::locate);
  ASSERT_TRUE(located.has_value()) << located.error();
  EXPECT_EQ(located->path, picked);

  auto folder = scope_.open(saved.string(), FileScope::Use::replace);  // a save target need not exist
  ASSERT_TRUE(folder.has_value()) << folder.error();
  EXPECT_EQ(folder->path, saved);
  struct stat info {};
  ASSERT_EQ(fstat(folder->fd.get(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));

  EXPECT_EQ(scope_.open(saved.string(), FileScope::Use::read).error(), "Could not read " + saved.string() + ".");
  EXPECT_EQ(scope_.open((folder_ / "private/id_rsa").string(), FileScope::Use::read).error(),
            refusal(folder_ / "private/id_rsa"));
}

TEST_F(ScopedOpenTest, WhatIsOpenedIsCheckedNotWhatTheNameResolvedTo) {
  const auto picked = folder_ / "pick/a.png";
  ASSERT_TRUE(scope_.admit(picked.string()));
  // A FIFO in the picked file's place is refused at once instead of blocking the reader.
  std::filesystem::remove(picked);
  ASSERT_EQ(mkfifo(picked.c_str(), 0600), 0);
  EXPECT_EQ(scope_.open(picked.string(), FileScope::Use::read).error(), "Could not read " + picked.string() + ".");
  std::filesystem::remove(picked);

  // The picked file's folder swapped for a link to a folder holding a file of the same name.
  std::ofstream(folder_ / "private/a.png") << "SECRET KEY";
  std::filesystem::rename(folder_ / "pick", folder_ / "pick-away");
  std::filesystem::create_directory_symlink(folder_ / "private", folder_ / "pick");
  for (auto use : {FileScope::Use::read, FileScope::Use::locate, FileScope::Use::replace}) {
    EXPECT_EQ(scope_.open(picked.string(), use).error(), refusal(picked));
  }
}

TEST_F(ScopedOpenTest, APickedFileSwappedWithALinkNeverYieldsTheLinkedFile) {
  const auto picked = folder_ / "pick/a.png";
  ASSERT_TRUE(scope_.admit(picked.string()));
  std::atomic<bool> done = false;
  // Replaces a.png, by atomic renames, with a link to the key and then with a regular file again.
  std::thread swapper([&] {
    const auto regular = folder_ / "pick/a.regular", link = folder_ / "pick/a.link";
    while (!done) {
      std::error_code ignored;
      std::ofstream(regular) << "picture";
      std::filesystem::create_symlink(folder_ / "private/id_rsa", link, ignored);
      std::filesystem::rename(link, picked, ignored);
      std::filesystem::rename(regular, picked, ignored);
    }
  });
  int secrets = 0;
  for (int i = 0; i < 20000; ++i) {
    auto file = scope_.open(picked.string(), FileScope::Use::read);
    if (!file) continue;
    if (read_fd(file->fd.get()).find("SECRET") != std::string::npos) ++secrets;
  }
  done = true;
  swapper.join();
  EXPECT_EQ(secrets, 0);
  // The swapper's last step puts a regular file back, which opens as the picture it holds. During the race
  // an opened file may already be replaced again, and so refused, on every try of a busy machine.
  auto settled = scope_.open(picked.string(), FileScope::Use::read);
  ASSERT_TRUE(settled.has_value()) << settled.error();
  EXPECT_EQ(read_fd(settled->fd.get()), "picture");
}

}  // namespace
}  // namespace snapveil::platform
