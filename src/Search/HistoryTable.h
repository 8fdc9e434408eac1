// The history table: one counter per (source, target, depth slot).
#pragma once

#include <array>
#include <cstdint>

namespace zandrel {

inline constexpr int histSlots = 20;
inline constexpr int histSize = 64 * 64 * histSlots;  // 81,920 counters

using History = std::array<int32_t, histSize>;

}  // namespace zandrel
