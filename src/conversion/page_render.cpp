/*
 * Renders one page strip into bilevel rows: PlanPage decides the layout, a turned copy is made
 * when needed, PageScaler produces grey rows, and each is binarised and passed to a sink; the TIFF
 * variants route those rows into a PageTiffWriter and complete it.
 */
#include "conversion/page_render.h"

#include "conversion/image_turn.h"
#include "conversion/page_layout.h"
#include "conversion/page_scaler.h"
#include "conversion/page_tiff.h"

#include <vector>

namespace lumi {

bool RenderPage(const GreyView& strip, Binariser::Method method, const BitRowSink& sink) {
    if (strip.empty()) {
        return false;
    }
    const PagePlan plan = PlanPage(strip.width, strip.height);
    GreyImage turned;
    // The turned copy must outlive the scaler, which keeps a view of it, so it lives in this
    // scope.
    if (plan.turn) {
        turned = TurnQuarter(strip);
        if (turned.empty()) {
            return false;
        }
    }
    auto scaler = PageScaler::Create(plan.turn ? turned.view() : strip, plan);
    if (!scaler) {
        return false;
    }
    // Row by row from the scaler through the binariser to the sink: the grey page never exists
    // as a whole.
    Binariser binariser(method, kPageWidth);
    std::vector<std::uint8_t> grey(kPageWidth);
    std::vector<std::uint8_t> bits((kPageWidth + 7) / 8);
    // Every one of the 2292 page rows is sent, even all-white ones, since PageTiffWriter::Finish
    // refuses a page missing a row.
    for (std::uint32_t y = 0; y < kPageHeight; ++y) {
        scaler->Row(y, grey.data());
        binariser.Row(grey.data(), bits.data());
        if (!sink(y, bits.data())) {
            return false;
        }
    }
    return true;
}

namespace {

bool RenderInto(PageTiffWriter& writer, const GreyView& strip, Binariser::Method method) {
    const bool rendered =
        RenderPage(strip, method, [&writer](std::uint32_t, const std::uint8_t* bits) {
            return writer.WriteRow(bits);
        });
    if (!rendered) {
        return false; // the writer removes its file
    }
    return writer.Finish();
}

} // namespace

bool RenderPageTiff(const GreyView& strip, Binariser::Method method, const std::string& path) {
    PageTiffWriter writer;
    // Open removes the file itself when it fails, so nothing is left to clean up here.
    return writer.Open(path) && RenderInto(writer, strip, method);
}

bool RenderPageTiff(const GreyView& strip, Binariser::Method method, PageTiffWriter& writer) {
    return RenderInto(writer, strip, method);
}

bool RenderPageTiff(const GreyView& strip, Binariser::Method method, FreshFile file) {
    PageTiffWriter writer;
    return writer.Open(std::move(file)) && RenderInto(writer, strip, method);
}

} // namespace lumi
