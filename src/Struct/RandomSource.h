// The random source of the tuning tools: uniform reals between -1 and 1.
//
// Code that draws takes the source as a parameter, so a test can hand it a
// scripted sequence of draws; the programs pass the process-wide source.
#pragma once

#include <atomic>
#include <cstdint>

namespace zandrel {

// splitmix64: the state advances by splitMixGamma per draw; splitMix64 gives
// the output for the state before the advance.
inline constexpr uint64_t splitMixGamma = 0x9E3779B97F4A7C15ULL;
constexpr uint64_t splitMix64(uint64_t state) {
    uint64_t z = state + splitMixGamma;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

class UniformSource {
public:
    virtual ~UniformSource() = default;
    // One real uniformly distributed over [-1, 1).
    virtual double uniformDraw() = 0;
};

// A splitmix64 generator; each draw advances the state in one atomic step.
class SplitMixSource final : public UniformSource {
public:
    explicit SplitMixSource(uint64_t seed) : state_(seed) {}
    double uniformDraw() override;

private:
    std::atomic<uint64_t> state_;
};

// The process-wide source, seeded from the clock at its first use. No seed
// can be set: every run draws other numbers.
UniformSource& processUniformSource();

}  // namespace zandrel
