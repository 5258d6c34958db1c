/*
 * Implements the report verb. It parses a send ID and an output path, opens the journal of sent
 * faxes, finds that send and writes its delivery proof. The journal is opened and searched before
 * the offscreen Qt application is created, so argument and lookup failures never start Qt. A
 * missing kept document only produces a warning; the proof is still written and its path is
 * printed on standard output.
 */
#include "cli/report_command.h"

#include "cli/cli_service.h"
#include "cli/command_line.h"
#include "cli/offscreen_gui.h"
#include "core/language_table.h"
#include "journal/sent_fax_journal.h"
#include "proof/delivery_proof.h"

#include <charconv>
#include <iostream>

namespace lumi::cli {

namespace {

constexpr std::string_view kUsage = "usage: lumidesk-cli report ID -o FILE.pdf\n";

int Usage(const std::string& problem = {}) {
    return WrongUse(kUsage, problem);
}

} // namespace

int RunReportCommand(const std::vector<std::string>& args) {
    if (AsksForHelp(args)) {
        return ShowHelp(kUsage);
    }
    std::string idText;
    std::string output;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An -o or --output with no value after it reaches the final branch. When the option is
        // repeated, the last value wins.
        if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size()) {
            output = args[++i];
        } else if (idText.empty() && !args[i].empty() && args[i][0] != '-') {
            idText = args[i];
        } else {
            return Usage(NotTaken(args[i], {"-o", "--output"}));
        }
    }
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
    // The ID must be a whole positive number. "12" is accepted, "12a" fails the end check and "0"
    // fails id <= 0. A value such as "-3" never gets here, because the loop already rejects
    // arguments starting with '-'.
    if (idText.empty() || output.empty() || error != std::errc() ||
        end != idText.data() + idText.size() || id <= 0) {
        return Usage();
    }

    CliRecords records; // the language of the settings
    JournalProblem problem;
    const std::unique_ptr<SentFaxJournal> journal =
        OpenSentFaxJournal(DefaultJournalPath(), &problem);
    if (problem.kind == JournalProblem::Kind::CannotOpen) {
        return Fail(1, "the journal of sent faxes " + problem.path +
                           " cannot be opened: " + problem.cause);
    }
    // The command goes on with the new, empty journal, in which the lookup below then finds no
    // such send.
    if (problem.kind == JournalProblem::Kind::MovedAside) {
        std::cerr << "lumidesk-cli: the journal of sent faxes was damaged; it was moved to "
                  << problem.path << " and a new one was started\n";
    }
    const std::optional<SentFax> fax = journal->find(id);
    if (!fax) {
        // A journal that cannot be read is not one without the send.
        const JournalProblem failed = journal->lastProblem();
        // This is the case where find failed because the journal could not be read. A send that is
        // simply absent leaves a different problem kind and falls through to "has no send".
        if (failed.kind == JournalProblem::Kind::CannotOpen) {
            return Fail(1, "the journal of sent faxes cannot be read: " + failed.path + ": " +
                               failed.cause);
        }
        return Fail(1, "the journal of sent faxes has no send " + idText);
    }
    // The Qt application is created only now, and it stays alive until the function returns, which
    // covers the whole proof write.
    OffscreenGui gui;
    const ProofWrite written =
        WriteDeliveryProof(*fax, fax->keptDocument, output, TheLanguageTable());
    if (!written.written) {
        return Fail(1, output + " could not be written: " + written.cause);
    }
    if (!written.pictureShown) {
        std::cerr << "lumidesk-cli: the kept document of send " << idText
                  << " is missing; the proof has no picture of page 1\n";
    }
    std::cout << output << "\n";
    return 0;
}

} // namespace lumi::cli
