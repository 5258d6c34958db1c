/*
 * Checks the platform file helpers: WriteFileAtomically, ReadWholeFile, the ANSI code page
 * conversions and FileLock::TryAcquire. Each test works inside a TempHome and uses its ReadBytes
 * and WriteBytes to prepare and inspect files independently of the code under test. The atomic
 * write tests drive the beforeRename hook of AtomicWriteOptions, which runs after the new content
 * is written and before it is moved into place: returning false abandons the write, and calling
 * _exit from it in a forked child leaves a dead process's temporary behind. A later write with
 * removeStale must then clear only that temporary, telling it apart by the file name and process
 * id in its name.
 */
#include "platform/ansi_codepage.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumi {
namespace {

using test::ReadBytes;
using test::TempHome;
using test::WriteBytes;

// Counts every entry, hidden files included, so a temporary left beside the target shows as an
// extra entry.
std::size_t FilesIn(const std::string& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++n;
    }
    return n;
}

TEST(WriteFileAtomically, ProcessDyingBetweenWriteAndRenameLeavesOldFileWhole) {
    TempHome temp;
    const std::string path = temp.root() + "/data/app_config.ini";
    // The old content is far longer than the new, so a partly overwritten file could not equal it.
    const std::string old(100000, 'o');
    WriteBytes(path, old);

    // The write runs in a forked child so the hook can end a whole process without ending the test
    // runner.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        AtomicWriteOptions options;
        // _exit skips destructors and atexit handlers, so the writer gets no chance to tidy up.
        options.beforeRename = [] {
            ::_exit(7); // the crash between writing the new content and putting it in place
            // Never reached; it only gives the lambda the bool return the hook uses.
            return true;
        };
        WriteFileAtomically(path, std::string(50, 'n'), options);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 7 proves the child died inside the hook, not after a finished write.
    ASSERT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(ReadBytes(path), old);
}

TEST(WriteFileAtomically, AbandonedWriteRemovesItsTemporaryFile) {
    TempHome temp;
    const std::string folder = temp.root() + "/data";
    const std::string path = folder + "/file";
    WriteBytes(path, "old");
    AtomicWriteOptions options;
    // Giving up makes the write return false, keep the old text and leave only the original file,
    // so its temporary was removed.
    options.beforeRename = [] {
        return false;
    };
    EXPECT_FALSE(WriteFileAtomically(path, "new", options));
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(FilesIn(folder), 1u);
}

TEST(WriteFileAtomically, NewFileIsPrivateAndExistingFileKeepsItsMode) {
    TempHome temp;
    const std::string fresh = temp.root() + "/fresh";
    ASSERT_TRUE(WriteFileAtomically(fresh, "x"));
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    // A newly created file gets owner-only read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ::chmod(fresh.c_str(), 0640);
    ASSERT_TRUE(WriteFileAtomically(fresh, "y"));
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadBytes(fresh), "y");

    // A target whose folder does not exist fails instead of creating the folders.
    EXPECT_FALSE(WriteFileAtomically(temp.root() + "/missing/folder/file", "z"));
}

// A writer killed between writing and renaming leaves its temporary; the next write that clears
// stale ones takes it away, and only it.
TEST(WriteFileAtomically, NextWriteClearsTemporariesOfDeadWritersOnly) {
    TempHome temp;
    const std::string folder = temp.root() + "/data";
    const std::string path = folder + "/app_config.ini";
    WriteBytes(path, "old");
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        AtomicWriteOptions options;
        options.beforeRename = [] {
            ::_exit(7);
            return true;
        };
        WriteFileAtomically(path, "sealed secret", options);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Once waitpid has reaped the child, its pid in the temporary's name belongs to no running
    // process.
    ASSERT_EQ(FilesIn(folder), 2u); // the file and the dead writer's temporary
    // A live writer's temporary, another file's and a file of another name stay.
    const std::string live = folder + "/.app_config.ini." + std::to_string(::getpid()) + ".Ab12Cd";
    // Uses the dead child's pid too, so only the file name part tells it from the stale temporary.
    const std::string other = folder + "/.other.ini." + std::to_string(child) + ".Ab12Cd";
    // Shares the prefix but lacks a pid and suffix, so it must not be taken for a temporary.
    const std::string notes = folder + "/.app_config.ini.notes";
    for (const auto& kept : {live, other, notes}) {
        WriteBytes(kept, "x");
    }

    AtomicWriteOptions options;
    // Asks this write to clear temporaries left by dead writers.
    options.removeStale = true;
    ASSERT_TRUE(WriteFileAtomically(path, "new", options));
    EXPECT_EQ(ReadBytes(path), "new");
    // The target plus the three kept files: only the dead writer's temporary went.
    EXPECT_EQ(FilesIn(folder), 4u);
    for (const auto& kept : {live, other, notes}) {
        EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
    }
}

TEST(ReadWholeFile, RefusesFilesOverTheLimitFoldersAndFifos) {
    TempHome temp;
    WriteBytes(temp.root() + "/big", std::string(2048, 'b'));
    // The second argument is a byte limit: 2048 bytes fail under 1024 and are read whole under
    // 4096.
    EXPECT_FALSE(ReadWholeFile(temp.root() + "/big", 1024));
    EXPECT_EQ(ReadWholeFile(temp.root() + "/big", 4096)->size(), 2048u);
    // A folder and a missing path both give no content.
    EXPECT_FALSE(ReadWholeFile(temp.root()));
    EXPECT_FALSE(ReadWholeFile(temp.root() + "/none"));
    // A FIFO with no writer would block an ordinary open for ever.
    ASSERT_EQ(::mkfifo((temp.root() + "/fifo").c_str(), 0600), 0);
    EXPECT_FALSE(ReadWholeFile(temp.root() + "/fifo"));
}

TEST(AnsiCodePage, ConvertsBothWaysAndMarksWhatItCannotRepresent) {
    EXPECT_EQ(AnsiToUtf16("Gr\xFC\xDF", "ISO-8859-1"), u"Grüß");
    EXPECT_EQ(AnsiToUtf16("\x80", "CP1252"), u"€");
    // Each character the set lacks becomes one ?, so € and Ж give two, and the emoji, though a
    // surrogate pair in UTF-16, gives a single ?.
    EXPECT_EQ(Utf16ToAnsi(u"Grüß €Ж", "ISO-8859-1"), "Gr\xFC\xDF ??");
    EXPECT_EQ(Utf16ToAnsi(u"a\U0001F600b", "ISO-8859-1"), "a?b");
    // Bytes that are not valid in the character set do not stop the conversion.
    EXPECT_EQ(AnsiToUtf16("a\xFF"
                          "b",
                          "UTF-8"),
              u"a\uFFFDb");
    // ASCII also treats a byte above 0x7F as invalid and puts U+FFFD in its place.
    EXPECT_EQ(AnsiToUtf16("a\x80"
                          "b",
                          "ASCII"),
              u"a\uFFFDb");
}

// A try that never waits tells a lock held by another open apart from one that cannot be had.
TEST(FileLockTryTest, TellsWhoHoldsTheLock) {
    TempHome home;
    const std::string path = home.root() + "/agent.lock";
    std::optional<FileLock> first;
    EXPECT_EQ(FileLock::TryAcquire(path, first), FileLock::Try::Ours);
    EXPECT_TRUE(first);

    std::optional<FileLock> second;
    // Both tries come from one process, so the lock conflicts between separate opens, not only
    // between processes.
    EXPECT_EQ(FileLock::TryAcquire(path, second), FileLock::Try::HeldElsewhere);
    EXPECT_FALSE(second);

    // Destroying the holder releases the lock, so the next try succeeds.
    first.reset();
    EXPECT_EQ(FileLock::TryAcquire(path, second), FileLock::Try::Ours);
    EXPECT_TRUE(second);

    std::optional<FileLock> none;
    // A lock file in a missing folder cannot be opened, which gives Failed rather than
    // HeldElsewhere and leaves the optional empty.
    EXPECT_EQ(FileLock::TryAcquire(home.root() + "/missing/agent.lock", none),
              FileLock::Try::Failed);
    EXPECT_FALSE(none);
}

} // namespace
} // namespace lumi
