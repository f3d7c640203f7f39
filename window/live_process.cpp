#include "window/live_process.h"

#include <utility>

namespace vexlo {

LiveProcess::LiveProcess(std::function<void()> run, QObject* parent) : QObject(parent), run_(std::move(run)) {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] {
        ++runs_;
        run_();
    });
}

void LiveProcess::Request() {
    if (!timer_.isActive()) timer_.start();
}

void LiveProcess::Cancel() {
    timer_.stop();
}

} // namespace vexlo
