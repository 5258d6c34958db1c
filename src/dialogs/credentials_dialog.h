#pragma once

#include "core/app_context.h"
#include "core/language_table.h"

#include <QDialog>

namespace lumi {

// "Enter your credentials": asks for the service user name and password when a send finds them
// missing or refused. OK takes both into the session and ends with 1; Close and Esc end with 2
// and leave them as they were. "Save password" changes the session as soon as it is clicked.
class CredentialsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kOk = 1;
    static constexpr int kClose = 2;

    CredentialsDialog(AppContext& context, QWidget* owner,
                      LanguageTable& table = TheLanguageTable());

    // Ends at once with kClose when there is no session.
    int exec() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void takeCredentials();

    FaxSession* session_;
};

} // namespace lumi
