// The configuration interface: named integer and text settings of an
// immutable configuration value, looked up with defaults.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zandrel {

// A configuration value together with its operations. Values never change:
// the setters return a new configuration.
class Config {
public:
    virtual ~Config() = default;

    virtual std::shared_ptr<const Config> loadConfig(const std::string& source) const = 0;
    virtual std::shared_ptr<const Config> setIParam(const std::string& key, int32_t value) const = 0;
    virtual std::optional<int32_t> getIParam(const std::string& key) const = 0;
    virtual std::shared_ptr<const Config> setSParam(const std::string& key, const std::string& value) const = 0;
    virtual std::optional<std::string> getSParam(const std::string& key) const = 0;

    virtual int32_t getIParamDef(const std::string& key, int32_t def) const { return getIParam(key).value_or(def); }
    virtual std::string getSParamDef(const std::string& key, const std::string& def) const {
        return getSParam(key).value_or(def);
    }
};

// A configuration whose implementation callers need not know; passed by
// value, shares the immutable configuration it wraps.
class GConfig {
public:
    explicit GConfig(std::shared_ptr<const Config> cfg) : cfg_(std::move(cfg)) {}

    const Config& config() const { return *cfg_; }
    GConfig setIParam(const std::string& key, int32_t value) const { return GConfig(cfg_->setIParam(key, value)); }
    GConfig setSParam(const std::string& key, const std::string& value) const {
        return GConfig(cfg_->setSParam(key, value));
    }
    std::optional<int32_t> getIParam(const std::string& key) const { return cfg_->getIParam(key); }
    std::optional<std::string> getSParam(const std::string& key) const { return cfg_->getSParam(key); }
    int32_t getIParamDef(const std::string& key, int32_t def) const { return cfg_->getIParamDef(key, def); }
    std::string getSParamDef(const std::string& key, const std::string& def) const {
        return cfg_->getSParamDef(key, def);
    }

private:
    std::shared_ptr<const Config> cfg_;
};

}  // namespace zandrel
