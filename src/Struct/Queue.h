// Thread-safe building blocks of the engine context: an unbounded queue for
// many writers and one reader, and a cell that guards one record with a lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace zandrel {

// Unbounded FIFO queue. Writers never wait for the reader; the reader waits
// while the queue is empty.
template <typename T>
class Queue {
public:
    Queue() = default;
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // Appends one item; never waits for a reader.
    void push(T item) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
    }

    // Removes and returns the oldest item, waiting while there is none.
    T pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !items_.empty(); });
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    // Removes and returns the oldest item, or nothing when the queue is empty.
    std::optional<T> tryPop() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        std::optional<T> item(std::move(items_.front()));
        items_.pop_front();
        return item;
    }

    // The reader's side when another thread may finish its work: waits for an
    // item (false once the queue is closed and empty), takes it unless
    // takeAll took it meanwhile, and runs handle(item) under the handling
    // lock. takeAll holds the same lock, so each item is handled once, here or
    // there, and what takeAll's caller does next comes after all of them.
    template <typename F>
    bool takeOne(F&& handle) {
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return !items_.empty() || closed_; });
            if (items_.empty()) return false;
        }
        std::lock_guard handling(handling_);
        if (std::optional<T> item = tryPop()) std::forward<F>(handle)(std::move(*item));
        return true;
    }

    // Hands every item queued now to handle, in order, on the calling thread.
    // It waits only for an item that the reader is handling at the moment.
    template <typename F>
    void takeAll(F&& handle) {
        std::lock_guard handling(handling_);
        while (std::optional<T> item = tryPop()) handle(std::move(*item));
    }

    // Tells the reader that no more items are coming: popOrClosed drains what
    // is left and then returns nothing. Writers may still push; their items
    // are taken like any other.
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

    // The oldest item, waiting while there is none; nothing once the queue is
    // closed and empty.
    std::optional<T> popOrClosed() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !items_.empty() || closed_; });
        if (items_.empty()) return std::nullopt;
        std::optional<T> item(std::move(items_.front()));
        items_.pop_front();
        return item;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
    std::mutex handling_;  // held while an item taken by takeOne or takeAll is handled
    bool closed_ = false;
};

// One record behind a lock. Readers get a copy; writers replace the record
// by a function of the current one, so concurrent updates never lose one
// another's changes and nobody sees a half-made record.
template <typename T>
class LockedCell {
public:
    explicit LockedCell(T value) : value_(std::move(value)) {}
    LockedCell(const LockedCell&) = delete;
    LockedCell& operator=(const LockedCell&) = delete;

    // The record at the moment of the call, waiting while an update runs.
    T read() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    // Replaces the record by update(record). When update throws, the record
    // stays as it was and the exception reaches the caller. The update must
    // not touch this cell (it would wait for ever) and should do no input or
    // output: the lock is held while it runs.
    template <typename F>
    void modify(F&& update) {
        std::optional<T> old;
        {
            std::lock_guard lock(mutex_);
            T next = std::forward<F>(update)(std::as_const(value_));
            old.emplace(std::exchange(value_, std::move(next)));
        }
        changed_.notify_all();
        // The old record is released outside the lock: dropping the last
        // reference to something it holds (a search thread's handle) may wait.
    }

    // Waits until holds(record) is true or the timeout has passed; true when
    // it holds. holds runs with the lock held, like an update.
    template <typename P, typename Rep, typename Period>
    bool waitFor(P&& holds, std::chrono::duration<Rep, Period> timeout) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return holds(std::as_const(value_)); });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;  // told after every update
    T value_;
};

}  // namespace zandrel
