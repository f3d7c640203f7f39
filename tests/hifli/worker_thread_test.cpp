// The worker thread that shares a loop with its caller: every item once, the worker's items on
// its own thread (whether it takes the loop at once, late or never), and a later item that waits
// for an earlier one never stalls the loop.

#include "hifli/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vexlo {
namespace {

TEST(WorkerThread, EveryItemOnceOnTheThreadItNames) {
    WorkerThread worker;
    const std::thread::id callerId = std::this_thread::get_id();
    std::thread::id workerId;
    int loopsWithWorkerItems = 0;
    // Many loops of every length, back to back, their items of a few microseconds: a loop the
    // worker takes at once, late or never must not lose or repeat an item, nor run into the next.
    for (int loop = 0; loop < 1000; ++loop) {
        const int count = loop % 41;
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
        std::atomic<bool> workerRan{false};
        bool wrongThread = false;
        worker.ForEach(count, [&](int index, int thread) {
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < std::chrono::microseconds(loop % 7)) {
            }
            runs[static_cast<std::size_t>(index)].fetch_add(1);
            if (thread == 0) {
                wrongThread = wrongThread || std::this_thread::get_id() != callerId;
            } else {
                workerRan = true;
                workerId = std::this_thread::get_id();
            }
        });
        for (int index = 0; index < count; ++index)
            ASSERT_EQ(runs[static_cast<std::size_t>(index)].load(), 1) << loop;
        EXPECT_FALSE(wrongThread);
        if (workerRan) {
            ++loopsWithWorkerItems;
            EXPECT_NE(workerId, callerId);
        }
    }
    EXPECT_GT(loopsWithWorkerItems, 0) << "the worker never took an item";
}

TEST(WorkerThread, ALaterItemMayWaitForAnEarlierOne) {
    WorkerThread worker;
    for (int loop = 0; loop < 500; ++loop) {
        std::atomic<int> firstDone{0};
        int seen = -1;
        worker.ForEach(2, [&](int index, int) {
            if (index == 0) {
                firstDone.store(1, std::memory_order_release);
                firstDone.notify_all();
                return;
            }
            firstDone.wait(0, std::memory_order_acquire);
            seen = firstDone.load();
        });
        ASSERT_EQ(seen, 1);
    }
}

TEST(WorkerThread, WithoutAWorkerTheCallerRunsTheItemsInOrder) {
    std::vector<int> order;
    ForEachItem(nullptr, 5, [&](int index, int thread) {
        EXPECT_EQ(thread, 0);
        order.push_back(index);
    });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));

    SecondThread none;
    EXPECT_EQ(none.Get(), nullptr);
    SecondThread started;
    started.Start();
    ASSERT_NE(started.Get(), nullptr);
    const SecondThread copy = started;
    EXPECT_EQ(copy.Get(), nullptr) << "a copy has no thread of its own";
}

} // namespace
} // namespace vexlo
