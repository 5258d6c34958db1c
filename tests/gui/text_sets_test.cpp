/*
 * Checks that each window opens showing, in every pinned control, the exact string its pinned set
 * assigns to that control. Each row writes a language file in which every string's text states its
 * own number, loads it into numbered_ and passes that table to the window, so a wrong text names
 * the string it really came from. Rows come from PinnedTextSets. init builds fresh records and the
 * numbered table, open builds the window of the row's set, and cleanup clears the hand-off and
 * stops any test service before the records are released.
 */
#include "../unit/pinned_text_sets.h"
#include "core/fax_session.h"
#include "dialogs/account_window.h"
#include "dialogs/add_contact_window.h"
#include "dialogs/contact_book_window.h"
#include "dialogs/credentials_dialog.h"
#include "dialogs/csv_import_window.h"
#include "dialogs/fax_sending_window.h"
#include "dialogs/main_window.h"
#include "dialogs/mass_fax_window.h"
#include "dialogs/options_window.h"
#include "gui_records.h"
#include "platform/unicode.h"
#include "service/exchange_buffer.h"
#include "service/pauser.h"
#include "service/service_environment.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/qt_text.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <map>
#include <memory>

using namespace lumi;
using lumi::test::GuiRecords;

// Control id to the text it must show.
using ExpectedTexts = std::map<int, QString>;
// Registered so the map can be a column of the test data.
Q_DECLARE_METATYPE(ExpectedTexts)

namespace {

// Every window opens with the texts of its set as they stand in the language file: with every
// string saying its own number, each control's text tells which string it shows.
class TextSetsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void eachControlShowsItsString_data();
    void eachControlShowsItsString();

private:
    // Opens the window of a set as the program opens it, up to the point where its texts are set.
    std::unique_ptr<QDialog> open(int set);

    std::unique_ptr<GuiRecords> records_;
    std::unique_ptr<test::TestServiceProcess> service_;
    // Loaded from the numbered language file in init; every window under test gets it.
    LanguageTable numbered_;
    ExchangeBuffer buffer_;
    SteadyPauser pauser_;
    // Built over buffer_, numbered_ and pauser_, and rebuilt in init for each row.
    ServiceEnvironment env_;
    // Parent of the sending window.
    QWidget owner_;
    // Header-only CSV handed to the import window; cleanup takes the pointer back before the
    // records go.
    const std::u16string csv_ = u"Name,Fax\n";
};

void TextSetsTest::initTestCase() {
    // Proxy settings from the environment are cleared once, before any row runs.
    test::ClearProxyEnvironment();
}

void TextSetsTest::init() {
    records_ = std::make_unique<GuiRecords>();
    const std::string path = records_->home.root() + "/numbered.ini";
    QVERIFY(test::WriteNumberedLanguageFile(path));
    QVERIFY(LoadLanguage(numbered_, Utf8ToUtf16(path), u"en"));
    env_ = ServiceEnvironment{&buffer_, &numbered_, TransportLimits{10, 10}, &pauser_};
    FaxSession& s = records_->session;
    s.jobFilePath = u"/var/spool/lumidesk/1000/Letter__ps__1";
    s.documentPath = u"/home/u/tosend-7_res__1.tif";
    s.userName = u"tester@example.test";
    s.userPassword = u"secret-1";
}

void TextSetsTest::cleanup() {
    // The hand-off may still point at csv_ from set 10, so it is cleared first; the test service
    // then stops before the records it was set up in are released.
    records_->session.handOff = std::monostate{};
    service_.reset();
    records_.reset();
}

std::unique_ptr<QDialog> TextSetsTest::open(int set) {
    AppContext& context = records_->context;
    // A set with no case here, such as 4, gives nullptr and fails at QVERIFY.
    switch (set) {
    case 1:
        return std::make_unique<MainWindow>(context, MainWindowServices{}, numbered_);
    case 2:
        return std::make_unique<CredentialsDialog>(context, nullptr, numbered_);
    case 3:
        return std::make_unique<OptionsWindow>(context, OptionsServices{}, nullptr, numbered_);
    case 5: {
        // No service address: the send fails at once, and the window's texts stay as they came.
        records_->session.serverName.clear();
        auto window = std::make_unique<FaxSendingWindow>(context, env_, &owner_, numbered_);
        window->show();
        return window;
    }
    case 6: {
        // Set 6 needs a running test service; if it does not start, or the preferences cannot be
        // fetched, nullptr makes the row fail.
        service_ = std::make_unique<test::TestServiceProcess>(records_->home.root() + "/service",
                                                              test::DefaultState());
        if (!service_->running()) {
            return nullptr;
        }
        // Points the session at the test service, so the account window fetches from it.
        test::UseTestService(records_->session, *service_);
        auto window =
            std::make_unique<AccountWindow>(context, nullptr, TheServiceEnvironment(), numbered_);
        if (!window->fetchPreferences()) {
            return nullptr;
        }
        return window;
    }
    case 7:
        return std::make_unique<ContactBookWindow>(context, nullptr, env_, numbered_);
    case 8:
        return std::make_unique<AddContactWindow>(context, nullptr, numbered_);
    case 9:
        return std::make_unique<MassFaxWindow>(context, nullptr, NumbersFileChooser{}, numbered_);
    case 10:
        // Set while the window is built; cleanup clears it.
        records_->session.handOff = &csv_;
        return std::make_unique<CsvImportWindow>(context, nullptr, numbered_);
    }
    return nullptr;
}

void TextSetsTest::eachControlShowsItsString_data() {
    QTest::addColumn<int>("set");
    QTest::addColumn<ExpectedTexts>("expected");
    // One row per pinned set, named by its window, mapping each control id to the numbered text of
    // its string.
    for (const test::PinnedTextSet& pinned : test::PinnedTextSets()) {
        ExpectedTexts expected;
        for (const test::PinnedText& text : pinned.texts) {
            expected[text.control] = QString::fromStdString(test::NumberedText(text.string));
        }
        QTest::newRow(pinned.window) << pinned.set << expected;
    }
}

void TextSetsTest::eachControlShowsItsString() {
    QFETCH(int, set);
    QFETCH(ExpectedTexts, expected);
    std::unique_ptr<QDialog> window = open(set);
    QVERIFY(window);
    QStringList wrong;
    for (const auto& [control, text] : expected) {
        // kTitle stands for the window's title rather than a control.
        const QString shown =
            control == test::kTitle ? window->windowTitle() : ReadControlText(*window, control);
        // Every mismatch is collected instead of stopping at the first, so one run lists all wrong
        // controls.
        if (shown != text) {
            wrong << QStringLiteral("control %1 shows \"%2\", not \"%3\"")
                         .arg(control)
                         .arg(shown, text);
        }
    }
    if (set == 5) {
        // The failed send lets the window go; it is let go before anything is judged, since a
        // window whose send still runs cannot be destroyed.
        auto* close = Control<QPushButton>(*window, 2);
        QTRY_VERIFY_WITH_TIMEOUT(close->isEnabled(), 30000);
        close->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 30000);
    }
    // All mismatches of the window are reported together, after the sending window has been let
    // go.
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
}

} // namespace

QTEST_MAIN(TextSetsTest)
#include "text_sets_test.moc"
