#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace lumi {

// Turns SIGTERM and SIGINT into a Qt signal delivered by the event loop (a signal handler may
// do little more than write to a pipe).
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or the handlers could not be set up.
    bool installed() const { return notifier_ != nullptr; }

signals:
    void received();

private:
    int readFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace lumi
