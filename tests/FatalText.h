// The message of the FatalError that a call raises, for tests of the
// engine's stop messages.
#pragma once

#include <functional>
#include <string>

#include "Struct/Struct.h"

namespace zandrel::testing {

// The message of the FatalError that f raises, or "" when it returns.
inline std::string failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const FatalError& e) {
        return e.what();
    }
    return "";
}

}  // namespace zandrel::testing
