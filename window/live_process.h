#pragma once
// Live processing: every change of a setting asks for a Process run, and the runs are coalesced so
// that a slider being dragged never queues up work. A request starts a zero timer; however many
// requests come before the event loop gets back to it, one run follows, with the settings as they
// are then.

#include <QObject>
#include <QTimer>

#include <functional>

namespace vexlo {

class LiveProcess final : public QObject {
    Q_OBJECT

public:
    LiveProcess(std::function<void()> run, QObject* parent);

    // A run on the next turn of the event loop, unless one is already waiting.
    void Request();
    // Drops a waiting run (Live was switched off, or a run happened anyway).
    void Cancel();
    bool Pending() const { return timer_.isActive(); }
    // Runs made so far.
    int Runs() const { return runs_; }

private:
    std::function<void()> run_;
    QTimer timer_;
    int runs_ = 0;
};

} // namespace vexlo
