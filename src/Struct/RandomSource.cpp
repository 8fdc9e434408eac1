#include "Struct/RandomSource.h"

#include <chrono>

namespace zandrel {

double SplitMixSource::uniformDraw() {
    const uint64_t z = splitMix64(state_.fetch_add(splitMixGamma, std::memory_order_relaxed));
    // 53 random bits: k * 2^-52 - 1 for k in 0 .. 2^53 - 1, every value exact.
    return static_cast<double>(z >> 11) * 0x1.0p-52 - 1.0;
}

UniformSource& processUniformSource() {
    static SplitMixSource source(static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    return source;
}

}  // namespace zandrel
