#pragma once

#include "conversion/binarise.h"
#include "conversion/fresh_file.h"
#include "conversion/grey_image.h"
#include "conversion/page_tiff.h"

#include <cstdint>
#include <functional>
#include <string>

namespace lumi {

// Receives the page's packed bilevel rows, top to bottom; false stops the page.
using BitRowSink = std::function<bool(std::uint32_t y, const std::uint8_t* bits)>;

// One page strip to a fax page: turned when wider than high, fitted or stretched to 1728 by 2292
// (see PlanPage), then made bilevel with the method. False when memory runs out or the sink
// refuses a row.
bool RenderPage(const GreyView& strip, Binariser::Method method, const BitRowSink& sink);

// The same, written as the page TIFF at path (see PageTiffWriter); no file is left on failure.
bool RenderPageTiff(const GreyView& strip, Binariser::Method method, const std::string& path);
// The same, into a file just created for the page; the file is removed on failure.
bool RenderPageTiff(const GreyView& strip, Binariser::Method method, FreshFile file);
// The same, through a writer already open; its file is removed on failure.
bool RenderPageTiff(const GreyView& strip, Binariser::Method method, PageTiffWriter& writer);

} // namespace lumi
