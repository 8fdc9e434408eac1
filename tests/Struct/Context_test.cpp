/*
 * Tests a Ctx from several sides: the engine clock, log lines, progress messages, the shared
 * change record and the handle that owns a search thread. Most tests build a context with makeCtx,
 * change its record by passing a function to modifyChg, and look at the outcome through readChg or
 * by emptying a queue with drain. Where an exact text or time is expected, a fixed clock function
 * is passed in place of the real one. The threaded tests force the interesting order of events
 * with promises, flags and joins, so their statements must not be reordered casually.
 */
#include "Struct/Context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "Config/Config.h"

using namespace zandrel;

namespace {

// The values go in by position, so this line depends on the field order of Chg.
// StartRecordAndConfigLookups checks several of them, such as a srchStart of 0 and White to move.
Chg startRecord() { return Chg{defaultGConfig(), false, nullptr, MyState{}, std::nullopt, 0, White}; }

// Without a log the context gets a null log queue, the case in which logInCtx must do nothing. The
// context lives on the heap, so its address stays the same while threads refer to it.
std::unique_ptr<Ctx> makeCtx(bool withLog) {
    return std::make_unique<Ctx>(withLog ? std::make_unique<LogQueue>() : nullptr, WallTime{1700000000, 0}, 0, "",
                                 startRecord());
}

// Takes items until tryPop finds the queue empty, without waiting for more. Producers must
// therefore have finished before the call. Since the items are removed, a later check in the same
// test sees just what was added in between.
template <typename T>
std::vector<T> drain(Queue<T>& q) {
    std::vector<T> items;
    while (auto item = q.tryPop()) items.push_back(std::move(*item));
    return items;
}

// Counts the calls of countingClock across the whole process, so a test has to set it to 0 before
// it relies on the number.
std::atomic<int> clockReads{0};
// The fixed result makes the expected line exact: a "y" logged under "Warn" reads "1500 [Warn]:
// y".
int64_t countingClock() {
    ++clockReads;
    return 1500;
}

}  // namespace

// ---------------------------------------------------------------------------
// Engine clock

TEST(EngineClock, Formula) {
    // 1365100000 s is 2013-04-04 18:26:40 UTC and 1700000000 s is
    // 2023-11-14 22:13:20 UTC (date -u -d @<seconds>).
    struct Case {
        // Seconds since the Unix epoch plus picoseconds within that second. A millisecond is
        // 1'000'000'000 ps, so 647'000'000'000 ps add 647 ms.
        WallTime wall;
        // Milliseconds since second 1365100000, negative before it. For 1700000000 s that is
        // 334900000 s, hence 334900000000 ms.
        int64_t ms;
    } cases[] = {
        {{1365100000, 0}, 0},
        {{1365100000, 999'999'999'999}, 999},  // the sub-second part is truncated
        {{1365100001, 500'000'000'000}, 1500},
        {{1365099999, 0}, -1000},
        {{1365100000 + 2147483, 647'000'000'000}, 2147483647},
        {{1365100000 + 2147483, 648'000'000'000}, 2147483648},  // no 32-bit wrap
        {{1700000000, 0}, 334900000000},
        {{1700000000, 1'296'000'000'000 - 1'000'000'000'000}, 334900000296},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engineClockAt(c.wall), c.ms) << c.wall.seconds << " s " << c.wall.picoseconds << " ps";
    // Compiles only while engineClockAt can be evaluated at compile time.
    static_assert(engineClockAt({1365100000, 0}) == 0);
}

TEST(EngineClock, ReadsTheSystemClockAndNeverGoesBack) {
    // Read once before and once after wallClockNow, so the two values bracket the reading under
    // test without assuming how long it took.
    const auto sysSeconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const int64_t before = sysSeconds();
    const WallTime w = wallClockNow();
    const int64_t after = sysSeconds();
    // The second of slack on either side keeps the test from depending on both readings being
    // rounded to seconds in the same way.
    EXPECT_GE(w.seconds, before - 1);
    EXPECT_LE(w.seconds, after + 1);
    EXPECT_GE(w.picoseconds, 0);
    EXPECT_LT(w.picoseconds, 1'000'000'000'000);

    // Starting from the converted wall clock ties the two functions together: engineClockMs must
    // use the same zero point and continue from here.
    int64_t last = engineClockAt(w);
    EXPECT_GT(last, int64_t{INT32_MAX});  // today's clock is far past 32 bits
    for (int i = 0; i < 10000; ++i) {
        const int64_t now = engineClockMs();
        // Equal values are fine, because many iterations fall within one millisecond. The
        // assertion ends the test at the first step back instead of reporting thousands of
        // failures.
        ASSERT_GE(now, last);
        last = now;
    }
}

// ---------------------------------------------------------------------------
// Log lines

TEST(LogLine, Format) {
    // The line is the clock value, the category in brackets, a colon, a space and the text. An
    // empty category or text leaves the punctuation in place, and blanks, tabs and brackets in the
    // text pass through unchanged.
    struct Case {
        ClockFn clock;
        const char* category;
        const char* text;
        const char* line;
    } cases[] = {
        {[] { return int64_t{1500}; }, "Info", "Logger started", "1500 [Info]: Logger started"},
        {[] { return int64_t{-1000}; }, "Info", "Logger started", "-1000 [Info]: Logger started"},
        {[] { return int64_t{1500}; }, "", "", "1500 []: "},
        {[] { return int64_t{334900001296}; }, "Input", " go  [x]: \ty ", "334900001296 [Input]:  go  [x]: \ty "},
    };
    for (const auto& c : cases) {
        // A new queue for each case, so that comparing with a one-element vector also proves that
        // exactly one line was written.
        LogQueue q;
        ctxLog(&q, c.category, c.text, c.clock);
        EXPECT_EQ(drain(q), std::vector<std::string>{c.line});
    }
}

TEST(LogLine, WithoutQueueNothingHappensAndNoClockIsRead) {
    clockReads = 0;
    ctxLog(nullptr, "Info", "x", countingClock);
    // This context has a null logQueue, so logInCtx takes the same path as the direct call with a
    // null queue above.
    auto ctx = makeCtx(false);
    logInCtx("Warn", "y", *ctx, countingClock);
    EXPECT_EQ(clockReads, 0);
    EXPECT_TRUE(drain(ctx->outQueue).empty());
    EXPECT_TRUE(drain(ctx->infoQueue).empty());

    // The counterpart with a queue: one read of the clock here shows that the zero above came from
    // the missing queue and not from a clock that is ignored.
    auto logged = makeCtx(true);
    logInCtx("Warn", "y", *logged, countingClock);
    EXPECT_EQ(clockReads, 1);
    EXPECT_EQ(drain(*logged->logQueue), std::vector<std::string>{"1500 [Warn]: y"});
}

// Lines of different threads may interleave freely; only the order within each thread is checked.
TEST(LogLine, LinesOfOneThreadKeepTheirOrder) {
    LogQueue q;
    std::vector<std::thread> ts;
    for (int t = 0; t < 3; ++t)
        ts.emplace_back([&q, t] {
            for (int i = 0; i < 200; ++i) ctxLog(&q, "T" + std::to_string(t), std::to_string(i));
        });
    // The joins must come before drain, which would stop early if it found the queue empty for a
    // moment.
    for (auto& t : ts) t.join();
    // The next number expected from each thread, indexed by the digit in its category.
    int next[3] = {};
    for (const auto& line : drain(q)) {
        // The clock value in front varies in length, so positions are counted from this marker. In
        // "1500 [T0]: 5" it is found at 4, the thread digit is at 4 + 3 = 7 and the text starts at
        // 4 + 7 = 11. This holds only for one-digit thread numbers.
        const auto open = line.find(" [T");
        ASSERT_NE(open, std::string::npos) << line;
        const int t = line[open + 3] - '0';
        EXPECT_EQ(line.substr(open + 7), std::to_string(next[t]++)) << line;
    }
    // The order check alone would pass if the last lines of a thread were lost; the total of 3 *
    // 200 rules that out.
    EXPECT_EQ(next[0] + next[1] + next[2], 600);
}

// ---------------------------------------------------------------------------
// Progress messages

TEST(InfoToGui, FieldReadersAndSelectorFailures) {
    // Squares count from a1 = 0 along the ranks: 12 is 1 * 8 + 4, which is e2, and 28 is e4.
    const std::vector<Move> pv = {makeNormalMove(12, 28), makeNormalMove(52, 36)};
    // One message for each alternative, in the order of the variant, so that the array index is
    // also the ordinal. The loop below asserts this.
    const InfoToGui messages[] = {
        Info{7, 1296, 5000000000LL, pv, -35}, InfoB{pv, 19990}, InfoD{9},
        InfoCM{makeNormalMove(6, 21), 3},     InfoS{"hello"},
    };
    // For each reader: the alternatives (by ordinal) that have the field and
    // the value read from each message, as text.
    struct Reader {
        // Serves as the key into the expected values and as the end of the error text, so it must
        // match the reader's name exactly.
        const char* name;
        std::vector<size_t> has;
        std::function<std::string(const InfoToGui&)> read;
    };
    const auto moves = [](const std::vector<Move>& ms) { return showMoveList(ms); };
    const Reader readers[] = {
        {"infoDepth", {0, 2}, [](const InfoToGui& m) { return std::to_string(infoDepth(m)); }},
        {"infoTime", {0}, [](const InfoToGui& m) { return std::to_string(infoTime(m)); }},
        {"infoNodes", {0}, [](const InfoToGui& m) { return std::to_string(infoNodes(m)); }},
        {"infoPv", {0, 1}, [&](const InfoToGui& m) { return moves(infoPv(m)); }},
        {"infoScore", {0, 1}, [](const InfoToGui& m) { return std::to_string(infoScore(m)); }},
        {"infoMove", {3}, [](const InfoToGui& m) { return showMove(infoMove(m)); }},
        {"infoCurMove", {3}, [](const InfoToGui& m) { return std::to_string(infoCurMove(m)); }},
        {"infoString", {4}, [](const InfoToGui& m) { return infoString(m); }},
    };
    // Keyed by reader name and ordinal. Each ordinal in a reader's "has" list needs an entry here,
    // since at() throws for a missing key.
    const std::map<std::pair<std::string, size_t>, std::string> expected = {
        {{"infoDepth", 0}, "7"},          {{"infoDepth", 2}, "9"},        {{"infoTime", 0}, "1296"},
        {{"infoNodes", 0}, "5000000000"}, {{"infoPv", 0}, "[e2e4,e7e5]"}, {{"infoPv", 1}, "[e2e4,e7e5]"},
        {{"infoScore", 0}, "-35"},        {{"infoScore", 1}, "19990"},    {{"infoMove", 3}, "g1f3"},
        {{"infoCurMove", 3}, "3"},        {{"infoString", 4}, "hello"},
    };
    for (const auto& r : readers) {
        for (size_t alt = 0; alt < std::size(messages); ++alt) {
            ASSERT_EQ(messages[alt].index(), alt);
            const bool has = std::find(r.has.begin(), r.has.end(), alt) != r.has.end();
            if (has) {
                EXPECT_EQ(r.read(messages[alt]), expected.at({r.name, alt})) << r.name << " of " << alt;
                continue;
            }
            // The alternative lacks this field, so the reader has to throw a FatalError that names
            // it.
            try {
                r.read(messages[alt]);
                ADD_FAILURE() << r.name << " read from alternative " << alt;
            } catch (const FatalError& e) {
                EXPECT_EQ(e.what(), std::string("No match in record selector ") + r.name);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Change record

TEST(ChangeRecord, StartRecordAndConfigLookups) {
    auto ctx = makeCtx(true);
    const Chg c = readChg(*ctx);
    EXPECT_FALSE(c.working);
    EXPECT_EQ(c.compThread, nullptr);
    EXPECT_FALSE(c.lastBest.has_value());
    EXPECT_EQ(c.srchStart, 0);
    EXPECT_EQ(c.toMove, White);
    // The default of 0 is ignored because the configuration has the key; the unknown key on the
    // next line falls back to its default of -7.
    EXPECT_EQ(ctxIParam("maxDepth", 0, *ctx), 20);
    EXPECT_EQ(ctxIParam("noSuchKey", -7, *ctx), -7);
    EXPECT_EQ(readChgConfig(*ctx).getIParamDef("ttSize", 0), 524288);

    // The function receives the record by value and returns its replacement. Returning r is what
    // carries the change into the context.
    modifyChg(
        [](Chg r) {
            r.config = r.config.setIParam("maxDepth", 5);
            return r;
        },
        *ctx);
    EXPECT_EQ(ctxIParam("maxDepth", 0, *ctx), 5);
}

TEST(ChangeRecord, ConcurrentUpdatesLoseNothing) {
    auto ctx = makeCtx(false);
    modifyChg(
        [](Chg r) {
            r.srchStart = 334900000000;
            return r;
        },
        *ctx);
    // Each increment reads and writes within one modifyChg call. If two calls could overlap, both
    // might start from the same value and the total would fall short of 334900000000 + 2 * 1000.
    const auto bump = [&] {
        for (int i = 0; i < 1000; ++i)
            modifyChg(
                [](Chg r) {
                    ++r.srchStart;
                    return r;
                },
                *ctx);
    };
    std::thread a(bump), b(bump);
    a.join();
    b.join();
    EXPECT_EQ(readChg(*ctx).srchStart, 334900002000);
}

TEST(ChangeRecord, FailingUpdateLeavesTheRecord) {
    auto ctx = makeCtx(false);
    modifyChg(
        [](Chg r) {
            r.srchStart = 42;
            r.lastBest = Info{3, 40, 900, {makeNormalMove(12, 28)}, 17};
            return r;
        },
        *ctx);
    // A type local to this test, so the handler below can only catch what the update itself threw.
    struct UpdateFailed : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    try {
        modifyChg(
            [](Chg r) -> Chg {
                // The fields are changed before the throw on purpose: the changes reach only the
                // function's own copy, and the record must keep 42 and false.
                r.srchStart = 99;
                r.working = true;
                throw UpdateFailed("update failed");
            },
            *ctx);
        FAIL() << "the failure did not reach the caller";
    } catch (const UpdateFailed& e) {
        EXPECT_STREQ(e.what(), "update failed");
    }
    Chg after = readChg(*ctx);
    EXPECT_EQ(after.srchStart, 42);
    EXPECT_FALSE(after.working);
    EXPECT_EQ(after.lastBest, (Info{3, 40, 900, {makeNormalMove(12, 28)}, 17}));
    // The lock was released: the cell still takes updates.
    modifyChg(
        [](Chg r) {
            ++r.srchStart;
            return r;
        },
        *ctx);
    EXPECT_EQ(readChg(*ctx).srchStart, 43);
}

TEST(ChangeRecord, ReaderWaitsForARunningUpdate) {
    auto ctx = makeCtx(false);
    // entered reports that the update is running, and release holds it there until the reader has
    // had its chance.
    std::promise<void> entered, release;
    auto releaseSeen = release.get_future().share();
    std::thread writer([&] {
        modifyChg(
            [&](Chg r) {
                // A promise can be set only once, so this also requires that modifyChg runs the
                // function a single time.
                entered.set_value();
                releaseSeen.wait();
                r.srchStart = 7;
                return r;
            },
            *ctx);
    });
    // Without this wait the reader could reach the record before the update starts and see the old
    // value.
    entered.get_future().wait();
    std::atomic<bool> readDone{false};
    // Not atomic, so it may be read only after the reader has been joined.
    int64_t seen = -1;
    std::thread reader([&] {
        seen = readChg(*ctx).srchStart;
        readDone = true;
    });
    // Give the reader time to get to the lock; it must still be waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(readDone);
    release.set_value();
    writer.join();
    reader.join();
    EXPECT_EQ(seen, 7);
}

// ---------------------------------------------------------------------------
// Search handle

TEST(SearchHandle, LastHolderStopsAndJoins) {
    std::atomic<bool> finished{false};
    auto h = std::make_shared<SearchHandle>();
    // The thread gets a reference to the stop flag and no shared_ptr, which leaves h as the only
    // holder. The reference stays valid because the handle joins the thread before it goes away.
    h->thread = std::thread([&finished, &stop = h->stop] {
        while (!stop) std::this_thread::yield();
        finished = true;
    });
    h.reset();
    // The loop ends only once the flag is set, and a true value here shows that reset waited for
    // the thread to finish.
    EXPECT_TRUE(finished);
}

TEST(SearchHandle, DroppedOnItsOwnThread) {
    auto h = std::make_shared<SearchHandle>();
    std::promise<void> go, done;
    auto goSeen = go.get_future();
    auto doneSeen = done.get_future();
    // The handle owns the thread and the thread's function holds the handle, a cycle that only
    // keep.reset() breaks. The promise and future are moved in because the detached thread may
    // still use them when the test's locals are gone.
    h->thread = std::thread([keep = h, goSeen = std::move(goSeen), done = std::move(done)]() mutable {
        goSeen.wait();
        keep.reset();  // the last reference: must detach, not join itself
        done.set_value();
    });
    // Must come before go.set_value(), so that the thread's copy is the last reference when it is
    // dropped.
    h.reset();
    go.set_value();
    // A detached thread cannot be joined; this wait is how the test learns that dropping the
    // handle returned.
    doneSeen.wait();
}

// Clearing the handle from the record joins the search outside the lock, so
// a search that is waiting for the record does not deadlock its own stop.
TEST(SearchHandle, ClearingTheRecordStopsASearchThatReadsIt) {
    // The thread's own copy of the record can be the last holder of the
    // handle, which then detaches and is gone while the test may end: the
    // thread shares what it uses and reaches its stop flag only through a
    // handle it holds.
    const std::shared_ptr<Ctx> ctx = makeCtx(false);
    const auto reads = std::make_shared<std::atomic<int>>(0);
    auto h = std::make_shared<SearchHandle>();
    // A weak reference, because a shared one would keep the handle alive for as long as its own
    // thread runs, and clearing the record would then stop nothing.
    h->thread = std::thread([ctx, reads, handle = std::weak_ptr<SearchHandle>(h)] {
        for (;;) {
            // held ends with the if statement, so the thread owns no handle through it while it
            // reads the record.
            if (const auto held = handle.lock(); !held || held->stopRequested()) return;
            readChg(*ctx);
            ++*reads;
        }
    });
    modifyChg(
        [h](Chg r) {
            r.working = true;
            r.compThread = h;
            return r;
        },
        *ctx);
    h.reset();  // the record holds the only reference now
    while (*reads < 10) std::this_thread::yield();

    // Runs on another thread so that the test can put a time limit on it.
    auto cleared = std::async(std::launch::async, [&] {
        modifyChg(
            [](Chg r) {
                r.working = false;
                r.compThread = nullptr;
                // Long enough for the search to be waiting for the record.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return r;
            },
            *ctx);
    });
    // A future from std::async waits for its task when destroyed, so an ordinary test failure
    // would hang here as well. Aborting ends the process with a message.
    if (cleared.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
        std::fputs("deadlock: the search was joined while the record was locked\n", stderr);
        std::abort();
    }
    EXPECT_EQ(readChg(*ctx).compThread, nullptr);
}

// ---------------------------------------------------------------------------
// Reporting operations

TEST(Reporting, EachOperationAppendsOneItemToItsQueue) {
    auto ctx = makeCtx(true);
    modifyChg(
        [](Chg r) {
            r.srchStart = 334900000000;
            return r;
        },
        *ctx);
    const std::vector<Move> pv = {makeNormalMove(12, 28)};

    // The elapsed time is the clock value less srchStart: 334900001296 - 334900000000 = 1296. The
    // arguments start with the score, whereas Info starts with the depth and ends with the score.
    informBest(-120, 6, 5000000000LL, pv, *ctx, [] { return int64_t{334900001296}; });
    EXPECT_EQ(drain(ctx->infoQueue), (std::vector<InfoToGui>{Info{6, 1296, 5000000000LL, pv, -120}}));

    informDepth(4, *ctx);
    EXPECT_EQ(drain(ctx->infoQueue), std::vector<InfoToGui>{InfoD{4}});
    informCurMove(makeNormalMove(6, 21), 2, *ctx);
    EXPECT_EQ(drain(ctx->infoQueue), std::vector<InfoToGui>{(InfoCM{makeNormalMove(6, 21), 2})});
    informString("text for the GUI", *ctx);
    EXPECT_EQ(drain(ctx->infoQueue), std::vector<InfoToGui>{InfoS{"text for the GUI"}});

    EXPECT_TRUE(drain(*ctx->logQueue).empty());
    EXPECT_TRUE(drain(ctx->outQueue).empty());
    EXPECT_EQ(readChg(*ctx).srchStart, 334900000000);  // informBest changes no record
}

TEST(Reporting, InformBestWithTheRealClock) {
    auto ctx = makeCtx(false);
    const int64_t start = engineClockMs();
    modifyChg(
        [start](Chg r) {
            r.srchStart = start;
            return r;
        },
        *ctx);
    informBest(0, 1, 1, {}, *ctx);
    const int64_t elapsed = infoTime(ctx->infoQueue.pop());
    EXPECT_GE(elapsed, 0);
    // The wide limit allows for a slow machine, yet still catches a srchStart that is not
    // subtracted, since the bare clock value is far above it.
    EXPECT_LT(elapsed, 10000);
}
