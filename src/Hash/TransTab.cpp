#include "Hash/TransTab.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace zandrel {

namespace {

void* callocBlock(std::size_t count, std::size_t size) { return std::calloc(count, size); }

}  // namespace

TransTab::TransTab(uint64_t entries, Allocator alloc) {
    if (entries < cacheMinEntries || !std::has_single_bit(entries))
        fatal("TransTab: entries must be a power of two of at least 262144");
    // One spare cell lets the block start on a 64-byte boundary whatever the
    // allocator's own alignment. The cell count is checked against size_t
    // here, so neither the narrowing nor the allocator's product can wrap.
    const uint64_t cells = entries / cacheCellEntries;
    if (cells >= SIZE_MAX / cacheCellBytes) throw OutOfMemoryError();
    raw_ = (alloc ? alloc : callocBlock)(static_cast<std::size_t>(cells) + 1, cacheCellBytes);
    if (raw_ == nullptr) throw OutOfMemoryError();
    const auto start = reinterpret_cast<std::uintptr_t>(raw_);
    const std::uintptr_t aligned = (start + cacheCellBytes - 1) & ~std::uintptr_t{cacheCellBytes - 1};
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
