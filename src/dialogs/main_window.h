#pragma once

#include "core/app_context.h"
#include "core/language_table.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;

namespace lumi {

// The windows the main window opens, each run modally with the main window as owner.
struct MainWindowServices {
    std::function<int(QWidget& owner)> openFaxSending; // the send; returns when it has closed
    std::function<void(QWidget& owner)> openOptions;
    // Returns at once; name is the document's name as the window shows it.
    std::function<void(QWidget& owner, const QString& document, const QString& name)> showPreview;
    // Fills the text in the session's hand-off slot with the numbers chosen, each followed by a
    // line feed. Empty: the program has no contact book, and its button is disabled.
    std::function<void(QWidget& owner)> openContactBook;
    // 1 when a mass-fax list was confirmed (massFaxFile then names it).
    std::function<int(QWidget& owner)> openMassFax;
    // The Sent faxes window; empty: the window has no button for it.
    std::function<void(QWidget& owner)> openSentFaxes;
    // Cover page. Empty makeCoverDocument: the program draws no covers, and the tick and its
    // button stay hidden. numbers are those typed (none for a mass fax, whose list is in
    // massFaxFile).
    bool coverPage = false; // the tick as the window opens
    std::function<void(bool ticked)> coverPageTicked;
    std::function<void(QWidget& owner, const QStringList& numbers)> openCoverPage;
    // The fax document with the cover in front of the session's document; nothing (and the user
    // told why) when it could not be made.
    std::function<std::optional<std::u16string>(QWidget& owner, const QStringList& numbers)>
        makeCoverDocument;
};

// The main window of a send: up to three destination numbers, attempts, sender identification,
// the options shown as ticks, Preview, Options and Send. Ends with 1 after a send that reached
// every recipient, 2 after Close; after any other send it stays open, the document with it, and
// Close then asks first (QMessageBox "discardUndelivered") whether to discard the document.
class MainWindow : public QDialog {
    Q_OBJECT
public:
    MainWindow(AppContext& context, MainWindowServices services,
               LanguageTable& table = TheLanguageTable());

    void reject() override;

    // Fills the number edits (up to three) with the numbers of a send made again; Send follows.
    void presetNumbers(const std::vector<std::u16string>& numbers);
    // "Mass fax" ticked on the session's numbers file (massFaxFile), ready to send.
    void presetMassFax();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applySendRule();
    void applyTexts();
    void widenReportBoxes();
    void takeContactBookNumbers();
    void massFaxToggled(bool ticked);
    void openMassFax();
    void openOptions();
    void send();
    bool takeSenderIdentification();
    bool numbersAreDialable();
    void showSidError(int message);
    QLineEdit* numberEdit(int index) const;
    QStringList typedNumbers() const;
    bool coverTicked() const;

    AppContext& context_;
    FaxSession* session_;
    MainWindowServices services_;
    LanguageTable& table_;
    bool undelivered_ = false; // the last send did not reach every recipient
    // The numbers file of a confirmed list while "Mass fax" is not ticked: it is not sent then,
    // and the list window starts from it again when the tick comes back.
    std::u16string setAsideMassFaxFile_;
};

// The sender identification sent when the user leaves it empty.
inline constexpr char16_t kDefaultSid[] = u"This FAX was sent by TELVANE";

} // namespace lumi
