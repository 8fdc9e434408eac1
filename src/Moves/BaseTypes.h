// The context interface: what a program running the search supplies to the
// node layer. Called rarely (messages, the clock check every 4096 nodes), so
// an abstract class serves.
#pragma once

#include <cstdint>

#include "Search/AlbetaTypes.h"

namespace zandrel {

// Implementations are immutable and may be shared by several searches; what
// they touch (queues, the change record) is their own concern.
class CtxMon {
public:
    virtual ~CtxMon() = default;

    // Does whatever the program wants with a search message (log it, pass it
    // to the user interface, drop it).
    virtual void informCtx(const SearchMes& message) const = 0;

    // The context's clock in milliseconds, the one isTimeout compares with a
    // search's stoptime. A program whose searches have no time limit never
    // has it called.
    virtual int64_t timeCtx() const = 0;
};

}  // namespace zandrel
