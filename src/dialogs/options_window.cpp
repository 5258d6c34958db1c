#include "dialogs/options_window.h"

#include "core/fax_session.h"
#include "platform/unicode.h"
#include "service/connection_check.h"
#include "service/result_messages.h"
#include "windowkit/control_accessibility.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/dialog_resources.h"
#include "windowkit/dialog_text_apply.h"
#include "windowkit/gui_thread_call.h"
#include "windowkit/link_label.h"
#include "windowkit/qt_text.h"
#include "windowkit/window_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

namespace lumi {

namespace {

namespace id {
constexpr int kSavePassword = 1005;
constexpr int kUserName = 1006;
constexpr int kPassword = 1007;
constexpr int kDithering = 1019;
constexpr int kThreshold = 1020;
constexpr int kCheck = 1023;
constexpr int kLink = 1026;
constexpr int kLanguages = 1028;
constexpr int kClose = 1029;
constexpr int kAccountManagement = 1054;
} // namespace id

constexpr int kOptionsTextSet = 3;
constexpr int kUserNameHint = 210;
constexpr int kPasswordHint = 211;
constexpr int kLanguageListName = 274;
constexpr std::size_t kLanguageWidth = 100;
constexpr int kPurpose = 348;
constexpr int kCredentialsMissing = 349;
// The line that says what the program is for, above the two groups (dialog units).
constexpr int kPurposeX = 14;
constexpr int kPurposeY = 10;
constexpr int kPurposeWidth = 282;
constexpr int kPurposeGap = 4;

QColor& LinkColour() {
    static QColor colour = kLinkColour;
    return colour;
}

} // namespace

void OptionsServices::DefaultOpenUrl(const QUrl& url) {
    QDesktopServices::openUrl(url); // a failure is not reported
}

QColor CurrentLinkColour() {
    return LinkColour();
}

OptionsWindow::OptionsWindow(AppContext& context, OptionsServices services, QWidget* owner,
                             LanguageTable& table)
    : QDialog(owner), context_(context), session_(context.faxSession),
      services_(std::move(services)), table_(table) {
    BuildDialog(*this, *DialogResource(resource::kOptions),
                session_ != nullptr && session_->showAdvanced != 0);
    if (!session_) {
        return;
    }
    fillControls();

    connect(Control<QCheckBox>(*this, id::kSavePassword), &QCheckBox::clicked, this,
            [this](bool checked) { session_->savePassword = checked ? 1 : 0; });
    for (int radio : {id::kDithering, id::kThreshold}) {
        // Also a click on the button already checked converts again.
        connect(Control<QRadioButton>(*this, radio), &QRadioButton::clicked, this,
                [this] { storeConversionMethod(); });
    }
    connect(Control<QPushButton>(*this, id::kCheck), &QPushButton::clicked, this,
            [this] { startCheck(); });
    connect(Control<LinkLabel>(*this, id::kLink), &LinkLabel::clicked, this,
            [this] { openLink(); });
    connect(Control<QPushButton>(*this, id::kAccountManagement), &QPushButton::clicked, this,
            [this] { runAccountManagement(); });
    connect(Control<QPushButton>(*this, id::kClose), &QPushButton::clicked, this,
            [this] { closeWithLanguage(); });
    if (services_.openSentFaxes) {
        // Left of Close, on the row the layout leaves free.
        auto* sent = new QPushButton(ToQString(GetLangString(table_, 309)), this);
        sent->setObjectName(QStringLiteral("sentFaxes"));
        sent->setGeometry(DialogBaseUnits(font()).toPixels(14, 144, 110, 14));
        setTabOrder(sent, Control(*this, id::kClose));
        FitControlToText(*this, *sent);
        connect(sent, &QPushButton::clicked, this, [this] { services_.openSentFaxes(); });
    }
    if (services_.explainPurpose) {
        addPurposeLine();
    }
}

void OptionsWindow::addPurposeLine() {
    auto* line = new QLabel(ToQString(GetLangString(table_, kPurpose)), this);
    line->setObjectName(QStringLiteral("purpose"));
    line->setWordWrap(true);
    line->ensurePolished();
    const DialogUnits units = DialogBaseUnits(font());
    const QRect room = units.toPixels(kPurposeX, kPurposeY, kPurposeWidth, 0);
    // As many lines as the language needs at this font; the window grows by as much.
    const int height = line->heightForWidth(room.width());
    const int rows = (height * 8 + units.baseY - 1) / units.baseY;
    OpenDialogRow(*this, kPurposeY, rows + kPurposeGap);
    line->setGeometry(room.x(), room.y(), room.width(), height);
    line->show();
}

OptionsWindow::~OptionsWindow() {
    // The check works on the records; it must be over before anyone else uses them.
    if (checkThread_.joinable()) {
        checkThread_.join();
    }
}

int OptionsWindow::exec() {
    if (!session_) {
        return 0;
    }
    return QDialog::exec();
}

void OptionsWindow::reject() {
    // The running check owns the records until it reports back.
    if (checking()) {
        return;
    }
    done(kCancelled);
}

void OptionsWindow::fillControls() {
    FaxSession& s = *session_;
    SetControlText(*this, id::kUserName, ToQString(s.userName));
    SetControlText(*this, id::kPassword, ToQString(s.userPassword));
    Control<QLineEdit>(*this, id::kPassword)
        ->setEchoMode(s.showPassword == 1 ? QLineEdit::Normal : QLineEdit::Password);

    auto* link = Control<LinkLabel>(*this, id::kLink);
    link->setCursor(Qt::PointingHandCursor);
    MakeLinkFont(*link);
    FitWindowToText(*link, ToQString(s.subscribeUrl));
    paintLink();

    Control<QCheckBox>(*this, id::kSavePassword)->setChecked(s.savePassword != 0);
    fillLanguageList();
    Control<QRadioButton>(*this, id::kDithering)->setChecked(s.dithering != 0);
    Control<QRadioButton>(*this, id::kThreshold)->setChecked(s.threshold != 0);
    ApplyDialogTexts(*this, s, kOptionsTextSet, table_);
    // Empty edits say what goes into them.
    Control<QLineEdit>(*this, id::kUserName)
        ->setPlaceholderText(ToQString(GetLangString(table_, kUserNameHint)));
    Control<QLineEdit>(*this, id::kPassword)
        ->setPlaceholderText(ToQString(GetLangString(table_, kPasswordHint)));
    // The group's title stands for both edits; a screen reader names each by its own hint.
    NameControl(*this, id::kUserName, ToQString(GetLangString(table_, kUserNameHint)));
    NameControl(*this, id::kPassword, ToQString(GetLangString(table_, kPasswordHint)));
    // A drop-down list is read by its choice on this desktop; what it chooses is its description.
    Control(*this, id::kLanguages)
        ->setAccessibleDescription(ToQString(GetLangString(table_, kLanguageListName)));
}

void OptionsWindow::fillLanguageList() {
    auto* list = Control<QComboBox>(*this, id::kLanguages);
    const std::u16string current = GetLanguageName(table_);
    int selected = -1;
    for (int n = 1;; ++n) {
        // The result tells whether a code was copied, so the code is asked for too.
        Text<kLanguageWidth> code;
        Text<kLanguageWidth> name;
        if (!EnumLanguages(table_, n, &code, &name)) {
            break;
        }
        // With several equal names the last one is taken.
        if (EqualsIgnoreAsciiCase(name.view(), current)) {
            selected = list->count();
        }
        list->addItem(ToQString(name));
    }
    if (list->count() > 0) {
        list->setCurrentIndex(selected >= 0 ? selected : 0);
    }
}

void OptionsWindow::takeCredentials() {
    session_->userName = FromQString(ReadControlText(*this, id::kUserName));
    session_->userPassword = FromQString(ReadControlText(*this, id::kPassword));
}

void OptionsWindow::storeConversionMethod() {
    session_->dithering = Control<QRadioButton>(*this, id::kDithering)->isChecked() ? 1 : 0;
    session_->threshold = Control<QRadioButton>(*this, id::kThreshold)->isChecked() ? 1 : 0;
    if (services_.rerunConversion) {
        services_.rerunConversion();
    }
}

void OptionsWindow::startCheck() {
    if (checking()) {
        return;
    }
    takeCredentials();
    // Without both there is nothing the service could judge: say so instead of asking it.
    if (session_->userName.view().empty() || session_->userPassword.view().empty()) {
        Control(*this, session_->userName.view().empty() ? id::kUserName : id::kPassword)
            ->setFocus();
        showCheckResult(GetLangString(table_, kCredentialsMissing));
        return;
    }
    // The check may take up to a minute: it runs beside the window, which takes no input
    // meanwhile, and reports back through the window's own event queue.
    setEnabled(false);
    setCursor(Qt::BusyCursor);
    ServiceEnvironment* env = services_.env;
    FaxSession* session = session_;
    checkThread_ = std::thread([this, env, session] {
        checkResult_ = RunConnectionCheck(*env, *session);
        PostToWindowThread(*this, [this] { finishCheck(); });
    });
}

void OptionsWindow::finishCheck() {
    checkThread_.join();
    unsetCursor();
    setEnabled(true);
    // Without an answer the way to the service failed, whatever errorCode holds: the credentials
    // were never judged.
    std::u16string message = NetworkFailureText(table_, checkResult_.networkError);
    if (message.empty()) {
        message = ResultMessage(table_, session_->errorCode);
    }
    showCheckResult(message);
}

void OptionsWindow::showCheckResult(const std::u16string& message) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Telvane Lumidesk"),
                                ToQString(message), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("checkResult"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void OptionsWindow::openLink() {
    if (services_.openUrl) {
        services_.openUrl(QUrl(ToQString(session_->subscribeUrl)));
    }
    LinkColour() = kVisitedLinkColour;
    paintLink();
}

void OptionsWindow::paintLink() {
    auto* link = Control<LinkLabel>(*this, id::kLink);
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, LinkColour());
    link->setPalette(palette);
    // The link lies on the window's own button-face background; filling its whole (text-fitted,
    // possibly wide) rectangle would paint over the frame around it.
    link->setAutoFillBackground(false);
    link->update();
}

void OptionsWindow::runAccountManagement() {
    if (services_.openAccountManagement) {
        services_.openAccountManagement();
    }
    // A new login or password made there has replaced the credentials.
    SetControlText(*this, id::kUserName, ToQString(session_->userName));
    SetControlText(*this, id::kPassword, ToQString(session_->userPassword));
}

void OptionsWindow::closeWithLanguage() {
    takeCredentials();
    const int position = Control<QComboBox>(*this, id::kLanguages)->currentIndex();
    if (position >= 0) {
        Text<kLanguageWidth> code;
        if (EnumLanguages(table_, position + 1, &code, nullptr) &&
            LoadLanguage(table_, context_.languageFile, code)) {
            context_.languageCode = code.view();
        }
    }
    done(kClosed);
}

} // namespace lumi
