#include "Struct/Queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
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

// The answer of a search follows its progress lines: whatever the reader is
// handling when takeAll starts is done first, the rest is handled by takeAll
// in order, nothing twice, and what comes after takeAll comes after it all.
TEST(Queue, TakeAllHandlesWhatIsLeftAfterTheReadersItem) {
    Queue<int> q;
    std::mutex outMutex;
    std::vector<int> out;
    const auto record = [&](int v) {
        std::lock_guard lock(outMutex);
        out.push_back(v);
    };
    std::thread reader([&] {
        while (q.takeOne([&](int v) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            record(v);
        })) {
        }
    });
    for (int i = 0; i < 200; ++i) q.push(i);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the reader is busy with one
    q.takeAll(record);
    record(-1);
    q.close();
    reader.join();

    ASSERT_EQ(out.size(), 201u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], i);
    EXPECT_EQ(out.back(), -1);
    EXPECT_FALSE(q.takeOne(record));  // closed and empty: no wait
}

// "stop" waits on the cell for the search's answer: the wait ends with the
// update that makes its condition hold, not at the timeout, and it ends at
// the timeout when no update does.
TEST(LockedCell, WaitForEndsWithTheUpdateThatMakesItHold) {
    LockedCell<int> cell(0);
    std::thread writer([&] {
        for (int i = 1; i <= 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            cell.modify([](int v) { return v + 1; });
        }
    });
    EXPECT_TRUE(cell.waitFor([](int v) { return v == 3; }, std::chrono::seconds(60)));
    EXPECT_EQ(cell.read(), 3);
    writer.join();

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(cell.waitFor([](int v) { return v == 4; }, std::chrono::milliseconds(30)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_TRUE(cell.waitFor([](int v) { return v == 3; }, std::chrono::milliseconds(0)));  // holds already
}
