/*
 * Checks that the search for the private temporary folder refuses a folder it cannot claim and
 * says why. The fixture gives the thread a made-up user whose home lies in a TempHome. The test
 * then makes /tmp/lumidesk-<kUid> itself, so the folder's owner is the real effective user and not
 * kUid.
 */
#include "platform/known_folders.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi {
namespace {

// The private folder of a user nobody is: made by this process, it belongs to someone else as far
// as that user is concerned.
class SquattedTempFolderTest : public testing::Test {
protected:
    static constexpr uid_t kUid = 54331;
    void SetUp() override {
        // The test cannot control the owner or type of a folder that already exists, so it skips
        // instead of failing.
        if (std::filesystem::exists(folder_)) {
            GTEST_SKIP() << folder_ << " exists already";
        }
        UserIdentity other;
        other.uid = kUid;
        other.gid = kUid;
        other.home = temp_.home();
        SetThreadIdentity(other);
    }
    void TearDown() override {
        // remove_all deletes the symlink the test made, not the /tmp it points to.
        SetThreadIdentity(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    test::TempHome temp_;
    const std::string folder_ = "/tmp/lumidesk-" + std::to_string(kUid);
};

TEST_F(SquattedTempFolderTest, RefusalNamesTheFolderAndTheCause) {
    ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
    const TempFolderResult owned = FindTempFolder();
    EXPECT_FALSE(owned.path);
    EXPECT_EQ(owned.problem, "the private temporary folder " + folder_ +
                                 " belongs to another user (uid " + std::to_string(::geteuid()) +
                                 "); remove it or set XDG_RUNTIME_DIR");

    ASSERT_EQ(::rmdir(folder_.c_str()), 0);
    // Even a link to a real directory must be refused.
    ASSERT_EQ(::symlink("/tmp", folder_.c_str()), 0);
    const TempFolderResult link = FindTempFolder();
    EXPECT_FALSE(link.path);
    EXPECT_EQ(link.problem, "the private temporary folder " + folder_ +
                                " is not a folder (someone else put something else there)");
}

} // namespace
} // namespace lumi
