#include "app/desktop_program.h"

#include "app/cover_pages.h"
#include "app/document_preparation.h"
#include "app/ending_signals.h"
#include "app/overlapped_conversion.h"
#include "conversion/conversion_files.h"
#include "conversion/conversion_run.h"
#include "conversion/job_cleanup.h"
#include "conversion/job_file.h"
#include "core/app_context.h"
#include "core/dialog_texts.h"
#include "core/fax_session.h"
#include "core/language_table.h"
#include "core/mass_fax_numbers.h"
#include "core/settings_store.h"
#include "core/startup.h"
#include "dialogs/account_window.h"
#include "dialogs/contact_book_window.h"
#include "dialogs/converting_window.h"
#include "dialogs/fax_sending_window.h"
#include "dialogs/main_window.h"
#include "dialogs/mass_fax_window.h"
#include "dialogs/options_window.h"
#include "dialogs/preview_window.h"
#include "dialogs/sent_faxes_window.h"
#include "journal/named_document.h"
#include "journal/sent_fax_journal.h"
#include "journal/sent_fax_outcome.h"
#include "platform/file_io.h"
#include "platform/known_folders.h"
#include "platform/unicode.h"
#include "service/journal_recorder.h"
#include "service/service_environment.h"
#include "windowkit/program_icons.h"
#include "windowkit/qt_text.h"
#include "windowkit/window_helpers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

namespace lumi {

namespace {

// A conversion that made no document (the Converting window has told why) leaves nothing to
// send or preview: the windows then work as they do without a job.
void ForgetMissingDocument(FaxSession& session) {
    if (!session.jobFilePath.empty() && !FileExists(Utf16ToUtf8(session.documentPath))) {
        session.documentPath.clear();
    }
}

// A file given that is not a print job: a document opened directly, made into a job first.
bool IsDocumentToPrepare(const std::vector<std::u16string>& commandLine) {
    return commandLine.size() >= 2 && FileExists(Utf16ToUtf8(commandLine[1])) &&
           !IsJobFile(commandLine[1]);
}

// Settings that could not be written back at the end are lost unless the user hears of it: what
// was changed in the Options window lives only in this run's records.
void TellSettingsNotSaved(const AppContext& context, const SettingsWriteResult& written) {
    LanguageTable& table = TheLanguageTable();
    std::u16string text;
    if (!written.written) {
        text = GetLangString(table, 143, context.configPath.view(), Utf8ToUtf16(written.cause));
    } else if (written.passwordUnsealed) {
        const std::string key = UserDataFolder(false).value_or("~/.local/share/lumidesk") + "/key";
        text = GetLangString(table, 144, Utf8ToUtf16(key));
    }
    if (text.empty()) {
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Telvane Lumidesk"), ToQString(text),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("settingsNotSaved"));
    box.exec();
}

// A file named on the command line that cannot be opened is nothing to send: the user hears
// which one and why.
void TellFileNotOpened(const std::string& file, const std::string& why) {
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("Telvane Lumidesk"),
        ToQString(GetLangString(TheLanguageTable(), 240, Utf8ToUtf16(file), Utf8ToUtf16(why))),
        QMessageBox::Ok);
    box.setObjectName(QStringLiteral("fileNotOpened"));
    box.exec();
}

bool IsConfigurationArgument(const std::string& argument) {
    return argument == "/config" || argument == "--config";
}

std::optional<std::int64_t> SendId(const std::string& text) {
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || id <= 0) {
        return std::nullopt;
    }
    return id;
}

// The file of the run: the first argument after the program that is not one of its options
// (the Options window, the Sent faxes window and its send id, a resend and its send id).
std::optional<std::string> FileArgument(const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (IsConfigurationArgument(a) || a == "--all") {
            continue;
        }
        if (a == "--sent-faxes" || a == "--resend") {
            if (i + 1 < arguments.size() && SendId(arguments[i + 1])) {
                ++i;
            }
            continue;
        }
        return a;
    }
    return std::nullopt;
}

// Opens the journal of sent faxes. One that cannot be opened is one whose list is empty, and the
// user hears why rather than taking it for a journal without sends; a damaged one that was moved
// aside is named.
std::unique_ptr<SentFaxJournal> OpenJournal(QWidget* owner) {
    JournalProblem problem;
    std::unique_ptr<SentFaxJournal> journal = OpenSentFaxJournal(DefaultJournalPath(), &problem);
    std::u16string text;
    if (problem.kind == JournalProblem::Kind::MovedAside) {
        text = GetLangString(TheLanguageTable(), 261, Utf8ToUtf16(problem.path));
    } else if (problem.kind == JournalProblem::Kind::CannotOpen) {
        text = GetLangString(TheLanguageTable(), 265, Utf8ToUtf16(problem.path),
                             Utf8ToUtf16(problem.cause));
    }
    if (!text.empty()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Telvane Lumidesk"), ToQString(text),
                        QMessageBox::Ok, owner);
        box.setObjectName(QStringLiteral("journalProblem"));
        box.exec();
    }
    return journal;
}

// The resend of a send of the journal; nothing when the send or its kept document is gone.
std::optional<SentFaxResend> ResendOf(SentFaxJournal& journal, std::int64_t id, bool all) {
    const std::optional<SentFax> send = journal.find(id);
    if (!send || send->keptDocument.empty() ||
        !QFileInfo(QString::fromStdString(send->keptDocument)).isFile()) {
        return std::nullopt;
    }
    SentFaxResend resend{send->id, send->keptDocument, send->title, ResendNumbers(*send, all),
                         send->pages};
    if (resend.numbers.empty()) {
        return std::nullopt;
    }
    return resend;
}

SentFaxesServices SentFaxesWindowServices() {
    SentFaxesServices services;
    services.showPreview = [](QWidget& owner, const QString& document, const QString& name) {
        ShowPreview(&owner, document, name);
    };
    return services;
}

// The Sent faxes window over another window of a run that has a document of its own: a resend
// chosen there is a run of its own, so this run's document and job stay as they are.
void OpenSentFaxesFrom(QWidget* owner) {
    const std::unique_ptr<SentFaxJournal> journal = OpenJournal(owner);
    SentFaxesWindow window(*journal, owner, SentFaxesWindowServices());
    if (window.exec() != SentFaxesWindow::kResend || !window.resend()) {
        return;
    }
    const SentFaxResend& resend = *window.resend();
    // "--all" whenever the numbers chosen are more than the failed ones.
    const std::optional<SentFaxResend> failedOnly = ResendOf(*journal, resend.sendId, false);
    QStringList arguments{QStringLiteral("--resend"), QString::number(resend.sendId)};
    if (!failedOnly || failedOnly->numbers != resend.numbers) {
        arguments << QStringLiteral("--all");
    }
    QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
}

// The session of a resend: the kept document as it is, named by its title, through a link whose
// name gives the service its pages; more numbers than the main window has fields go in the
// numbers file, as a mass fax. False, and told, when that cannot be prepared.
bool PrepareResend(const SentFaxResend& resend, FaxSession& session,
                   std::unique_ptr<NamedDocument>& named) {
    named = std::make_unique<NamedDocument>(resend.document, resend.pages);
    if (named->path().empty()) {
        std::fprintf(stderr, "lumidesk: the kept document of send %lld cannot be prepared: %s\n",
                     static_cast<long long>(resend.sendId), named->problem().c_str());
        return false;
    }
    session.documentPath = Utf8ToUtf16(named->path());
    session.jobFilePath = resend.title;
    session.massFaxFile.clear();
    if (resend.numbers.size() <= std::size(session.numbers)) {
        return true;
    }
    const std::optional<std::string> bytes = NumbersFileBytes(resend.numbers);
    const std::optional<std::string> path = NumbersFilePath();
    const NumbersFileWrite write = !bytes ? NumbersFileWrite{false, "too many numbers"}
                                   : path ? WriteNumbersFile(*path, *bytes)
                                          : NumbersFileWrite{false, FindTempFolder().problem};
    if (!write) {
        std::fprintf(stderr, "lumidesk: the numbers of send %lld cannot be written: %s\n",
                     static_cast<long long>(resend.sendId), write.cause.c_str());
        return false;
    }
    session.massFaxFile = Utf8ToUtf16(*path);
    return true;
}

int RunFirstWindow(QDialog& window, const DesktopProgramHooks& hooks) {
    if (hooks.firstWindowShown) {
        QTimer::singleShot(0, &window, [&window, &hooks] { hooks.firstWindowShown(window); });
    }
    return window.exec();
}

} // namespace

SentFaxesArguments SentFaxesOptions(const std::vector<std::string>& arguments) {
    SentFaxesArguments options;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const std::optional<std::int64_t> id =
            i + 1 < arguments.size() ? SendId(arguments[i + 1]) : std::nullopt;
        if (a == "--sent-faxes") {
            options.window = true;
            options.select = id;
        } else if (a == "--resend") {
            options.resend = id;
        } else if (a == "--all") {
            options.all = true;
        }
    }
    return options;
}

bool WantsConfiguration(const std::vector<std::string>& arguments) {
    // Only a whole argument counts: a path such as /srv/config/job must not switch modes.
    return std::any_of(arguments.begin() + std::min<std::size_t>(1, arguments.size()),
                       arguments.end(), IsConfigurationArgument);
}

int RunDesktopProgram(const std::vector<std::string>& arguments, const DesktopProgramHooks& hooks) {
    // Named relative to the folder the program was started in, which start-up leaves for the
    // program folder.
    std::optional<std::string> file = FileArgument(arguments);
    if (file) {
        file = AbsoluteFromStartFolder(*file);
    }
    AppContext context;
    FaxSession session;
    // A preset the administrator got wrong is for the session's log, not for a window.
    if (const std::string problem = SettingsPresetProblemText(RunStartUpSteps(context, session));
        !problem.empty()) {
        std::fprintf(stderr, "lumidesk: %s\n", problem.c_str());
    }
    // What the windows need beyond the settings and the language, and the tidying of old sent
    // documents: done while the job converts, which does not wait for it, or else before the
    // first window.
    bool extrasDone = false;
    const auto startUpExtras = [&context, &session, &extrasDone] {
        if (extrasDone) {
            return;
        }
        extrasDone = true;
        session.logoImage = LoadLogoPicture(ToQString(session.logoPath.view()));
        QApplication::setWindowIcon(ApplicationIcon());
        RemoveOldSentDocuments(context);
    };

    // The end of the desktop session (SIGHUP, SIGTERM) or ^C ends every window, and the run then
    // ends as after Close, except that the print job stays for the next session.
    int endedBy = 0;
    const EndingSignals ending([&endedBy, &session](int signal) {
        if (endedBy == 0) {
            endedBy = signal;
        }
        session.statusWindowOpen.store(0); // a send under way stops at its next look
        QCoreApplication::exit(128 + signal);
    });

    const bool configuration = WantsConfiguration(arguments);
    std::vector<std::u16string> commandLine{Utf8ToUtf16(arguments.empty() ? "" : arguments[0])};
    if (file) {
        if (const std::optional<std::string> why = WhyFileCannotBeOpened(*file)) {
            startUpExtras();
            TellFileNotOpened(*file, *why);
            if (!configuration) {
                session.logoImage.reset();
                return 1;
            }
        } else {
            commandLine.push_back(Utf8ToUtf16(*file));
        }
    }
    // Lives until the end of the run: its folder holds the job made of a document.
    std::unique_ptr<capture::DocumentJob> documentJob;
    if (IsDocumentToPrepare(commandLine) && endedBy == 0) {
        startUpExtras();
        ConvertingWindow preparing;
        documentJob = PrepareDocumentJob(Utf16ToUtf8(commandLine[1]), preparing);
        if (documentJob) {
            commandLine[1] = Utf8ToUtf16(documentJob->jobFile());
        } else {
            // The window told why; the user's file is nothing to send as it is.
            commandLine.resize(1);
        }
    }
    if (commandLine.size() >= 2 && endedBy == 0) {
        session.documentPath = commandLine[1];
        OverlappedConversionView converting(startUpExtras,
                                            [] { return std::make_unique<ConvertingWindow>(); });
        StartConversion(&context, converting);
        ForgetMissingDocument(session);
    }
    startUpExtras();

    OptionsServices optionsServices;
    optionsServices.rerunConversion = [&context, &commandLine, &session] {
        ConvertingWindow converting;
        RerunConversion(&context, commandLine, converting);
        ForgetMissingDocument(session);
    };
    optionsServices.openAccountManagement = [&context] {
        // Owned by the Options window, the modal window in front when its button is pressed.
        AccountWindow account(context, QApplication::activeModalWidget());
        account.exec();
    };

    const SentFaxesArguments sentFaxes = SentFaxesOptions(arguments);
    std::optional<SentFaxResend> resend;
    std::unique_ptr<NamedDocument> resendDocument; // the kept document under a name with its pages
    bool sentFaxesOnly = false;
    if (endedBy == 0 && !file && !configuration && (sentFaxes.window || sentFaxes.resend)) {
        const std::unique_ptr<SentFaxJournal> journal = OpenJournal(nullptr);
        if (sentFaxes.resend) {
            resend = ResendOf(*journal, *sentFaxes.resend, sentFaxes.all);
            sentFaxesOnly = !resend;
            if (!resend) {
                std::fprintf(stderr,
                             "lumidesk: send %lld of the journal has no kept document or no "
                             "recipient to send to again\n",
                             static_cast<long long>(*sentFaxes.resend));
            }
        } else {
            SentFaxesWindow window(*journal, nullptr, SentFaxesWindowServices());
            if (sentFaxes.select) {
                window.selectSend(*sentFaxes.select);
            }
            sentFaxesOnly = RunFirstWindow(window, hooks) != SentFaxesWindow::kResend;
            resend = window.resend();
        }
        if (resend && !PrepareResend(*resend, session, resendDocument)) {
            resend.reset();
            sentFaxesOnly = true;
        }
    }
    optionsServices.openSentFaxes = [] {
        OpenSentFaxesFrom(QApplication::activeModalWidget());
    };

    if (endedBy != 0 || sentFaxesOnly) {
        // No window opens once the session has ended; the Sent faxes window was the run.
    } else if (!resend && (configuration || !file)) {
        // Started without a document (from the menu), the Options window is the useful one.
        // The Options window works without a document; the converted one is still the job's and
        // goes with it at the end.
        const std::u16string converted = session.documentPath.str();
        session.documentPath.clear();
        OptionsServices first = optionsServices;
        first.explainPurpose = !file;
        OptionsWindow options(context, first, nullptr);
        RunFirstWindow(options, hooks);
        if (session.documentPath.empty()) {
            session.documentPath = converted;
        }
    } else {
        MainWindowServices services;
        services.openFaxSending = [&context](QWidget& owner) {
            // The journal outlives the window, whose worker records into it until it has ended.
            FaxSendingWindow* shown = nullptr;
            JournalRecordSetup setup;
            setup.title = DocumentNameFromJobPath(context.faxSession->jobFilePath);
            // The program's own document, which goes at the end of the run: a link keeps it.
            setup.document = Utf16ToUtf8(context.faxSession->documentPath);
            setup.mayLink = IsOwnFinalDocument(context.faxSession->documentPath);
            const SendJournal journal =
                OpenSendJournal(context, TheLanguageTable(), std::move(setup),
                                [&shown](const std::u16string& text) {
                                    if (shown) {
                                        shown->tellRecordProblem(text);
                                    }
                                });
            // The same document to the same number within a day is most likely a mistake.
            if (const auto question = AskBeforeSendingAgain(
                    *journal.journal, TheLanguageTable(),
                    Utf16ToUtf8(context.faxSession->documentPath), *context.faxSession,
                    static_cast<std::int64_t>(std::time(nullptr)))) {
                QMessageBox ask(QMessageBox::Question,
                                ToQString(GetLangString(TheLanguageTable(), 15)),
                                ToQString(*question), QMessageBox::Yes | QMessageBox::No, &owner);
                ask.setObjectName(QStringLiteral("sendAgain"));
                ask.setDefaultButton(QMessageBox::No);
                ask.setEscapeButton(QMessageBox::No);
                if (ask.exec() != QMessageBox::Yes) {
                    return 2;
                }
            }
            FaxSendingWindow sending(context, TheServiceEnvironment(), &owner);
            sending.setOpenSentFaxes([&sending] { OpenSentFaxesFrom(&sending); });
            shown = &sending;
            sending.setRecorder(journal.recorder.get());
            return sending.exec();
        };
        services.openOptions = [&context, &optionsServices](QWidget& owner) {
            OptionsWindow options(context, optionsServices, &owner);
            options.exec();
        };
        services.showPreview = [](QWidget& owner, const QString& document, const QString& name) {
            ShowPreview(&owner, document, name);
        };
        services.openContactBook = [&context](QWidget& owner) {
            ContactBookWindow book(context, &owner);
            book.exec();
        };
        services.openMassFax = [&context](QWidget& owner) {
            MassFaxWindow list(context, &owner);
            return list.exec();
        };
        services.openSentFaxes = [](QWidget& owner) {
            OpenSentFaxesFrom(&owner);
        };
        // A resend goes as it went: its kept document holds its cover already, if it had one.
        CoverPages covers(context);
        if (!resend) {
            covers.install(services);
        }
        MainWindow main(context, services);
        if (resend && !session.massFaxFile.empty()) {
            main.presetMassFax();
        } else if (resend) {
            main.presetNumbers(resend->numbers);
        }
        if (resend && sentFaxes.window) {
            main.exec(); // the Sent faxes window was the run's first
        } else {
            RunFirstWindow(main, hooks);
        }
    }

    const SettingsWriteResult written = RunExitSettingsStep(context);
    if (endedBy == 0) {
        TellSettingsNotSaved(context, written);
    }
    // The numbers file is this run's own: no later run reads it.
    if (const std::optional<std::string> numbersFile = NumbersFilePath()) {
        std::remove(numbersFile->c_str());
    }
    if (endedBy != 0) {
        // The print job (its file and source images) is offered again at the next login; only
        // the fax document made of it goes.
        if (IsOwnFinalDocument(session.documentPath)) {
            std::remove(Utf16ToUtf8(session.documentPath).c_str());
        }
    } else if (session.sourceImagesSeen && commandLine.size() >= 2) {
        DeleteJobFiles(session, commandLine[1], true);
    }
    session.logoImage.reset();
    return endedBy == 0 ? 0 : 128 + endedBy;
}

} // namespace lumi
