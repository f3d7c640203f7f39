/*
 * Shares a loop's items between the caller and one worker thread that sleeps on posted_ between
 * loops; mutex_ guards waiting_, working_ and ending_. Share posts the loop, works on it at once,
 * then takes it back if still untaken or waits for the worker to leave it.
 */
#include "hifli/worker_thread.h"

namespace vexlo {

WorkerThread::WorkerThread() : thread_([this] { Serve(); }) {}

WorkerThread::~WorkerThread() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    posted_.notify_one();
    thread_.join();
}

void WorkerThread::RunItems(Loop& loop, int thread) {
    // Each fetch_add hands an index to one thread only, so no item runs twice.
    for (int index = loop.Next.fetch_add(1); index < loop.Count; index = loop.Next.fetch_add(1))
        loop.Run(loop.Context, index, thread);
}

void WorkerThread::Share(Loop& loop) {
    {
        const std::lock_guard lock(mutex_);
        waiting_ = &loop;
    }
    posted_.notify_one();
    RunItems(loop, 0);
    std::unique_lock lock(mutex_);
    if (waiting_ == &loop) { // never taken: the worker will not see it
        waiting_ = nullptr;
        return;
    }
    // The loop lives on ForEach's stack, so Share must not return while the worker may still touch
    // it.
    finished_.wait(lock, [this] { return !working_; });
}

void WorkerThread::Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        posted_.wait(lock, [this] { return waiting_ != nullptr || ending_; });
        if (ending_) return;
        Loop& loop = *waiting_;
        waiting_ = nullptr;
        working_ = true;
        lock.unlock();
        RunItems(loop, 1);
        lock.lock();
        working_ = false;
        finished_.notify_one();
    }
}

} // namespace vexlo
