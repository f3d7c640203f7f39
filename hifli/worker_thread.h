#pragma once
// A second thread for the work of one conversion, beside the thread that runs it: started once (with
// the converter state) and given a share of a loop at a time, so a run starts no thread and takes no
// memory.
//
// ForEach hands out a loop's items in increasing order, one at a time, to whichever of the two
// threads asks next; the caller works on them too and returns once all are done. When the worker is
// late (the machine is busy) the caller does them all and never waits for it to start. So an item
// may wait for an earlier item (which someone already works on), never for a later one. Which thread
// does an item must not change what it makes: each thread has its own scratch (`thread`, 0 for the
// caller and 1 for the worker) and the results are combined in item order.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace vexlo {

class WorkerThread {
  public:
    WorkerThread();
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // item(index, thread) for every index from 0 to count - 1. One caller at a time.
    template <class Item> void ForEach(int count, const Item& item) {
        Loop loop{[](const void* context, int index, int thread) {
                      (*static_cast<const Item*>(context))(index, thread);
                  },
                  &item, count};
        Share(loop);
    }

  private:
    struct Loop {
        void (*Run)(const void* context, int index, int thread);
        const void* Context;
        int Count;
        std::atomic<int> Next{0};
    };

    void Share(Loop& loop);
    static void RunItems(Loop& loop, int thread);
    void Serve();

    std::mutex mutex_;
    std::condition_variable posted_;   // a loop was posted, or the thread is to end
    std::condition_variable finished_; // the worker left the loop it took
    Loop* waiting_ = nullptr;          // posted and not yet taken
    bool working_ = false;             // the worker is in a loop
    bool ending_ = false;
    std::thread thread_;
};

// The worker thread a converter state may own: none until Start, and none in a copy (the thread
// belongs to the state it was started for).
class SecondThread {
  public:
    SecondThread() = default;
    SecondThread(const SecondThread&) {}
    SecondThread& operator=(const SecondThread&) { return *this; }

    // Where the system starts no thread, there is none and the state converts on one.
    void Start() {
        if (thread_) return;
        try {
            thread_ = std::make_unique<WorkerThread>();
        } catch (const std::system_error&) {
        }
    }
    WorkerThread* Get() const { return thread_.get(); }

  private:
    std::unique_ptr<WorkerThread> thread_;
};

// Runs a loop on the worker thread and the caller, or on the caller alone without one.
template <class Item> void ForEachItem(WorkerThread* worker, int count, const Item& item) {
    if (worker != nullptr) {
        worker->ForEach(count, item);
        return;
    }
    for (int index = 0; index < count; ++index)
        item(index, 0);
}

} // namespace vexlo
