/*
 * Keeps settings in two shared tables that are not changed once built: a setter returns a new
 * configuration and leaves the old one as it was. Loading hands back the one built-in set of
 * defaults, from which setters can derive others.
 */
#include "Config/Config.h"

#include "Struct/Struct.h"

namespace zandrel {

std::shared_ptr<const Config> MConfig::loadConfig(const std::string&) const { return defaultMConfig(); }

std::shared_ptr<const Config> MConfig::setIParam(const std::string& key, int32_t value) const {
    // Other configurations may hold this same table, so the change goes into a copy; the text
    // table is shared as it is.
    auto table = std::make_shared<ITable>(*mcIParams);
    (*table)[key] = value;
    return std::make_shared<const MConfig>(std::move(table), mcSParams);
}

std::optional<int32_t> MConfig::getIParam(const std::string& key) const { return lookupByName(key, *mcIParams); }

std::shared_ptr<const Config> MConfig::setSParam(const std::string& key, const std::string& value) const {
    auto table = std::make_shared<STable>(*mcSParams);
    (*table)[key] = value;
    return std::make_shared<const MConfig>(mcIParams, std::move(table));
}

std::optional<std::string> MConfig::getSParam(const std::string& key) const { return lookupByName(key, *mcSParams); }

int32_t intPower(int32_t base, int64_t exponent) {
    if (exponent < 0) fatal("Negative exponent");
    // Unsigned arithmetic keeps the low 32 bits of every product without
    // relying on signed overflow.
    uint32_t result = 1, x = static_cast<uint32_t>(base);
    // Square-and-multiply: for 2^19, bits 0, 1 and 4 are set, so result goes 2, 8, 524288.
    // Exponent 0 gives 1.
    while (exponent > 0) {
        if (exponent & 1) result *= x;
        x *= x;
        exponent >>= 1;
    }
    return static_cast<int32_t>(result);
}

const std::shared_ptr<const MConfig>& defaultMConfig() {
    // Built once, on the first call, even if several threads arrive together; later calls return
    // the same object.
    static const std::shared_ptr<const MConfig> defaults = [] {
        auto ints = std::make_shared<MConfig::ITable>();
        const std::pair<const char*, int32_t> intDefaults[] = {
            {"logLevel", 0},  {"ttSize", intPower(2, 19)}, {"ttWindow", 0}, {"firstDepth", 1}, {"maxDepth", 20},
            {"graceMs", 200},
        };
        for (const auto& [k, v] : intDefaults) (*ints)[k] = v;
        auto texts = std::make_shared<MConfig::STable>();
        (*texts)["evalParamsFile"] = "evalParams";
        return std::make_shared<const MConfig>(std::move(ints), std::move(texts));
    }();
    return defaults;
}

GConfig defaultGConfig() { return GConfig(defaultMConfig()); }

}  // namespace zandrel
