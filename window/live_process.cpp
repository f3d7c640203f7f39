/*
 * Runs conversions on a worker thread while the window's thread keeps handling input. StartRun
 * copies the crop and options into the worker's own state and wakes Serve. Serve runs RunProcess
 * and then queues Finish back onto the window's thread. Finish copies the results into the
 * window's state and replays the display calls it recorded during the run. A run is under way
 * while started_ differs from finished_. again_ holds at most one follow-up run.
 */
#include "window/live_process.h"

#include <utility>

namespace vexlo {

LiveProcess::LiveProcess(ConverterState& state, std::function<ConversionOptions()> options,
                         ProgressReporter& reporter, PreviewDisplay& display, std::function<void()> shown,
                         QObject* parent)
    : QObject(parent), state_(state), options_(std::move(options)), reporter_(reporter), display_(display),
      shown_(std::move(shown)) {
    // A single-shot zero timer folds every request made before the event loop comes back into one
    // run.
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (started_ != finished_)
            again_ = true; // the run under way starts the next when it ends
        else
            StartRun();
    });
}

// The thread exists only after a first run. ending_ is set under the lock so that the wait
// predicate in Serve sees it.
LiveProcess::~LiveProcess() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void LiveProcess::Request() {
    if (started_ != finished_)
        again_ = true;
    else if (!timer_.isActive())
        timer_.start();
}

void LiveProcess::Cancel() {
    timer_.stop();
    again_ = false;
    // A run under way cannot be stopped, so its result is marked to be dropped when it finishes.
    if (started_ != finished_) discard_ = true;
}

void LiveProcess::Settle(const std::function<void()>& runHere) {
    const bool changed = timer_.isActive() || again_;
    if (changed) Cancel(); // the result of the run under way would only be replaced at once
    if (started_ != finished_) {
        WaitForThread();
        // This Finish completes the run here. The Finish queued by Serve later finds finished_
        // equal to started_ and returns.
        Finish(started_);
    }
    // Cancel cleared again_, so Finish started no run of its own, and runHere does the work
    // instead.
    if (changed) runHere();
}

void LiveProcess::ClearPreviews() {
    cleared_ = true;
    shownC64_ = shownFinal_ = shownHires_ = shownOverlay_ = false;
}

void LiveProcess::StartRun() {
    if (!run_) {
        run_ = std::make_unique<ConverterState>();
        run_->Worker.Start(); // the window's thread waits for events: both cores can convert
    }
    if (!thread_.joinable()) thread_ = std::thread([this] { Serve(); });
    run_->SourceCrop = state_.SourceCrop;
    // The options are read on the window's thread before work_ is set under the lock. The worker
    // reads runOptions_ only after taking that lock.
    runOptions_ = options_();
    status_.clear();
    // The previews recorded by the previous run are forgotten, so Finish replays only this run's.
    cleared_ = shownC64_ = shownFinal_ = shownHires_ = shownOverlay_ = false;
    discard_ = false;
    ++started_;
    {
        const std::lock_guard lock(mutex_);
        work_ = true;
        runNumber_ = started_;
    }
    wake_.notify_one();
    emit Started();
}

void LiveProcess::WaitForThread() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !work_; });
}

void LiveProcess::Finish(int run) {
    // A late, queued Finish carries an old run number, or arrives after Settle has already
    // finished the run. Either way it does nothing.
    if (run != started_ || finished_ == started_) return; // finished by Settle already
    finished_ = started_;
    if (!discard_) {
        // What a Process run by hand leaves in the window's state; Preview Only keeps the last full run.
        const ConverterState& from = *run_;
        state_.RedPlane = from.RedPlane;
        state_.GreenPlane = from.GreenPlane;
        state_.BluePlane = from.BluePlane;
        state_.C64ColourPlane = from.C64ColourPlane;
        // With Preview Only, only the four planes above are taken. The saved data stays that of
        // the last full run.
        if (!runOptions_.PreviewOnly) {
            state_.FinalPlane = from.FinalPlane;
            state_.OverlayLayerPlane = from.OverlayLayerPlane;
            state_.HiresLayerPlane = from.HiresLayerPlane;
            state_.Memory = from.Memory;
            state_.RawBuffer = from.RawBuffer;
            state_.TemplateOverlayColour = from.TemplateOverlayColour;
            state_.ConversionReady = from.ConversionReady;
        }
        // The recorded calls are replayed from the window's state, which now holds this run's
        // planes.
        if (cleared_) display_.ClearPreviews();
        if (shownC64_) display_.ShowC64Image(state_.C64ColourPlane);
        if (shownFinal_) display_.ShowFinalImage(state_.FinalPlane);
        if (shownOverlay_) display_.ShowOverlayLayer(state_.OverlayLayerPlane);
        if (shownHires_) display_.ShowHiresLayer(state_.HiresLayerPlane);
        reporter_.SetStatusText(status_);
        reporter_.SetProgress(0);
        ++runs_;
        shown_();
    }
    discard_ = false;
    // A request made during the run starts the next run with the settings as they are now.
    if (again_) {
        again_ = false;
        StartRun();
    }
}

void LiveProcess::Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Setting work_ or ending_ under the mutex is what wakes this wait; spurious wakeups just
        // wait again.
        wake_.wait(lock, [this] { return work_ || ending_; });
        if (ending_) return;
        // The conversion runs without the lock, so WaitForThread and the destructor can take it
        // meanwhile.
        lock.unlock();
        RunProcess(*run_, runOptions_, *this, *this);
        lock.lock();
        work_ = false;
        done_.notify_all();
        // runNumber_ is copied while the lock is held, so Finish is tied to the run that actually
        // ended.
        QMetaObject::invokeMethod(
            this, [this, run = runNumber_] { Finish(run); }, Qt::QueuedConnection);
    }
}

} // namespace vexlo
