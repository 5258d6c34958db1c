#pragma once

#include "core/fax_session.h"
#include "core/language_table.h"
#include "service/progress_window.h"

#include <map>
#include <ostream>
#include <string>

namespace lumi::cli {

// The progress windows on a terminal. As the "Fax sending" window it keeps a status table (redrawn
// in place on a terminal, one line per change otherwise) and an upload bar; as the "Updating user
// info" window it prints the title and the operation's message. Closes itself when the send has
// ended; ^C closes it as the Close button would.
class TerminalWindow : public ProgressWindow {
public:
    enum class Kind { Sending, Updating };
    TerminalWindow(Kind kind, FaxSession& session, LanguageTable& language, std::ostream& out,
                   bool interactive);

    void setControlText(int controlId, std::u16string_view text) override;
    void setTitle(std::u16string_view text) override;
    void showProgressBar(bool visible) override;
    void setProgressRange(std::uint32_t maximum, int step, std::uint32_t position) override;
    void stepProgress() override;
    void setProgressAnimation(bool running) override;
    void enableClose() override {}
    void end(int result) override;
    void sendFinished() override;
    // A command run ends when the service cannot be reached; the caller decides about retrying.
    bool retriesUnreachableService() const override { return false; }
    bool askCredentials(FaxSession& session) override;

    int result() const { return result_; }
    bool credentialsCancelled() const { return credentialsCancelled_; }

private:
    void render(int changedId);
    std::string label(int controlId);
    void drawBar();

    Kind kind_;
    FaxSession& session_;
    LanguageTable& language_;
    std::ostream& out_;
    bool interactive_;
    std::map<int, std::u16string> controls_;
    int drawnLines_ = 0;
    bool barVisible_ = false;
    std::uint32_t barMaximum_ = 0;
    std::uint32_t barPosition_ = 0;
    int barPercent_ = -1;
    int result_ = 2;
    bool credentialsCancelled_ = false;
};

// Makes ^C, SIGTERM and SIGHUP end the run in order instead of killing the program on the spot:
// the signal is noted, and windowOpen, when given, is cleared (the window's Close) so that the
// worker stops. nullptr watches no flag but keeps noting the signals, so that the clean-up after
// the worker is not cut short either.
void CloseOnInterrupt(SharedFlag* windowOpen);
// Whether one of those signals came since the first CloseOnInterrupt.
bool WasInterrupted();
// The signal that came (SIGINT, SIGTERM or SIGHUP), or 0.
int InterruptSignal();

} // namespace lumi::cli
