/*
 * Implements "convert". It reads the options, turns a PDF, PostScript file or picture into a print
 * job of its own, runs JobConversion on the job file and removes the intermediate files. It then
 * prints the final document's path and its page count. The temporary job is owned by a DocumentJob
 * that lives until the function returns.
 */
#include "cli/convert_command.h"

#include "capture/document_job.h"
#include "cli/command_line.h"
#include "cli/job_conversion.h"
#include "conversion/job_file.h"
#include "core/startup.h"
#include "platform/known_folders.h"
#include "platform/unicode.h"

#include <iostream>
#include <memory>

namespace lumi::cli {

namespace {

constexpr std::string_view kUsage =
    "usage: lumidesk-cli convert DOCUMENT [--dither|--threshold] [--keep]\n"
    "  DOCUMENT is a print job file, a PDF, a PostScript file or a picture; the fax\n"
    "  document made of it is left in the home folder and its path printed;\n"
    "  --keep keeps a print job's page images and job file.\n";

} // namespace

int RunConvertCommand(const std::vector<std::string>& args) {
    if (AsksForHelp(args)) {
        return ShowHelp(kUsage);
    }
    std::string job;
    // -1 leaves the choice to the conversion. --dither sets 1 and --threshold sets 0; when both
    // are given, the later one wins.
    int dithering = -1;
    bool keep = false;
    for (const auto& arg : args) {
        if (arg == "--dither") {
            dithering = 1;
        } else if (arg == "--threshold") {
            dithering = 0;
        } else if (arg == "--keep") {
            keep = true;
        } else if (job.empty() && !arg.empty() && arg.front() != '-') {
            job = arg;
        } else {
            return WrongUse(kUsage, NotTaken(arg));
        }
    }
    if (job.empty()) {
        return WrongUse(kUsage, "no document given");
    }
    std::string jobPath = AbsolutePath(job);
    if (const auto why = WhyFileCannotBeOpened(jobPath)) {
        std::cerr << "lumidesk-cli: cannot open " << job << ": " << *why << "\n";
        return 1;
    }
    // A PDF, PostScript file or picture becomes a print job of its own first, as for a send; its
    // folder goes when the conversion is done.
    std::unique_ptr<capture::DocumentJob> documentJob;
    // A job file given by the user is converted as it is. Anything else must first be made into a
    // job in the private temporary folder.
    if (!IsJobFile(Utf8ToUtf16(jobPath))) {
        const auto temp = TempFolder();
        if (!temp) {
            std::cerr << "lumidesk-cli: the private temporary folder cannot be used\n";
            return 1;
        }
        capture::DocumentJobResult made = capture::MakeDocumentJob(jobPath, *temp);
        // Kind Other with no job means the file is of no known kind. A known kind with no job
        // means making it failed, and made.error says why.
        if (!made.job && made.kind == capture::DocumentKind::Other) {
            std::cerr << "lumidesk-cli: " << job
                      << " is neither a print job file, a PDF, a PostScript file nor a picture\n";
            return 1;
        }
        if (!made.job) {
            std::cerr << "lumidesk-cli: no fax document could be made from " << job << ": "
                      << made.error << "\n";
            return 1;
        }
        documentJob = std::move(made.job);
        jobPath = documentJob->jobFile();
    }
    // jobPath now names either the user's job file or the job made above.
    const JobConversion conversion(jobPath, dithering);
    const auto document = conversion.document();
    // A job made here has its files removed even with --keep, because --keep only covers a print
    // job the user gave. The final document is never deleted.
    if (!keep || documentJob) {
        conversion.deleteJobFiles(/*deleteFinalDocument=*/false);
    }
    // This is checked after the clean-up so that a failed conversion also leaves no intermediate
    // files behind.
    if (!document) {
        std::cerr << "lumidesk-cli: no fax document was made from " << job << "\n";
        if (!conversion.outcome().ok()) {
            std::cerr << "lumidesk-cli: "
                      << Utf16ToUtf8(
                             ConversionFailureText(TheLanguageTable(), conversion.outcome()))
                      << "\n";
        }
        return 1;
    }
    // The page count is read from the name of the session's document path.
    std::cout << "document: " << *document << "\n"
              << "pages: " << PageCountFromFileName(conversion.session().documentPath) << "\n";
    return 0;
}

} // namespace lumi::cli
