/*
 * Checks how ProgramFolder turns the folder holding the running program into the folder holding
 * its resources. Each case builds a small tree of folders and files under a TempHome root, calls
 * ProgramFolder on one of them, and compares the result, with its trailing slash, to the expected
 * folder under the same root.
 */
#include "platform/program_folder.h"
#include "platform/unicode.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace lumi {
namespace {

namespace fs = std::filesystem;

// Every path is relative to the temporary root. Each listed file is written with the bytes
// "[en]\r\n".
struct LayoutCase {
    const char* name;
    std::vector<const char*> folders; // made under the temporary root
    std::vector<const char*> files;   // made under the temporary root
    const char* moduleFolder;         // the program's folder, under the root
    const char* expected;             // the program folder, under the root
};

class ProgramFolderTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(ProgramFolderTest, FollowsTheLayoutAroundTheProgram) {
    const test::TempHome temp;
    const std::string root = temp.root() + "/";
    for (const char* folder : GetParam().folders) {
        fs::create_directories(root + folder);
    }
    for (const char* file : GetParam().files) {
        test::WriteBytes(root + file, "[en]\r\n");
    }
    // ProgramFolder works on UTF-16 paths, so both sides of the comparison are converted.
    EXPECT_EQ(Utf16ToUtf8(ProgramFolder(Utf8ToUtf16(root + GetParam().moduleFolder))),
              root + GetParam().expected);
}

// The cases show the rule. A lang.ini beside the program keeps the program's own folder, even in a
// build tree. Otherwise, a folder named exactly "bin", or "libexec/lumidesk", whose
// "share/lumidesk" is a real folder gives that folder, and the trailing slash is added even when
// the input had none. "sbin", another libexec folder, a "share" without "lumidesk", or a
// "lumidesk" that is a file all leave the program folder unchanged.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ProgramFolderTest,
    testing::Values(
        LayoutCase{"BuildTreeResourcesBesideTheProgram",
                   {"build/bin", "build/share/lumidesk"},
                   {"build/bin/lang.ini"},
                   "build/bin/",
                   "build/bin/"},
        LayoutCase{"InstalledUnderAnOddPrefix",
                   {"odd prefix/with space/bin", "odd prefix/with space/share/lumidesk/images"},
                   {"odd prefix/with space/share/lumidesk/lang.ini"},
                   "odd prefix/with space/bin/",
                   "odd prefix/with space/share/lumidesk/"},
        LayoutCase{"InstalledModuleFolderWithoutSlash",
                   {"usr/bin", "usr/share/lumidesk"},
                   {},
                   "usr/bin",
                   "usr/share/lumidesk/"},
        LayoutCase{"HelperProgramInstalled",
                   {"usr/libexec/lumidesk", "usr/share/lumidesk"},
                   {"usr/share/lumidesk/lang.ini"},
                   "usr/libexec/lumidesk/",
                   "usr/share/lumidesk/"},
        LayoutCase{"OtherLibexecFolder",
                   {"usr/libexec/other", "usr/share/lumidesk"},
                   {},
                   "usr/libexec/other/",
                   "usr/libexec/other/"},
        LayoutCase{
            "BinWithoutSharedResources", {"usr/bin", "usr/share"}, {}, "usr/bin/", "usr/bin/"},
        LayoutCase{"FolderOnlyEndingInBin",
                   {"usr/sbin", "usr/share/lumidesk"},
                   {},
                   "usr/sbin/",
                   "usr/sbin/"},
        LayoutCase{"SharedResourcesNotAFolder",
                   {"usr/bin", "usr/share"},
                   {"usr/share/lumidesk"},
                   "usr/bin/",
                   "usr/bin/"},
        LayoutCase{"ProgramElsewhere", {"opt/lumidesk"}, {}, "opt/lumidesk/", "opt/lumidesk/"}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(ProgramFolder, NothingForNoModuleFolder) {
    // An empty module folder gives an empty result.
    EXPECT_EQ(ProgramFolder(u""), u"");
}

} // namespace
} // namespace lumi
