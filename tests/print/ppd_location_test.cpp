/*
 * Tests how the queue's PPD file is found relative to a program folder and how its NickName is
 * read. Each layout case writes small PPD files under a temporary prefix and calls FindQueuePpd
 * with the program folder plus a trailing slash. The result is compared with the expected path
 * under that prefix, or with no result. NickName cases write text to a temporary file and compare
 * what ReadPpdNickName returns. Two more tests read the PPD named at build time by
 * LUMIDESK_QUEUE_PPD and a file that does not exist.
 */
#include "monitorsetup/ppd_location.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace lumi::monitorsetup {
namespace {

namespace fs = std::filesystem;

// Makes a uniquely named folder under the system temporary directory and deletes it, with
// everything in it, when the object goes out of scope.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "ppd-location.XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in the string's own buffer, which is why pattern is a
        // non-const std::string passed through data().
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // Removal errors are collected here instead of thrown, so the destructor cannot throw.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Creates any missing parent folders first, so a case may name a file several levels deep. The
// stream is a temporary, so the file is closed and flushed before the function returns.
void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Files laid out under a prefix, the program's folder within it, and the PPD it should find.
struct Layout {
    std::string name;
    std::vector<std::string> files;
    std::string programFolder;
    std::optional<std::string> found;
};

class PpdLayouts : public testing::TestWithParam<Layout> {};

// Each file gets the same one-line PPD header. The program folder is created even when no file
// lies in it, and the expected path is joined to the same prefix, so whole paths are compared.
TEST_P(PpdLayouts, FindTheQueuePpd) {
    const TempFolder prefix;
    for (const std::string& file : GetParam().files) {
        WriteFile(prefix.path() / file, "*PPD-Adobe: \"4.3\"\n");
    }
    fs::create_directories(prefix.path() / GetParam().programFolder);
    const auto found = FindQueuePpd((prefix.path() / GetParam().programFolder).string() + "/");
    if (GetParam().found) {
        EXPECT_EQ(found, (prefix.path() / *GetParam().found).string());
    } else {
        EXPECT_EQ(found, std::nullopt);
    }
}

// A PPD beside the program wins over the one under share/ppd/lumidesk. Only the exact file name
// counts: other names, or the right name directly in share/ppd, are not found. A folder bearing
// the PPD's name is not taken for the file.
INSTANTIATE_TEST_SUITE_P(
    FindQueuePpd, PpdLayouts,
    testing::Values(
        Layout{"BuildTree", {"bin/lumidesk-kestro.ppd"}, "bin", "bin/lumidesk-kestro.ppd"},
        Layout{"Installed",
               {"share/ppd/lumidesk/lumidesk-kestro.ppd"},
               "bin",
               "share/ppd/lumidesk/lumidesk-kestro.ppd"},
        Layout{"BesideWins",
               {"bin/lumidesk-kestro.ppd", "share/ppd/lumidesk/lumidesk-kestro.ppd"},
               "bin",
               "bin/lumidesk-kestro.ppd"},
        Layout{"OtherNamesOnly",
               {"bin/other.ppd", "share/ppd/lumidesk/other.ppd", "share/ppd/lumidesk-kestro.ppd"},
               "bin",
               std::nullopt},
        Layout{"FolderOfThatName", {"bin/lumidesk-kestro.ppd/x"}, "bin", std::nullopt}),
    [](const testing::TestParamInfo<Layout>& info) { return info.param.name; });

struct NickNameCase {
    std::string name;
    std::string text;
    std::optional<std::string> nickName;
};

class NickNames : public testing::TestWithParam<NickNameCase> {};

// ReadPpdNickName must return the quoted NickName value without its quotes, or nothing.
TEST_P(NickNames, AreReadFromThePpd) {
    const TempFolder folder;
    const fs::path ppd = folder.path() / "q.ppd";
    WriteFile(ppd, GetParam().text);
    EXPECT_EQ(ReadPpdNickName(ppd.string()), GetParam().nickName);
}

// Only the first *NickName line counts, and *ShortNickName is not taken for it. An unquoted value,
// a value whose closing quote is missing on its line, and an empty file all give nothing.
INSTANTIATE_TEST_SUITE_P(
    ReadPpdNickName, NickNames,
    testing::Values(
        NickNameCase{"Present",
                     "*PPD-Adobe: \"4.3\"\n*ShortNickName: \"Short\"\n*NickName: \"Lumidesk "
                     "Kestro\"\n*NickName: \"Later\"\n",
                     "Lumidesk Kestro"},
        NickNameCase{"Missing", "*PPD-Adobe: \"4.3\"\n*ModelName: \"M\"\n", std::nullopt},
        NickNameCase{"Unquoted", "*NickName: Kestro\n", std::nullopt},
        NickNameCase{"Unclosed", "*NickName: \"Kestro\n", std::nullopt},
        NickNameCase{"Empty", "", std::nullopt}),
    [](const testing::TestParamInfo<NickNameCase>& info) { return info.param.name; });

// Reads the PPD whose path is fixed at build time and requires its NickName to begin with the
// queue model, a comma and a space. On failure the name found is printed.
TEST(ReadPpdNickName, OfTheShippedPpdIsTheQueueModel) {
    const auto nickName = ReadPpdNickName(LUMIDESK_QUEUE_PPD);
    ASSERT_TRUE(nickName.has_value());
    EXPECT_TRUE(nickName->starts_with("Lumidesk Kestro, ")) << *nickName;
}

// A path with no file behind it gives no name rather than an error.
TEST(ReadPpdNickName, OfAMissingFileIsNothing) {
    const TempFolder folder;
    EXPECT_EQ(ReadPpdNickName((folder.path() / "absent.ppd").string()), std::nullopt);
}

} // namespace
} // namespace lumi::monitorsetup
