// HIERARCHICAL_CONFIG_SERVER: the implementation "HIERARCHICAL_CONFIG_SERVER"
// of IHIERARCHICAL_CONFIG_SERVER. It owns the configurations by name and,
// when the program reaches Running with [debug]
// "log_hierarchical_config_trees" set, logs every configuration's layer
// tree on "releasecheck".
#pragma once

#include "basic/kvstring.h"
#include "kvcore/interface/ihierarchical_config_server.h"

#include <map>
#include <memory>

class HCONFIG_LAYER;

class HIERARCHICAL_CONFIG_SERVER : public IHIERARCHICAL_CONFIG_SERVER {
public:
    // Registers the Running-phase listing with the program director.
    HIERARCHICAL_CONFIG_SERVER();
    // Destroys every configuration.
    ~HIERARCHICAL_CONFIG_SERVER() override;

    HIERARCHICAL_CONFIG* Find(const CSTRING& name) override;
    HIERARCHICAL_CONFIG* GetOrCreate(const CSTRING& name) override;
    void GetNames(std::vector<CSTRING>& names) override;

    // The listing, when the setting asks for it.
    void LogTrees();

private:
    static void LogLayer(const HCONFIG_LAYER& layer, const CSTRING& indent);

    std::map<CSTRING, std::unique_ptr<HIERARCHICAL_CONFIG>, CStringLess> configs_;
};
