#pragma once

#include "capture/document_job.h"
#include "conversion/conversion_view.h"

#include <memory>
#include <string>

namespace lumi {

// Makes a print job of a document opened directly (PDF, PostScript, a picture) in a folder under
// the private temporary folder, on a worker thread while the view shows that work goes on; the
// view tells the user why when it cannot be done. Nothing when it failed or the user stopped it.
std::unique_ptr<capture::DocumentJob> PrepareDocumentJob(const std::string& document,
                                                         ConversionView& view);

} // namespace lumi
