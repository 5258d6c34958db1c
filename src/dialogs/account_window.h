#pragma once

#include "core/app_context.h"
#include "core/language_table.h"
#include "service/service_environment.h"
#include "service/user_preferences.h"

#include <QDialog>

namespace lumi {

// Account management (resource 109): the login e-mail, the password and the account's parameters
// as the service keeps them. Opening fetches them through the Updating window and ends at once
// when that fails; each Modify sends one change through the Updating window, and a changed login
// or password becomes the session's, and the group of the change says "Saved" once the service
// has taken it. The title and the banner name the login the window is for. Ends with 1029 (Close)
// or 2 (Esc).
class AccountWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClosed = 1029;
    static constexpr int kCancelled = 2;
    // The "Saved" notes of the e-mail, password and parameters groups, hidden until a change of
    // their group went through.
    static constexpr int kEmailSaved = 1083;
    static constexpr int kPasswordSaved = 1084;
    static constexpr int kParametersSaved = 1085;

    // env is the environment the service operations run in (its buffer carries body and reply).
    AccountWindow(AppContext& context, QWidget* owner,
                  ServiceEnvironment& env = TheServiceEnvironment(),
                  LanguageTable& table = TheLanguageTable());

    // Fetches the preferences first; returns 2 without showing the window when that fails or
    // there is no session.
    int exec() override;
    void reject() override;

    // Fetches the preferences through the Updating window and fills the controls with them. False
    // when there is no session or the service did not deliver them.
    bool fetchPreferences();
    // Sets the controls to these preferences, as a fetch does.
    void showPreferences(const UserPreferences& p);

private:
    UserPreferences form() const;
    void applyEmailRule();
    void applyPasswordRule();
    void applyRedirectionRule();
    void modify(AccountCommand command);
    void showLogin();
    void placeLoginBeside(const QWidget& banner);
    void addSavedNote(int id, int x, int y);

    AppContext& context_;
    FaxSession* session_;
    ServiceEnvironment& env_;
    LanguageTable& table_;
};

} // namespace lumi
