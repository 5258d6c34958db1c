/*
 * Shows the send worker's progress window on a terminal and turns SIGINT, SIGTERM and SIGHUP into
 * an orderly stop. Control texts are kept in controls_ and printed in kRows order. At a terminal
 * the whole table is redrawn in place with ANSI cursor moves; otherwise one line is printed per
 * change. The signal handler notes the first signal and clears the flag registered through
 * CloseOnInterrupt. end and sendFinished clear the session's open flag the same way, which tells
 * the worker the window is closed.
 */
#include "cli/terminal_window.h"

#include "cli/secret_input.h"
#include "platform/unicode.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace lumi::cli {

namespace {

using namespace status_control;

// An atomic pointer, so the handler can read it without a lock; nullptr means no flag is cleared.
std::atomic<SharedFlag*> gInterruptFlag = nullptr;
volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int signal) {
    // Only the first signal is kept, so InterruptSignal reports the one that started the stop;
    // later signals still clear the flag.
    if (gInterrupted == 0) {
        gInterrupted = signal;
    }
    if (SharedFlag* flag = gInterruptFlag.load()) {
        flag->store(0); // a lock-free atomic store: safe in a signal handler
    }
}

// The rows of the sending table in window order, with the language string of their label.
struct Row {
    int id;
    int labelString;
};
// labelString above 0 is the language string of the label. 0 marks a recipient row, shown as the
// number plus the text stored under kFirstRecipientStatus + i. -1 shows the bare value.
constexpr Row kRows[] = {
    {kValidationRow, 28}, {kTransferRow, 27},   {kFaxIdRow, 29},          {kPagesRow, 30},
    {kPrebillingRow, 31}, {kFirstRecipient, 0}, {kFirstRecipient + 1, 0}, {kFirstRecipient + 2, 0},
    {kTotalCost, 34},     {kStatusLine, -1},
};

} // namespace

void CloseOnInterrupt(SharedFlag* windowOpen) {
    // Calling again only swaps the watched flag; the handlers stay installed, so later signals are
    // still noted.
    gInterruptFlag.store(windowOpen);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

bool WasInterrupted() {
    return gInterrupted != 0;
}

int InterruptSignal() {
    return gInterrupted;
}

TerminalWindow::TerminalWindow(Kind kind, FaxSession& session, LanguageTable& language,
                               std::ostream& out, bool interactive)
    : kind_(kind), session_(session), language_(language), out_(out), interactive_(interactive) {}

std::string TerminalWindow::label(int controlId) {
    for (const Row& row : kRows) {
        if (row.id == controlId && row.labelString > 0) {
            return Utf16ToUtf8(GetLangString(language_, row.labelString));
        }
    }
    return {};
}

void TerminalWindow::setControlText(int controlId, std::u16string_view text) {
    // The Updating window keeps no table: each non-empty text is printed as a line of its own.
    if (kind_ == Kind::Updating) {
        if (!text.empty()) {
            out_ << Utf16ToUtf8(text) << "\n" << std::flush;
        }
        return;
    }
    auto& slot = controls_[controlId];
    // Unchanged text causes no redraw, so piped output does not repeat lines.
    if (slot == text) {
        return;
    }
    slot = std::u16string(text);
    render(controlId);
}

void TerminalWindow::render(int changedId) {
    auto line = [&](const Row& row) -> std::string {
        const auto it = controls_.find(row.id);
        const std::string value = it == controls_.end() ? std::string() : Utf16ToUtf8(it->second);
        if (row.labelString < 0) {
            return value;
        }
        if (row.labelString == 0) { // a recipient row: the number and its status
            const int i = row.id - kFirstRecipient;
            const auto status = controls_.find(kFirstRecipientStatus + i);
            return "  " + value + "  " +
                   (status == controls_.end() ? std::string() : Utf16ToUtf8(status->second));
        }
        return label(row.id) + " " + value;
    };
    if (!interactive_) {
        // One line per change; a recipient's line when its status is written.
        int id = changedId;
        // A recipient's number prints nothing yet; its line appears when its status arrives. For
        // example, kFirstRecipientStatus + 1 maps to row kFirstRecipient + 1.
        if (id >= kFirstRecipient && id < kFirstRecipient + 3) {
            return;
        }
        if (id >= kFirstRecipientStatus && id < kFirstRecipientStatus + 3) {
            id = kFirstRecipient + (id - kFirstRecipientStatus);
        }
        for (const Row& row : kRows) {
            if (row.id == id && !(row.labelString < 0 && controls_[id].empty())) {
                out_ << line(row) << "\n";
            }
        }
        out_ << std::flush;
        return;
    }
    if (drawnLines_ > 0) {
        // Returns to column 0, moves up over the drawnLines_ table lines and clears to the end of
        // the screen, which erases the bar too.
        out_ << "\r\033[" << drawnLines_ << "A\033[J";
    }
    drawnLines_ = 0;
    for (const Row& row : kRows) {
        const auto it = controls_.find(row.id);
        // drawnLines_ counts only the lines actually printed, so the next redraw moves up exactly
        // that far.
        if (it == controls_.end() && row.labelString == 0) {
            continue;
        }
        out_ << line(row) << "\n";
        ++drawnLines_;
    }
    // Forces drawBar to draw again, since the clear erased the bar.
    barPercent_ = -1;
    drawBar();
    out_ << std::flush;
}

void TerminalWindow::setTitle(std::u16string_view text) {
    out_ << "== " << Utf16ToUtf8(text) << " ==\n" << std::flush;
}

void TerminalWindow::showProgressBar(bool visible) {
    if (barVisible_ && !visible && interactive_ && barPercent_ >= 0) {
        out_ << "\r\033[K" << std::flush;
    }
    barVisible_ = visible;
    barPercent_ = -1;
}

void TerminalWindow::setProgressRange(std::uint32_t maximum, int, std::uint32_t position) {
    barMaximum_ = maximum;
    barPosition_ = position;
    barPercent_ = -1;
    drawBar();
}

void TerminalWindow::stepProgress() {
    ++barPosition_;
    drawBar();
}

void TerminalWindow::drawBar() {
    if (!interactive_ || !barVisible_ || barMaximum_ == 0) {
        return;
    }
    const std::uint32_t position = std::min(barPosition_, barMaximum_);
    // 100ull keeps the product from overflowing 32 bits. For example, position 37 of 80 gives 46%,
    // and 46 * 40 / 100 gives 18 '#' characters.
    const int percent = static_cast<int>(100ull * position / barMaximum_);
    if (percent == barPercent_) {
        return;
    }
    barPercent_ = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    out_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] " << percent << "%"
         << std::flush;
}

void TerminalWindow::setProgressAnimation(bool) {}

void TerminalWindow::end(int result) {
    result_ = result;
    session_.statusWindowOpen.store(0);
}

void TerminalWindow::sendFinished() {
    result_ = 1;
    session_.statusWindowOpen.store(0);
}

bool TerminalWindow::askCredentials(FaxSession& session) {
    // Without a terminal nobody can answer; the flag lets the caller explain how to store the
    // credentials instead.
    if (!::isatty(STDIN_FILENO)) {
        credentialsCancelled_ = true;
        return false;
    }
    const std::string user = ReadLine("User name: ");
    const std::string password = ReadSecretLine("Password: ");
    if (user.empty() || password.empty()) {
        credentialsCancelled_ = true;
        return false;
    }
    session.userName = Utf8ToUtf16(user);
    session.userPassword = Utf8ToUtf16(password);
    return true;
}

} // namespace lumi::cli
