// A random source that hands out a fixed list of draws, for tests of code
// that draws: running out of draws is a test failure, not a wrap-around.
#pragma once

#include <stdexcept>
#include <vector>

#include "Struct/RandomSource.h"

namespace zandrel::testing {

class ScriptedSource final : public UniformSource {
public:
    explicit ScriptedSource(std::vector<double> draws) : draws_(std::move(draws)) {}

    double uniformDraw() override {
        if (next_ >= draws_.size()) throw std::logic_error("ScriptedSource: no draws left");
        return draws_[next_++];
    }
    size_t used() const { return next_; }

private:
    std::vector<double> draws_;
    size_t next_ = 0;
};

}  // namespace zandrel::testing
