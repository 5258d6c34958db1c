/*
 * Keeps the cover page choice of one run and gives the main window callbacks that read, change and
 * use it. Ticking the cover and accepting the Cover page window write the settings back at once.
 * Making the document joins a cover to the session's fax document into a new file. Recipients come
 * from the mass-fax numbers file, or from the typed numbers named through the contact book. Only
 * the last made document is kept, and a new make or the destructor unlinks it.
 */
#include "app/cover_pages.h"

#include "conversion/cover_join.h"
#include "core/contact_book.h"
#include "core/fax_session.h"
#include "core/language_table.h"
#include "core/page_count.h"
#include "cover/cover_document.h"
#include "cover/cover_language.h"
#include "cover/cover_templates.h"
#include "dialogs/cover_page_window.h"
#include "platform/unicode.h"
#include "windowkit/qt_text.h"

#include <QMessageBox>
#include <unistd.h>

namespace lumi {

namespace {
constexpr int kCoverNotMade = 337;
} // namespace

CoverPages::CoverPages(AppContext& context) : context_(context) {
    choice_.settings = cover::ReadCoverSettings(context.configPath.view());
}

CoverPages::~CoverPages() {
    discardDocument();
}

void CoverPages::install(MainWindowServices& services) {
    services.coverPage = choice_.settings.coverPage;
    services.coverPageTicked = [this](bool ticked) {
        choice_.settings.coverPage = ticked;
        keep();
    };
    services.openCoverPage = [this](QWidget& owner, const QStringList& numbers) {
        const FaxSession* session = context_.faxSession;
        // The page count comes from the fax document's file name; without a session the window
        // shows 0 pages.
        const int pages = session ? PageCountFromFileName(session->documentPath.view()) : 0;
        choice_.labels = cover::CoverLabelsIn(TheLanguageTable());
        CoverPageWindow window(choice_, recipients(numbers), pages, &owner);
        if (window.exec() == QDialog::Accepted) {
            keep();
        }
    };
    services.makeCoverDocument = [this](QWidget& owner, const QStringList& numbers) {
        return makeDocument(owner, numbers);
    };
}

QList<cover::Recipient> CoverPages::recipients(const QStringList& numbers) const {
    const FaxSession* session = context_.faxSession;
    // The numbers file is used only when no number was typed and the session names one.
    if (numbers.isEmpty() && session && !session->massFaxFile.empty()) {
        return cover::RecipientsFromNumbersFile(Utf16ToUtf8(session->massFaxFile.view()));
    }
    const std::vector<Contact> book = ReadContactBook(context_.configPath.view());
    QList<cover::Recipient> list;
    for (const QString& number : numbers) {
        QString name;
        // The first contact whose number matches gives the name; a number not in the book keeps an
        // empty name, and a number typed twice gives two recipients.
        for (const Contact& contact : book) {
            if (ToQString(contact.number) == number) {
                name = ToQString(contact.name);
                break;
            }
        }
        list << cover::Recipient{name, number};
    }
    return list;
}

void CoverPages::keep() const {
    // A setting that cannot be written stays for this run; the exit write tells of the file.
    cover::WriteCoverSettings(context_.configPath.view(), choice_.settings);
}

std::optional<std::u16string> CoverPages::makeDocument(QWidget& owner, const QStringList& numbers) {
    // The earlier cover document goes first, so even a failed attempt leaves none of it behind.
    discardDocument();
    const FaxSession* session = context_.faxSession;
    if (!session) {
        return std::nullopt;
    }
    // "(no cover page)" chosen with the tick on: the document goes as it is.
    if (choice_.settings.templateName == std::u16string_view(cover::kNoCover)) {
        return std::u16string(session->documentPath.view());
    }
    const std::string document = Utf16ToUtf8(session->documentPath.view());
    const std::optional<std::string> output = CoverDocumentName(document);
    // This text is shown when CoverDocumentName finds no page count; otherwise it is replaced by
    // what MakeCoverDocument reports.
    QString problem = QStringLiteral("the fax document has no page count in its name");
    if (output) {
        choice_.labels = cover::CoverLabelsIn(TheLanguageTable()); // the language now chosen
        const cover::CoverDocumentResult made =
            cover::MakeCoverDocument(document, *output, Utf16ToUtf8(session->tiffcpPath.view()),
                                     choice_, recipients(numbers), CoverMoreFormat());
        if (made.made) {
            // Remembered so that the next make or the destructor unlinks it.
            made_ = *output;
            return Utf8ToUtf16(*output);
        }
        problem = made.problem;
    }
    QMessageBox box(
        QMessageBox::Warning, owner.windowTitle(),
        ToQString(GetLangString(TheLanguageTable(), kCoverNotMade, FromQString(problem))),
        QMessageBox::Ok, &owner);
    box.setObjectName(QStringLiteral("coverNotMade"));
    box.exec();
    // No document tells the caller there is nothing to send.
    return std::nullopt;
}

void CoverPages::discardDocument() {
    // An empty made_ means no cover document exists, so nothing is unlinked.
    if (!made_.empty()) {
        ::unlink(made_.c_str());
        made_.clear();
    }
}

} // namespace lumi
