#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumi {

struct FaxSession;

// One recipient as the last status reply gave it: its number and status code ("OK" delivered).
struct RecipientState {
    std::u16string number;
    std::u16string status;
};

// The window that shows the running service work: the "Fax sending" window during a send, the
// "Updating user info" window during an account or address-book operation. The worker calls it
// from its own thread; an implementation hands each call to its window and returns when it is
// done (the desktop windows with blocking queued calls, the terminal directly).
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;

    virtual void setControlText(int controlId, std::u16string_view text) = 0;
    virtual void setTitle(std::u16string_view text) = 0;

    virtual void showProgressBar(bool visible) = 0;
    virtual void setProgressRange(std::uint32_t maximum, int step, std::uint32_t position) = 0;
    virtual void stepProgress() = 0;
    // The waiting animation of the progress bar: started while the service is waited for.
    virtual void setProgressAnimation(bool running) = 0;

    virtual void enableClose() = 0;
    // The document is being sent to the service (from the transfer's start until its reply or its
    // failure). Stopping now may leave the service with the fax while the user is told nothing of
    // it, so a window that a user can close asks first.
    virtual void setUploading(bool /*uploading*/) {}
    // Ends the window with a result (1: ended by the worker).
    virtual void end(int result) = 0;

    // The send has ended (whatever its outcome) and the worker now waits for the window to close.
    // A window without a user to close it (the terminal) closes itself here.
    virtual void sendFinished() {}

    // Every recipient of our fax as the last status reply gave them (not only the three rows the
    // window has), for a summary outside the window.
    virtual void recipientsChanged(const std::vector<RecipientState>& /*recipients*/) {}

    // Whether a send that cannot reach the service waits and tries again until the window is
    // closed. A window someone watches does; the terminal ends the run instead, so that its exit
    // status tells the caller at once.
    virtual bool retriesUnreachableService() const { return true; }

    // The credentials dialog, owned by this window: stores the user name and password it got in
    // the session; false when the user cancelled it.
    virtual bool askCredentials(FaxSession& session) = 0;
};

// Controls of the "Fax sending" window that the send worker writes.
namespace status_control {
inline constexpr int kClose = 2;
inline constexpr int kStatusGroup = 1004;
inline constexpr int kProgressBar = 1013;
inline constexpr int kTransferRow = 1036;
inline constexpr int kValidationRow = 1037;
inline constexpr int kFaxIdRow = 1038;
inline constexpr int kPagesRow = 1039;
inline constexpr int kPrebillingRow = 1040;
inline constexpr int kFirstRecipient = 1042;       // 1042 to 1044
inline constexpr int kFirstRecipientStatus = 1047; // 1047 to 1049
inline constexpr int kTotalCost = 1050;
inline constexpr int kStatusLine = 1051;
} // namespace status_control

// Controls of the "Updating user info" window.
namespace updating_control {
inline constexpr int kStatusLine = 1051;
inline constexpr int kProgressBar = 1013;
inline constexpr int kClose = 1029;
} // namespace updating_control

} // namespace lumi
