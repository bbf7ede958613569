/*
 * Tests inherited_service_reference, which takes a descriptor number from the variable named by
 * kServiceReferenceVariable. It builds an open regular file, an open directory and the number of a
 * descriptor already closed, and checks that malformed or unsuitable values give nothing. Only the
 * open regular file's number is returned, and taking it sets close-on-exec on that descriptor.
 */
#include "app/service_reference.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace snapveil::app {
namespace {

TEST(ServiceReference, OnlyAnOpenRegularFileNamedByTheVariableIsTaken) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("snapveil-reference-test-" + std::to_string(getpid()));
  UniqueFd regular(open(file.c_str(), O_RDWR | O_CREAT, 0600));
  UniqueFd folder(open(std::filesystem::temp_directory_path().c_str(), O_RDONLY | O_DIRECTORY));
  UniqueFd closed(open(file.c_str(), O_RDONLY));
  // The number is saved before closing, so it names a descriptor that is no longer open; the file
  // is then removed while regular stays open.
  const std::string closed_number = std::to_string(closed.get());
  closed.reset();
  std::filesystem::remove(file);
  ASSERT_TRUE(regular);
  ASSERT_TRUE(folder);

  for (const std::string& refused :
       {std::string(""), std::string("abc"), std::to_string(regular.get()) + "x", std::string("2"), std::string("-1"),
        std::to_string(folder.get()), closed_number}) {
    setenv(kServiceReferenceVariable, refused.c_str(), 1);
    EXPECT_FALSE(inherited_service_reference().has_value()) << refused;
  }
  unsetenv(kServiceReferenceVariable);
  EXPECT_FALSE(inherited_service_reference().has_value());

  // regular was opened without O_CLOEXEC, so the flag starts clear and its later setting comes
  // from the call.
  ASSERT_EQ(fcntl(regular.get(), F_GETFD) & FD_CLOEXEC, 0);
  setenv(kServiceReferenceVariable, std::to_string(regular.get()).c_str(), 1);
  EXPECT_EQ(inherited_service_reference(), regular.get());
  unsetenv(kServiceReferenceVariable);
  EXPECT_NE(fcntl(regular.get(), F_GETFD) & FD_CLOEXEC, 0) << "no program started from here inherits it";
}

}  // namespace
}  // namespace snapveil::app
