#include "platform/child_process.h"

#include "fixtures.h"
#include "temp_home.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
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

// The descriptors a child lists for itself (ls -l /proc/self/fd, written to listing), leaving out
// the one ls holds on the listed folder.
std::set<int> ChildDescriptors(const std::string& listing) {
    std::set<int> fds;
    std::istringstream lines(test::ReadBytes(listing));
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos || line.find("/fd", arrow) != std::string::npos) {
            continue;
        }
        const std::size_t number = line.rfind(' ', arrow - 1);
        fds.insert(std::stoi(line.substr(number + 1, arrow - number - 1)));
    }
    return fds;
}

// What the parent holds open without close-on-exec (as a backend holds its scheduler's
// channels) does not reach the child; only its standard descriptors do.
TEST(ChildDescriptors, OnlyTheStandardDescriptorsReachTheChild) {
    test::TempHome home;
    const std::string leaked = home.root() + "/left-open";
    const int fd = ::open(leaked.c_str(), O_RDWR | O_CREAT, 0600); // no O_CLOEXEC on purpose
    ASSERT_GE(fd, 3);
    const std::string script = "exec ls -l /proc/self/fd > \"$0\"";

    const std::string hidden = home.root() + "/hidden";
    EXPECT_EQ(RunHiddenAndWait({"/bin/sh", "-c", script, hidden}), 0);
    const std::string withInput = home.root() + "/with-input";
    std::optional<ChildWithInput> child = StartWithInput({"/bin/sh", "-c", script, withInput}, {});
    ASSERT_TRUE(child.has_value());
    child->input = UniqueFd();
    EXPECT_EQ(WaitForChild(child->pid), 0);
    ::close(fd);

    const std::set<int> standard = {0, 1, 2};
    EXPECT_EQ(ChildDescriptors(hidden), standard) << test::ReadBytes(hidden);
    EXPECT_EQ(ChildDescriptors(withInput), standard) << test::ReadBytes(withInput);
}

} // namespace
} // namespace lumi
