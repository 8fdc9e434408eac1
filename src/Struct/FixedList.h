// A list with a fixed capacity that lives on the stack: the move generators
// and move lists fill these instead of allocating.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Struct/Struct.h"

namespace zandrel {

template <typename T, int Capacity>
class FixedList {
public:
    static constexpr int capacity = Capacity;

    // A full list stops with a message instead of writing past its end; no
    // position with at most sixteen pieces a side comes near the capacity.
    void push(const T& x) {
        if (size_ >= Capacity) [[unlikely]]
            fatal("FixedList: capacity exceeded");
        items_[size_++] = x;
    }
    void clear() { size_ = 0; }
    void resize(int n) { size_ = n; }

    int size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* begin() { return items_.data(); }
    T* end() { return items_.data() + size_; }
    const T* begin() const { return items_.data(); }
    const T* end() const { return items_.data() + size_; }
    T& operator[](int i) { return items_[i]; }
    const T& operator[](int i) const { return items_[i]; }
    std::vector<T> toVector() const { return {begin(), end()}; }

private:
    int size_ = 0;
    std::array<T, Capacity> items_;
};

}  // namespace zandrel
