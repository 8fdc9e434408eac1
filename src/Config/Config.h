// The one configuration implementation: two tables keyed by name, one of
// integers and one of texts, and the built-in defaults every program runs with.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Config/ConfigClass.h"

namespace zandrel {

class MConfig : public Config {
public:
    using ITable = std::map<std::string, int32_t>;
    using STable = std::map<std::string, std::string>;

    MConfig() = default;
    MConfig(std::shared_ptr<const ITable> ip, std::shared_ptr<const STable> sp)
        : mcIParams(std::move(ip)), mcSParams(std::move(sp)) {}

    // Ignores its source and yields the built-in defaults.
    std::shared_ptr<const Config> loadConfig(const std::string& source) const override;
    std::shared_ptr<const Config> setIParam(const std::string& key, int32_t value) const override;
    std::optional<int32_t> getIParam(const std::string& key) const override;
    std::shared_ptr<const Config> setSParam(const std::string& key, const std::string& value) const override;
    std::optional<std::string> getSParam(const std::string& key) const override;

    // The tables are shared between a configuration and those made from it.
    std::shared_ptr<const ITable> mcIParams = std::make_shared<const ITable>();
    std::shared_ptr<const STable> mcSParams = std::make_shared<const STable>();
};

// Exact-key lookup in a table keyed by text.
template <typename V>
std::optional<V> lookupByName(const std::string& key, const std::map<std::string, V>& table) {
    auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// base^exponent with 32-bit wrap-around; a negative exponent stops with
// "Negative exponent".
int32_t intPower(int32_t base, int64_t exponent);

// "logLevel" 0, "ttSize" 2^19, "ttWindow" 0, "firstDepth" 1, "maxDepth" 20,
// "graceMs" 200 and the text "evalParamsFile" = "evalParams".
const std::shared_ptr<const MConfig>& defaultMConfig();
GConfig defaultGConfig();

}  // namespace zandrel
