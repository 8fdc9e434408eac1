#include "Hash/TransTab.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include <sys/mman.h>

namespace zandrel {

namespace {

void* callocBlock(std::size_t count, std::size_t size) { return std::calloc(count, size); }

constexpr std::uintptr_t largePageBytes = std::uintptr_t{1} << 21;
constexpr uint64_t smallPageBytes = 4096;

}  // namespace

TransTab::TransTab(uint64_t entries, Allocator alloc) {
    if (entries < cacheMinEntries || !std::has_single_bit(entries))
        fatal("TransTab: entries must be a power of two of at least 262144");
    // Spare room lets the block start on a boundary whatever the allocator's
    // own alignment: one cell for a 64-byte boundary, and with the built-in
    // allocator a whole large page, so that the block (a multiple of 4 MiB)
    // can be backed by large pages: a probe then rarely misses the address
    // translation cache as well as the data cache. The cell count is checked
    // against size_t here, so neither the narrowing nor the allocator's
    // product can wrap.
    const uint64_t cells = entries / cacheCellEntries;
    const uint64_t spare = alloc ? 1 : largePageBytes / cacheCellBytes;
    if (cells >= SIZE_MAX / cacheCellBytes - spare) throw OutOfMemoryError();
    raw_ = (alloc ? alloc : callocBlock)(static_cast<std::size_t>(cells + spare), cacheCellBytes);
    if (raw_ == nullptr) throw OutOfMemoryError();
    const std::uintptr_t boundary = alloc ? cacheCellBytes : largePageBytes;
    const auto start = reinterpret_cast<std::uintptr_t>(raw_);
    const std::uintptr_t aligned = (start + boundary - 1) & ~(boundary - 1);
#ifdef MADV_HUGEPAGE
    // Only a request: where the system declines, the block stays as it is.
    if (!alloc)
        madvise(reinterpret_cast<void*>(aligned), static_cast<std::size_t>(cells) * cacheCellBytes, MADV_HUGEPAGE);
#endif
    // Every page is touched now, at start-up, so that the system backs the
    // block before any search runs: a search that touched a large page first
    // would wait while the system finds and clears one, on a busy machine for
    // as long as a fast control's whole move.
    volatile unsigned char* const bytes = reinterpret_cast<unsigned char*>(aligned);
    for (uint64_t at = 0; at < cells * cacheCellBytes; at += smallPageBytes) bytes[at] = 0;
    handle_ = Cache{reinterpret_cast<PCacheEn*>(aligned), entries - 1, (entries - 1) & ~uint64_t{3}, ~(entries - 1), 0};
}

TransTab::~TransTab() { std::free(raw_); }

TransTab::TransTab(TransTab&& other) noexcept
    : raw_(std::exchange(other.raw_, nullptr)), handle_(std::exchange(other.handle_, Cache{})) {}

TransTab& TransTab::operator=(TransTab&& other) noexcept {
    if (this != &other) {
        std::free(raw_);
        raw_ = std::exchange(other.raw_, nullptr);
        handle_ = std::exchange(other.handle_, Cache{});
    }
    return *this;
}

uint64_t cacheEntries(std::optional<int32_t> ttSize) {
    if (!ttSize || *ttSize < 1) return cacheMinEntries;
    const uint64_t p = std::bit_floor(static_cast<uint64_t>(*ttSize));
    return p < cacheMinEntries ? cacheMinEntries : p;
}

TransTab newCache(const GConfig& config, TransTab::Allocator alloc) {
    return TransTab(cacheEntries(config.getIParam("ttSize")), alloc);
}

}  // namespace zandrel
