/*
 * Publishes the known hierarchical configurations as callable models, so that bindings can query
 * them by layer path, group and key. The list asks the server for the existing names, makes one
 * item per name, and then listens for configurations announced later. An item hangs its three call
 * models under its own node and that node under the list's node. A call runs through HCONFIG_CALL,
 * which resolves the path and forwards to the matching lookup of the configuration. Teardown goes
 * the other way round: items first, then the event connection, the shared node and the server
 * reference.
 */
#include "config/hconfig_model_list.h"

#include "basic/implementation_registry.h"
#include "basic/text_convert.h"
#include "basic/variant_array.h"
#include "config/hierarchical_config.h"
#include "config/hierarchical_config_events.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "kvcore/implementation/cleanup_chain.h"
#include "kvcore/interface/iprogram_director.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/sysmodel_lookup.h"

namespace {

HCONFIG_MODEL_LIST* g_list = nullptr;

constexpr int32_t TEXT_ARGUMENT = 260;
constexpr int32_t INT_ARGUMENT = 257;
constexpr int32_t BOOL_ARGUMENT = 258;
constexpr int32_t WIDE_TEXT_ARGUMENT = 261;
// A result code is the matching argument code plus 256, for example 257 and 513 for integers.
constexpr int32_t INT_RESULT = 513;
constexpr int32_t BOOL_RESULT = 514;
constexpr int32_t WIDE_TEXT_RESULT = 517;

enum class CALL_KIND { INT, STRING, BOOL };

// One of the three lookups; values 1-3 path, group and key, 4 the
// default, 5 the result.
class HCONFIG_CALL : public CALL_FUNCTOR {
public:
    HCONFIG_CALL(HIERARCHICAL_CONFIG* config, CALL_KIND kind) : config_(config), kind_(kind) {}

    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 5;
        *requiredCount = 5;
    }

    int32_t Invoke(CALL_ARGS& args) override {
        CSTRING path;
        CSTRING group;
        CSTRING key;
        args.GetString(0, path);
        args.GetString(1, group);
        args.GetString(2, key);
        // The path is resolved anew on each call, so layers loaded since the last call are seen.
        // An unknown tail of the path is no error: the handle then stands for the deepest layer
        // found.
        const HCONFIG_HANDLE handle = config_->GetNode(path);
        switch (kind_) {
            case CALL_KIND::INT: {
                int32_t fallback = 0;
                args.GetInt(3, fallback);
                args.SetInt(4, config_->GetInt(handle, group, key, fallback));
                break;
            }
            case CALL_KIND::BOOL: {
                bool fallback = false;
                args.GetBool(3, fallback);
                // Booleans pass through the integer lookup: a default of true goes in as 1, and a
                // stored 2 comes out as true.
                args.SetBool(4, config_->GetBool(handle, group, key, fallback ? 1 : 0) != 0);
                break;
            }
            case CALL_KIND::STRING: {
                WSTRING fallback;
                args.GetWString(3, fallback);
                // The default is turned into UTF-8 first because the lookup returns either it or
                // the stored bytes, and both go through the same decoding afterwards.
                const CSTRING utf8 = WideToUtf8N(fallback.GetText(), fallback.GetLength());
                const CSTRING found = config_->GetNarrowString(handle, group, key, utf8);
                args.SetWString(4, Utf8ToWString(found.GetText(), found.GetLength()));
                break;
            }
        }
        return 0;
    }

    int32_t GetArgType(int32_t index) override {
        if (index >= 0 && index <= 2) return TEXT_ARGUMENT;
        if (index == 3) {
            return kind_ == CALL_KIND::INT ? INT_ARGUMENT : kind_ == CALL_KIND::BOOL ? BOOL_ARGUMENT : WIDE_TEXT_ARGUMENT;
        }
        if (index == 4) {
            return kind_ == CALL_KIND::INT ? INT_RESULT : kind_ == CALL_KIND::BOOL ? BOOL_RESULT : WIDE_TEXT_RESULT;
        }
        return 0;
    }

    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    HIERARCHICAL_CONFIG* config_;
    CALL_KIND kind_;
};

MODEL_NODE* OtherGroup() {
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    IMODEL* model = lookup ? lookup->GetModelByName(MODEL_KIND_NODE, "other") : nullptr;
    // The kind is checked before the static cast, since the name could belong to another sort of
    // model. Null means there is no group to attach to.
    return model && model->GetKind() == MODEL_KIND_NODE ? static_cast<MODEL_NODE*>(model) : nullptr;
}

HOOK_REGISTRATION g_hook(PHASE_STARTUP, &CreateHConfigModelList, nullptr, 100);
CLEANUP_NODE g_cleanupNode{0, &DestroyHConfigModelList};
CLEANUP_REGISTRATION g_cleanupLink(&g_releaseChains.preRelease, &g_cleanupNode);

}  // namespace

HCONFIG_MODEL_ITEM::HCONFIG_MODEL_ITEM(IHIERARCHICAL_CONFIG_SERVER* server, const CSTRING& name,
                                       MODEL_NODE* listNode)
    : config_(server ? server->Find(name) : nullptr), name_(name), listNode_(listNode) {
    // Leaving here keeps node_ empty, which the destructor takes as the sign that nothing was
    // published.
    if (config_ == nullptr) return;
    node_.reset(new MODEL_NODE());
    getInt_.reset(new CALL_MODEL(std::make_unique<HCONFIG_CALL>(config_, CALL_KIND::INT)));
    getString_.reset(new CALL_MODEL(std::make_unique<HCONFIG_CALL>(config_, CALL_KIND::STRING)));
    getBool_.reset(new CALL_MODEL(std::make_unique<HCONFIG_CALL>(config_, CALL_KIND::BOOL)));
    node_->SetChild(getInt_.get(), "get_int");
    node_->SetChild(getString_.get(), "get_string");
    node_->SetChild(getBool_.get(), "get_bool");
    listNode_->SetChildByName(node_.get(), name_);
}

HCONFIG_MODEL_ITEM::~HCONFIG_MODEL_ITEM() {
    if (!node_) return;
    // Removal goes by name, so the item first makes sure that the name still leads to its own node
    // and not to one that took its place.
    if (listNode_->FindChild(name_.GetText(), name_.GetLength()) == node_.get()) listNode_->RemoveChild(name_.GetText());
    // The call models are destroyed as members after this body, and before node_, so the node lets
    // go of them while they still exist.
    node_->Clear();
}

HCONFIG_MODEL_LIST::HCONFIG_MODEL_LIST() : node_(new MODEL_NODE()), other_(OtherGroup()) {
    server_.Acquire();
    // Without the "other" group the list still works, but its node stays outside the global tree.
    if (other_ != nullptr) other_->SetChild(node_.get(), "hconfigs");
    if (server_) {
        std::vector<CSTRING> names;
        server_->GetNames(names);
        for (const CSTRING& name : names) AddItem(name);
    }
    CALLBACK_HOLDER holder;
    NEW_HIERARCHICAL_CONFIG_EVENT::Connect(GetGlobalEventServer(), &holder,
                                           NewCallback(this, &HCONFIG_MODEL_LIST::OnNewConfig), &connections_, 100);
}

HCONFIG_MODEL_LIST::~HCONFIG_MODEL_LIST() {
    // The items go first because their destructors still use node_ as their parent.
    items_.clear();
    connections_.Clear(0);
    node_->Clear();
    // The group is looked up again and compared by address before it is used, as it may have been
    // destroyed since the constructor found it. The 8 is the length of "hconfigs".
    if (other_ != nullptr && other_ == OtherGroup() && other_->FindChild("hconfigs", 8) == node_.get()) {
        other_->RemoveChild("hconfigs");
    }
    server_.Release();
}

void HCONFIG_MODEL_LIST::AddItem(const CSTRING& name) {
    items_.emplace_back(new HCONFIG_MODEL_ITEM(server_.Get(), name, node_.get()));
}

void HCONFIG_MODEL_LIST::OnNewConfig(const CSTRING* name) {
    if (name != nullptr) AddItem(*name);
}

HCONFIG_MODEL_LIST* GetHConfigModelList() { return g_list; }

void CreateHConfigModelList(void*) {
    if (g_list == nullptr) g_list = new HCONFIG_MODEL_LIST();
}

int DestroyHConfigModelList() {
    if (g_list == nullptr) return 0;
    HCONFIG_MODEL_LIST* list = g_list;
    // The global is cleared before the deletion, so GetHConfigModelList returns null while the
    // destructor runs.
    g_list = nullptr;
    delete list;
    return 1;
}
