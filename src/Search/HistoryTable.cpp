/*
 * Allocates the shared history table, its counters value-initialised to zero.
 */
#include "Search/HistoryTable.h"

namespace zandrel {

std::shared_ptr<History> newHist() { return std::make_shared<History>(); }

}  // namespace zandrel
