/*
 * Runs the account dialog. The constructor builds the controls from the resource, adds the login
 * label and three hidden Saved notes, and wires the edits and radio buttons both to the rules that
 * enable the Modify buttons and to hiding the notes. exec first fetches the preferences: it sets
 * the session's handOff to GetUserPreferences, runs the Updating window, and reads the reply from
 * the environment's buffer, showing the dialog only on a zero result. Each Modify writes a request
 * body into that same buffer and runs the Updating window with UpdateUserPreferences.
 * ApplyAccountUpdate then takes the reply into the session. handOff goes back to monostate after
 * every run.
 */
#include "dialogs/account_window.h"

#include "core/fax_session.h"
#include "dialogs/updating_window.h"
#include "service/exchange_buffer.h"
#include "service/reply_file.h"
#include "service/result_reader.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/dialog_resources.h"
#include "windowkit/dialog_text_apply.h"
#include "windowkit/logo_banner.h"
#include "windowkit/qt_text.h"
#include "windowkit/window_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

namespace lumi {

namespace {
namespace id {
constexpr int kBanner = 1008;
constexpr int kEmail = 1006;
constexpr int kEmailAgain = 1055;
constexpr int kModifyEmail = 1056;
constexpr int kPassword = 1007;
constexpr int kPasswordAgain = 1063;
constexpr int kModifyPassword = 1064;
constexpr int kFaxHeader = 1067;
constexpr int kRedirectOn = 1069;
constexpr int kRedirectOff = 1070;
constexpr int kPdf = 1072;
constexpr int kTiff = 1073;
constexpr int kEmailAlertOn = 1075;
constexpr int kEmailAlertOff = 1076;
constexpr int kSmsAlertOn = 1078;
constexpr int kSmsAlertOff = 1079;
constexpr int kModifyParameters = 1080;
constexpr int kSmsNumber = 1082;
} // namespace id
// The text set that ApplyDialogTexts applies. The three constants below are string ids looked up
// in the language table.
constexpr int kTextSet = 6;
constexpr int kTitleWithLogin = 346;
constexpr int kSaved = 347;
constexpr int kLogin = 350;

// Maps a command to its note. SavePreferences breaks out of the switch to the parameters note, as
// any other value would.
int SavedNoteOf(AccountCommand command) {
    switch (command) {
    case AccountCommand::ChangeEmail:
        return AccountWindow::kEmailSaved;
    case AccountCommand::ChangePassword:
        return AccountWindow::kPasswordSaved;
    case AccountCommand::SavePreferences:
        break;
    }
    return AccountWindow::kParametersSaved;
}

} // namespace

AccountWindow::AccountWindow(AppContext& context, QWidget* owner, ServiceEnvironment& env,
                             LanguageTable& table)
    : QDialog(owner), context_(context), session_(context.faxSession), env_(env), table_(table) {
    BuildDialog(*this, *DialogResource(resource::kAccount));
    // The banner's frame is drawn in any case; left hidden it would stay an empty box.
    Control<LogoBanner>(*this, id::kBanner)->setSession(session_);
    Control(*this, id::kBanner)->show();
    // The login label is sized from the banner's geometry, so it is placed only after the dialog
    // is built.
    placeLoginBeside(*Control(*this, id::kBanner));
    // Right of each group's Modify button, inside the group (dialog units).
    addSavedNote(kEmailSaved, 186, 87);
    addSavedNote(kPasswordSaved, 186, 147);
    addSavedNote(kParametersSaved, 186, 311);
    // What was saved stops being news once its fields change again.
    const auto hides = [this](int note) {
        return [this, note] {
            Control(*this, note)->hide();
        };
    };
    for (int edit : {id::kEmail, id::kEmailAgain}) {
        connect(Control<QLineEdit>(*this, edit), &QLineEdit::textChanged, this,
                [this] { applyEmailRule(); });
        connect(Control<QLineEdit>(*this, edit), &QLineEdit::textEdited, this, hides(kEmailSaved));
    }
    for (int edit : {id::kPassword, id::kPasswordAgain}) {
        connect(Control<QLineEdit>(*this, edit), &QLineEdit::textChanged, this,
                [this] { applyPasswordRule(); });
        connect(Control<QLineEdit>(*this, edit), &QLineEdit::textEdited, this,
                hides(kPasswordSaved));
    }
    for (int edit : {id::kFaxHeader, id::kSmsNumber}) {
        connect(Control<QLineEdit>(*this, edit), &QLineEdit::textEdited, this,
                hides(kParametersSaved));
    }
    // The option buttons hide the note on clicked, which, unlike toggled, is not sent when
    // showPreferences checks a button in code.
    for (int button : {id::kRedirectOn, id::kRedirectOff, id::kPdf, id::kTiff, id::kEmailAlertOn,
                       id::kEmailAlertOff, id::kSmsAlertOn, id::kSmsAlertOff}) {
        connect(Control<QRadioButton>(*this, button), &QRadioButton::clicked, this,
                hides(kParametersSaved));
    }
    // toggled is sent for either button of the pair on any change, setChecked included, so the
    // alert rule follows fetched values as well.
    for (int button : {id::kRedirectOn, id::kRedirectOff}) {
        connect(Control<QRadioButton>(*this, button), &QRadioButton::toggled, this,
                [this] { applyRedirectionRule(); });
    }
    connect(Control<QPushButton>(*this, id::kModifyEmail), &QPushButton::clicked, this,
            [this] { modify(AccountCommand::ChangeEmail); });
    connect(Control<QPushButton>(*this, id::kModifyPassword), &QPushButton::clicked, this,
            [this] { modify(AccountCommand::ChangePassword); });
    connect(Control<QPushButton>(*this, id::kModifyParameters), &QPushButton::clicked, this,
            [this] { modify(AccountCommand::SavePreferences); });
    connect(Control<QPushButton>(*this, kClosed), &QPushButton::clicked, this,
            [this] { done(kClosed); });
}

int AccountWindow::exec() {
    // Without a session or a usable reply nothing is shown, and the caller gets kCancelled, as it
    // would from Esc.
    if (!fetchPreferences()) {
        return kCancelled;
    }
    return QDialog::exec();
}

void AccountWindow::reject() {
    done(kCancelled);
}

bool AccountWindow::fetchPreferences() {
    if (!session_) {
        return false;
    }
    // The Updating window runs whatever routine handOff holds; the routine is set for this one run
    // only.
    session_->handOff = static_cast<HandOffRoutine>(&GetUserPreferences);
    // The dialog is not shown yet, so the Updating window is owned by this window's parent.
    RunUpdatingWindow(context_, parentWidget(), table_);
    session_->handOff = std::monostate{};
    // The routine left its reply in the environment's buffer.
    const ReplyDocument reply = ReplyDocument::FromBytes(env_.buffer->bytes());
    // The Updating window has shown why it failed.
    if (!ReplyResultIsZero(reply, u"GET_USER_PREFERENCES")) {
        return false;
    }
    showPreferences(ReadUserPreferences(reply));
    // Both Modify buttons start disabled; the email and password rules enable them once the user
    // edits.
    Control(*this, id::kModifyEmail)->setEnabled(false);
    Control(*this, id::kModifyPassword)->setEnabled(false);
    ApplyDialogTexts(*this, *session_, kTextSet, table_);
    // Each note gets the Saved text and is resized to fit it, but stays hidden.
    for (int note : {kEmailSaved, kPasswordSaved, kParametersSaved}) {
        auto* saved = Control<QLabel>(*this, note);
        saved->setText(ToQString(GetLangString(table_, kSaved)));
        FitControlToText(*this, *saved);
    }
    showLogin();
    return true;
}

void AccountWindow::showLogin() {
    // The title is replaced only when the table yields a text, so a missing string keeps the
    // resource title.
    const std::u16string title = GetLangString(table_, kTitleWithLogin, session_->userName.view());
    if (!title.empty()) {
        setWindowTitle(ToQString(title));
    }
    // The label is found by the object name that placeLoginBeside gave it.
    auto* login = findChild<QLabel*>(QStringLiteral("login"));
    const QString text = ToQString(GetLangString(table_, kLogin, session_->userName.view()));
    // A long address keeps both ends; the whole one is a hover away.
    login->setText(login->fontMetrics().elidedText(text, Qt::ElideMiddle, login->width()));
    login->setToolTip(text);
}

void AccountWindow::placeLoginBeside(const QWidget& banner) {
    // In the banner's free room right of the logo.
    QRect logo;
    // Without a session, or when logoImage is not a LogoPicture, logo stays a null QRect and the
    // label starts one margin from the banner's left edge.
    if (const auto* picture =
            session_ ? dynamic_cast<const LogoPicture*>(session_->logoImage.get()) : nullptr) {
        logo = LogoDrawRect(QRect(QPoint(), banner.size()), picture->image().width(),
                            picture->image().height());
    }
    // The margin is one horizontal dialog base unit of the current font.
    const int margin = DialogBaseUnits(font()).baseX;
    const int left = logo.isNull() ? margin : logo.right() + margin;
    auto* login = new QLabel(this);
    login->setObjectName(QStringLiteral("login"));
    login->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Example: a banner at x 10 that is 400 wide, a logo ending at 120 and a margin of 6 give left
    // 126, x 136 and width 400 − 126 − 6 = 268. std::max keeps the width at 0 when the logo fills
    // the banner.
    login->setGeometry(banner.x() + left, banner.y(), std::max(0, banner.width() - left - margin),
                       banner.height());
}

void AccountWindow::addSavedNote(int id, int x, int y) {
    auto* note = new QLabel(this);
    // No pointer to the note is kept; it is found again through this object name, its id in
    // decimal.
    note->setObjectName(QString::number(id));
    // 108 × 8 dialog units, converted to pixels for the current font.
    note->setGeometry(DialogBaseUnits(font()).toPixels(x, y, 108, 8));
    note->hide();
}

void AccountWindow::showPreferences(const UserPreferences& p) {
    Control<QRadioButton>(*this, p.redirectToEmail ? id::kRedirectOn : id::kRedirectOff)
        ->setChecked(true);
    // Applied right after the redirection pair is set, so the alert buttons get their enabled
    // state before they are checked.
    applyRedirectionRule();
    Control<QRadioButton>(*this, p.pdfFormat ? id::kPdf : id::kTiff)->setChecked(true);
    Control<QRadioButton>(*this, p.smsAlert ? id::kSmsAlertOn : id::kSmsAlertOff)->setChecked(true);
    Control<QRadioButton>(*this, p.emailAlert ? id::kEmailAlertOn : id::kEmailAlertOff)
        ->setChecked(true);
    Control<QLineEdit>(*this, id::kFaxHeader)->setText(ToQString(p.faxHeader));
    // Whether the header may be edited comes from the service; form() sends that flag back by
    // reading isEnabled.
    Control(*this, id::kFaxHeader)->setEnabled(p.faxHeaderEditable);
    Control<QLineEdit>(*this, id::kSmsNumber)->setText(ToQString(p.smsNumber));
}

UserPreferences AccountWindow::form() const {
    const auto chosen = [this](int button) {
        return Control<QRadioButton>(*this, button)->isChecked();
    };
    UserPreferences p;
    p.redirectToEmail = chosen(id::kRedirectOn);
    p.pdfFormat = chosen(id::kPdf);
    p.smsAlert = chosen(id::kSmsAlertOn);
    p.emailAlert = chosen(id::kEmailAlertOn);
    p.faxHeader = FromQString(ReadControlText(*this, id::kFaxHeader));
    p.faxHeaderEditable = Control(*this, id::kFaxHeader)->isEnabled();
    p.smsNumber = FromQString(ReadControlText(*this, id::kSmsNumber));
    return p;
}

// A Modify is enabled when its field is filled and the confirmation is the same text, character
// for character and letter case included.
void AccountWindow::applyEmailRule() {
    // The comparison is exact QString equality, so "A@x" and "a@x" do not match.
    const QString email = ReadControlText(*this, id::kEmail);
    Control(*this, id::kModifyEmail)
        ->setEnabled(!email.isEmpty() && email == ReadControlText(*this, id::kEmailAgain));
}

// Same rule as for the email: non-empty, and the two texts equal.
void AccountWindow::applyPasswordRule() {
    const QString password = ReadControlText(*this, id::kPassword);
    Control(*this, id::kModifyPassword)
        ->setEnabled(!password.isEmpty() && password == ReadControlText(*this, id::kPasswordAgain));
}

void AccountWindow::applyRedirectionRule() {
    // The e-mail alert means nothing while every fax goes to the e-mail box anyway.
    const bool alerts = !Control<QRadioButton>(*this, id::kRedirectOn)->isChecked();
    Control(*this, id::kEmailAlertOn)->setEnabled(alerts);
    Control(*this, id::kEmailAlertOff)->setEnabled(alerts);
}

void AccountWindow::modify(AccountCommand command) {
    // Only the email and password commands fill newValue; it stays empty for SavePreferences.
    std::u16string newValue;
    std::u16string body;
    switch (command) {
    case AccountCommand::ChangeEmail:
        newValue = FromQString(ReadControlText(*this, id::kEmail));
        body = ChangeEmailBody(*session_, newValue);
        break;
    case AccountCommand::ChangePassword:
        newValue = FromQString(ReadControlText(*this, id::kPassword));
        body = ChangePasswordBody(*session_, newValue);
        break;
    case AccountCommand::SavePreferences:
        body = SavePreferencesBody(*session_, form());
        break;
    }
    // The body goes into the shared buffer, where the reply will also be found afterwards.
    env_.buffer->setWideText(body);
    // All three notes are hidden before sending, so at most the note of this change shows
    // afterwards.
    for (int note : {kEmailSaved, kPasswordSaved, kParametersSaved}) {
        Control(*this, note)->hide();
    }
    session_->handOff = static_cast<HandOffRoutine>(&UpdateUserPreferences);
    // Here the window is shown, so it owns the Updating window, unlike during the fetch.
    RunUpdatingWindow(context_, this, table_);
    session_->handOff = std::monostate{};
    // A change the service refused leaves the records as they were; the Updating window said why.
    if (!ApplyAccountUpdate(*session_, command, newValue,
                            ReplyDocument::FromBytes(env_.buffer->bytes()))) {
        return;
    }
    Control(*this, SavedNoteOf(command))->show();
    // Only an email change alters the login that the title and banner name, so only then are they
    // redrawn.
    if (command == AccountCommand::ChangeEmail) {
        showLogin();
    }
}

} // namespace lumi
