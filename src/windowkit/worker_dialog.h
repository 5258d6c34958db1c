#pragma once

#include "core/app_context.h"
#include "service/progress_window.h"
#include "windowkit/dialog_template.h"
#include "windowkit/window_worker.h"

#include <QDialog>
#include <QTimer>

class QProgressBar;

namespace lumi {

// A dialog that shows the progress of its worker thread: the worker reaches it through the
// progress-window calls, each served on the dialog's thread, and its bar can run an animation
// that fills it again and again. While it is open it is the session's progress window; the
// previous one comes back when it goes.
class WorkerDialog : public QDialog, public ProgressWindow {
    Q_OBJECT
public:
    void setControlText(int controlId, std::u16string_view text) override;
    void setTitle(std::u16string_view text) override;
    void showProgressBar(bool visible) override;
    void setProgressRange(std::uint32_t maximum, int step, std::uint32_t position) override;
    void stepProgress() override;

protected:
    WorkerDialog(AppContext& context, const DialogTemplate& layout, QWidget* owner,
                 int progressBarId, int animationMs);
    // Derived windows finish the worker in their own destructors, before their members go.
    ~WorkerDialog() override;

    // This window becomes the session's progress window, with its status control and bar.
    void becomeProgressWindow(int progressText, int progressBar);

    void changeEvent(QEvent* event) override;

    AppContext& context_;
    QProgressBar* bar_ = nullptr;
    int step_ = 1;
    QTimer animation_;
    WindowWorker worker_{*this};

private:
    ProgressWindow* previousWindow_ = nullptr;
};

} // namespace lumi
