#pragma once
// Live processing: every change of a setting asks for a Process run, and the runs are coalesced so
// that a slider being dragged never queues up work. A request starts a zero timer; however many
// requests come before the event loop gets back to it, one run follows, with the settings as they
// are then.
//
// The run goes to a thread of its own, on a converter state of its own with the crop and the options
// copied in, so the window keeps taking input while it converts (a fitted run takes tens of
// milliseconds). When it ends, its result is copied into the window's state and shown as a Process
// by hand shows it; a change that came meanwhile then starts the next run with the settings as they
// are by then. The previews so lag at most one run behind a drag, and the window's state always holds
// a whole run's result: Settle brings it up to the settings shown before a save.

#include "core/converter.h"

#include <QObject>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vexlo {

class LiveProcess final : public QObject, private ProgressReporter, private PreviewDisplay {
    Q_OBJECT

  public:
    // Runs read the crop of `state` (the window's) and the options `options` gives; a finished run's
    // result goes into `state`, its previews onto `display` and its status onto `reporter`, and then
    // `shown` is called.
    LiveProcess(ConverterState& state, std::function<ConversionOptions()> options, ProgressReporter& reporter,
                PreviewDisplay& display, std::function<void()> shown, QObject* parent);
    ~LiveProcess() override;

    // A run on the next turn of the event loop, unless one is already waiting; while one is under
    // way, the next follows when it ends.
    void Request();
    // Drops a waiting run and the result of the one under way (Live was switched off, or a Process
    // by hand replaces them).
    void Cancel();
    // Makes the window's state hold the result of the settings as they are now: waits for the run
    // under way and shows it, and if anything changed since it started, calls `runHere` (a Process
    // by hand) instead of waiting for the next.
    void Settle(const std::function<void()>& runHere);
    // A run waits or is under way.
    bool Pending() const { return timer_.isActive() || again_ || started_ != finished_; }
    // Runs whose result was shown.
    int Runs() const { return runs_; }

  signals:
    // A run went to the thread.
    void Started();

  private:
    // What the run on the thread reports, kept to be shown when it ends.
    void SetStatusText(std::string_view text) override { status_ = text; }
    void RefreshStatus() override {}
    void SetProgress(int) override {}
    void ShowC64Image(const Plane&) override { shownC64_ = true; }
    void ShowFinalImage(const Plane&) override { shownFinal_ = true; }
    void ShowHiresLayer(const Plane&) override { shownHires_ = true; }
    void ShowOverlayLayer(const Plane&) override { shownOverlay_ = true; }
    void ClearPreviews() override;
    bool ShowsTrialPictures() const override { return false; }

    void StartRun();
    void Finish(int run); // on the window's thread, once run number `run` is done
    void WaitForThread();
    void Serve();

    ConverterState& state_;
    std::function<ConversionOptions()> options_;
    ProgressReporter& reporter_;
    PreviewDisplay& display_;
    std::function<void()> shown_;
    QTimer timer_;
    bool again_ = false;   // a request came while a run was under way
    bool discard_ = false; // the run under way is not to be shown
    int started_ = 0, finished_ = 0, runs_ = 0;

    std::unique_ptr<ConverterState> run_; // the thread's, made with the first run
    ConversionOptions runOptions_;
    std::string status_;
    bool cleared_ = false, shownC64_ = false, shownFinal_ = false, shownHires_ = false, shownOverlay_ = false;

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    bool work_ = false, ending_ = false;
    int runNumber_ = 0; // the run the thread works on
    std::thread thread_;
};

} // namespace vexlo
