/*
 * Puts a cover page in front of a finished fax document. CoverDocumentName works out the output
 * name, with the page count in the name raised by one. JoinCoverPage checks both inputs with
 * CheckFaxDocument and has tiffcp merge them into a freshly made file. It keeps that file only
 * when it then reads whole with exactly one page more than the document.
 */
#include "conversion/cover_join.h"

#include "conversion/conversion_files.h"
#include "conversion/fax_document_check.h"
#include "conversion/fresh_file.h"
#include "core/page_count.h"
#include "platform/child_process.h"
#include "platform/unicode.h"

#include <unistd.h>

namespace lumi {

std::optional<std::string> CoverDocumentName(const std::string& document) {
    const std::string marker = "_res__";
    const auto at = document.rfind(marker);
    const auto slash = document.rfind('/');
    // The marker must lie in the last path part and the name must end in .tif, so
    // "/f/a_res__3.tif" gives the digits "3" and a count of 4 for the new name.
    if (at == std::string::npos || (slash != std::string::npos && at < slash) ||
        document.size() < 4 || document.compare(document.size() - 4, 4, ".tif") != 0) {
        return std::nullopt;
    }
    const std::string digits =
        document.substr(at + marker.size(), document.size() - 4 - at - marker.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const std::int32_t pages = PageCountFromFileName(Utf8ToUtf16(document));
    return FinalDocumentName(document.substr(0, at), std::int64_t{pages} + 1);
}

bool JoinCoverPage(const std::string& coverPage, const std::string& document,
                   const std::string& output, const std::string& tiffcp, const ChildRunner& run) {
    const FaxDocumentPages before = CheckFaxDocument(document);
    const FaxDocumentPages cover = CheckFaxDocument(coverPage);
    // An output equal to the document would have the tool write over the file it reads, and the
    // later check would compare against itself.
    if (!before.whole || cover.pages != 1 || !cover.whole || output == document) {
        return false;
    }
    // A file of an earlier run under that name must not pass for this one.
    if (!CreatePrivateFile(output)) {
        return false;
    }
    const ChildRunner runner = run ? run : ChildRunner(RunHiddenAndWait);
    runner(MergeToolArguments(tiffcp, {coverPage, document}, output));
    const FaxDocumentPages after = CheckFaxDocument(output);
    if (!after.whole || after.pages != before.pages + 1) {
        ::unlink(output.c_str());
        return false;
    }
    return true;
}

} // namespace lumi
