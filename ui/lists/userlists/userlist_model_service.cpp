/*
 * Builds user lists from parsed nodes or definition text, and looks up value kinds by name in the
 * one registry that the service owns. Registered kinds go into that same registry, so a later
 * FindValueType sees them. The static objects at the end hand a factory to the implementation
 * registry during static initialisation.
 */
#include "ui/lists/userlists/userlist_model_service.h"

#include "basic/implementation_registry.h"
#include "basic/imodel.h"
#include "ui/lists/userlists/userlist.h"
#include "ui/lists/userlists/userlist_builder.h"

#include <algorithm>
#include <cstring>

DYNAMIC_OBJECT_REF USERLISTMODEL::CreateUserList(const PARSE_NODE& node) {
    USERLIST* list = BuildUserList(*this, node);
    // held has to take the list before Release gives up the reference from building it; in the
    // other order the count could reach zero and held would point at a destroyed list.
    DYNAMIC_OBJECT_REF held(list);
    list->Release();
    return held;
}

std::unique_ptr<IMODEL> USERLISTMODEL::CreateListModel(const char* definition, int32_t length) {
    return std::make_unique<USERLIST_MODEL_HOLDER>(BuildUserListFromDefinition(*this, definition, length));
}

VALUE_KIND* USERLISTMODEL::FindValueType(const char* name, int32_t length) {
    if (name == nullptr || length <= 0) return nullptr;
    const std::vector<VALUE_KIND_REGISTRY::ENTRY>& entries = registry_.GetEntries();
    const auto first = static_cast<unsigned char>(name[0]);
    // Jumps to the first entry with this first character. Comparing as unsigned char matches the
    // registry's byte order, which the binary search depends on.
    auto at = std::lower_bound(entries.begin(), entries.end(), first,
                               [](const VALUE_KIND_REGISTRY::ENTRY& entry, unsigned char value) {
                                   return static_cast<unsigned char>(entry.name.GetText()[0]) < value;
                               });
    VALUE_KIND* candidate = nullptr;
    int32_t candidateLength = 0;
    for (; at != entries.end() && static_cast<unsigned char>(at->name.GetText()[0]) == first; ++at) {
        const int32_t entryLength = at->name.GetLength();
        const int32_t common = std::min(entryLength, length);
        // Only the shorter length is compared, so a prefix matches either way round: "integer"
        // meets "int" on 3 characters, "d" meets "double" on 1.
        if (std::memcmp(at->name.GetText(), name, size_t(common)) != 0) continue;
        if (entryLength == length) return VALUE_KIND_REGISTRY::KindOf(at->kindWord);
        // With >= a later entry replaces an equally long match.
        if (candidate == nullptr || common >= candidateLength) {
            candidate = VALUE_KIND_REGISTRY::KindOf(at->kindWord);
            candidateLength = common;
        }
    }
    return candidate;
}

bool USERLISTMODEL::RegisterValueType(VALUE_KIND* type, const char* name, bool owns) {
    return registry_.Register(type, name, owns);
}

namespace {

class USERLISTMODEL_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new USERLISTMODEL(); }
    int IsAvailable() override { return 1; }
};

USERLISTMODEL_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IUSERLISTMODEL::NAME(), "USERLISTMODEL", 2);

}  // namespace
