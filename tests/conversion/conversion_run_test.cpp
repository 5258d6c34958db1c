/*
 * Tests the conversion run, which turns a print job in a spool folder into one fax TIFF in the
 * user's home folder. A job file lists entry images, each as "<image>__page_numbers__<count>". The
 * run replaces session.documentPath with "<base>_res__<sum of counts>.tif", reports to a
 * ConversionView and leaves its outcome there. DeleteJobFiles removes the job's files afterwards.
 * Each test builds files, points the session at the job, calls StartConversion and checks the
 * session, the view's outcome and what is left on disk. Parameterized suites cover grey patterns
 * with dithering or threshold, and several workers, where any failure must leave no document.
 */
#include "conversion/conversion_run.h"

#include "conversion/fax_document_check.h"
#include "conversion/job_cleanup.h"
#include "conversion/job_file.h"
#include "conversion_test_support.h"
#include "fixtures.h"
#include "platform/unicode.h"
#include "temp_home.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace lumi {
namespace {

using test::Exists;

// Builds the source image of one entry: pages 400 wide stacked 600 rows each. For marker 2, page 1
// has its bar at x 80 to 119 over rows 0 to 199 of that page, so both the entry and the page can
// be found again in the output.
GreyImage Pages(std::uint32_t pages, std::uint32_t marker) {
    // 400 x 600 pages; page p carries a black bar whose height tells the entry (marker) and
    // whose place tells the page.
    return test::MakeImage(400, 600 * pages, [=](std::uint32_t x, std::uint32_t y) {
        // Page index inside the stacked picture: y = 1350 lies on page 2.
        const std::uint32_t p = y / 600;
        // Bar columns start 60 pixels further right on each page; bar height grows by 50 rows per
        // marker step. Everything outside the bar is white.
        return (x >= 20 + 60 * p && x < 60 + 60 * p && y % 600 < 100 + 50 * marker) ? 0 : 255;
    });
}

// Fixture shared by most tests: a temporary home with a spool folder, a session the context points
// to, and the tiffcp path the run calls.
class ConversionRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Job files and entry images live here, apart from the home folder that receives the final
        // document.
        spool = home.root() + "/spool";
        std::filesystem::create_directories(spool);
        // The run reaches the session only through the context, so this link must be set before
        // any StartConversion.
        context.faxSession = &session;
        session.tiffcpPath = Utf8ToUtf16(test::TiffcpPath());
        // Final documents are named from this base, which holds the process id, so a leftover of
        // another instance with the same id collides with this run's names.
        base = home.home() + "/tosend-" + std::to_string(::getpid());
    }

    // A job of two entries of 2 and 3 pages.
    std::string MakeJob(bool crlf = true) {
        // Entry 1 has 2 pages with bar marker 1, entry 2 has 3 pages with marker 2, giving 5 pages
        // in all.
        test::WritePng(spool + "/job_7_1", Pages(2, 1));
        test::WritePng(spool + "/job_7_2", Pages(3, 2));
        // The job file's own name ends in "__ps__7", like the entry images' "job_7" stem.
        const std::string job = spool + "/Annual plan__ps__7";
        // crlf chooses CR LF or bare LF line ends, which must give the same document.
        test::WriteJobFile(
            job, {spool + "/job_7_1__page_numbers__2", spool + "/job_7_2__page_numbers__3"}, crlf);
        return job;
    }

    // Declared first, so it is destroyed last, after the session and view that refer to files
    // inside it.
    test::TempHome home;
    std::string spool;
    std::string base;
    AppContext context;
    FaxSession session;
    ConversionTools tools;
    // Records the started and ended calls and the last outcome; the tests read these after
    // StartConversion returns.
    BlockingConversionView view;
};

// The full path: two entries are joined into one 5-page document, and that document matches
// tiffcp's own merge of the entries.
TEST_F(ConversionRun, JoinsAllEntriesIntoTheFinalDocument) {
    const std::string job = MakeJob();
    session.documentPath = Utf8ToUtf16(job);
    StartConversion(&context, view, tools);

    // 2 + 3 pages give "_res__5"; PageCountFromFileName reads the count back from that name.
    EXPECT_EQ(session.documentPath, Utf8ToUtf16(base + "_res__5.tif"));
    EXPECT_EQ(PageCountFromFileName(session.documentPath), 5);
    EXPECT_EQ(session.jobFilePath, Utf8ToUtf16(job));
    // One run has seen the job's images once; the count of entry images is 2.
    EXPECT_EQ(session.sourceImagesSeen, 1);
    EXPECT_EQ(session.sourceImageCount, 2);
    // The prefix is the entry image path without its last "_1" part, so it names the job's images
    // as a family.
    EXPECT_EQ(session.sourceImagePrefix, Utf8ToUtf16(spool + "/job_7"));
    EXPECT_EQ(view.startedCount(), 1);
    EXPECT_EQ(view.endedCount(), 1);

    // Byte for byte what tiffcp -c g3:2d makes of the entries' documents.
    FaxSession apart = session;
    apart.documentPath = Utf8ToUtf16(home.root() + "/apart");
    // Converts each entry by itself; the files land at "<documentPath>_res_<entry>.tif", which the
    // merge below reads.
    ConvertEntry(apart, 1, Utf8ToUtf16(spool + "/job_7_1"), 2, RunHiddenAndWait);
    ConvertEntry(apart, 2, Utf8ToUtf16(spool + "/job_7_2"), 3, RunHiddenAndWait);
    const std::string joined = home.root() + "/joined.tif";
    // Joins the two entry documents with tiffcp into a reference for byte-by-byte comparison.
    RunHiddenAndWait(MergeToolArguments(
        test::TiffcpPath(), {home.root() + "/apart_res_1.tif", home.root() + "/apart_res_2.tif"},
        joined));
    ASSERT_TRUE(Exists(joined));
    EXPECT_TRUE(test::ReadBytes(base + "_res__5.tif") == test::ReadBytes(joined));
    // The home folder holds only the final document: the run's per-entry documents do not stay.
    EXPECT_EQ(test::ListFolder(home.home()),
              std::vector<std::string>{"tosend-" + std::to_string(::getpid()) + "_res__5.tif"});
    // The run itself deletes no source image; that is left to DeleteJobFiles.
    EXPECT_TRUE(Exists(spool + "/job_7_1"));
    EXPECT_TRUE(Exists(spool + "/job_7_2"));

    const auto pages = test::ReadTiffPages(base + "_res__5.tif");
    ASSERT_EQ(pages.size(), 5u);
    // Maps each of the 5 pages to the entry it came from (its bar marker) and to its place inside
    // that entry.
    const std::uint32_t entryOfPage[] = {1, 1, 2, 2, 2};
    const std::uint32_t placeOfPage[] = {0, 1, 0, 1, 2};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto& page = pages[i];
        // Every page is scaled to fax size, 1728 by 2292, whatever size the source page had.
        EXPECT_EQ(page.width, 1728u);
        EXPECT_EQ(page.height, 2292u);
        // TIFF compression 3 is CCITT Group 3; bit 0 of its options marks two-dimensional coding.
        EXPECT_EQ(page.compression, 3);
        EXPECT_EQ(page.group3Options & 1, 1u);
        EXPECT_FLOAT_EQ(page.xResolution, 600);
        EXPECT_FLOAT_EQ(page.yResolution, 600);
        // Stretched by 4.32 across and 3.82 down: the bar of page p of entry e.
        const auto x = static_cast<std::uint32_t>((40 + 60 * placeOfPage[i]) * 4.32);
        // The bar's height, 100 + 50e rows, times 2292/600 = 3.82. For e = 1 that is 573 rows, so
        // row 553 must be black and row 593 white.
        const double barRows = (100 + 50 * entryOfPage[i]) * 3.82;
        EXPECT_TRUE(page.Black(x, static_cast<std::uint32_t>(barRows - 20))) << "page " << i;
        EXPECT_FALSE(page.Black(x, static_cast<std::uint32_t>(barRows + 20))) << "page " << i;
    }
}

// Running the same job again must write the same path with the same pages. The image count goes
// from 2 to 4, so it adds up over runs.
TEST_F(ConversionRun, ASecondRunGivesTheSameDocumentAndCountsTheEntriesAgain) {
    const std::string job = MakeJob();
    session.documentPath = Utf8ToUtf16(job);
    StartConversion(&context, view, tools);
    const std::u16string first = session.documentPath.str();
    const auto firstPages = test::ReadTiffPages(Utf16ToUtf8(first));

    // The rerun takes the job from the second command-line argument.
    RerunConversion(&context, {u"/usr/bin/lumidesk", Utf8ToUtf16(job)}, view, tools);
    EXPECT_EQ(session.documentPath, first);
    EXPECT_EQ(session.sourceImageCount, 4);
    EXPECT_EQ(session.sourceImagePrefix, Utf8ToUtf16(spool + "/job_7"));
    const auto secondPages = test::ReadTiffPages(Utf16ToUtf8(first));
    ASSERT_EQ(secondPages.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(secondPages[i].black, firstPages[i].black);
    }
}

// Three lines naming the same 2-page image give 6 pages, with pages 2 to 5 repeating pages 0 and
// 1.
TEST_F(ConversionRun, AnImageListedTwiceGivesItsPagesTwice) {
    test::WritePng(spool + "/job_7_1", Pages(2, 1));
    const std::string job = spool + "/twice__ps__7";
    test::WriteJobFile(job,
                       {spool + "/job_7_1__page_numbers__2", spool + "/job_7_1__page_numbers__2",
                        spool + "/job_7_1__page_numbers__2"});
    session.documentPath = Utf8ToUtf16(job);
    StartConversion(&context, view, tools);
    EXPECT_EQ(session.documentPath, Utf8ToUtf16(base + "_res__6.tif"));
    const auto pages = test::ReadTiffPages(base + "_res__6.tif");
    ASSERT_EQ(pages.size(), 6u);
    for (std::size_t i = 2; i < 6; ++i) {
        EXPECT_EQ(pages[i].black, pages[i % 2].black);
    }
    // Only the source image and the job file remain, so the run leaves no page files in the spool.
    EXPECT_EQ(test::ListFolder(spool), (std::vector<std::string>{"job_7_1", "twice__ps__7"}));
}

TEST_F(ConversionRun, LeftoversOfAnEarlierInstanceAreNotJoined) {
    // A crashed instance with our process id left an entry document and a final document; entry
    // 1's image is missing now, so only entry 2's pages are made: the leftovers neither join
    // them nor pass for the document, and the run reports the pages that are missing.
    const std::string job = MakeJob();
    // Without entry 1's image only entry 2's 3 pages can be made.
    std::filesystem::remove(spool + "/job_7_1");
    std::filesystem::create_directories(home.home());
    // A one-page leftover under entry 1's document name and another under the final name: neither
    // may be counted as this run's output.
    test::WriteTiffBilevelG3(base + "_res_1.tif", Pages(1, 1));
    test::WriteTiffBilevelG3(base + "_res__5.tif", Pages(1, 1));
    session.documentPath = Utf8ToUtf16(job);
    StartConversion(&context, view, tools);
    // The path still names the expected document even though the run failed.
    EXPECT_EQ(session.documentPath, Utf8ToUtf16(base + "_res__5.tif"));
    EXPECT_EQ(view.lastOutcome().failure, ConversionFailure::PagesMissing);
    EXPECT_EQ(view.lastOutcome().pagesMade, 3);
    EXPECT_EQ(view.lastOutcome().pagesExpected, 5);
    // On failure the final name is removed, and with it the leftover that sat there.
    EXPECT_FALSE(Exists(base + "_res__5.tif"));
}

// Without the job argument the rerun does nothing: the document path stays and the view is never
// started.
TEST_F(ConversionRun, RerunNeedsTheJobOnTheCommandLine) {
    session.documentPath = u"kept";
    RerunConversion(&context, {u"/usr/bin/lumidesk"}, view, tools);
    EXPECT_EQ(session.documentPath, u"kept");
    EXPECT_EQ(view.startedCount(), 0);
}

// Same job written with bare line feeds; the result must match the CR LF case.
TEST_F(ConversionRun, LineFeedsAloneGiveTheSameDocument) {
    session.documentPath = Utf8ToUtf16(MakeJob(/*crlf=*/false));
    StartConversion(&context, view, tools);
    EXPECT_EQ(session.documentPath, Utf8ToUtf16(base + "_res__5.tif"));
    EXPECT_EQ(test::ReadTiffPages(base + "_res__5.tif").size(), 5u);
}

// A file that is not a job leaves the session untouched and never opens the view.
TEST_F(ConversionRun, NotAJobFileConvertsNothingAndShowsNothing) {
    test::WriteBytes(spool + "/letter", "Dear reader");
    session.documentPath = Utf8ToUtf16(spool + "/letter");
    StartConversion(&context, view, tools);
    EXPECT_EQ(session.documentPath, Utf8ToUtf16(spool + "/letter"));
    EXPECT_TRUE(session.jobFilePath.empty());
    EXPECT_EQ(view.startedCount(), 0);
    // With no context, StartConversion returns 0 at once.
    EXPECT_EQ(StartConversion(nullptr, view, tools), 0);
}

// A line that is not an entry gives a job of no entries: the name counts 0 pages, no file is made,
// and the view still hears the end.
TEST_F(ConversionRun, AJobWithoutEntriesNamesAnEmptyDocument) {
    test::WriteJobFile(spool + "/x__ps__1", {"no entries here"});
    session.documentPath = Utf8ToUtf16(spool + "/x__ps__1");
    StartConversion(&context, view, tools);
    EXPECT_EQ(session.documentPath, Utf8ToUtf16(base + "_res__0.tif"));
    EXPECT_FALSE(Exists(base + "_res__0.tif"));
    EXPECT_EQ(PageCountFromFileName(session.documentPath), 0);
    EXPECT_EQ(test::ListFolder(home.home()), std::vector<std::string>{});
    EXPECT_EQ(view.endedCount(), 1);
}

// An image outside the spool is read as an entry but must stay where it is; the document name
// still counts its one page.
TEST_F(ConversionRun, ImagesOutsideTheJobFolderAreNotTouched) {
    const std::string elsewhere = home.root() + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    test::WritePng(elsewhere + "/job_3_1", Pages(1, 1));
    test::WriteJobFile(spool + "/x__ps__3", {elsewhere + "/job_3_1__page_numbers__1"});
    session.documentPath = Utf8ToUtf16(spool + "/x__ps__3");
    StartConversion(&context, view, tools);
    EXPECT_EQ(test::ListFolder(elsewhere), std::vector<std::string>{"job_3_1"});
    EXPECT_EQ(test::ListFolder(home.home()), std::vector<std::string>{});
    EXPECT_EQ(session.documentPath, Utf8ToUtf16(base + "_res__1.tif"));
}

// Feeds the run a file whose first 12 bytes are fixed and whose remaining 20000 bytes are
// pseudo-random; the run must end normally and delete nothing.
TEST_F(ConversionRun, RandomBytesAfterTheMagicDoNoHarm) {
    std::string bytes = std::string("k\0e\0s\0t\0r\0o\0", 12);
    std::uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        // 32-bit linear congruential step; its wraparound is well defined for unsigned arithmetic,
        // and bits 16 to 23 give each byte.
        state = state * 1103515245 + 12345;
        bytes.push_back(static_cast<char>(state >> 16));
    }
    test::WriteBytes(spool + "/noise__ps__1", bytes);
    // A file with a "_1" ending that belongs to no job must survive.
    test::WriteBytes(spool + "/bystander_1", "keep me");
    session.documentPath = Utf8ToUtf16(spool + "/noise__ps__1");
    StartConversion(&context, view, tools);
    EXPECT_EQ(view.endedCount(), 1);
    EXPECT_EQ(test::ListFolder(spool), (std::vector<std::string>{"bystander_1", "noise__ps__1"}));
}

// 10000 entries of one page each, of which only the first image exists.
TEST_F(ConversionRun, TenThousandEntriesEndWithoutHarm) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 10000; ++i) {
        lines.push_back(spool + "/job_4_" + std::to_string(i) + "__page_numbers__1");
    }
    test::WritePng(spool + "/job_4_1", Pages(1, 1));
    test::WriteJobFile(spool + "/many__ps__4", lines);
    session.documentPath = Utf8ToUtf16(spool + "/many__ps__4");
    StartConversion(&context, view, tools);
    // All 10000 entries are counted and named, though only one page can be made.
    EXPECT_EQ(session.sourceImageCount, 10000);
    EXPECT_EQ(session.documentPath, Utf8ToUtf16(base + "_res__10000.tif"));
    // The one image that exists gives the one page there is: far from a whole document.
    EXPECT_EQ(view.lastOutcome().failure, ConversionFailure::PagesMissing);
    EXPECT_EQ(view.lastOutcome().pagesMade, 1);
    EXPECT_EQ(view.lastOutcome().pagesExpected, 10000);
    EXPECT_FALSE(Exists(base + "_res__10000.tif"));
    // No document and no page files stay behind.
    EXPECT_EQ(test::ListFolder(spool), (std::vector<std::string>{"job_4_1", "many__ps__4"}));
}

// A window whose user cancels at once: the run must still wait for the worker, so that the
// record is complete when the main window reads it.
class CancellingView : public ConversionView {
public:
    // The view does nothing at start or on progress; only the end is recorded.
    void ConversionStarted() override {}
    void ConversionProgress(int) override {}
    // Atomic because the worker may report the end from another thread.
    void ConversionEnded(const ConversionOutcome&) override { ended = true; }
    // Returns 2 at once without waiting for the end, as a cancelling window would.
    int WaitForEnd() override { return 2; }
    std::atomic<bool> ended{false};
};

// Even after the view returns at once, StartConversion must come back only after the worker has
// ended and written a whole 5-page document.
TEST_F(ConversionRun, CancelWaitsForTheWorker) {
    session.documentPath = Utf8ToUtf16(MakeJob());
    CancellingView cancelling;
    StartConversion(&context, cancelling, tools);
    EXPECT_TRUE(cancelling.ended);
    EXPECT_EQ(session.documentPath, Utf8ToUtf16(base + "_res__5.tif"));
    EXPECT_EQ(test::ReadTiffPages(base + "_res__5.tif").size(), 5u);
}

// Cleanup removes the job file and the job's images. The other job's job_8_1 and job_7_1.txt stay.
// The final document goes only when asked.
TEST_F(ConversionRun, CleanUpDeletesTheJobsFilesAndNothingElse) {
    const std::string job = MakeJob();
    test::WriteBytes(spool + "/job_8_1", "another job's image");
    test::WriteBytes(spool + "/job_7_1.txt", "not an image of the job");
    session.documentPath = Utf8ToUtf16(job);
    StartConversion(&context, view, tools);
    const std::string document = Utf16ToUtf8(session.documentPath);

    // First pass keeps the document; the spool keeps only the two files not of this job.
    DeleteJobFiles(session, Utf8ToUtf16(job), /*deleteFinalDocument=*/false);
    EXPECT_TRUE(Exists(document));
    EXPECT_EQ(test::ListFolder(spool), (std::vector<std::string>{"job_7_1.txt", "job_8_1"}));

    DeleteJobFiles(session, Utf8ToUtf16(job), /*deleteFinalDocument=*/true);
    EXPECT_FALSE(Exists(document));
}

// The image outside the spool shares the job's stem, but cleanup must not follow the prefix out of
// the job's folder.
TEST_F(ConversionRun, CleanUpNeverLeavesTheJobsFolder) {
    // The prefix names a folder other than the job's: its files are not the job's to delete.
    const std::string elsewhere = home.root() + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    test::WriteBytes(elsewhere + "/job_3_1", "x");
    // The empty file is overwritten at once by the real job file.
    test::WriteBytes(spool + "/x__ps__3", "");
    test::WriteJobFile(spool + "/x__ps__3", {elsewhere + "/job_3_1__page_numbers__1"});
    session.documentPath = Utf8ToUtf16(spool + "/x__ps__3");
    StartConversion(&context, view, tools);
    EXPECT_EQ(session.sourceImagePrefix, Utf8ToUtf16(elsewhere + "/job_3"));
    DeleteJobFiles(session, Utf8ToUtf16(spool + "/x__ps__3"), true);
    EXPECT_TRUE(Exists(elsewhere + "/job_3_1"));
    EXPECT_FALSE(Exists(spool + "/x__ps__3"));
}

// An image name with fewer than two '_' gives an empty prefix, and cleanup must then delete no
// image.
TEST_F(ConversionRun, CleanUpWithoutAPrefixDeletesNoImage) {
    // "job5" has fewer than two '_' in its name: there is no stem, and "_1" is not deleted.
    test::WritePng(spool + "/job5", Pages(1, 1));
    test::WriteBytes(spool + "/_1", "x");
    test::WriteJobFile(spool + "/x__ps__5", {spool + "/job5__page_numbers__1"});
    session.documentPath = Utf8ToUtf16(spool + "/x__ps__5");
    StartConversion(&context, view, tools);
    EXPECT_TRUE(session.sourceImagePrefix.empty());
    // With the spool as working folder, a name built from an empty prefix, such as "_1", would
    // resolve to the file written above.
    ASSERT_EQ(::chdir(spool.c_str()), 0);
    DeleteJobFiles(session, Utf8ToUtf16(spool + "/x__ps__5"), true);
    EXPECT_TRUE(Exists(spool + "/_1"));
    EXPECT_TRUE(Exists(spool + "/job5"));
    // Leaves the spool so that later tests do not run inside a folder that is about to be removed.
    ASSERT_EQ(::chdir("/"), 0);
}

// Before any run the session holds no prefix or job path, so cleanup touches nothing, not even the
// job file named in the call.
TEST_F(ConversionRun, CleanUpDoesNothingBeforeAnEntryWasMet) {
    const std::string job = MakeJob();
    DeleteJobFiles(session, Utf8ToUtf16(job), true);
    EXPECT_TRUE(Exists(job));
    EXPECT_TRUE(Exists(spool + "/job_7_1"));
}

// Page content that changes colour at almost every pixel, row after row.
enum class Pattern { GreyBand64, GreyBand128, GreyBand192, Stripes, Checkerboard, Halftone };

// One pattern test: the page pattern, whether the run dithers, and the page counts of each entry,
// in order.
struct PatternCase {
    const char* name;
    Pattern pattern;
    bool dithering;
    std::vector<std::int32_t> entryPages; // pages of each entry
};

// A fax-sized page (kept as it is, no scaling) of the pattern; page p of entry e carries a black
// mark whose place tells it apart.
std::uint8_t PatternPixel(Pattern pattern, std::uint32_t x, std::uint32_t y) {
    // Each case fills the whole 1728 by 2292 page; grey bands cover rows 600 to 1799 and leave the
    // rest white.
    switch (pattern) {
    case Pattern::GreyBand64:
        return y >= 600 && y < 1800 ? 64 : 255;
    case Pattern::GreyBand128:
        return y >= 600 && y < 1800 ? 128 : 255;
    case Pattern::GreyBand192:
        return y >= 600 && y < 1800 ? 192 : 255;
    case Pattern::Stripes:
        // With x = 0 black, exactly half of each row is black.
        return x % 2 ? 255 : 0; // 1-pixel columns, black first
    case Pattern::Checkerboard:
        // Alternates on both axes, so each row and column is half black.
        return (x + y) % 2 ? 255 : 0;
    case Pattern::Halftone: {
        // A 4 by 4 ordered screen over a grey ramp from black to white.
        static const int kScreen[4][4] = {
            {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        // Grey level from 0 at the left edge to 15 at the right: x = 864 gives 864 * 16 / 1728 =
        // 8.
        const int level = static_cast<int>(x * 16 / 1728);
        // A place is white only when the level is above its screen value, so level 0 is all black
        // and level 15 has one black place in 16.
        return level > kScreen[y % 4][x % 4] ? 255 : 0;
    }
    }
    // Not reached for any listed pattern.
    return 255;
}

// Lets googletest print a case by its name in failure messages.
void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << c.name;
}

// Pattern tests reuse the conversion fixture and take one PatternCase each.
class PagePatterns : public ConversionRun, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(PagePatterns, EveryPageArrivesWholeInTheDocument) {
    const PatternCase& param = GetParam();
    // The session keeps dithering as an int, 1 for on and 0 for off.
    session.dithering = param.dithering ? 1 : 0;
    std::vector<std::string> lines;
    std::int32_t total = 0;
    for (std::size_t e = 0; e < param.entryPages.size(); ++e) {
        const std::uint32_t pages = static_cast<std::uint32_t>(param.entryPages[e]);
        const std::string image = spool + "/job_6_" + std::to_string(e + 1);
        // Images are already fax size, so pages keep their pixels. Page p's mark covers x 100 +
        // 200p to 199 + 200p and rows 50 to 149 + 50e.
        test::WritePng(image, test::MakeImage(1728, 2292 * pages, [&](auto x, auto y) {
                           const std::uint32_t page = y / 2292;
                           const bool mark = x >= 100 + 200 * page && x < 200 + 200 * page &&
                                             y % 2292 >= 50 && y % 2292 < 150 + 50 * e;
                           return mark ? 0 : PatternPixel(param.pattern, x, y % 2292);
                       }));
        // Each entry line gives the image's exact page count.
        lines.push_back(image + "__page_numbers__" + std::to_string(pages));
        total += param.entryPages[e];
    }
    test::WriteJobFile(spool + "/pattern__ps__6", lines);
    session.documentPath = Utf8ToUtf16(spool + "/pattern__ps__6");
    StartConversion(&context, view, tools);

    // The name holds the sum of the entries' page counts, e.g. {2, 1} gives "_res__3.tif".
    const std::string document = base + "_res__" + std::to_string(total) + ".tif";
    EXPECT_EQ(session.documentPath, Utf8ToUtf16(document));
    EXPECT_TRUE(view.lastOutcome().ok());
    const auto pages = test::ReadTiffPages(document);
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(total));
    ASSERT_EQ(PageCountFromFileName(session.documentPath), total);
    // Runs over the pages in document order, entry by entry.
    std::size_t i = 0;
    for (std::size_t e = 0; e < param.entryPages.size(); ++e) {
        for (std::int32_t p = 0; p < param.entryPages[e]; ++p, ++i) {
            const auto& page = pages[i];
            ASSERT_EQ(page.width, 1728u);
            ASSERT_EQ(page.height, 2292u);
            EXPECT_EQ(page.compression, 3);
            EXPECT_EQ(page.group3Options & 1, 1u);
            // The page's own mark, in its place: the pages are in order and none is another's.
            const std::uint32_t markX = 150 + 200 * static_cast<std::uint32_t>(p);
            EXPECT_EQ(page.BlackShare(markX - 40, 60, markX + 40, 140 + 50 * e), 1.0)
                << "page " << i;
            // The pattern itself survives: about as much black as the grey it stands for.
            const double black = page.BlackShare(0, 1000, 1728, 1400);
            switch (param.pattern) {
            case Pattern::GreyBand64:
                // Dithered, grey 64 is about a quarter white; thresholded it turns all black,
                // while 128 and 192 turn white.
                EXPECT_NEAR(black, param.dithering ? 0.75 : 1.0, 0.02) << "page " << i;
                break;
            case Pattern::GreyBand128:
                EXPECT_NEAR(black, param.dithering ? 0.5 : 0.0, 0.02) << "page " << i;
                break;
            case Pattern::GreyBand192:
                EXPECT_NEAR(black, param.dithering ? 0.25 : 0.0, 0.02) << "page " << i;
                break;
            case Pattern::Stripes:
            case Pattern::Checkerboard:
                EXPECT_NEAR(black, 0.5, 0.02) << "page " << i;
                break;
            case Pattern::Halftone: // level l of 16 is black at 16 - l of the 16 screen places
                // Summing 16 - l over l from 0 to 15 gives 136 black places of 16 * 16.
                EXPECT_NEAR(black, 136.0 / 256, 0.02) << "page " << i;
                break;
            }
        }
    }
}

// The empty prefix and the name generator give each case its own name as the test name.
INSTANTIATE_TEST_SUITE_P(
    , PagePatterns,
    ::testing::Values(PatternCase{"DitheredGrey64", Pattern::GreyBand64, true, {1}},
                      PatternCase{"DitheredGrey128", Pattern::GreyBand128, true, {1}},
                      PatternCase{"DitheredGrey192", Pattern::GreyBand192, true, {1}},
                      PatternCase{"DitheredGrey128TwoEntries", Pattern::GreyBand128, true, {2, 1}},
                      PatternCase{"DitheredStripes", Pattern::Stripes, true, {1}},
                      PatternCase{"DitheredCheckerboard", Pattern::Checkerboard, true, {2, 1}},
                      PatternCase{"DitheredHalftone", Pattern::Halftone, true, {1}},
                      PatternCase{"ThresholdGrey64", Pattern::GreyBand64, false, {1}},
                      PatternCase{"ThresholdStripes", Pattern::Stripes, false, {1}},
                      PatternCase{"ThresholdStripesTwoEntries", Pattern::Stripes, false, {1, 2}},
                      PatternCase{"ThresholdCheckerboard", Pattern::Checkerboard, false, {1}},
                      PatternCase{"ThresholdHalftone", Pattern::Halftone, false, {2, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// One damaged entry must fail the run: no short document is kept and nothing stays in the home
// folder.
TEST_F(ConversionRun, ACutImageFailsTheRunInsteadOfGivingAShortDocument) {
    // Three entries of one page; the second image is cut off halfway.
    std::vector<std::string> lines;
    for (int e = 1; e <= 3; ++e) {
        test::WritePng(spool + "/job_2_" + std::to_string(e), Pages(1, 1));
        lines.push_back(spool + "/job_2_" + std::to_string(e) + "__page_numbers__1");
    }
    const std::string bytes = test::ReadBytes(spool + "/job_2_2");
    // Keeps only the first half of the image file's bytes.
    test::WriteBytes(spool + "/job_2_2", bytes.substr(0, bytes.size() / 2));
    test::WriteJobFile(spool + "/cut__ps__2", lines);
    session.documentPath = Utf8ToUtf16(spool + "/cut__ps__2");
    StartConversion(&context, view, tools);

    EXPECT_EQ(view.lastOutcome().failure, ConversionFailure::PagesMissing);
    EXPECT_EQ(view.lastOutcome().pagesMade, 2);
    EXPECT_EQ(view.lastOutcome().pagesExpected, 3);
    EXPECT_FALSE(Exists(base + "_res__3.tif"));
    EXPECT_EQ(test::ListFolder(home.home()), std::vector<std::string>{});
}

// Entry 2 says it is one page but holds 1800 rows: 400 * 1800 = 720000 pixels is over the 400000
// limit, while 400 * 600 = 240000 fits.
TEST_F(ConversionRun, APageOverTheLimitFailsTheRunAndNamesItsSize) {
    // The second of three one-page entries is a page of 400 x 1800, the others 400 x 600.
    std::vector<std::string> lines;
    for (int e = 1; e <= 3; ++e) {
        test::WritePng(spool + "/job_2_" + std::to_string(e), Pages(e == 2 ? 3 : 1, 1));
        lines.push_back(spool + "/job_2_" + std::to_string(e) + "__page_numbers__1");
    }
    test::WriteJobFile(spool + "/tall__ps__2", lines);
    session.documentPath = Utf8ToUtf16(spool + "/tall__ps__2");
    // Lowers the page limit for this run only.
    tools.limits.maxPagePixels = 400 * 1000;
    StartConversion(&context, view, tools);

    const ConversionOutcome& outcome = view.lastOutcome();
    // The outcome carries the size of the page that failed and the limit it broke.
    EXPECT_EQ(outcome.failure, ConversionFailure::PageTooLarge);
    EXPECT_EQ(outcome.pageWidth, 400u);
    EXPECT_EQ(outcome.pageHeight, 1800u);
    EXPECT_EQ(outcome.pageLimit, 400000u);
    // The other two entries' pages are still made before the run fails.
    EXPECT_EQ(outcome.pagesMade, 2);
    EXPECT_EQ(test::ListFolder(home.home()), std::vector<std::string>{});
}

// A count of 0 names a document of 0 pages, yet the entry's one page is made and the run succeeds.
TEST_F(ConversionRun, AnEntryCountingNoPagesStillGivesItsPage) {
    // The count that names the document is the entries' sum (0 here); the check expects the page
    // the entry still gives.
    test::WritePng(spool + "/job_3_1", Pages(1, 1));
    test::WriteJobFile(spool + "/zero__ps__3", {spool + "/job_3_1__page_numbers__0"});
    session.documentPath = Utf8ToUtf16(spool + "/zero__ps__3");
    StartConversion(&context, view, tools);
    EXPECT_TRUE(view.lastOutcome().ok());
    EXPECT_EQ(session.documentPath, Utf8ToUtf16(base + "_res__0.tif"));
    EXPECT_EQ(test::ReadTiffPages(base + "_res__0.tif").size(), 1u);
}

// Names used by the run are taken by foreign files and a link; the run must choose other names and
// neither read, overwrite nor delete them.
TEST_F(ConversionRun, LeftoverPageFilesOfAnEarlierRunDropNoPage) {
    // An interrupted run left strips and page TIFFs under the names this run uses first, and a
    // link in the place of another; every page still arrives, and nothing of theirs is touched.
    const std::string job = MakeJob();
    // A separate view for the reference run, so the second run's outcome is read alone.
    BlockingConversionView cleanView;
    session.documentPath = Utf8ToUtf16(job);
    StartConversion(&context, cleanView, tools);
    const auto clean = test::ReadTiffPages(base + "_res__5.tif");
    ASSERT_EQ(clean.size(), 5u);

    const std::string outside = home.root() + "/outside";
    test::WriteBytes(outside, "not to be written");
    const std::vector<std::string> leftovers = {"job_7_1_1", "job_7_1_1.tif", "job_7_1_2.tif",
                                                "job_7_2_2", "job_7_2_3.tif"};
    for (const auto& name : leftovers) {
        test::WriteBytes(spool + "/" + name, "left over");
    }
    // A link in place of a page file: writing through it would change the file outside the spool.
    std::filesystem::create_symlink(outside, spool + "/job_7_2_1");
    session.documentPath = Utf8ToUtf16(job);
    StartConversion(&context, view, tools);

    EXPECT_TRUE(view.lastOutcome().ok());
    const auto pages = test::ReadTiffPages(base + "_res__5.tif");
    ASSERT_EQ(pages.size(), 5u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].black, clean[i].black) << "page " << i;
    }
    for (const auto& name : leftovers) {
        EXPECT_EQ(test::ReadBytes(spool + "/" + name), "left over") << name;
    }
    EXPECT_EQ(test::ReadBytes(outside), "not to be written");
    std::vector<std::string> expected = {"Annual plan__ps__7", "job_7_1", "job_7_2", "job_7_2_1"};
    expected.insert(expected.end(), leftovers.begin(), leftovers.end());
    std::sort(expected.begin(), expected.end());
    // The spool holds exactly the job, its images and the foreign files, in sorted order.
    EXPECT_EQ(test::ListFolder(spool), expected);
}

// With umask 0 the document is still created with mode 0600.
TEST_F(ConversionRun, TheDocumentIsTheUsersAloneWhateverTheUmask) {
    const mode_t before = ::umask(0);
    session.documentPath = Utf8ToUtf16(MakeJob());
    StartConversion(&context, view, tools);
    ::umask(before);
    struct stat st {};
    ASSERT_EQ(::stat((base + "_res__5.tif").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// An exclusive flock on the job file makes the run report JobBusy and touch no file.
TEST_F(ConversionRun, ASecondRunOnAJobBeingConvertedIsRefused) {
    // Another run holds the job (as a conversion in another process does for its whole run).
    const std::string job = MakeJob();
    // O_CLOEXEC keeps the held descriptor out of the tools the run starts.
    const int held = ::open(job.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    session.documentPath = Utf8ToUtf16(job);
    StartConversion(&context, view, tools);
    EXPECT_EQ(view.lastOutcome().failure, ConversionFailure::JobBusy);
    EXPECT_EQ(test::ListFolder(home.home()), std::vector<std::string>{});
    EXPECT_EQ(test::ListFolder(spool),
              (std::vector<std::string>{"Annual plan__ps__7", "job_7_1", "job_7_2"}));
    EXPECT_FALSE(Exists(base + "_res__5.tif"));

    // Once the other run is done, the job converts.
    ::close(held);
    // The failed run changed the document path, so it is set back to the job.
    session.documentPath = Utf8ToUtf16(job);
    StartConversion(&context, view, tools);
    EXPECT_TRUE(view.lastOutcome().ok());
    EXPECT_EQ(test::ReadTiffPages(base + "_res__5.tif").size(), 5u);
}

// Jobs converted by several workers at once.
struct ParallelCase {
    // One parallel case: entry page counts, dithering, and how many workers run at once.
    const char* name;
    std::vector<std::int32_t> entryPages; // pages of each entry
    bool dithering;
    unsigned workers;
};

void PrintTo(const ParallelCase& c, std::ostream* os) {
    *os << c.name;
}

// Fixture that writes a fixed job, "parallel__ps__9", and converts it with a chosen number of
// workers.
class ParallelRun : public ConversionRun, public ::testing::WithParamInterface<ParallelCase> {
protected:
    // A job of entries with the given pages (grey bands, so that dithering has work to do);
    // the total page count.
    std::int32_t MakeJob(const std::vector<std::int32_t>& entryPages) {
        std::vector<std::string> lines;
        std::int32_t total = 0;
        for (std::size_t e = 0; e < entryPages.size(); ++e) {
            const auto pages = static_cast<std::uint32_t>(entryPages[e]);
            // Images are job_9_1, job_9_2 and so on, one per entry.
            const std::string image = spool + "/job_9_" + std::to_string(e + 1);
            // Grey 80 + (x + 3y) % 160 ranges from 80 to 239 and varies across the page. Page p's
            // mark covers x 20 + 30p to 39 + 30p and rows 0 to 99 + 50e.
            test::WritePng(image, test::MakeImage(400, 600 * pages, [=](auto x, auto y) {
                               const std::uint32_t p = y / 600;
                               const bool mark =
                                   x >= 20 + 30 * p && x < 40 + 30 * p && y % 600 < 100 + 50 * e;
                               return mark ? 0u : 80u + (x + 3 * y) % 160;
                           }));
            lines.push_back(image + "__page_numbers__" + std::to_string(pages));
            total += entryPages[e];
        }
        test::WriteJobFile(spool + "/parallel__ps__9", lines);
        // Returns the sum of the page counts, which names the document.
        return total;
    }

    // Sets the document path each time, since a run replaces it with the document's path.
    ConversionOutcome Convert(unsigned workers) {
        session.documentPath = Utf8ToUtf16(spool + "/parallel__ps__9");
        tools.workers = workers;
        StartConversion(&context, view, tools);
        return view.lastOutcome();
    }
};

TEST_P(ParallelRun, MakesTheSequentialRunsDocument) {
    const ParallelCase& param = GetParam();
    session.dithering = param.dithering ? 1 : 0;
    const std::int32_t total = MakeJob(param.entryPages);
    const std::string document = base + "_res__" + std::to_string(total) + ".tif";
    // A one-worker run first gives the reference bytes; the same file name is then written again.
    ASSERT_TRUE(Convert(1).ok());
    const std::string sequential = test::ReadBytes(document);

    EXPECT_TRUE(Convert(param.workers).ok());
    EXPECT_EQ(session.documentPath, Utf8ToUtf16(document));
    EXPECT_EQ(PageCountFromFileName(session.documentPath), total);
    // CheckFaxDocument reads the file back on its own and must find it whole, with all pages.
    const FaxDocumentPages found = CheckFaxDocument(document);
    EXPECT_TRUE(found.whole);
    EXPECT_EQ(found.pages, total);
    // Any number of workers must give exactly the bytes of the one-worker run.
    EXPECT_TRUE(test::ReadBytes(document) == sequential);
    EXPECT_EQ(test::ListFolder(home.home()),
              std::vector<std::string>{document.substr(document.rfind('/') + 1)});
    // The spool holds only the images and the job file, so no worker leaves page files behind.
    EXPECT_EQ(test::ListFolder(spool).size(), param.entryPages.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    , ParallelRun,
    ::testing::Values(ParallelCase{"OnePageTwoWorkers", {1}, false, 2},
                      ParallelCase{"NinePagesOneWorker", {9}, false, 1},
                      ParallelCase{"NinePagesTwoWorkers", {9}, false, 2},
                      ParallelCase{"NinePagesSevenWorkers", {9}, false, 7},
                      ParallelCase{"DitheredNinePagesTwoWorkers", {9}, true, 2},
                      ParallelCase{"DitheredNinePagesSevenWorkers", {9}, true, 7},
                      ParallelCase{"ThreeEntriesTwoWorkers", {2, 5, 1}, false, 2},
                      ParallelCase{"DitheredThreeEntriesSevenWorkers", {2, 5, 1}, true, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// Failure tests get their own suite, so they run only with the worker counts given below.
class ParallelRunFailure : public ParallelRun {};

TEST_P(ParallelRunFailure, APageThatFailsFailsTheRunAndLeavesNoFile) {
    // The second entry's image is cut off in the middle of its pages.
    const std::int32_t total = MakeJob({2, 8, 2});
    const std::string image = spool + "/job_9_2";
    const std::string bytes = test::ReadBytes(image);
    test::WriteBytes(image, bytes.substr(0, bytes.size() / 2));
    const ConversionOutcome outcome = Convert(GetParam().workers);

    EXPECT_EQ(outcome.failure, ConversionFailure::PagesMissing);
    EXPECT_EQ(outcome.pagesExpected, total);
    // Some pages may be made, but never all, and the document name stays "_res__12.tif" with no
    // file behind it.
    EXPECT_LT(outcome.pagesMade, total);
    EXPECT_EQ(session.documentPath, Utf8ToUtf16(base + "_res__12.tif"));
    EXPECT_EQ(test::ListFolder(home.home()), std::vector<std::string>{});
    EXPECT_EQ(test::ListFolder(spool),
              (std::vector<std::string>{"job_9_1", "job_9_2", "job_9_3", "parallel__ps__9"}));
}

TEST_P(ParallelRunFailure, APictureCutBelowItsLastPageGivesNoPage) {
    // Four white pages over three rows of noise left over below them; the file ends within the
    // noise, after every page's rows are in.
    MakeJob({1, 1});
    const std::string image = spool + "/job_9_3";
    std::uint32_t state = 99;
    // 20000 columns of pseudo-random noise in the last 3 rows make most of the compressed bytes,
    // so cutting at 3/4 ends within the noise.
    test::WritePng(image, test::MakeImage(20000, 4 * 100 + 3, [&](auto x, auto y) {
                       state = state * 1103515245 + 12345;
                       return y >= 400 ? (state >> 16) & 255 : (x < 50 ? 0u : 255u);
                   }));
    const std::string bytes = test::ReadBytes(image);
    test::WriteBytes(image, bytes.substr(0, bytes.size() * 3 / 4));
    // Expected pages are 1 + 4 + 1 = 6; the cut picture must give none of its 4, leaving 2.
    test::WriteJobFile(spool + "/parallel__ps__9",
                       {spool + "/job_9_1__page_numbers__1", image + "__page_numbers__4",
                        spool + "/job_9_2__page_numbers__1"});
    const ConversionOutcome outcome = Convert(GetParam().workers);

    EXPECT_EQ(outcome.failure, ConversionFailure::PagesMissing);
    EXPECT_EQ(outcome.pagesExpected, 6);
    EXPECT_EQ(outcome.pagesMade, 2);
    EXPECT_EQ(test::ListFolder(home.home()), std::vector<std::string>{});
    EXPECT_EQ(test::ListFolder(spool),
              (std::vector<std::string>{"job_9_1", "job_9_2", "job_9_3", "parallel__ps__9"}));
}

TEST_P(ParallelRunFailure, AnEntryOfCountlessPagesFailsTheRunAndLeavesNoFile) {
    // The picture has far fewer rows than the pages it is said to hold: none of them comes.
    MakeJob({2, 1});
    // job_9_1 is listed twice and job_9_2 claims 2147483647 pages.
    test::WriteJobFile(spool + "/parallel__ps__9", {spool + "/job_9_1__page_numbers__2",
                                                    spool + "/job_9_2__page_numbers__2147483647",
                                                    spool + "/job_9_1__page_numbers__2"});
    const ConversionOutcome outcome = Convert(GetParam().workers);

    EXPECT_EQ(outcome.failure, ConversionFailure::PagesMissing);
    // The expected count goes past 32 bits: 2147483647 + 2 + 2, held as a 64-bit value.
    EXPECT_EQ(outcome.pagesExpected, std::int64_t{2147483647} + 4);
    // Only the two copies of job_9_1 give pages, 2 each.
    EXPECT_EQ(outcome.pagesMade, 4);
    EXPECT_EQ(test::ListFolder(home.home()), std::vector<std::string>{});
    EXPECT_EQ(test::ListFolder(spool),
              (std::vector<std::string>{"job_9_1", "job_9_2", "parallel__ps__9"}));
}

// Own name for the single held-back test, which sets its worker count itself.
class HeldBackRun : public ParallelRun {};

TEST_F(HeldBackRun, APageWaitingForThoseBeforeItKeepsOnlyItsTiff) {
    // Two entries side by side, one worker each: the first entry's page is held back until the
    // second entry has made all but its last page, which must then wait for it.
    MakeJob({1, 3});
    // These make page 0 wait until page 3 has begun.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::vector<std::string> waiting;
    // Called before each page with its index across the whole run: entry 1 has page 0, entry 2
    // pages 1 to 3.
    tools.beforePage = [&](std::int64_t page) {
        std::unique_lock lock(mutex);
        if (page == 0) {
            changed.wait(lock, [&] { return released; });
        } else if (page == 3) {
            // Taken while page 0 is still held: entry 2's first two pages are finished TIFFs and
            // no other page file is in the spool.
            waiting = test::ListFolder(spool);
            released = true;
            changed.notify_all();
        }
    };
    EXPECT_TRUE(Convert(2).ok());
    EXPECT_EQ(waiting, (std::vector<std::string>{"job_9_1", "job_9_2", "job_9_2_1.tif",
                                                 "job_9_2_2.tif", "parallel__ps__9"}));
    // Once the run ends, only the two images and the job file remain.
    EXPECT_EQ(test::ListFolder(spool).size(), 3u);
}

// Asks the run to stop once the first page is in the document.
class StoppingView : public BlockingConversionView {
public:
    // The callback it gives the base view sets stop; the run is then expected to end its work
    // early.
    StoppingView() : BlockingConversionView([this](int) { stop = true; }) {}
    // Read by the run during conversion; atomic because the callback and the run may be on
    // different threads.
    bool StopRequested() const override { return stop; }
    std::atomic<bool> stop{false};
};

// /proc/self/task has one entry per thread of the process.
std::size_t ThreadsOfThisProcess() {
    return test::ListFolder("/proc/self/task").size();
}

// Two entries of 6 pages, stopped after the first page: the outcome is Stopped, no worker thread
// survives the call, and no file is left.
TEST_P(ParallelRunFailure, StoppingEndsEveryWorkerAndLeavesNoFile) {
    const std::int32_t total = MakeJob({6, 6});
    // A runtime may start a helper thread of its own with the first thread made (so does
    // ThreadSanitizer's): it is there before the count.
    std::thread([] {}).join();
    const std::size_t threadsBefore = ThreadsOfThisProcess();
    StoppingView stopping;
    session.documentPath = Utf8ToUtf16(spool + "/parallel__ps__9");
    tools.workers = GetParam().workers;
    StartConversion(&context, stopping, tools);

    EXPECT_EQ(stopping.lastOutcome().failure, ConversionFailure::Stopped);
    EXPECT_EQ(stopping.lastOutcome().pagesExpected, total);
    // Equal counts mean every worker thread has ended by the time StartConversion returns.
    EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);
    EXPECT_EQ(test::ListFolder(home.home()), std::vector<std::string>{});
    EXPECT_EQ(test::ListFolder(spool),
              (std::vector<std::string>{"job_9_1", "job_9_2", "parallel__ps__9"}));
}

// Entry pages are empty because each failure test builds its own job.
INSTANTIATE_TEST_SUITE_P(, ParallelRunFailure,
                         ::testing::Values(ParallelCase{"TwoWorkers", {}, false, 2},
                                           ParallelCase{"SevenWorkers", {}, false, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

// Loads the English strings and checks the text built for each failure, with the numbers and
// detail filled in.
TEST(ConversionFailureText, NamesTheCause) {
    LanguageTable& table = TheLanguageTable();
    ASSERT_TRUE(LoadLanguage(table, Utf8ToUtf16(LUMIDESK_RESOURCES_DIR "/lang.ini"), u"en"));
    // An empty outcome gives no text.
    EXPECT_EQ(ConversionFailureText(table, {}), u"");
    // Fields in order: failure, pages expected (3), pages made (2), then the detail text.
    EXPECT_EQ(ConversionFailureText(table, {ConversionFailure::PagesMissing, 3, 2, {}}),
              u"The document could not be converted: only 2 of its 3 pages could be made (an "
              u"image is damaged or missing).");
    EXPECT_EQ(ConversionFailureText(table, ConversionOutcome::Failed(ConversionFailure::JobBusy)),
              u"The document could not be converted: this print job is already being converted "
              u"elsewhere.");
    // The detail text is added at the end as given.
    EXPECT_EQ(ConversionFailureText(table, {ConversionFailure::DocumentUnusable, 0, 0,
                                            u"Ghostscript could not render the document"}),
              u"Your document could not be prepared for faxing: Ghostscript could not render the "
              u"document");
    ConversionOutcome tooLarge = ConversionOutcome::Failed(ConversionFailure::PageTooLarge);
    tooLarge.pageWidth = 32768;
    tooLarge.pageHeight = 32768;
    // 1 << 28 = 268435456 pixels, which the text shows rounded as "268 million".
    tooLarge.pageLimit = std::uint64_t{1} << 28;
    EXPECT_EQ(ConversionFailureText(table, tooLarge),
              u"The document could not be converted: a page is 32768 by 32768 pixels, more than "
              u"the 268 million pixels a page may have. Print or save it at a lower resolution.");
}

} // namespace
} // namespace lumi
