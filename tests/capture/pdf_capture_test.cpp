#include "capture/pdf_capture.h"
#include "capture_test_support.h"
#include "conversion/image_decode.h"
#include "conversion/job_file.h"
#include "platform/child_process.h"
#include "platform/file_io.h"
#include "platform/unicode.h"
#include "platform/unique_fd.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi::capture {
namespace {

using test::CaptureFolder;
using test::FolderNames;

CaptureRequest RequestFor(const std::string& folder, const std::string& id = "7") {
    CaptureRequest request;
    request.folder = folder;
    request.jobId = id;
    request.title = "Quarterly report";
    return request;
}

struct RenderCase {
    const char* name;
    int pages;
    CaptureResolution resolution;
    std::uint32_t width; // A4 at that resolution
    std::uint32_t height;
};

class CapturePdfTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(CapturePdfTest, EveryPageBecomesAnImageListedInTheJobFile) {
    const RenderCase& c = GetParam();
    CaptureFolder work;
    CaptureFolder spool;
    const std::string pdf = work.path() + "/input.pdf";
    test::MakePdf(pdf, c.pages);
    CaptureRequest request = RequestFor(spool.path());
    request.resolution = c.resolution;
    std::vector<int> reported;
    request.pageDone = [&](int page) {
        reported.push_back(page);
    };

    const CaptureOutcome outcome = CapturePdfFile(pdf, request);

    ASSERT_TRUE(outcome.done()) << outcome.message;
    EXPECT_EQ(outcome.pages, c.pages);
    EXPECT_EQ(outcome.jobFile, spool.path() + "/Quarterly report__ps__7");
    std::vector<std::string> expectedNames = {"Quarterly report__ps__7"};
    std::vector<int> expectedReports;
    for (int k = 1; k <= c.pages; ++k) {
        expectedNames.push_back("job_7_" + std::to_string(k));
        expectedReports.push_back(k);
    }
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(FolderNames(spool.path()), expectedNames);
    EXPECT_EQ(reported, expectedReports);

    // The conversion's own reader takes the job as it is.
    EXPECT_TRUE(IsJobFile(Utf8ToUtf16(outcome.jobFile)));
    const auto bytes = ReadWholeFile(outcome.jobFile);
    ASSERT_TRUE(bytes);
    const auto entries = ReadJobEntries(JobTextFromBytes(*bytes));
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(c.pages));
    for (int k = 1; k <= c.pages; ++k) {
        const JobEntry& entry = entries[k - 1];
        EXPECT_EQ(Utf16ToUtf8(entry.imagePath), spool.path() + "/job_7_" + std::to_string(k));
        EXPECT_EQ(entry.pageCount, 1);
        const DecodeResult image = DecodeImageFile(Utf16ToUtf8(entry.imagePath));
        ASSERT_TRUE(image) << "page " << k;
        EXPECT_EQ(image.image.width, c.width);
        EXPECT_EQ(image.image.height, c.height);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, CapturePdfTest,
    ::testing::Values(RenderCase{"OnePage", 1, CaptureResolution::Fine, 1653, 2339},
                      RenderCase{"ThreePages", 3, CaptureResolution::Fine, 1653, 2339},
                      RenderCase{"FaxFineMode", 2, CaptureResolution::Fax204, 1686, 2292}),
    [](const auto& info) { return info.param.name; });

// A one-page PDF of that size in points, made by the real Ghostscript, with a box drawn.
void MakePdfOfSize(const std::string& path, int width, int height) {
    const int status =
        RunHiddenAndWait({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                          "-sDEVICE=pdfwrite", "-sOutputFile=" + path, "-c",
                          "<< /PageSize [" + std::to_string(width) + " " + std::to_string(height) +
                              "] >> setpagedevice 100 100 200 200 rectfill showpage"});
    ASSERT_EQ(status, 0);
}

// Writes an executable stand-in for Ghostscript into the folder: it notes each start (its
// arguments, a line) in the folder's "starts" and runs the real Ghostscript, except for the
// renderer whose images are named with failingPart: that one reads its program and exits with 3.
std::string LoggingGhostscript(const std::string& folder, int failingPart = 0) {
    const std::string path = folder + "/ghostscript";
    const std::string script = "#!/bin/sh\necho \"$*\" >>" + folder + "/starts\ncase \"$*\" in *_" +
                               std::to_string(failingPart) +
                               "_%d.part*) /bin/cat >/dev/null; exit 3;; esac\n"
                               "exec /usr/bin/gs \"$@\"\n";
    if (!WriteFileAtomically(path, script) || ::chmod(path.c_str(), 0755) != 0) {
        ADD_FAILURE() << "cannot write " << path;
    }
    return path;
}

int LineCount(const std::string& path) {
    const auto text = ReadWholeFile(path);
    return text ? static_cast<int>(std::count(text->begin(), text->end(), '\n')) : 0;
}

// A PDF of A4 pages whose last page is an A2 one, larger than A3.
void MakePdfEndingLarge(const std::string& path, int pages) {
    const int status = RunHiddenAndWait(
        {"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
         "-sOutputFile=" + path, "-c",
         "/Helvetica findfont 36 scalefont setfont 1 1 " + std::to_string(pages) + " { dup " +
             std::to_string(pages) +
             " eq { << /PageSize [1191 1684] >> } { << /PageSize [595 842] >> } ifelse "
             "setpagedevice 72 720 moveto 4 string cvs show showpage } for"});
    ASSERT_EQ(status, 0);
}

// The pages of a document shared among several Ghostscript processes come out as one process
// renders them: the same images, byte for byte, under the same names, in the pages' order.
struct SplitCase {
    const char* name;
    int pages;
    bool largeLastPage; // every process must fit every page to A4 then
    int renderers;
};

class CaptureSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CaptureSplitTest, ThePagesAreThoseOfOneRenderer) {
    const SplitCase& c = GetParam();
    CaptureFolder work;
    CaptureFolder alone;
    CaptureFolder shared;
    const std::string pdf = work.path() + "/input.pdf";
    if (c.largeLastPage) {
        MakePdfEndingLarge(pdf, c.pages);
    } else {
        test::MakePdf(pdf, c.pages);
    }
    CaptureRequest one = RequestFor(alone.path());
    one.renderers = 1;
    const CaptureOutcome reference = CapturePdfFile(pdf, one);
    ASSERT_TRUE(reference.done()) << reference.message;
    CaptureRequest several = RequestFor(shared.path());
    several.renderers = c.renderers;
    several.ghostscript = LoggingGhostscript(work.path());
    std::vector<int> reported;
    several.pageDone = [&](int page) {
        reported.push_back(page);
    };

    const CaptureOutcome outcome = CapturePdfFile(pdf, several);

    ASSERT_TRUE(outcome.done()) << outcome.message;
    EXPECT_EQ(LineCount(work.path() + "/starts"), c.renderers);
    EXPECT_EQ(outcome.pages, c.pages);
    ASSERT_EQ(FolderNames(shared.path()), FolderNames(alone.path()));
    std::vector<int> expectedReports;
    for (int k = 1; k <= c.pages; ++k) {
        // The pixels: the images' own time stamps may differ by a second.
        const std::string name = "/job_7_" + std::to_string(k);
        const DecodeResult expected = DecodeImageFile(alone.path() + name);
        const DecodeResult got = DecodeImageFile(shared.path() + name);
        ASSERT_TRUE(expected && got) << name;
        ASSERT_EQ(got.image.width, expected.image.width) << "page " << k;
        ASSERT_EQ(got.image.height, expected.image.height) << "page " << k;
        EXPECT_TRUE(std::equal(got.image.pixels.get(),
                               got.image.pixels.get() + got.image.pixelCount(),
                               expected.image.pixels.get()))
            << "page " << k << " differs";
        expectedReports.push_back(k);
    }
    EXPECT_EQ(reported, expectedReports);
}

INSTANTIATE_TEST_SUITE_P(
    Renderers, CaptureSplitTest,
    ::testing::Values(SplitCase{"ThirteenPagesTwoRenderers", 13, false, 2},
                      // Three runs of at least four pages; the other four render nothing.
                      SplitCase{"ThirteenPagesSevenRenderers", 13, false, 7},
                      SplitCase{"LastPageLargerThanA3", 13, true, 2},
                      SplitCase{"TooFewPagesToShare", 5, false, 2}),
    [](const auto& info) { return info.param.name; });

// One renderer that fails fails the job with its cause, whichever part it had, and the job
// leaves nothing.
class CaptureSplitFailureTest : public ::testing::TestWithParam<int> {};

TEST_P(CaptureSplitFailureTest, OneFailingRendererFailsTheJob) {
    CaptureFolder work;
    CaptureFolder spool;
    const std::string pdf = work.path() + "/input.pdf";
    test::MakePdf(pdf, 13);
    CaptureRequest request = RequestFor(spool.path());
    request.renderers = 2;
    request.ghostscript = LoggingGhostscript(work.path(), GetParam());

    const CaptureOutcome outcome = CapturePdfFile(pdf, request);

    EXPECT_EQ(LineCount(work.path() + "/starts"), 2);
    EXPECT_EQ(outcome.status, CaptureStatus::Permanent);
    EXPECT_EQ(outcome.message, "Ghostscript could not render the document (exit status 3)");
    EXPECT_TRUE(FolderNames(spool.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Parts, CaptureSplitFailureTest, ::testing::Values(1, 2),
                         [](const auto& info) { return "Part" + std::to_string(info.param); });

// A page image that Ghostscript left damaged although it ended well (a write that fell short
// unnoticed) fails the job, naming the page, and the job leaves nothing.
struct DamagedImageCase {
    const char* name;
    const char* damage; // shell commands on "$f", the second page's image
};

class CaptureDamagedImageTest : public ::testing::TestWithParam<DamagedImageCase> {};

TEST_P(CaptureDamagedImageTest, APageImageNotWholeFailsTheJob) {
    CaptureFolder work;
    CaptureFolder spool;
    const std::string pdf = work.path() + "/input.pdf";
    test::MakePdf(pdf, 3);
    const std::string ghostscript = work.path() + "/ghostscript";
    const std::string script = std::string("#!/bin/sh\n/usr/bin/gs \"$@\" || exit $?\n"
                                           "for f in .job_7_1_2.part; do ") +
                               GetParam().damage + "; done\n";
    ASSERT_TRUE(WriteFileAtomically(ghostscript, script));
    ASSERT_EQ(::chmod(ghostscript.c_str(), 0755), 0);
    CaptureRequest request = RequestFor(spool.path());
    request.renderers = 1;
    request.ghostscript = ghostscript;

    const CaptureOutcome outcome = CapturePdfFile(pdf, request);

    EXPECT_EQ(outcome.status, CaptureStatus::Permanent);
    EXPECT_EQ(outcome.message, "page 2 was not rendered whole");
    EXPECT_TRUE(FolderNames(spool.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Images, CaptureDamagedImageTest,
    ::testing::Values(DamagedImageCase{"CutShort",
                                       "truncate -s $(($(stat -c %s \"$f\") - 100)) \"$f\""},
                      DamagedImageCase{"HeaderOnly", "truncate -s 8 \"$f\""},
                      DamagedImageCase{"Empty", ": >\"$f\""},
                      DamagedImageCase{"NotAnImage", "echo text >\"$f\""}),
    [](const auto& info) { return info.param.name; });

// A page larger than A3 is scaled to fit the fax page (A4) instead of being rendered at its own
// size; A4, Letter and A3 pages keep theirs.
struct PageSizeCase {
    const char* name;
    int width; // points
    int height;
    CaptureResolution resolution;
    std::uint32_t imageWidth;
    std::uint32_t imageHeight;
};

class CapturePageSizeTest : public ::testing::TestWithParam<PageSizeCase> {};

TEST_P(CapturePageSizeTest, APageLargerThanA3IsScaledToTheFaxPage) {
    const PageSizeCase& c = GetParam();
    CaptureFolder work;
    CaptureFolder spool;
    const std::string pdf = work.path() + "/input.pdf";
    MakePdfOfSize(pdf, c.width, c.height);
    CaptureRequest request = RequestFor(spool.path());
    request.resolution = c.resolution;

    const CaptureOutcome outcome = CapturePdfFile(pdf, request);

    ASSERT_TRUE(outcome.done()) << outcome.message;
    EXPECT_EQ(outcome.pages, 1);
    const DecodeResult image = DecodeImageFile(spool.path() + "/job_7_1");
    ASSERT_TRUE(image);
    EXPECT_EQ(image.image.width, c.imageWidth);
    EXPECT_EQ(image.image.height, c.imageHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CapturePageSizeTest,
    ::testing::Values(
        PageSizeCase{"A4", 595, 842, CaptureResolution::Fine, 1653, 2339},
        PageSizeCase{"Letter", 612, 792, CaptureResolution::Fine, 1700, 2200},
        PageSizeCase{"A3Landscape", 1191, 842, CaptureResolution::Fine, 3308, 2339},
        PageSizeCase{"TwoHundredInchesSquare", 14400, 14400, CaptureResolution::Fine, 1653, 2339},
        PageSizeCase{"TwoHundredInchesAtFax204", 14400, 14400, CaptureResolution::Fax204, 1686,
                     2292},
        PageSizeCase{"LongStrip", 595, 20000, CaptureResolution::Fine, 1653, 2339},
        PageSizeCase{"JustWiderThanA3", 900, 1191, CaptureResolution::Fine, 1653, 2339}),
    [](const auto& info) { return info.param.name; });

TEST(CapturePdfFilesTest, FilesAreTheUsersAloneWhateverTheUmask) {
    CaptureFolder work;
    CaptureFolder spool;
    const std::string pdf = work.path() + "/input.pdf";
    test::MakePdf(pdf, 2);
    const mode_t previous = ::umask(022);
    const CaptureOutcome outcome = CapturePdfFile(pdf, RequestFor(spool.path()));
    ::umask(previous);
    ASSERT_TRUE(outcome.done()) << outcome.message;
    for (const std::string& name : FolderNames(spool.path())) {
        EXPECT_EQ(test::Facts(spool.path() + "/" + name).mode, 0600u) << name;
    }
}

TEST(CapturePdfFilesTest, ReadsThePdfFromAnOpenDescriptor) {
    CaptureFolder work;
    CaptureFolder spool;
    const std::string pdf = work.path() + "/input.pdf";
    test::MakePdf(pdf, 2);
    // A pipe, as a print job arrives on standard input.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const auto bytes = ReadWholeFile(pdf);
    ASSERT_TRUE(bytes);
    ASSERT_LT(bytes->size(), 65536u); // fits the pipe without a reader
    ASSERT_EQ(::write(ends[1], bytes->data(), bytes->size()), static_cast<ssize_t>(bytes->size()));
    ::close(ends[1]);
    const CaptureOutcome outcome = CapturePdf(ends[0], RequestFor(spool.path()));
    ::close(ends[0]);
    ASSERT_TRUE(outcome.done()) << outcome.message;
    EXPECT_EQ(outcome.pages, 2);
}

struct BadInputCase {
    const char* name;
    std::string bytes;
};

class CaptureBadInputTest : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(CaptureBadInputTest, IsRefusedForGoodAndLeavesNothing) {
    CaptureFolder work;
    CaptureFolder spool;
    const std::string input = work.path() + "/input";
    ASSERT_TRUE(WriteFileAtomically(input, GetParam().bytes));
    const CaptureOutcome outcome = CapturePdfFile(input, RequestFor(spool.path()));
    EXPECT_EQ(outcome.status, CaptureStatus::Permanent);
    EXPECT_FALSE(outcome.message.empty());
    EXPECT_TRUE(FolderNames(spool.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CaptureBadInputTest,
    ::testing::Values(BadInputCase{"Empty", ""},
                      BadInputCase{"PostScript", "%!PS\n/Helvetica findfont\nshowpage\n"},
                      BadInputCase{"Text", "Dear customer,\nplease find enclosed\n"},
                      BadInputCase{"BrokenPdf", "%PDF-1.4\n1 0 obj << /Type /Catalog >>\n"},
                      // A program that names a PDF in a comment is still a program: it would
                      // make two pages if it ran.
                      BadInputCase{
                          "PostScriptNamingAPdf",
                          "%!PS-Adobe-3.0\n%%Creator: %PDF-1.7 maker\nshowpage showpage\n"}),
    [](const auto& info) { return info.param.name; });

// A document of more pages than the limit is refused, saying by how much, and leaves nothing;
// a PDF is counted before any page is rendered, a PostScript program once it has run.
struct PageLimitCase {
    const char* name;
    bool postScript;
    int limit;
    bool done;
};

class CapturePageLimitTest : public ::testing::TestWithParam<PageLimitCase> {};

TEST_P(CapturePageLimitTest, RefusesADocumentOfMorePages) {
    const PageLimitCase& c = GetParam();
    CaptureFolder work;
    CaptureFolder spool;
    const std::string input = work.path() + "/input";
    if (c.postScript) {
        ASSERT_TRUE(WriteFileAtomically(input, "%!PS\n1 1 5 { pop showpage } for\n"));
    } else {
        test::MakePdf(input, 5);
    }
    CaptureRequest request = RequestFor(spool.path());
    request.acceptPostScript = c.postScript;
    request.pageLimit = c.limit;
    std::vector<int> reported;
    request.pageDone = [&](int page) {
        reported.push_back(page);
    };

    const CaptureOutcome outcome = CapturePdfFile(input, request);

    if (c.done) {
        ASSERT_TRUE(outcome.done()) << outcome.message;
        EXPECT_EQ(outcome.pages, 5);
        return;
    }
    EXPECT_EQ(outcome.status, CaptureStatus::Permanent);
    EXPECT_EQ(outcome.message, "the document has 5 pages, " + std::to_string(5 - c.limit) +
                                   " more than the " + std::to_string(c.limit) +
                                   " pages a fax may have");
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(FolderNames(spool.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Limits, CapturePageLimitTest,
                         ::testing::Values(PageLimitCase{"PdfOver", false, 3, false},
                                           PageLimitCase{"PdfOneOver", false, 4, false},
                                           PageLimitCase{"PdfAtTheLimit", false, 5, true},
                                           PageLimitCase{"PostScriptOver", true, 3, false},
                                           PageLimitCase{"PostScriptAtTheLimit", true, 5, true}),
                         [](const auto& info) { return info.param.name; });

// The job's document as printed, counted beside the print data made of it: a document over the
// limit is refused with its own count whatever the print data holds; one that cannot be counted
// leaves the print data's count to decide. Nothing of either is left.
struct DocumentCountCase {
    const char* name;
    std::string document; // "pdf<N>": a PDF of N pages; else its bytes
    int printDataPages;
    int limit;
    std::string message; // empty: the print data becomes the job
};

class CaptureDocumentCountTest : public ::testing::TestWithParam<DocumentCountCase> {};

TEST_P(CaptureDocumentCountTest, ADocumentOverTheLimitIsRefusedWhateverThePrintData) {
    const DocumentCountCase& c = GetParam();
    CaptureFolder work;
    CaptureFolder spool;
    const std::string document = work.path() + "/document";
    if (c.document.starts_with("pdf")) {
        test::MakePdf(document, std::stoi(c.document.substr(3)));
    } else {
        ASSERT_TRUE(WriteFileAtomically(document, c.document));
    }
    const std::string printData = work.path() + "/print-data.pdf";
    test::MakePdf(printData, c.printDataPages);
    UniqueFd documentFd(::open(document.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(documentFd.get(), 0);
    CaptureRequest request = RequestFor(spool.path());
    request.pageLimit = c.limit;
    request.documentFd = documentFd.get();

    const CaptureOutcome outcome = CapturePdfFile(printData, request);

    if (c.message.empty()) {
        ASSERT_TRUE(outcome.done()) << outcome.message;
        EXPECT_EQ(outcome.pages, c.printDataPages);
        std::vector<std::string> names = {"Quarterly report__ps__7"};
        for (int k = 1; k <= c.printDataPages; ++k) {
            names.push_back("job_7_" + std::to_string(k));
        }
        EXPECT_EQ(FolderNames(spool.path()), names);
        return;
    }
    EXPECT_EQ(outcome.status, CaptureStatus::Permanent);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_TRUE(FolderNames(spool.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Documents, CaptureDocumentCountTest,
    ::testing::Values(
        DocumentCountCase{"DocumentOver", "pdf5", 1, 3,
                          "the document has 5 pages, 2 more than the 3 pages a fax may have"},
        DocumentCountCase{"PrintDataOver", "pdf2", 5, 3,
                          "the document has 5 pages, 2 more than the 3 pages a fax may have"},
        DocumentCountCase{"BothWithin", "pdf3", 3, 3, ""},
        DocumentCountCase{"DocumentNotCountable", "%PDF-1.4\n1 0 obj garbage\n", 1, 3, ""},
        // Not a PDF from its first byte: never given to Ghostscript, which would run it.
        DocumentCountCase{"DocumentNotAPdf", "%!PS\n1 1 9 { pop showpage } for\n", 1, 3, ""}),
    [](const auto& info) { return info.param.name; });

// Page images taking more than the job's share of the disk stop the rendering; the job is
// refused, saying by how much, and leaves nothing. A page of noise takes 3.7 MiB at 200 dpi.
struct SpaceCase {
    const char* name;
    unsigned long long limit;
    bool done;
};

class CaptureSpaceTest : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(CaptureSpaceTest, PagesBeyondTheJobsShareOfTheDiskStopTheRendering) {
    const SpaceCase& c = GetParam();
    CaptureFolder work;
    CaptureFolder spool;
    const std::string pdf = work.path() + "/input.pdf";
    test::MakeNoisyPdf(pdf, 5);
    CaptureRequest request = RequestFor(spool.path());
    request.spaceLimit = c.limit;

    const CaptureOutcome outcome = CapturePdfFile(pdf, request);

    if (c.done) {
        ASSERT_TRUE(outcome.done()) << outcome.message;
        EXPECT_EQ(outcome.pages, 5);
        return;
    }
    EXPECT_EQ(outcome.status, CaptureStatus::Permanent);
    EXPECT_EQ(outcome.message.rfind("the pages rendered so far take ", 0), 0u) << outcome.message;
    EXPECT_NE(outcome.message.find(" more than the 5 MiB a job may use of the disk holding " +
                                   spool.path()),
              std::string::npos)
        << outcome.message;
    EXPECT_TRUE(FolderNames(spool.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Limits, CaptureSpaceTest,
                         ::testing::Values(SpaceCase{"Over", 5ull << 20, false},
                                           SpaceCase{"Within", 20ull << 20, true}),
                         [](const auto& info) { return info.param.name; });

// Rendering that takes longer than the job's time is stopped; the job is refused, saying by how
// much, and leaves nothing.
TEST(CaptureTimeTest, RenderingBeyondTheJobsTimeIsStopped) {
    CaptureFolder work;
    CaptureFolder spool;
    const std::string pdf = work.path() + "/input.pdf";
    test::MakePdf(pdf, 5);
    CaptureRequest request = RequestFor(spool.path());
    request.timeBaseSeconds = 0;
    request.timePerPageSeconds = 0;

    const CaptureOutcome outcome = CapturePdfFile(pdf, request);

    EXPECT_EQ(outcome.status, CaptureStatus::Permanent);
    EXPECT_EQ(outcome.message.rfind("rendering was stopped after ", 0), 0u) << outcome.message;
    EXPECT_NE(outcome.message.find(" more than the 0.0 s the job may take (0 s and 0 s a page)"),
              std::string::npos)
        << outcome.message;
    EXPECT_TRUE(FolderNames(spool.path()).empty());
}

// Replaces each "@WORK@" and "@SPOOL@" by the folder.
std::string WithFolders(std::string text, const std::string& work, const std::string& spool) {
    for (const auto& [mark, folder] : {std::pair<std::string, std::string>{"@WORK@", work},
                                       std::pair<std::string, std::string>{"@SPOOL@", spool}}) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
            text.replace(at, mark.size(), folder);
        }
    }
    return text;
}

TEST(CapturePdfInputTest, PostScriptBehindAPdfHeaderInACommentDoesNothingItAsks) {
    CaptureFolder work;
    CaptureFolder spool;
    const std::string input = work.path() + "/input";
    ASSERT_TRUE(WriteFileAtomically(
        input, WithFolders("%!PS\n% %PDF-1.4\n(@WORK@/planted) (w) file closefile showpage\n",
                           work.path(), spool.path())));
    const CaptureOutcome outcome = CapturePdfFile(input, RequestFor(spool.path()));
    EXPECT_EQ(outcome.status, CaptureStatus::Permanent);
    EXPECT_NE(outcome.message.find("not a PDF"), std::string::npos) << outcome.message;
    EXPECT_EQ(FolderNames(work.path()), std::vector<std::string>{"input"});
    EXPECT_TRUE(FolderNames(spool.path()).empty());
}

// A PostScript document opened directly runs as a program, but Ghostscript reaches no file
// beyond the job's own folder, not even under /tmp.
struct SandboxCase {
    const char* name;
    std::string program; // "@WORK@": a folder of the user's under /tmp; "@SPOOL@": the job's
    int pages;           // 0: refused
};

class CaptureSandboxTest : public ::testing::TestWithParam<SandboxCase> {};

TEST_P(CaptureSandboxTest, GhostscriptKeepsToTheJobsFolder) {
    CaptureFolder work;
    CaptureFolder spool;
    ASSERT_TRUE(WriteFileAtomically(work.path() + "/secret", "not for print jobs"));
    const std::string input = work.path() + "/input";
    ASSERT_TRUE(WriteFileAtomically(
        input, "%!PS\n" + WithFolders(GetParam().program, work.path(), spool.path())));
    CaptureRequest request = RequestFor(spool.path());
    request.acceptPostScript = true;

    const CaptureOutcome outcome = CapturePdfFile(input, request);

    EXPECT_EQ(FolderNames(work.path()), (std::vector<std::string>{"input", "secret"}));
    if (GetParam().pages == 0) {
        EXPECT_EQ(outcome.status, CaptureStatus::Permanent) << outcome.message;
        EXPECT_TRUE(FolderNames(spool.path()).empty());
        return;
    }
    ASSERT_TRUE(outcome.done()) << outcome.message;
    EXPECT_EQ(outcome.pages, GetParam().pages);
    // Its temporary folder went with the job's other temporary files.
    std::vector<std::string> expected = {"Quarterly report__ps__7"};
    for (int k = 1; k <= GetParam().pages; ++k) {
        expected.push_back("job_7_" + std::to_string(k));
    }
    EXPECT_EQ(FolderNames(spool.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CaptureSandboxTest,
    ::testing::Values(
        SandboxCase{"WritesBesideTheJob", "(@WORK@/planted) (w) file closefile showpage\n", 0},
        SandboxCase{"WritesAJobOfItsOwn", "(@SPOOL@/Forged__ps__8) (w) file closefile showpage\n",
                    0},
        SandboxCase{"ReadsAnotherFileOfTheUser",
                    "(@WORK@/secret) (r) file 100 string readstring pop pop showpage\n", 0},
        // Two pages when its scratch file lands in the job's folder, one elsewhere.
        SandboxCase{"MakesAScratchFile",
                    "(gs) (w) .tempfile closefile (@SPOOL@/) anchorsearch\n"
                    "{ pop pop showpage showpage } { pop showpage } ifelse\n",
                    2}),
    [](const auto& info) { return info.param.name; });

TEST(CapturePdfRequestTest, RefusesAFolderThatWouldSpoilThePageCounts) {
    CaptureFolder work;
    const std::string dotted = work.path() + "/spool.d";
    ASSERT_EQ(::mkdir(dotted.c_str(), 0700), 0);
    const std::string pdf = work.path() + "/input.pdf";
    test::MakePdf(pdf, 1);
    const CaptureOutcome outcome = CapturePdfFile(pdf, RequestFor(dotted));
    EXPECT_EQ(outcome.status, CaptureStatus::Permanent);
    EXPECT_TRUE(FolderNames(dotted).empty());
}

TEST(CapturePdfRequestTest, AJobOfTheSameIdStillWaitingIsLeftAloneAndTheNewOneHeld) {
    CaptureFolder work;
    CaptureFolder spool;
    const std::string pdf = work.path() + "/input.pdf";
    test::MakePdf(pdf, 1);
    ASSERT_TRUE(CapturePdfFile(pdf, RequestFor(spool.path())).done());
    const auto before = FolderNames(spool.path());
    const auto image = ReadWholeFile(spool.path() + "/job_7_1");

    CaptureRequest again = RequestFor(spool.path());
    again.title = "Another title";
    const CaptureOutcome outcome = CapturePdfFile(pdf, again);

    EXPECT_EQ(outcome.status, CaptureStatus::Transient);
    EXPECT_EQ(FolderNames(spool.path()), before);
    EXPECT_EQ(ReadWholeFile(spool.path() + "/job_7_1"), image);
}

TEST(CapturePdfRequestTest, ClearsWhatACancelledRenderLeftADayAgoButNotWhatIsUnderWay) {
    CaptureFolder work;
    CaptureFolder spool;
    const std::string pdf = work.path() + "/input.pdf";
    test::MakePdf(pdf, 1);
    const std::string stale = spool.path() + "/.job_3_1.part";
    const std::string staleJob = spool.path() + "/.Old__ps__3.part";
    const std::string fresh = spool.path() + "/.job_4_1.part";
    const std::string foreign = spool.path() + "/.notes";
    for (const std::string& path : {stale, staleJob, fresh, foreign}) {
        ASSERT_TRUE(WriteFileAtomically(path, "x"));
    }
    const timespec twoDaysAgo[2] = {{::time(nullptr) - 2 * 86400, 0},
                                    {::time(nullptr) - 2 * 86400, 0}};
    for (const std::string& path : {stale, staleJob, foreign}) {
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), twoDaysAgo, 0), 0);
    }
    ASSERT_TRUE(CapturePdfFile(pdf, RequestFor(spool.path())).done());
    EXPECT_EQ(FolderNames(spool.path()),
              (std::vector<std::string>{".job_4_1.part", ".notes", "Quarterly report__ps__7",
                                        "job_7_1"}));
}

TEST(CapturePdfRequestTest, ClearsAtOnceWhatAJobNoOneRendersLeftButNotWhatARenderingJobHas) {
    CaptureFolder work;
    CaptureFolder spool;
    const std::string pdf = work.path() + "/input.pdf";
    test::MakePdf(pdf, 1);
    // Job 5's backend was killed midway: its lock file is there, but no one holds it.
    ASSERT_EQ(::mkdir((spool.path() + "/.job_5.tmp.part").c_str(), 0700), 0);
    for (const char* name : {"/.job_5_1.part", "/.job_5_2.part", "/.job_5.pdf.part",
                             "/.job_5.lock.part", "/.Old__ps__5.part", "/.job_5.tmp.part/gs_1",
                             "/.job_6_1.part", "/.job_6.pdf.part", "/.job_6.lock.part"}) {
        ASSERT_TRUE(WriteFileAtomically(spool.path() + name, "x")) << name;
    }
    // Job 6 is still being rendered: its lock is held.
    const int held = ::open((spool.path() + "/.job_6.lock.part").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const CaptureOutcome outcome = CapturePdfFile(pdf, RequestFor(spool.path()));
    ::close(held);

    ASSERT_TRUE(outcome.done()) << outcome.message;
    EXPECT_EQ(FolderNames(spool.path()),
              (std::vector<std::string>{".job_6.lock.part", ".job_6.pdf.part", ".job_6_1.part",
                                        "Quarterly report__ps__7", "job_7_1"}));
}

// A disk that fills up halfway through: a small tmpfs of its own (needs root).
class SmallDisk {
public:
    explicit SmallDisk(const std::string& path, const char* size) : path_(path) {
        mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0,
                           (std::string("size=") + size + ",mode=0755").c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) {
            ::umount(path_.c_str());
        }
    }
    bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

TEST(CapturePdfDiskFullTest, AJobCutShortByAFullDiskIsHeldAndLeavesNothing) {
    CaptureFolder work;
    CaptureFolder spool;
    SmallDisk disk(spool.path(), "6m"); // room for one page image of about 3.9 MB
    if (!disk.mounted()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const std::string pdf = work.path() + "/input.pdf";
    test::MakeNoisyPdf(pdf, 3);
    const CaptureOutcome outcome = CapturePdfFile(pdf, RequestFor(spool.path()));
    EXPECT_EQ(outcome.status, CaptureStatus::Transient) << outcome.message;
    // Neither a job file nor any page or temporary file is left.
    EXPECT_EQ(FolderNames(spool.path()), std::vector<std::string>{});
}

} // namespace
} // namespace lumi::capture
