#include "cli/send_command.h"

#include "capture/document_job.h"
#include "cli/cli_service.h"
#include "cli/command_line.h"
#include "cli/drawing_program.h"
#include "cli/job_conversion.h"
#include "cli/numbers_command.h"
#include "cli/terminal_window.h"
#include "conversion/conversion_files.h"
#include "conversion/job_file.h"
#include "core/startup.h"
#include "journal/named_document.h"
#include "platform/file_io.h"
#include "platform/known_folders.h"
#include "platform/unicode.h"
#include "service/fax_action.h"
#include "service/journal_recorder.h"
#include "service/reply_file.h"
#include "service/result_reader.h"
#include "service/send_worker.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

namespace lumi::cli {

namespace {

// How the run was ended by the signal WasInterrupted saw, in words.
std::string HowInterrupted() {
    const int signal = InterruptSignal();
    return signal == SIGINT ? "interrupted" : std::string("ended by SIG") + sigabbrev_np(signal);
}

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "usage: lumidesk-cli send DOCUMENT [--to NUMBER]... [--numbers-file FILE]\n"
    "                        [--attempts N] [--sid TEXT] [--report | --no-report]\n"
    "                        [--attach-report | --no-attach-report] [--again]\n"
    "                        [--title TEXT]\n"
    "                        [--cover NAME|FILE.svg [--subject TEXT] [--message TEXT]]\n"
    "  DOCUMENT is a fax document (TIFF), a print job file, a PDF, a PostScript\n"
    "  file or a picture; all but the first are converted first;\n"
    "  --to may be given up to three times; --attempts is 1 to 10 (the main\n"
    "  window's range); --again sends a document that went to one of the numbers\n"
    "  within the last 24 hours all the same; --title names the send in the\n"
    "  journal of sent faxes (the document's file name otherwise); --cover puts a\n"
    "  cover page in front (the sender block from the settings file).\n";

struct SendRequest {
    std::string document;
    std::vector<std::string> numbers;
    std::string numbersFile;
    std::optional<unsigned> attempts;
    std::optional<std::string> sid;
    std::optional<bool> report;
    std::optional<bool> attachReport;
    bool again = false;
    std::optional<std::string> title;
    std::optional<CoverRequest> cover;
};

// The request, or why the arguments are not one.
std::optional<SendRequest> Parse(const std::vector<std::string>& args, std::string& problem) {
    SendRequest r;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--to" && hasValue) {
            r.numbers.push_back(args[++i]);
        } else if (a == "--numbers-file" && hasValue) {
            r.numbersFile = args[++i];
        } else if (a == "--attempts" && hasValue) {
            int n = 0;
            const std::string& v = args[++i];
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec != std::errc() || end != v.data() + v.size() || n < kFewestAttempts ||
                n > kMostAttempts) {
                problem = "--attempts takes a number from " + std::to_string(kFewestAttempts) +
                          " to " + std::to_string(kMostAttempts) + ", not \"" + v + "\"";
                return std::nullopt;
            }
            r.attempts = static_cast<unsigned>(n);
        } else if (a == "--sid" && hasValue) {
            r.sid = args[++i];
        } else if (a == "--report" || a == "--no-report") {
            r.report = a == "--report";
        } else if (a == "--attach-report" || a == "--no-attach-report") {
            r.attachReport = a == "--attach-report";
        } else if (a == "--title" && hasValue) {
            r.title = args[++i];
        } else if (a == "--again") {
            r.again = true;
        } else if ((a == "--cover" || a == "--subject" || a == "--message") && hasValue) {
            if (!r.cover) {
                r.cover.emplace();
            }
            (a == "--cover"     ? r.cover->design
             : a == "--subject" ? r.cover->subject
                                : r.cover->message) = args[++i];
        } else if (!a.empty() && a[0] != '-' && r.document.empty()) {
            r.document = a;
        } else {
            problem = NotTaken(a, {"--to", "--numbers-file", "--attempts", "--sid", "--title",
                                   "--cover", "--subject", "--message"});
            return std::nullopt;
        }
    }
    if (r.document.empty()) {
        problem = "no document given";
        return std::nullopt;
    }
    if (r.numbers.size() > 3) {
        problem = "--to may be given up to three times; use --numbers-file for more";
        return std::nullopt;
    }
    if (r.numbers.empty() && r.numbersFile.empty()) {
        problem = "no number given: --to NUMBER or --numbers-file FILE";
        return std::nullopt;
    }
    // A subject or message asks for a cover, which then needs its design.
    if (r.cover && r.cover->design.empty()) {
        problem = "--subject and --message go on a cover page: give --cover NAME too";
        return std::nullopt;
    }
    if (r.cover && r.cover->design == "none") {
        r.cover.reset();
    }
    return r;
}

// Pages of a TIFF document; nothing when the file is not one.
std::optional<int> TiffPages(const std::string& path) {
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) {
        return std::nullopt;
    }
    const int pages = TIFFNumberOfDirectories(tif);
    TIFFClose(tif);
    return pages;
}

bool LooksLikeTiff(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    unsigned char magic[4] = {};
    const bool read = std::fread(magic, 1, 4, f) == 4;
    std::fclose(f);
    return read && ((magic[0] == 'I' && magic[1] == 'I' && magic[2] == 42 && magic[3] == 0) ||
                    (magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && magic[3] == 42));
}

// Every recipient of the last status reply is "OK", as the worker read that reply.
bool AllDelivered(const FaxSession& s) {
    return s.deliveredToAll != 0;
}

// The print job behind a send: deleted once every recipient has the fax, as the program deletes it
// at exit; otherwise kept, so that it can be sent again, and the user told where it is.
class PrintJob {
public:
    // madeHere: the job was made of a document for this send; the document itself is the one to
    // send again, so the job goes in any case.
    PrintJob(JobConversion& conversion, std::string jobPath, bool madeHere)
        : conversion_(conversion), jobPath_(std::move(jobPath)), madeHere_(madeHere) {}

    void delivered() const { conversion_.deleteJobFiles(/*deleteFinalDocument=*/true); }

    // The converted document goes (a second send converts the job again); the job stays.
    void keep() const {
        if (madeHere_) {
            delivered();
            return;
        }
        const std::u16string& made = conversion_.session().documentPath.str();
        if (IsOwnFinalDocument(made)) {
            ::unlink(Utf16ToUtf8(made).c_str());
        }
        std::cerr << "lumidesk-cli: the print job is kept for another send: " << jobPath_ << "\n";
    }

private:
    JobConversion& conversion_;
    std::string jobPath_;
    bool madeHere_;
};

} // namespace

int RunSendCommand(const std::vector<std::string>& args) {
    if (AsksForHelp(args)) {
        return ShowHelp(kUsage);
    }
    return SendWithArguments(args);
}

int SendWithArguments(const std::vector<std::string>& args) {
    std::string problem;
    const auto request = Parse(args, problem);
    if (!request) {
        return WrongUse(kUsage, problem);
    }
    if (const auto why = WhyFileCannotBeOpened(request->document)) {
        return Fail(2, "cannot open the document " + request->document + ": " + *why);
    }
    if (const auto why = request->numbersFile.empty()
                             ? std::nullopt
                             : WhyFileCannotBeOpened(request->numbersFile)) {
        return Fail(2, "cannot open the numbers file " + request->numbersFile + ": " + *why);
    }
    // Numbers that cannot be fax numbers are refused before anything is converted or sent.
    NumberList typed;
    for (const std::string& number : request->numbers) {
        typed.push_back(Utf8ToUtf16(number));
    }
    if (!ReportUndialable("--to", typed)) {
        return 2;
    }
    // The recipients a cover lists.
    std::vector<std::string> coverNumbers = request->numbers;
    if (!request->numbersFile.empty()) {
        const NumbersSource source = ReadNumbersSource(request->numbersFile);
        if (source.status != NumbersSource::Status::Read) {
            return Fail(
                2, "the numbers file " + request->numbersFile + " cannot be read" +
                       (source.status == NumbersSource::Status::TooLarge
                            ? " (larger than " + std::to_string(kNumbersSourceLimit >> 20) + " MiB)"
                        : source.status == NumbersSource::Status::Unsupported
                            ? " (Unsupported file format)"
                            : ": " + source.cause));
        }
        NumberList listed;
        AddNumbersFromText(listed, source.text, 0, kDefaultCsvDelimiter);
        if (!ReportUndialable(request->numbersFile, listed)) {
            return 2;
        }
        for (const auto& number : listed) {
            coverNumbers.push_back(Utf16ToUtf8(number));
        }
    }
    // From here on a signal to end ends the run through the clean-up below, as ^C does.
    CloseOnInterrupt(nullptr);
    // Paths as the user gave them, before the start-up steps change the working folder.
    const std::string numbersFile =
        request->numbersFile.empty() ? std::string() : AbsolutePath(request->numbersFile);
    std::string document = AbsolutePath(request->document);
    std::optional<CoverRequest> coverRequest = request->cover;
    if (coverRequest) {
        coverRequest->design = CoverDesignArgument(coverRequest->design);
    }

    // A PDF, PostScript file or picture becomes a print job of its own first; its folder goes
    // when the send ends, whatever happened.
    std::unique_ptr<capture::DocumentJob> documentJob;
    if (!IsJobFile(Utf8ToUtf16(document)) && !LooksLikeTiff(document)) {
        const auto temp = TempFolder();
        if (!temp) {
            return Fail(1, "the private temporary folder cannot be used");
        }
        capture::DocumentJobResult made = capture::MakeDocumentJob(document, *temp);
        if (!made.job && made.kind == capture::DocumentKind::Other) {
            return Fail(2, request->document +
                               " is neither a fax document (TIFF), a print job file, a PDF, a "
                               "PostScript file nor a picture");
        }
        if (!made.job) {
            return Fail(1, "no fax document could be made from " + request->document + ": " +
                               made.error);
        }
        documentJob = std::move(made.job);
        document = documentJob->jobFile();
    }

    // A print job is converted first, as the program does at start-up.
    std::optional<JobConversion> conversion;
    std::optional<PrintJob> job;
    if (IsJobFile(Utf8ToUtf16(document))) {
        conversion.emplace(document, -1);
        const auto made = conversion->document();
        if (!made) {
            conversion->deleteJobFiles(/*deleteFinalDocument=*/true);
            return Fail(1, "no fax document could be made from the print job " + request->document);
        }
        job.emplace(*conversion, document, documentJob != nullptr);
        document = *made;
    } else if (!LooksLikeTiff(document)) {
        return Fail(2,
                    request->document + " is neither a fax document (TIFF) nor a print job file");
    }
    const auto pages = TiffPages(document);
    if (!pages || *pages < 1) {
        if (conversion) {
            conversion->deleteJobFiles(/*deleteFinalDocument=*/true);
        }
        return Fail(2, request->document + " cannot be read as a TIFF document");
    }
    // The cover goes in front of the pages, and counts in them.
    CoveredDocument covered;
    int sentPages = *pages;
    if (coverRequest) {
        const bool made = covered.make(document, *pages, *coverRequest, coverNumbers);
        // A signal while the cover was drawn ends the run here, whatever came of the cover.
        if (!made || WasInterrupted()) {
            if (job) {
                job->keep();
            }
            if (WasInterrupted()) {
                return Fail(128 + InterruptSignal(), HowInterrupted() + "; nothing was sent");
            }
            return Fail(2,
                        "no cover page could be made, so nothing was sent: " + covered.problem());
        }
        document = covered.path();
        sentPages = *pages + 1;
    }
    const NamedDocument named(document, sentPages);
    if (named.path().empty()) {
        if (job) {
            job->keep();
        }
        return Fail(1, "cannot prepare the document in the temporary folder: " + named.problem());
    }

    CliRecords records;
    RemoveOldSentDocuments(records.context);
    FaxSession& s = records.session;
    s.documentPath = Utf8ToUtf16(named.path());
    for (std::size_t i = 0; i < 3; ++i) {
        s.numbers[i] = i < request->numbers.size() ? Utf8ToUtf16(request->numbers[i]) : u"";
    }
    s.massFaxFile = Utf8ToUtf16(numbersFile);
    if (request->attempts) {
        s.attempts = *request->attempts;
    }
    if (request->sid) {
        s.sid = Utf8ToUtf16(*request->sid);
    }
    if (request->report) {
        s.transitionReport = *request->report;
    }
    if (request->attachReport) {
        s.transitionReportAttach = *request->attachReport;
    }

    ServiceEnvironment& env = TheServiceEnvironment();
    // Recorded in the journal of sent faxes; a journal that cannot be written is told on stderr
    // and the send goes on.
    JournalRecordSetup setup;
    setup.title =
        Utf8ToUtf16(request->title.value_or(fs::path(request->document).filename().string()));
    // A document converted for this send is the program's own and may be linked; the user's own
    // file is copied, so that a later change to it does not change what was sent.
    setup.document = document;
    setup.mayLink = job.has_value();
    const SendJournal journal = OpenSendJournal(
        records.context, *env.language, std::move(setup), [](const std::u16string& text) {
            std::cerr << "lumidesk-cli: " << Utf16ToUtf8(text) << "\n";
        });
    // The same document to the same number within a day is most likely a mistake.
    if (!request->again) {
        if (const auto question =
                AskBeforeSendingAgain(*journal.journal, *env.language, document, s,
                                      static_cast<std::int64_t>(::time(nullptr)))) {
            if (job) {
                job->keep();
            }
            return Fail(1, Utf16ToUtf8(*question) + " Give --again to send it.");
        }
    }
    TerminalWindow window(TerminalWindow::Kind::Sending, s, *env.language, std::cout,
                          ::isatty(STDOUT_FILENO));
    s.progressWindow = &window;
    s.statusWindowOpen.store(1);
    CloseOnInterrupt(&s.statusWindowOpen);
    if (!WasInterrupted()) { // not during the conversion or the preparations either
        SendWorker(&records.context, env, journal.recorder.get());
    }
    CloseOnInterrupt(nullptr);

    const bool interrupted = WasInterrupted();
    const bool delivered = !interrupted && !window.credentialsCancelled() && AllDelivered(s);
    if (job) {
        if (delivered) {
            job->delivered();
        } else {
            job->keep();
        }
    }
    if (window.credentialsCancelled()) {
        return Fail(1, "no user name or password: set USER_NAME and USER_PASS with "
                       "'lumidesk-cli config set' (and SAVE_PASS 1), or run at a terminal");
    }
    if (interrupted) {
        return Fail(128 + InterruptSignal(),
                    HowInterrupted() + "; the fax may not have reached every recipient");
    }
    std::cout << (delivered ? "every recipient: OK" : "not every recipient ended OK") << "\n";
    return delivered ? 0 : 1;
}

} // namespace lumi::cli
