// Renders every window of the desktop program offscreen into PNG files, so that their look can be
// reviewed: the main window in every language of the language file, the others in English. Each
// picture carries a strip with the window's title above the window's client area.
//
//   lumidesk-screenshots --out DIR --document FAX.tif [--scale N] [--language CODE]
//
// --language renders the other windows in that language too, named with the code.
#include "conversion/conversion_view.h"
#include "core/app_context.h"
#include "core/contact_book.h"
#include "core/fax_session.h"
#include "core/language_table.h"
#include "core/startup.h"
#include "dialogs/account_window.h"
#include "dialogs/add_contact_window.h"
#include "dialogs/contact_book_window.h"
#include "dialogs/converting_window.h"
#include "dialogs/cover_page_window.h"
#include "dialogs/credentials_dialog.h"
#include "dialogs/csv_import_window.h"
#include "dialogs/fax_sending_window.h"
#include "dialogs/main_window.h"
#include "dialogs/mass_fax_window.h"
#include "dialogs/options_window.h"
#include "dialogs/preview_window.h"
#include "dialogs/sent_faxes_window.h"
#include "dialogs/updating_window.h"
#include "journal/sent_fax_journal.h"
#include "platform/unicode.h"
#include "service/progress_window.h"
#include "service/result_reader.h"
#include "service/service_environment.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/dialog_text_apply.h"
#include "windowkit/program_icons.h"
#include "windowkit/qt_text.h"
#include "windowkit/window_helpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using namespace lumi;

// Settings from the command line; out and document must be given, the others have defaults.
struct Options {
    QString out;
    QString document;
    QString scale = QStringLiteral("1");
    QString language; // the other windows' language; empty: English, names without a code
    QString suffix() const { return language.isEmpty() ? QString() : "-" + language; }
};

// The client area under a strip with the title, as a window manager would frame it.
QImage Framed(QWidget& window) {
    const QPixmap client = window.grab();
    // grab() gives the client area in device pixels, so every length in the title strip is scaled
    // by the pixel ratio: at scale 2 the strip is 48 pixels high, the title font 24 pixels and the
    // left inset 16.
    const qreal ratio = client.devicePixelRatio();
    const int strip = static_cast<int>(24 * ratio);
    // The picture is the client area plus the strip; the fill colour is left showing only in the
    // strip, behind the title.
    QImage image(client.width(), client.height() + strip, QImage::Format_ARGB32);
    image.fill(QColor(0x3c, 0x4a, 0x5c));
    QPainter painter(&image);
    QFont font = DialogFont();
    font.setBold(true);
    font.setPixelSize(static_cast<int>(12 * ratio));
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The title is centred vertically in the strip; any text past the picture's right edge is
    // lost.
    painter.drawText(QRect(static_cast<int>(8 * ratio), 0, image.width(), strip),
                     Qt::AlignVCenter | Qt::AlignLeft, window.windowTitle());
    // In device pixels: the picture's own pixels, one for one.
    painter.drawPixmap(QRect(0, strip, client.width(), client.height()), client);
    return image;
}

bool Save(QWidget& window, const Options& options, const QString& name) {
    const QString path =
        QDir(options.out).filePath(QStringLiteral("%1@%2x.png").arg(name, options.scale));
    // QImage::save picks PNG from the file suffix and returns false when the file cannot be
    // written.
    const bool saved = Framed(window).save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    return saved;
}

// Overwrites what the start-up steps put into these session fields with the command line's
// document and fixed sample values, so the shots come out alike on any machine.
void FillSession(FaxSession& session, const Options& options) {
    session.documentPath = FromQString(options.document);
    session.jobFilePath = u"/var/spool/lumidesk/1000/Quarterly report__ps__17";
    session.userName = u"demo@lumidesk.test";
    session.userPassword = u"demo-password";
}

// Renders in every language of the file (the language's logo included), then goes back to the
// language the shots were asked in.
bool InEveryLanguage(AppContext& context, FaxSession& session, const Options& options,
                     const std::function<bool(const QString& code)>& render) {
    // A failure in one language is noted but does not stop the others.
    bool ok = true;
    LanguageTable& table = TheLanguageTable();
    BoundedText code(kCodeWidth);
    // Languages are asked for by number, 1, 2, 3 and on, until the first n for which EnumLanguages
    // reports false.
    for (int n = 1; EnumLanguages(table, n, &code, nullptr); ++n) {
        // A language that fails to load is skipped and does not count as a failure.
        if (!LoadLanguage(table, context.languageFile.view(), code.view())) {
            continue;
        }
        // The logo is renewed after each load, so each language's shot carries that language's
        // logo.
        RenewLogo(session, table);
        // render comes first so it is still called after an earlier failure; ok && render(...)
        // would stop rendering at the first failed save.
        ok = render(ToQString(code.view())) && ok;
    }
    // Afterwards the language asked for on the command line, or English, is loaded again, so the
    // windows rendered once per run come out in that language.
    const std::u16string other = options.language.isEmpty() ? u"en" : FromQString(options.language);
    LoadLanguage(table, context.languageFile.view(), other);
    RenewLogo(session, table);
    return ok;
}

bool MainWindows(AppContext& context, FaxSession& session, const Options& options) {
    // Each language gives two pictures of the main window: main-CODE with the advanced options
    // hidden and main-advanced-CODE with them shown.
    return InEveryLanguage(context, session, options, [&](const QString& language) {
        MainWindowServices services; // with covers, so the cover row shows
        // The cover maker only has to be set; this one returns no document.
        services.makeCoverDocument = [](QWidget&, const QStringList&) {
            return std::optional<std::u16string>();
        };
        // As most users see it, and with the advanced options (mass fax, report ticks) shown.
        const std::int32_t advanced = session.showAdvanced;
        bool saved = true;
        for (const auto& [shown, name] : {std::pair{0, "main-%1"}, {1, "main-advanced-%1"}}) {
            session.showAdvanced = shown;
            // A new window is built in each pass, after showAdvanced has been set for that pass.
            MainWindow window(context, services);
            // The two number fields, found by control number, get sample numbers so the shot shows
            // filled fields.
            Control<QLineEdit>(window, 1001)->setText(QStringLiteral("4930123456"));
            Control<QLineEdit>(window, 1002)->setText(QStringLiteral("33155501234"));
            saved = Save(window, options, QString::fromLatin1(name).arg(language)) && saved;
        }
        session.showAdvanced = advanced;
        return saved;
    });
}

// The Cover page window filled in, in every language of the file.
bool CoverPageWindows(AppContext& context, FaxSession& session, const Options& options) {
    // The choice and recipients are built inside the lambda, so every language starts from the
    // same filled-in values.
    return InEveryLanguage(context, session, options, [&](const QString& language) {
        cover::CoverChoice choice;
        choice.settings.fromName = u"Anna Schmidt";
        choice.settings.fromCompany = u"Schmidt & Partner GmbH";
        choice.settings.fromFax = u"4940555123";
        choice.settings.fromPhone = u"4940555100";
        choice.settings.fromEmail = u"anna@schmidt.example";
        choice.subject = QStringLiteral("Quarterly report");
        choice.message = QStringLiteral("Dear colleagues,\n\nplease find the quarterly report "
                                        "attached.\n\nRegards,\nAnna");
        // The window gets the filled choice and two sample recipients, each a name with a fax
        // number.
        CoverPageWindow window(choice,
                               {{QStringLiteral("Berlin office"), QStringLiteral("4930123456")},
                                {QStringLiteral("Agence Paris"), QStringLiteral("33155501234")}},
                               3);
        return Save(window, options, QStringLiteral("cover-page-%1").arg(language));
    });
}

// The contact book with a few contacts, two of them ticked, in every language of the file.
bool ContactBookWindows(AppContext& context, FaxSession& session, const Options& options) {
    // The contacts are applied once, before the languages, so every language shows the same book;
    // one contact has an empty name.
    ApplyContactBook(context.configPath.view(),
                     {{u"+4930123456", u"Berlin office"},
                      {u"+33155501234", u"Agence Paris"},
                      {u"+442079460123", u""},
                      {u"+74951234567", u"\u041C\u043E\u0441\u043A\u0432\u0430"},
                      {u"+15550107", u"Front desk"}});
    return InEveryLanguage(context, session, options, [&](const QString& language) {
        ContactBookWindow window(context, nullptr);
        auto* list = Control<QTreeWidget>(window, 1076);
        // Rows 0 and 2 are ticked, which needs the list to hold at least three rows.
        list->topLevelItem(0)->setCheckState(0, Qt::Checked);
        list->topLevelItem(2)->setCheckState(0, Qt::Checked);
        return Save(window, options, QStringLiteral("contact-book-%1").arg(language));
    });
}

// The mass fax list holding a few numbers and the CSV import with the fax field ticked, in every
// language of the file.
bool MassFaxWindows(AppContext& context, FaxSession& session, const Options& options) {
    // The numbers file goes into the output folder and is removed at the end; if it cannot be
    // created, nothing is rendered and this step fails.
    const QString numbersFile = QDir(options.out).filePath(QStringLiteral("mass-fax-numbers.txt"));
    QFile numbers(numbersFile);
    if (!numbers.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Five numbers, one per line.
    numbers.write("+4930123456\n+33155501234\n+442079460123\n+74951234567\n+15550107\n");
    numbers.close();
    // A header row and one contact, separated by semicolons to match the delimiter set below.
    const std::u16string csv = u"Name;Fax;City\nBerlin office;+4930123456;Berlin\n";
    const bool ok = InEveryLanguage(context, session, options, [&](const QString& language) {
        // Set inside the lambda, before the list window is built for this language.
        session.massFaxFile = FromQString(numbersFile);
        MassFaxWindow list(context, nullptr);
        // An extra number sits in the entry field so the shot shows it filled.
        Control<QLineEdit>(list, 1072)->setText(QStringLiteral("+15550108"));
        bool saved = Save(list, options, QStringLiteral("mass-fax-%1").arg(language));

        session.delimiter = u";";
        // handOff points at csv, a local of this function; it is reset to std::monostate once the
        // import window is saved, so the session holds that pointer only while the import window
        // exists.
        session.handOff = &csv;
        CsvImportWindow import(context, nullptr);
        // The second row of the import list is ticked.
        Control<QTreeWidget>(import, 1076)->topLevelItem(1)->setCheckState(0, Qt::Checked);
        saved = Save(import, options, QStringLiteral("csv-import-%1").arg(language)) && saved;
        session.handOff = std::monostate{};
        return saved;
    });
    // After the languages the session no longer names the numbers file, and the file is deleted.
    session.massFaxFile.clear();
    QFile::remove(numbersFile);
    return ok;
}

// The Sent faxes window over a journal of a few sends that ended in different ways, the partly
// delivered one selected, in every language of the file.
bool SentFaxesWindows(AppContext& context, FaxSession& session, const Options& options) {
    // The journal lives in a folder that QTemporaryDir deletes when this function returns, so each
    // run starts from an empty journal and leaves none behind.
    QTemporaryDir folder;
    JournalProblem problem;
    const auto journal = OpenSentFaxJournal(
        folder.filePath(QStringLiteral("journal.sqlite3")).toStdString(), &problem);
    // Either sign of failure stops this step: no journal returned, or a problem kind other than
    // None.
    if (!journal || problem.kind != JournalProblem::Kind::None) {
        std::fprintf(stderr, "screenshots: no journal of sent faxes at %s: %s\n",
                     problem.path.c_str(), problem.cause.c_str());
        return false;
    }
    // Builds one recipient from the service's status text: empty gives status code -1, "OK"
    // delivered, any other text not delivered when final and under way otherwise. For example
    // ("BU", final) gives kNotDelivered and ("SB", not final) kUnderWay.
    auto recipient = [](std::u16string number, std::u16string name, std::u16string status,
                        bool final, std::u16string cost) {
        SentRecipient r;
        r.number = std::move(number);
        r.contactName = std::move(name);
        r.statusCode = status.empty()    ? -1
                       : status == u"OK" ? SentRecipient::kDelivered
                       : final           ? SentRecipient::kNotDelivered
                                         : SentRecipient::kUnderWay;
        r.serviceStatus = std::move(status);
        r.final = final;
        r.cost = std::move(cost);
        // Only a recipient with a known status gets a last-checked time; the others keep 0.
        r.lastChecked = r.statusCode >= 0 ? 1797500300 : 0;
        return r;
    };
    // Records one send: beginSend gives its id, and endSend closes it with the given state and an
    // end time 300 after its start.
    auto add = [&](std::u16string title, std::int64_t started, SendState state,
                   std::vector<SentRecipient> recipients) {
        SentFax s;
        s.started = started;
        s.title = std::move(title);
        s.pages = 3;
        s.faxId = u"1001";
        s.keptDocument = options.document.toStdString();
        s.recipients = std::move(recipients);
        const std::int64_t id = journal->beginSend(s).value_or(0);
        journal->endSend(id, state, u"", started + 300);
        return id;
    };
    // Four sends, one per end state: delivered to all, partly delivered, failed and sent; only the
    // partly delivered one's id is kept, to select it below.
    add(u"Invoice 2026-118", 1796900000, SendState::DeliveredToAll,
        {recipient(u"+4930123456", u"Berlin office", u"OK", true, u"0.10")});
    const std::int64_t partly = add(
        u"Quarterly report", 1797500000, SendState::PartlyDelivered,
        {recipient(u"+4930123456", u"Berlin office", u"OK", true, u"0.30"),
         recipient(u"+33155501234", u"Agence Paris", u"BU", true, u""),
         recipient(u"+74951234567", u"\u041C\u043E\u0441\u043A\u0432\u0430", u"NA", true, u"")});
    add(u"Price list", 1797600000, SendState::Failed,
        {recipient(u"+442079460123", u"", u"", false, u"")});
    add(u"Order confirmation", 1797700000, SendState::Sent,
        {recipient(u"+15550107", u"Front desk", u"SB", false, u"")});
    return InEveryLanguage(context, session, options, [&](const QString& language) {
        SentFaxesServices services;
        // Nothing is previewed from this window while shooting, so the preview service does
        // nothing.
        services.showPreview = [](QWidget&, const QString&, const QString&) {
        };
        // The window is built anew for each language over the journal filled above.
        SentFaxesWindow window(*journal, nullptr, services);
        window.selectSend(partly);
        return Save(window, options, QStringLiteral("sent-faxes-%1").arg(language));
    });
}

// Shoots one sending window twice: first part way through a send to three recipients, then with
// every recipient served.
bool FaxSendingWindowFilled(AppContext& context, const Options& options) {
    LanguageTable& table = TheLanguageTable();
    // owner is a plain parent for the window; both live until this function returns.
    QWidget owner;
    FaxSendingWindow window(context, TheServiceEnvironment(), &owner);
    ApplyDialogTexts(window, *context.faxSession, 5, table);
    ProgressWindow& progress = window;
    namespace c = status_control;
    // Row texts are taken from the language table by number, so the status words come out in the
    // loaded language.
    auto lang = [&table](int number) {
        return GetLangString(table, number);
    };
    progress.setControlText(c::kValidationRow, lang(35));
    progress.setControlText(c::kTransferRow, lang(35));
    progress.setControlText(c::kFaxIdRow, u"1001");
    progress.setControlText(c::kPagesRow, u"10");
    progress.setControlText(c::kFirstRecipient, u"4930123456");
    progress.setControlText(c::kFirstRecipientStatus, lang(35));
    progress.setControlText(c::kFirstRecipient + 1, u"33155501234");
    progress.setControlText(c::kFirstRecipientStatus + 1, lang(41));
    progress.setControlText(c::kFirstRecipient + 2, u"442079460123");
    progress.setControlText(c::kFirstRecipientStatus + 2, lang(37));
    progress.setControlText(c::kTotalCost, FormatAmount(0.30, table));
    progress.setControlText(c::kStatusLine, lang(53));
    // The bar is found by its control number and left alone if not found.
    if (auto* bar = Control<QProgressBar>(window, c::kProgressBar)) {
        bar->setValue(40);
    }
    // The first result is combined only after the second Save, so both pictures are written even
    // if one fails.
    bool ok = Save(window, options, QStringLiteral("fax-sending") + options.suffix());
    // The same send once every recipient has the fax.
    progress.setControlText(c::kFirstRecipientStatus + 1, lang(35));
    progress.setControlText(c::kFirstRecipientStatus + 2, lang(35));
    progress.setControlText(c::kTotalCost, FormatAmount(3.00, table));
    // An empty status line and the bar back at 0, then the close button enabled, before the second
    // shot.
    progress.setControlText(c::kStatusLine, u"");
    if (auto* bar = Control<QProgressBar>(window, c::kProgressBar)) {
        bar->setValue(0);
    }
    progress.enableClose();
    return Save(window, options, QStringLiteral("fax-delivered") + options.suffix()) && ok;
}

// Shoots the windows that appear once per run, in the language InEveryLanguage loaded last. Each
// window lives in its own block, so it is destroyed before the next one is built.
bool OtherWindows(AppContext& context, const Options& options) {
    bool ok = true;
    {
        OptionsWindow window(context, OptionsServices{}, nullptr);
        ok = Save(window, options, QStringLiteral("options") + options.suffix()) && ok;
    }
    {
        CredentialsDialog window(context, nullptr);
        ok = Save(window, options, QStringLiteral("credentials") + options.suffix()) && ok;
    }
    ok = FaxSendingWindowFilled(context, options) && ok;
    {
        context.faxSession->faxId = u"+4930123456";
        context.faxSession->prebilling = u"Berlin office";
        AddContactWindow window(context, nullptr);
        ok = Save(window, options, QStringLiteral("add-contact") + options.suffix()) && ok;
    }
    {
        AccountWindow window(context, nullptr);
        UserPreferences p;
        p.pdfFormat = true;
        p.emailAlert = true;
        p.faxHeader = u"Lumidesk demo";
        p.faxHeaderEditable = true;
        p.smsNumber = u"+15550199";
        window.showPreferences(p);
        ApplyDialogTexts(window, *context.faxSession, 6);
        Control<QWidget>(window, 1056)->setEnabled(false);
        Control<QWidget>(window, 1064)->setEnabled(false);
        ok = Save(window, options, QStringLiteral("account") + options.suffix()) && ok;
    }
    {
        ConvertingWindow window;
        // The window is told a conversion has started before its bar is set to 35.
        window.ConversionStarted();
        if (auto* bar = Control<QProgressBar>(window, 1013)) {
            bar->setValue(35);
        }
        ok = Save(window, options, QStringLiteral("converting") + options.suffix()) && ok;
        // Hidden after its shot, before the block ends.
        window.hide();
    }
    {
        UpdatingWindow window(context, nullptr);
        // The title and two control texts come from the language table, so this shot follows the
        // loaded language like the others.
        window.setWindowTitle(ToQString(GetLangString(TheLanguageTable(), 59)));
        SetControlText(window, 1051, ToQString(GetLangString(TheLanguageTable(), 74)));
        SetControlText(window, 1029, ToQString(GetLangString(TheLanguageTable(), 1)));
        ok = Save(window, options, QStringLiteral("updating") + options.suffix()) && ok;
    }
    {
        // The result of ShowPreview is not used; the preview is looked up among the visible
        // top-level widgets, and if several match, the last in the list is taken.
        ShowPreview(nullptr, options.document, QStringLiteral("Quarterly report"));
        QWidget* preview = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && qobject_cast<PreviewWindow*>(w)) {
                preview = w;
            }
        }
        if (preview) {
            // A fixed size keeps the shot alike across runs; processEvents lets the new size take
            // effect before the grab.
            preview->resize(620, 760);
            QApplication::processEvents();
            ok = Save(*preview, options, QStringLiteral("preview") + options.suffix()) && ok;
            // Closed once its shot is saved.
            preview->close();
        } else {
            // No preview window found counts as a failure.
            std::printf("FAILED no preview window\n");
            ok = false;
        }
    }
    return ok;
}

} // namespace

int main(int argc, char* argv[]) {
    Options options;
    // Arguments come in flag-value pairs: i steps by two and stops when no value follows, so an
    // unpaired last argument is dropped and an unknown flag is skipped with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString flag = QString::fromLocal8Bit(argv[i]);
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (flag == QStringLiteral("--out")) {
            options.out = value;
        } else if (flag == QStringLiteral("--document")) {
            options.document = value;
        } else if (flag == QStringLiteral("--scale")) {
            options.scale = value;
        } else if (flag == QStringLiteral("--language")) {
            options.language = value;
        }
    }
    // Without --out or --document the program prints its usage and exits with 2, before Qt starts.
    if (options.out.isEmpty() || options.document.isEmpty()) {
        std::fprintf(stderr,
                     "usage: lumidesk-screenshots --out DIR --document FAX.tif [--scale N]\n");
        return 2;
    }
    // Before the application exists: the platform and the scale are fixed when it starts.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The scale always overrides the environment, while the platform keeps any value already set
    // (its setenv has 0 as the last argument), so another platform can be chosen from outside.
    setenv("QT_SCALE_FACTOR", options.scale.toLocal8Bit().constData(), 1);
    QApplication application(argc, argv);
    QApplication::setWindowIcon(ApplicationIcon());
    // mkpath creates the output folder with any missing parents; the mass fax numbers file is
    // written there too.
    QDir().mkpath(options.out);

    AppContext context;
    FaxSession session;
    // FillSession runs after the start-up steps, so its sample values win over what start-up set.
    RunStartUpSteps(context, session);
    FillSession(session, options);
    // The logo picture is loaded from the path the start-up steps left in the session.
    session.logoImage = LoadLogoPicture(ToQString(session.logoPath.view()));

    // Each step runs even after an earlier one failed, since each call stands before && ok; the
    // exit code is 0 only if every step succeeded.
    bool ok = MainWindows(context, session, options);
    ok = ContactBookWindows(context, session, options) && ok;
    ok = CoverPageWindows(context, session, options) && ok;
    ok = MassFaxWindows(context, session, options) && ok;
    ok = SentFaxesWindows(context, session, options) && ok;
    ok = OtherWindows(context, options) && ok;
    return ok ? 0 : 1;
}
