// What a cover page adds to a send: drawing the cover from a built-in design, writing its page
// TIFF and joining it in front of a converted document with tiffcp. Prints the median of the
// runs for each step and for all of them.
//   cover_bench [PAGES] [RUNS]      (a document of PAGES pages, 10 by default; 15 runs)
#include "conversion/conversion_files.h"
#include "conversion/cover_join.h"
#include "conversion/entry_conversion.h"
#include "cover/cover_drawing.h"
#include "cover/cover_templates.h"
#include "platform/child_process.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

using namespace lumi;
using Clock = std::chrono::steady_clock;

namespace {

// Milliseconds from a to b as a fraction, so steps shorter than one millisecond still show.
double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Sorts its copy and takes the element at size/2: for the default 15 runs that is index 7, the
// eighth of fifteen. Runs is kept at one or more, so the vector is never empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Set before the QGuiApplication is built, since the platform is chosen then, so the bench
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A missing or non-numeric count becomes 0 under atoi and then 1 through std::max.
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();

    // A document of text-like pages, as the conversion leaves it.
    std::vector<std::string> pageFiles;
    // A blank grey page of the cover's size stands for each converted page.
    QImage page(cover::kCoverWidth, cover::kCoverHeight, QImage::Format_Grayscale8);
    for (int i = 0; i < pages; ++i) {
        page.fill(255);
        // Dashes 5 pixels long every 9 pixels, on rows 40 apart: 156 dashes on each of 48 rows,
        // reaching x 1549 and row 2080, so the cover page must be at least that large.
        for (int y = 200; y < 2100; y += 40) {
            for (int x = 150; x < 1550; x += 9) {
                std::memset(page.scanLine(y) + x, 0, 5);
            }
        }
        pageFiles.push_back(folder + "/page" + std::to_string(i) + ".tif");
        cover::WriteCoverPageTiff(page, pageFiles.back());
    }
    const std::string document = FinalDocumentName(folder + "/tosend-1", pages);
    // The page files are merged into the one document the cover is later joined to.
    RunHiddenAndWait(MergeToolArguments("/usr/bin/tiffcp", pageFiles, document));

    cover::CoverFields fields;
    fields.to = QStringLiteral("Berlin office (4930123456), Agence Paris (33155501234)");
    fields.fromName = QStringLiteral("Anna Schmidt");
    fields.subject = QStringLiteral("Quarterly report");
    fields.message = QString(QStringLiteral("Please find the report attached. ")).repeated(30);
    // One more than the document, counting the cover page itself.
    fields.pages = QString::number(pages + 1);
    const QByteArray svg = cover::LoadCoverTemplate(QStringLiteral("classic")).cover->svg;

    // Filling the fields is timed on its own and its result is dropped.
    std::vector<double> fill;
    for (int run = 0; run < runs; ++run) {
        const auto t0 = Clock::now();
        cover::FillCoverTemplate(svg, fields);
        fill.push_back(Ms(t0, Clock::now()));
    }
    std::vector<double> draw, drawCpu, write, join, all;
    for (int run = 0; run < runs; ++run) {
        const std::string coverFile = folder + "/cover" + std::to_string(run) + ".tif";
        // The joined name is taken before the clocks start, so its cost is not counted.
        const std::string joined = *CoverDocumentName(document);
        // std::clock counts processor time, which is set against the wall time of the drawing
        // alone.
        const std::clock_t c0 = std::clock();
        const auto t0 = Clock::now();
        const cover::CoverPage drawn = cover::DrawCoverPage(svg, fields);
        const auto t1 = Clock::now();
        drawCpu.push_back(1000.0 * double(std::clock() - c0) / CLOCKS_PER_SEC);
        cover::WriteCoverPageTiff(drawn.page, coverFile);
        const auto t2 = Clock::now();
        const bool ok = JoinCoverPage(coverFile, document, joined, "/usr/bin/tiffcp");
        const auto t3 = Clock::now();
        // The temporary folder is still removed when dir goes out of scope.
        if (!ok) {
            std::fprintf(stderr, "join failed\n");
            return 1;
        }
        ::unlink(coverFile.c_str());
        ::unlink(joined.c_str());
        draw.push_back(Ms(t0, t1));
        write.push_back(Ms(t1, t2));
        join.push_back(Ms(t2, t3));
        // This span covers drawing, page TIFF and join, but not the field filling timed above.
        all.push_back(Ms(t0, t3));
    }
    std::printf("document of %d pages, %d runs, median ms: fields %.1f, draw %.1f, page TIFF %.1f, "
                "join %.1f, "
                "all %.1f (drawing's processor time %.1f)\n",
                pages, runs, Median(fill), Median(draw), Median(write), Median(join), Median(all),
                Median(drawCpu));
    return 0;
}
