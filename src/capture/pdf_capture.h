#pragma once

#include <functional>
#include <string>

namespace lumi::capture {

enum class CaptureStatus {
    Done,      // the job file is in place, fsynced, with all its images
    Transient, // worth another try later (disk full, Ghostscript not startable, a name in use)
    Permanent, // this input will never make a job (not a PDF, a document Ghostscript refuses)
};

struct CaptureOutcome {
    CaptureStatus status = CaptureStatus::Permanent;
    std::string message; // why it failed, for the one who printed
    std::string jobFile; // absolute path of the job file once Done
    int pages = 0;

    bool done() const { return status == CaptureStatus::Done; }
};

enum class CaptureResolution {
    Fine,   // 200 x 200 dpi
    Fax204, // 204 x 196 dpi, the fax machines' own fine mode
};

struct CaptureRequest {
    // The folder that receives the job: an absolute path without '.' (the conversion reads an
    // entry's page count up to a '.', so a '.' in the folder would spoil it).
    std::string folder;
    // The folder already opened (O_DIRECTORY) by a caller that checked it; -1: opened here.
    int folderFd = -1;
    std::string jobId; // decimal
    std::string title; // as printed; made safe for the file name here
    CaptureResolution resolution = CaptureResolution::Fine;
    std::string ghostscript = "/usr/bin/gs";
    // Takes PostScript as well as PDF (a document opened directly; the print road hands on PDF
    // only).
    bool acceptPostScript = false;
    // A document of more pages is refused before any page is rendered (a PostScript program,
    // whose pages are known only as they come, once they are rendered).
    int pageLimit = 500;
    // The document as it was printed, before the print system's filters made the print data of
    // it (read to its end, not closed); -1: none. When it is a PDF of more pages than the limit,
    // the job is refused as soon as they are counted, without waiting for the rest of the print
    // data. Only for a job whose filters leave the page count as it is or raise it (no page
    // ranges, no pages side by side): the print data's own count holds as well.
    int documentFd = -1;
    // The most bytes the page images may take; 0: half the folder's free space when the job
    // starts, but no less than 64 MiB. Over it, Ghostscript is stopped and the job refused.
    unsigned long long spaceLimit = 0;
    // Ghostscript's time: this many seconds plus so many for each page of the document (as far
    // as it is known). Over it, Ghostscript is stopped and the job refused.
    int timeBaseSeconds = 60;
    int timePerPageSeconds = 2;
    // The most Ghostscript processes that share a PDF's pages, each rendering a run of them;
    // 0: one for each processor this process may run on. A document of few pages, PostScript
    // and a PDF portfolio are rendered by one.
    int renderers = 0;
    // Called for each page image once it is in place, with its number from 1.
    std::function<void(int page)> pageDone;
};

// Renders the PDF read from pdfFd (read to its end, not closed) with Ghostscript into one grey
// page image per page plus the job file listing them, all in request.folder. Everything is
// written under names starting with '.' first; the images are renamed into place, then the job
// file is fsynced and renamed into place last, so a job is never seen half made. On failure
// nothing of this job is left behind. Files are made 0600.
CaptureOutcome CapturePdf(int pdfFd, const CaptureRequest& request);

// The same for a PDF file.
CaptureOutcome CapturePdfFile(const std::string& pdfPath, const CaptureRequest& request);

// Makes a job of one picture taken as it is (read from imageFd to its end): its copy is the
// job's only image, one page. The same folder rules and clean-up as CapturePdf.
CaptureOutcome CaptureImage(int imageFd, const CaptureRequest& request);

// Clears what a render of the job stopped midway (cancelled, killed) left in the folder: its
// temporaries and page images that no job file lists yet. A job whose file is in place stays,
// and nothing is touched while another still renders a job of that id. Links are not followed.
void ClearUnfinishedJob(int folderFd, const std::string& jobId);

} // namespace lumi::capture
