#include "Struct/Queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace zandrel;

TEST(Queue, ManyWritersOneReaderKeepEachWritersOrder) {
    constexpr int writers = 4, perWriter = 10000;
    Queue<int> q;
    std::vector<int> seen;
    std::thread reader([&] {
        for (int i = 0; i < writers * perWriter; ++i) seen.push_back(q.pop());
    });
    std::vector<std::thread> ws;
    for (int w = 0; w < writers; ++w)
        ws.emplace_back([&q, w] {
            for (int i = 0; i < perWriter; ++i) q.push(w * perWriter + i);
        });
    for (auto& t : ws) t.join();
    reader.join();

    ASSERT_EQ(seen.size(), size_t{writers * perWriter});
    std::vector<int> next(writers);
    for (int v : seen) {
        const int w = v / perWriter;
        EXPECT_EQ(v % perWriter, next[w]) << "writer " << w << " out of order";
        next[w] = v % perWriter + 1;
    }
    EXPECT_FALSE(q.tryPop().has_value());
}

TEST(Queue, TryPopTakesOldestFirst) {
    Queue<std::string> q;
    EXPECT_FALSE(q.tryPop().has_value());
    q.push("a");
    q.push("b");
    EXPECT_EQ(q.tryPop(), "a");
    EXPECT_EQ(q.pop(), "b");
    EXPECT_FALSE(q.tryPop().has_value());
}

TEST(Queue, CloseLetsTheReaderDrainThenEnd) {
    Queue<int> q;
    std::vector<int> seen;
    std::thread reader([&] {
        while (auto v = q.popOrClosed()) seen.push_back(*v);
    });
    for (int i = 0; i < 1000; ++i) q.push(i);
    q.close();
    reader.join();
    ASSERT_EQ(seen.size(), 1000u);
    EXPECT_EQ(seen.back(), 999);
    EXPECT_FALSE(q.popOrClosed().has_value());  // closed and empty: no wait
}

TEST(Queue, WaitDrainedWaitsForTheReaderToFinishEachItem) {
    Queue<int> q;
    std::atomic<int> handled{0};
    std::thread reader([&] {
        while (auto v = q.popOrClosed()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++handled;
            q.markDone();
        }
    });
    for (int i = 0; i < 50; ++i) q.push(i);
    q.waitDrained();
    EXPECT_EQ(handled.load(), 50);  // not only taken: handled
    q.close();
    reader.join();
    q.waitDrained();  // nothing pending: no wait
}
