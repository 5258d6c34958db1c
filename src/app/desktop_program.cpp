#include "app/desktop_program.h"

#include "app/cover_pages.h"
#include "app/document_preparation.h"
#include "app/ending_signals.h"
#include "conversion/conversion_files.h"
#include "conversion/conversion_run.h"
#include "conversion/job_cleanup.h"
#include "conversion/job_file.h"
#include "core/app_context.h"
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
#include "platform/file_io.h"
#include "platform/known_folders.h"
#include "platform/unicode.h"
#include "service/service_environment.h"
#include "windowkit/program_icons.h"
#include "windowkit/qt_text.h"
#include "windowkit/window_helpers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cstdio>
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

// The file of the run: the first argument after the program that does not select the Options
// window.
std::optional<std::string> FileArgument(const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (!IsConfigurationArgument(arguments[i])) {
            return arguments[i];
        }
    }
    return std::nullopt;
}

int RunFirstWindow(QDialog& window, const DesktopProgramHooks& hooks) {
    if (hooks.firstWindowShown) {
        QTimer::singleShot(0, &window, [&window, &hooks] { hooks.firstWindowShown(window); });
    }
    return window.exec();
}

} // namespace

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
    RunStartUpSteps(context, session);
    session.logoImage = LoadLogoPicture(ToQString(session.logoPath.view()));
    QApplication::setWindowIcon(ApplicationIcon());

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
        ConvertingWindow converting;
        StartConversion(&context, converting);
        ForgetMissingDocument(session);
    }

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

    if (endedBy != 0) {
        // No window opens once the session has ended.
    } else if (configuration || !file) {
        // Started without a document (from the menu), the Options window is the useful one.
        // The Options window works without a document; the converted one is still the job's and
        // goes with it at the end.
        const std::u16string converted = session.documentPath.str();
        session.documentPath.clear();
        OptionsWindow options(context, optionsServices, nullptr);
        RunFirstWindow(options, hooks);
        if (session.documentPath.empty()) {
            session.documentPath = converted;
        }
    } else {
        MainWindowServices services;
        services.openFaxSending = [&context](QWidget& owner) {
            FaxSendingWindow sending(context, TheServiceEnvironment(), &owner);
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
        CoverPages covers(context);
        covers.install(services);
        MainWindow main(context, services);
        RunFirstWindow(main, hooks);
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
