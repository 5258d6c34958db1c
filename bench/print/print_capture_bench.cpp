// print_capture_bench [pages=10] [runs=5]: the cost of print capture over Ghostscript alone. Both
// render the same A4 PDF of text pages at 200 dpi grey: Ghostscript straight into page files,
// and the capture library (copy of the print data, Ghostscript, checks, fsync, job file). Prints
// the median of each and their ratio.
#include "capture/pdf_capture.h"
#include "platform/child_process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Writes a PostScript program and has Ghostscript turn it into a PDF. The .ps file is removed
// whether or not that worked.
bool MakePdf(const std::string& path, int pages) {
    const std::string source = path + ".ps";
    {
        std::ofstream ps(source);
        // An A4 page in points (595 by 842). Each page prints the sentence on lines from y 780
        // down to 66, 14 apart, which makes 52 lines, and strokes one rectangle.
        ps << "%!PS\n<< /PageSize [595 842] >> setpagedevice\n"
              "/Times-Roman findfont 11 scalefont setfont\n"
           << "1 1 " << pages
           << " { pop 780 -14 60 { 50 exch moveto\n"
              "  (The quarterly figures are stated in euro excluding tax; payment within thirty "
              "days.) show } for\n"
              "  100 80 300 120 rectstroke showpage } for\n";
    }
    const int status =
        lumi::RunHiddenAndWait({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                "-sDEVICE=pdfwrite", "-sOutputFile=" + path, source});
    fs::remove(source);
    return status == 0;
}

// With the default 5 runs, index 2 is the true middle.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each run starts on an empty folder, so no page files from the run before remain.
void Empty(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        fs::remove(entry.path());
    }
}

} // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 10;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (pages < 1 || runs < 1) {
        std::fprintf(stderr, "usage: print_capture_bench [pages] [runs]\n");
        return 2;
    }
    char pattern[] = "/tmp/lumidesk-print-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        return 1;
    }
    const fs::path root = pattern;
    // Separate folders keep the outputs of the two renderings apart.
    const fs::path plain = root / "plain";
    const fs::path spool = root / "spool";
    fs::create_directory(plain);
    fs::create_directory(spool);
    const std::string pdf = (root / "input.pdf").string();
    if (!MakePdf(pdf, pages)) {
        std::fprintf(stderr, "Ghostscript could not make the PDF\n");
        return 1;
    }

    std::vector<double> alone;
    std::vector<double> captured;
    for (int run = 0; run < runs; ++run) {
        Empty(plain);
        auto start = Clock::now();
        // One PGM file per page through %d. The time includes starting the Ghostscript process.
        const int status = lumi::RunHiddenAndWait(
            {"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw", "-r200",
             "-sOutputFile=" + (plain / "page_%d").string(), pdf});
        alone.push_back(std::chrono::duration<double>(Clock::now() - start).count());

        Empty(spool);
        lumi::capture::CaptureRequest request;
        request.folder = spool.string();
        // A job number per run, starting at 1.
        request.jobId = std::to_string(run + 1);
        request.title = "Bench";
        start = Clock::now();
        const auto outcome = lumi::capture::CapturePdfFile(pdf, request);
        captured.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        // Checked after both timings: a failed Ghostscript run, a capture not done, or a page
        // count other than the PDF's ends the bench and removes its folder.
        if (status != 0 || !outcome.done() || outcome.pages != pages) {
            std::fprintf(stderr, "a run failed: %s\n", outcome.message.c_str());
            fs::remove_all(root);
            return 1;
        }
    }
    fs::remove_all(root);
    const double a = Median(alone);
    const double c = Median(captured);
    std::printf("%d pages, median of %d runs\n", pages, runs);
    std::printf("ghostscript alone: %.3f s\n", a);
    std::printf("capture library:   %.3f s\n", c);
    // A ratio above 1 means capture costs more than Ghostscript alone: 1.2 s against 1.0 s prints
    // 1.20.
    std::printf("ratio:             %.2f\n", c / a);
    return 0;
}
