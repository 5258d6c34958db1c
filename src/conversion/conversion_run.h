#pragma once

#include "conversion/conversion_view.h"
#include "conversion/entry_conversion.h"
#include "conversion/image_decode.h"
#include "core/app_context.h"
#include "core/fax_session.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lumi {

// What a conversion run uses from outside, so that tests can watch or replace it.
struct ConversionTools {
    ImageLimits limits; // for every image read
    std::size_t maxJobBytes = 64u << 20;
    // Threads making pages side by side; 0: one for each core the process may run on.
    unsigned workers = 0;
    // Called on the thread that is about to make a page, with the page's place in the document
    // (from 0): tests hold the run there.
    std::function<void(std::int64_t page)> beforePage;
};

// The conversion worker: turns the job file named by session->documentPath into the final fax
// document, whose path it leaves in documentPath (the job path goes to jobFilePath). Runs on its
// own thread as the process's own user (it ends any impersonation it inherited first), and ends
// the view when done, with the outcome. Step by step:
//  1. open the job file and lock it for the whole run; take the profile folder; jobFilePath = the
//     job path; documentPath = the work base of this instance (WorkBasePath); when the job did
//     not open or read, or another run holds it, end here and report that;
//  2. for every entry (ReadJobEntries) in order: add its page count (below 0: 0) to the total,
//     make its pages (MakePages, on tools.workers threads at once) when its image lies in the
//     job file's folder, count it in sourceImageCount, and take the source-image prefix from the
//     first entry ever met;
//  3. write the pages, as they are made and in their order, into the final document
//     "<base>_res__<total>.tif" (made anew, 0600), coded as Group 3 2-D as tiffcp -c g3:2d codes
//     it, and set documentPath to it; the page files go as soon as their page is in;
//  4. check the document: it must hold the pages the entries give (an entry counting 0 still
//     gives one, though the total in the name counts it as 0), each of them decodable (each page
//     is decoded as it is made, the document's layout once at the end). When it
//     does not, it is deleted (documentPath still names it) and the run reports the pages made.
// When the view asks to stop, no more pages are begun, the document is deleted and the run
// reports Stopped.
// Returns 0.
int ConversionWorker(FaxSession* session, ConversionView* view, const ConversionTools& tools = {});

// Runs the worker on the job file in documentPath: nothing happens unless the context has a
// record and documentPath names a job file (IsJobFile). Shows the view, starts the worker on a
// new thread, waits for the view to end and then for the worker, so that the record is complete
// when this returns even after a cancel (the view tells how the run ended). Returns 0.
int StartConversion(AppContext* context, ConversionView& view, const ConversionTools& tools = {});

// Runs the conversion again from the job file of the command line (arguments[1], arguments[0]
// being the program): copies it to documentPath and calls StartConversion. Nothing happens with
// fewer than two arguments. Returns 0.
int RerunConversion(AppContext* context, const std::vector<std::u16string>& commandLine,
                    ConversionView& view, const ConversionTools& tools = {});

} // namespace lumi
