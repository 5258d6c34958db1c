/*
 * Checks that DocumentKindOf sorts a document by its leading bytes, and that MakeDocumentJob
 * either turns a user's PDF, PostScript or picture into a job folder under a temporary root or
 * refuses it with a message. Each job test builds its input with Ghostscript in one CaptureFolder
 * and passes a second one as the temporary root. It then reads the job file back through
 * ReadJobEntries to count the images. The job lives in an inner scope so that the removal of its
 * folder can be checked once it is destroyed. The user's file is compared byte for byte with what
 * it held before the call.
 */
#include "capture/document_job.h"
#include "capture_test_support.h"
#include "conversion/job_file.h"
#include "platform/child_process.h"
#include "platform/file_io.h"
#include "platform/unicode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace lumi::capture {
namespace {

using test::CaptureFolder;
using test::FolderNames;

// One row of the kind table: the row's display name, the bytes given to DocumentKindOf, and the
// kind they must produce.
struct KindCase {
    const char* name;
    std::string head;
    DocumentKind kind;
};

class DocumentKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(DocumentKindTest, ComesFromTheFirstBytes) {
    EXPECT_EQ(DocumentKindOf(GetParam().head), GetParam().kind);
}

// PdfAfterJunk puts the PDF marker after 300 other bytes, so the marker must be found past the
// very start. The Tiff head is built with an explicit length of 4 because it holds a NUL, and a
// plain literal would stop at that byte.
INSTANTIATE_TEST_SUITE_P(
    Heads, DocumentKindTest,
    ::testing::Values(KindCase{"Pdf", "%PDF-1.7\n", DocumentKind::Pdf},
                      KindCase{"PdfAfterJunk", std::string(300, 'x') + "%PDF-1.4",
                               DocumentKind::Pdf},
                      KindCase{"PostScript", "%!PS-Adobe-3.0\n", DocumentKind::PostScript},
                      KindCase{"Png", "\x89PNG\r\n\x1a\n....", DocumentKind::Picture},
                      KindCase{"Jpeg", "\xff\xd8\xff\xe0", DocumentKind::Picture},
                      KindCase{"Tiff", std::string("II*\0", 4), DocumentKind::Picture},
                      KindCase{"Gif", "GIF89a", DocumentKind::Picture},
                      KindCase{"Text", "Dear Sir,\n", DocumentKind::Other},
                      KindCase{"Empty", "", DocumentKind::Other}),
    [](const auto& info) { return info.param.name; });

// Makes a document with the real Ghostscript from PostScript of the given pages.
void MakeWithGhostscript(const std::string& path, const std::string& device, int pages) {
    // The PostScript source is written beside the target, inside the same CaptureFolder, so it is
    // removed with that folder even when an assertion below returns before the unlink.
    const std::string ps = path + "-source.ps";
    std::string program = "%!PS\n";
    // Each page draws its number in 40-point Helvetica near the top and a filled 200-point square
    // near the lower left, then calls showpage, so pages=3 yields three pages.
    for (int k = 1; k <= pages; ++k) {
        program += "/Helvetica findfont 40 scalefont setfont 72 700 moveto (Page " +
                   std::to_string(k) + ") show 72 72 200 200 rectfill showpage\n";
    }
    ASSERT_TRUE(WriteFileAtomically(ps, program));
    // For the "ps" device the source itself is the document, so it is renamed into place and
    // Ghostscript is not run.
    if (device == "ps") {
        ASSERT_EQ(::rename(ps.c_str(), path.c_str()), 0);
        return;
    }
    // -r30 keeps raster output small, and -dSAFER, -dBATCH and -dNOPAUSE let Ghostscript run
    // unattended and exit after the last page. The device picks the output kind: pdfwrite gives a
    // PDF, pnggray or jpeggray a one-page picture.
    ASSERT_EQ(RunHiddenAndWait({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r30",
                                "-sDEVICE=" + device, "-sOutputFile=" + path, ps}),
              0);
    ::unlink(ps.c_str());
}

// pages is how many pages Ghostscript draws, and images is how many entries the job must list; in
// every row the two are equal.
struct DocumentCase {
    const char* name;
    const char* file;
    const char* device; // Ghostscript's, or "ps" for the PostScript itself
    int pages;
    int images;
};

class DocumentJobTest : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(DocumentJobTest, BecomesAJobOfItsPagesAndTheUsersFileStaysAsItWas) {
    const DocumentCase& c = GetParam();
    CaptureFolder user;
    CaptureFolder temp;
    const std::string document = user.path() + "/" + c.file;
    MakeWithGhostscript(document, c.device, c.pages);
    const auto before = ReadWholeFile(document);
    ASSERT_TRUE(before);

    std::string folder;
    {
        // The result exists only inside this block, so the job, and with it its folder, is gone
        // before the checks after it.
        const DocumentJobResult result = MakeDocumentJob(document, temp.path());
        ASSERT_TRUE(result.job) << result.error;
        folder = result.job->folder();
        EXPECT_EQ(folder.rfind(temp.path() + "/document-", 0), 0u) << folder;
        // Titled with the document's name, one image per page (a picture as it is).
        EXPECT_EQ(result.job->jobFile(), folder + "/Sample file__ps__1");
        const auto bytes = ReadWholeFile(result.job->jobFile());
        ASSERT_TRUE(bytes);
        const auto entries = ReadJobEntries(JobTextFromBytes(*bytes));
        EXPECT_EQ(entries.size(), static_cast<std::size_t>(c.images));
        // The folder holds one file per image plus the job file, so the 3-page PDF gives four
        // names.
        EXPECT_EQ(FolderNames(folder).size(), static_cast<std::size_t>(c.images) + 1);
        // For the PNG and JPEG rows the single entry must name a file whose bytes equal the user's
        // original, showing the picture is used as it is. Entries hold UTF-16 paths, hence the
        // conversion before reading.
        if (std::string(c.device) != "pdfwrite" && std::string(c.device) != "ps") {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(ReadWholeFile(Utf16ToUtf8(entries[0].imagePath)), before);
        }
    }
    // The job's folder goes with the job; the user's file is untouched.
    EXPECT_FALSE(FileExists(folder));
    EXPECT_EQ(ReadWholeFile(document), before);
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentJobTest,
                         ::testing::Values(DocumentCase{"Pdf", "Sample file.pdf", "pdfwrite", 3, 3},
                                           DocumentCase{"PostScript", "Sample file.ps", "ps", 2, 2},
                                           DocumentCase{"Png", "Sample file.png", "pnggray", 1, 1},
                                           DocumentCase{"Jpeg", "Sample file.jpeg", "jpeggray", 1,
                                                        1}),
                         [](const auto& info) { return info.param.name; });

// says is a fragment the error message must contain, not the whole message.
struct BadCase {
    const char* name;
    std::string content; // written as the document; "<folder>": a folder, "<none>": no file
    const char* says;
};

class DocumentJobRefusalTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(DocumentJobRefusalTest, SaysWhyAndLeavesNothing) {
    const BadCase& c = GetParam();
    CaptureFolder user;
    CaptureFolder temp;
    const std::string document = user.path() + "/input";
    // A folder or a missing path exercises the open and type checks; any other content is written
    // as the document's bytes.
    if (c.content == "<folder>") {
        ASSERT_EQ(::mkdir(document.c_str(), 0700), 0);
    } else if (c.content != "<none>") {
        ASSERT_TRUE(WriteFileAtomically(document, c.content));
    }
    const DocumentJobResult result = MakeDocumentJob(document, temp.path());
    EXPECT_FALSE(result.job);
    EXPECT_NE(result.error.find(c.says), std::string::npos) << result.error;
    // Whatever the reason for refusal, nothing may be left under the temporary root.
    EXPECT_TRUE(FolderNames(temp.path()).empty());
    if (c.content != "<folder>" && c.content != "<none>") {
        EXPECT_EQ(ReadWholeFile(document), c.content);
    }
}

// BrokenPdf has a valid header but refers to a page object that is never defined, so it passes the
// kind check and fails only in Ghostscript. Text and Empty fail the kind check, like the Other
// rows of the kind table.
INSTANTIATE_TEST_SUITE_P(
    Inputs, DocumentJobRefusalTest,
    ::testing::Values(
        BadCase{"BrokenPdf", "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >>\nendobj\n%%EOF\n",
                "Ghostscript could not render"},
        BadCase{"Text", "Dear Sir,\nplease fax this.\n", "neither a PDF"},
        BadCase{"Empty", "", "neither a PDF"}, BadCase{"Folder", "<folder>", "is not a file"},
        BadCase{"Missing", "<none>", "cannot open"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace lumi::capture
