// The terminal's sending-status window: one line per change when not at a terminal, the status
// table and upload bar in place at a terminal, and closing itself when the send has ended.

#include "cli/terminal_window.h"
#include "platform/unicode.h"
#include "service_fixture.h"

#include <sstream>

namespace lumi::test {
namespace {

using namespace status_control;
using TerminalWindowTest = ServiceTest;

TEST_F(TerminalWindowTest, LinePerChangeWhenNotAtATerminal) {
    std::ostringstream out;
    cli::TerminalWindow w(cli::TerminalWindow::Kind::Sending, session_, table_, out, false);
    w.setControlText(kFaxIdRow, u"F7");
    w.setControlText(kFaxIdRow, u"F7"); // unchanged: nothing
    w.setControlText(kFirstRecipient, u"+15550001");
    w.setControlText(kFirstRecipientStatus, Lang(41));
    w.setControlText(kStatusLine, u"");
    EXPECT_EQ(out.str(),
              Utf16ToUtf8(Lang(29)) + " F7\n  +15550001  " + Utf16ToUtf8(Lang(41)) + "\n");
}

TEST_F(TerminalWindowTest, TableAndUploadBarAtATerminal) {
    std::ostringstream out;
    cli::TerminalWindow w(cli::TerminalWindow::Kind::Sending, session_, table_, out, true);
    w.setControlText(kValidationRow, Lang(35));
    w.showProgressBar(true);
    w.setProgressRange(200, 1, 0);
    for (int i = 0; i < 100; ++i) {
        w.stepProgress();
    }
    EXPECT_NE(out.str().find("] 50%"), std::string::npos);
    EXPECT_EQ(out.str().find("] 51%"), std::string::npos);
    w.setControlText(kTransferRow, Lang(35));
    EXPECT_NE(out.str().find("\r\033[7A\033[J"), std::string::npos); // the table redrawn in place
}

TEST_F(TerminalWindowTest, ClosesItselfWhenTheSendHasEnded) {
    std::ostringstream out;
    cli::TerminalWindow w(cli::TerminalWindow::Kind::Sending, session_, table_, out, false);
    session_.statusWindowOpen.store(1);
    w.enableClose(); // Close is enabled during polling too: the window stays
    EXPECT_TRUE(session_.statusWindowOpen);
    w.sendFinished();
    EXPECT_FALSE(session_.statusWindowOpen);
    EXPECT_EQ(w.result(), 1);
}

} // namespace
} // namespace lumi::test
