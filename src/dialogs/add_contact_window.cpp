/*
 * The contact entry dialog. It exchanges its two values through the session's faxId and prebilling
 * fields rather than through members. The constructor moves those values into the edits and clears
 * them, so closing without Add leaves both empty. That is how a caller tells a cancel from a save.
 * add writes the edit texts back and ends with kAdded. In Edit mode only the title and the Add
 * button's text change.
 */
#include "dialogs/add_contact_window.h"

#include "core/fax_session.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/dialog_resources.h"
#include "windowkit/dialog_text_apply.h"
#include "windowkit/logo_banner.h"
#include "windowkit/qt_text.h"

#include <QLineEdit>
#include <QPushButton>

namespace lumi {

namespace {
namespace id {
constexpr int kBanner = 1008;
constexpr int kNumber = 1072;
constexpr int kName = 1006;
} // namespace id
constexpr int kTextSet = 8;
constexpr int kEditTitle = 343;
constexpr int kSave = 344;
} // namespace

AddContactWindow::AddContactWindow(AppContext& context, QWidget* owner, LanguageTable& table,
                                   Purpose purpose)
    : QDialog(owner), session_(context.faxSession) {
    BuildDialog(*this, *DialogResource(resource::kAddContact));
    // Without a session nothing more is set up or connected; exec then returns kCancelled.
    if (!session_) {
        return;
    }
    Control<LogoBanner>(*this, id::kBanner)->setSession(session_);
    Control<QLineEdit>(*this, id::kNumber)->setText(ToQString(session_->faxId.view()));
    Control<QLineEdit>(*this, id::kName)->setText(ToQString(session_->prebilling.view()));
    // Cleared as soon as they are copied, so only add can put values back.
    session_->faxId.clear();
    session_->prebilling.clear();
    ApplyDialogTexts(*this, *session_, kTextSet, table);
    if (purpose == Purpose::Edit) {
        // The same window changes a contact in place; "Add" would promise a second one.
        setWindowTitle(ToQString(GetLangString(table, kEditTitle)));
        auto* save = Control<QPushButton>(*this, kAdded);
        save->setText(ToQString(GetLangString(table, kSave)));
        // The button is resized because the Save text's width can differ from Add's.
        FitControlToText(*this, *save);
    }

    connect(Control<QPushButton>(*this, kAdded), &QPushButton::clicked, this, [this] { add(); });
    connect(Control<QPushButton>(*this, kClosed), &QPushButton::clicked, this,
            [this] { done(kClosed); });
}

int AddContactWindow::exec() {
    if (!session_) {
        return kCancelled;
    }
    return QDialog::exec();
}

void AddContactWindow::reject() {
    done(kCancelled);
}

void AddContactWindow::add() {
    // The records cut both texts to their width.
    session_->faxId = FromQString(Control<QLineEdit>(*this, id::kNumber)->text());
    session_->prebilling = FromQString(Control<QLineEdit>(*this, id::kName)->text());
    // Texts are handed back as typed, empty ones included.
    done(kAdded);
}

} // namespace lumi
