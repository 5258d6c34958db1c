#pragma once

#include "core/app_context.h"
#include "core/language_table.h"
#include "service/fax_action.h"
#include "service/service_environment.h"

#include <QColor>
#include <QDialog>
#include <QUrl>
#include <functional>
#include <string>
#include <thread>

namespace lumi {

struct FaxSession;

// What the Options window calls outside itself.
struct OptionsServices {
    // For the connection check.
    ServiceEnvironment* env = &TheServiceEnvironment();
    // Converts the job again with the method now chosen; empty: nothing to convert.
    std::function<void()> rerunConversion;
    // Opens the service's web site; by default the desktop's browser.
    std::function<void(const QUrl&)> openUrl = DefaultOpenUrl;
    // Runs the account management window; empty: the button does nothing.
    std::function<void()> openAccountManagement;
    // Opens the Sent faxes window; empty: the window has no button for it.
    std::function<void()> openSentFaxes;
    // Started without a document: the window is the program's first face and says in a line
    // above its controls what the program is for.
    bool explainPurpose = false;

    static void DefaultOpenUrl(const QUrl& url);
};

// Colours of the web-site link: one value for the whole process, so that a link once clicked
// stays in the visited colour in every later Options window.
inline constexpr QColor kLinkColour{25, 25, 255};
inline constexpr QColor kVisitedLinkColour{75, 75, 155};
QColor CurrentLinkColour();

// The Options window (resource 106): account credentials with a connection check, the interface
// language, the conversion method and the link to the service's web site. Works directly on the
// context's records. Ends with 1029 on Close and with 2 on Esc or the title-bar close; without a
// FaxSession exec() returns 0 at once.
class OptionsWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClosed = 1029;
    static constexpr int kCancelled = 2;

    OptionsWindow(AppContext& context, OptionsServices services, QWidget* owner,
                  LanguageTable& table = TheLanguageTable());
    ~OptionsWindow() override;

    int exec() override;
    void reject() override;

    // True while a connection check runs.
    bool checking() const { return checkThread_.joinable(); }

private:
    void fillControls();
    void fillLanguageList();
    void takeCredentials();
    void storeConversionMethod();
    void startCheck();
    void addPurposeLine();
    void finishCheck();
    void showCheckResult(const std::u16string& message);
    void openLink();
    void runAccountManagement();
    void closeWithLanguage();
    void paintLink();

    AppContext& context_;
    FaxSession* session_;
    OptionsServices services_;
    LanguageTable& table_;
    std::thread checkThread_;
    FaxActionResult checkResult_; // written by the check's thread, read after it has ended
};

} // namespace lumi
