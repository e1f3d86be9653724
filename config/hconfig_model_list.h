// HCONFIG_MODEL_LIST: shows every hierarchical configuration to the UI and
// the scripts as the model node "other.hconfigs.<name>", holding three
// call models of five values each (layer path, group, key, default,
// result):
//   "get_int"     the integer of the inherited lookup
//   "get_bool"    true when that integer is not 0
//   "get_string"  the text, read as 8-bit and decoded as UTF-8
// Configurations made later are added when NEW_HIERARCHICAL_CONFIG_EVENT
// announces them.
//
// One list for the process, made by a Startup-phase hook; it goes when
// the repository releases its services. Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "config/slots.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/ihierarchical_config_server.h"
#include "kvcore/interface/service_ref.h"

#include <memory>
#include <vector>

class CALL_MODEL;
class MODEL_NODE;

class HCONFIG_MODEL_ITEM {
public:
    // Finds the configuration by name; without one the item stays out of
    // the model tree.
    HCONFIG_MODEL_ITEM(IHIERARCHICAL_CONFIG_SERVER* server, const CSTRING& name, MODEL_NODE* listNode);
    ~HCONFIG_MODEL_ITEM();
    HCONFIG_MODEL_ITEM(const HCONFIG_MODEL_ITEM&) = delete;
    HCONFIG_MODEL_ITEM& operator=(const HCONFIG_MODEL_ITEM&) = delete;

    HIERARCHICAL_CONFIG* GetConfig() const { return config_; }
    const CSTRING& GetName() const { return name_; }

private:
    HIERARCHICAL_CONFIG* config_;
    CSTRING name_;
    MODEL_NODE* listNode_;
    std::unique_ptr<MODEL_NODE> node_;
    std::unique_ptr<CALL_MODEL> getInt_;
    std::unique_ptr<CALL_MODEL> getString_;
    std::unique_ptr<CALL_MODEL> getBool_;
};

class HCONFIG_MODEL_LIST {
public:
    HCONFIG_MODEL_LIST();
    ~HCONFIG_MODEL_LIST();
    HCONFIG_MODEL_LIST(const HCONFIG_MODEL_LIST&) = delete;
    HCONFIG_MODEL_LIST& operator=(const HCONFIG_MODEL_LIST&) = delete;

    size_t GetItemCount() const { return items_.size(); }
    MODEL_NODE* GetNode() const { return node_.get(); }

private:
    void AddItem(const CSTRING& name);
    void OnNewConfig(const CSTRING* name);

    std::vector<std::unique_ptr<HCONFIG_MODEL_ITEM>> items_;
    SERVICE_REF<IHIERARCHICAL_CONFIG_SERVER> server_;
    std::unique_ptr<MODEL_NODE> node_;
    MODEL_NODE* other_;
    CONNECTION_LIST connections_;
};

// The Startup hook: makes the list unless it exists.
void CreateHConfigModelList(void* argument);
// Destroys the list; nonzero when there was one.
int DestroyHConfigModelList();
