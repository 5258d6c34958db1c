#include "platform/child_process.h"

#include "fixtures.h"
#include "temp_home.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi {
namespace {

TEST(RunHiddenAndWait, PassesEveryArgumentAsItIsWithoutAShell) {
    test::TempHome home;
    // Characters a shell would act on must reach the program untouched.
    const std::string name = home.root() + "/a file; $(echo no) `x` 'q' \"d\" *";
    EXPECT_EQ(RunHiddenAndWait({"/usr/bin/touch", name}), 0);
    EXPECT_TRUE(test::Exists(name));
    EXPECT_EQ(test::ListFolder(home.root()).size(), 3u); // home, program and the new file
}

TEST(RunHiddenAndWait, WaitsAndGivesTheExitStatus) {
    test::TempHome home;
    const std::string marker = home.root() + "/done";
    // The child writes its file after a pause: when the call returns, the file is there.
    EXPECT_EQ(RunHiddenAndWait({"/bin/sh", "-c", "sleep 0.2; : > \"$0\"; exit 3", marker}), 3);
    EXPECT_TRUE(test::Exists(marker));
    EXPECT_EQ(RunHiddenAndWait({"/bin/true"}), 0);
}

TEST(RunHiddenAndWait, AProgramThatCannotStartGivesMinusOne) {
    EXPECT_EQ(RunHiddenAndWait({}), -1);
    EXPECT_EQ(RunHiddenAndWait({""}), -1);
    EXPECT_EQ(RunHiddenAndWait({"/no/such/program"}), -1);
    EXPECT_EQ(RunHiddenAndWait({"tiffcp"}), -1); // no PATH search: the caller gives a path
}

TEST(RunInFolderAndWait, TheChildWorksInTheOpenFolderEvenAfterItMoved) {
    test::TempHome home;
    const std::string folder = home.root() + "/work";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string moved = home.root() + "/moved";
    ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0);
    EXPECT_EQ(RunInFolderAndWait({"/usr/bin/touch", "made"}, {.workingFolderFd = fd}), 0);
    ::close(fd);
    EXPECT_TRUE(test::Exists(moved + "/made"));
}

TEST(RunHiddenAndWait, TheChildHasNoTerminalInput) {
    // Reading standard input ends at once (it is /dev/null) instead of waiting for a user.
    EXPECT_EQ(RunHiddenAndWait({"/bin/sh", "-c", "read line; test -z \"$line\""}), 0);
}

TEST(StartWithInput, TheChildReadsWhatIsSentUntilTheInputCloses) {
    test::TempHome home;
    const std::string copy = home.root() + "/copy";
    std::optional<ChildWithInput> child = StartWithInput({"/usr/bin/tee", copy}, {});
    ASSERT_TRUE(child.has_value());
    ASSERT_TRUE(SendAllBytes(child->input.get(), "first line\n"));
    ASSERT_TRUE(SendAllBytes(child->input.get(), std::string(200000, 'x')));
    child->input = UniqueFd(); // end of file for the child
    EXPECT_EQ(WaitForChild(child->pid), 0);
    EXPECT_EQ(test::ReadBytes(copy), "first line\n" + std::string(200000, 'x'));
}

TEST(StartWithInput, SendingToAChildThatEndedFailsWithoutKillingTheSender) {
    std::optional<ChildWithInput> child = StartWithInput({"/bin/true"}, {});
    ASSERT_TRUE(child.has_value());
    EXPECT_EQ(WaitForChild(child->pid), 0);
    // No SIGPIPE: this test process would die of it.
    errno = 0;
    EXPECT_FALSE(SendAllBytes(child->input.get(), std::string(1 << 20, 'x')));
    EXPECT_EQ(errno, EPIPE);
    EXPECT_FALSE(StartWithInput({"/no/such/program"}, {}).has_value());
    EXPECT_EQ(WaitForChild(-1), -1);
}

} // namespace
} // namespace lumi
