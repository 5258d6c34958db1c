/*
 * Builds the credentials dialog and fills it from the session. Without a session the constructor
 * stops after building and exec returns kClose without showing the window. OK copies both edits
 * into the session before ending with 1, while the save box writes to the session on each toggle,
 * so Close does not undo it.
 */
#include "dialogs/credentials_dialog.h"

#include "core/fax_session.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/dialog_resources.h"
#include "windowkit/dialog_text_apply.h"
#include "windowkit/qt_text.h"
#include "windowkit/window_helpers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace lumi {

namespace {
constexpr int kUserName = 1006;
constexpr int kPassword = 1007;
constexpr int kSavePassword = 1005;
} // namespace

CredentialsDialog::CredentialsDialog(AppContext& context, QWidget* owner, LanguageTable& table)
    : QDialog(owner), session_(context.faxSession) {
    BuildDialog(*this, *DialogResource(resource::kCredentials));
    if (!session_) {
        return;
    }
    FaxSession& s = *session_;
    auto* userName = Control<QLineEdit>(*this, kUserName);
    auto* password = Control<QLineEdit>(*this, kPassword);
    // The session keeps at most this much of each.
    userName->setMaxLength(static_cast<int>(s.userName.width() - 1));
    password->setMaxLength(static_cast<int>(s.userPassword.width() - 1));
    userName->setText(ToQString(s.userName.view()));
    password->setText(ToQString(s.userPassword.view()));

    auto* save = Control<QCheckBox>(*this, kSavePassword);
    save->setChecked(s.savePassword != 0);
    // Written on each toggle, so Close and Esc keep the change.
    connect(save, &QCheckBox::toggled, this, [this](bool on) { session_->savePassword = on; });

    connect(Control<QPushButton>(*this, kOk), &QPushButton::clicked, this, [this]() {
        // Taken before done, so the session holds the new texts when exec returns 1.
        takeCredentials();
        done(kOk);
    });
    connect(Control<QPushButton>(*this, kClose), &QPushButton::clicked, this,
            [this]() { done(kClose); });

    ApplyDialogTexts(*this, s, 2, table);
}

int CredentialsDialog::exec() {
    if (!session_) {
        return kClose;
    }
    return QDialog::exec();
}

void CredentialsDialog::reject() {
    // Esc ends like Close, with 2, and leaves the session's texts as they were.
    done(kClose);
}

void CredentialsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Typing goes where something is missing: into the first empty field.
    if (!event->spontaneous()) {
        for (int id : {kUserName, kPassword}) {
            auto* edit = Control<QLineEdit>(*this, id);
            if (edit->text().isEmpty()) {
                edit->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    // Raised on every show, including a re-show by the window system.
    BringToFront(*this);
}

void CredentialsDialog::takeCredentials() {
    // Both fields are overwritten, even when unchanged.
    session_->userName = FromQString(ReadControlText(*this, kUserName));
    session_->userPassword = FromQString(ReadControlText(*this, kPassword));
}

} // namespace lumi
