/*
 * Hands out named configurations, makes one on the first request for its name, and can list their
 * layer trees. The factory and registration objects are static, so the server can be created by
 * interface without its callers naming the class. The constructor gives the director a callback to
 * LogTrees, while GetOrCreate goes through Find and fires an event for each new configuration. The
 * map owns what it returns, so those pointers end with the server.
 */
#include "config/hierarchical_config_server.h"

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "config/hierarchical_config.h"
#include "config/hierarchical_config_events.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/interface/ievent_server.h"

DEFINE_INTERFACE_NAME(IHIERARCHICAL_CONFIG_SERVER)

namespace {

class HIERARCHICAL_CONFIG_SERVER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new HIERARCHICAL_CONFIG_SERVER(); }
};

HIERARCHICAL_CONFIG_SERVER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IHIERARCHICAL_CONFIG_SERVER::NAME(), "HIERARCHICAL_CONFIG_SERVER", 2);

}  // namespace

HIERARCHICAL_CONFIG_SERVER::HIERARCHICAL_CONFIG_SERVER() {
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    // Without a director the server still serves configurations; just the listing is left
    // unscheduled.
    if (director == nullptr) return;
    // Released by the director once run (or skipped by an early close):
    // the listing never holds the close phases.
    const PHASE_CALLBACK_SPEC running{PHASE_RUNNING, nullptr, PHASE_AUTO_RELEASE, 100};
    CALLBACK_HOLDER unused;
    director->RegisterPhaseCallback(&unused, NewCallback(this, &HIERARCHICAL_CONFIG_SERVER::LogTrees), &running);
}

HIERARCHICAL_CONFIG_SERVER::~HIERARCHICAL_CONFIG_SERVER() {
    configs_.clear();
}

HIERARCHICAL_CONFIG* HIERARCHICAL_CONFIG_SERVER::Find(const CSTRING& name) {
    const auto found = configs_.find(name);
    return found == configs_.end() ? nullptr : found->second.get();
}

HIERARCHICAL_CONFIG* HIERARCHICAL_CONFIG_SERVER::GetOrCreate(const CSTRING& name) {
    if (HIERARCHICAL_CONFIG* found = Find(name)) return found;
    HIERARCHICAL_CONFIG* config = new HIERARCHICAL_CONFIG();
    configs_[name].reset(config);
    // The map entry stands before the event fires, so a listener asking for the same name gets
    // this configuration and does not make a second.
    NEW_HIERARCHICAL_CONFIG_EVENT::Fire(NEW_HIERARCHICAL_CONFIG_EVENT::GetSignal(GetGlobalEventServer()), &name);
    return config;
}

void HIERARCHICAL_CONFIG_SERVER::GetNames(std::vector<CSTRING>& names) {
    names.clear();
    for (const auto& entry : configs_) names.push_back(entry.first);
}

void HIERARCHICAL_CONFIG_SERVER::LogTrees() {
    if (!ReadConfigBool(u"debug", u"log_hierarchical_config_trees", false)) return;
    for (const auto& entry : configs_) {
        LOG(releasecheck, 3, "config: %s", entry.first.GetText());
        LogLayer(entry.second->GetRoot(), CSTRING::ConstructLiteral("  "));
    }
}

// Goes depth first and names the children, not the layer itself. Under the nameless root, "a"
// holding "b" logs as "  + a" and then "  | + b".
void HIERARCHICAL_CONFIG_SERVER::LogLayer(const HCONFIG_LAYER& layer, const CSTRING& indent) {
    for (const auto& child : layer.GetChildren()) {
        LOG(releasecheck, 3, "%s+ %s", indent.GetText(), child.first.GetText());
        CSTRING deeper = indent;
        deeper.AppendCStr("| ");
        LogLayer(*child.second, deeper);
    }
}
