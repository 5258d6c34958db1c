#include "app/document_preparation.h"

#include "platform/known_folders.h"
#include "platform/unicode.h"

#include <system_error>
#include <thread>

namespace lumi {

std::unique_ptr<capture::DocumentJob> PrepareDocumentJob(const std::string& document,
                                                         ConversionView& view) {
    capture::DocumentJobResult result;
    const auto temp = TempFolder();
    if (!temp) {
        result.error = "the private temporary folder cannot be used";
    }
    view.ConversionStarted();
    auto work = [&] {
        if (temp) {
            result = capture::MakeDocumentJob(document, *temp);
        }
        ConversionOutcome outcome;
        if (!result.job) {
            outcome.failure = ConversionFailure::DocumentUnusable;
            outcome.detail = Utf8ToUtf16(result.error);
        }
        view.ConversionEnded(outcome);
    };
    std::thread worker;
    try {
        worker = std::thread(work);
    } catch (const std::system_error&) {
        // No thread to be had: the work is done here, the window still ends.
        work();
    }
    const int ended = view.WaitForEnd();
    if (worker.joinable()) {
        worker.join();
    }
    // Stopped by the user: what was made goes with the job object.
    return ended == 2 ? nullptr : std::move(result.job);
}

} // namespace lumi
