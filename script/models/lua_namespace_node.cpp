/*
 * Holds named child models for scripts, destroys them with the node, and resolves dotted paths
 * through nested namespaces. Walk takes one name off the path per level and passes the rest to the
 * child, building the missing namespaces on request. Children are taken out of the entries before
 * they are destroyed, so code that runs during their destruction does not find them in the node.
 */
#include "script/models/lua_namespace_node.h"

#include "script/models/script_model_lifetime.h"

#include <cstring>
#include <vector>

LUA_NAMESPACE_NODE::~LUA_NAMESPACE_NODE() {
    DestroyChildren();
    Clear();
}

void LUA_NAMESPACE_NODE::DestroyChildren() {
    // The entries leave the node before any model dies: a dying child, or
    // a viewer told of it, may look at the node.
    std::vector<IMODEL*> children;
    // The names are copied because the entries belong to the node, which is changed while the
    // names are still needed.
    std::vector<CSTRING> names;
    for (const ENTRY& entry : GetEntries()) {
        children.push_back(ModelOf(entry.modelWord));
        names.push_back(entry.name);
    }
    // Each word is set to 0 before the entries go, so from here the local vector alone leads to
    // the children.
    for (const CSTRING& name : names) FindOrInsert(name.GetText(), name.GetLength()) = 0;
    ClearEntries();
    for (IMODEL* child : children) DestroyScriptModel(child);
}

// FindOrInsert does not tell whether the name was there, so the entries are searched first. A name
// already present keeps its word, even a 0, and the caller gets false with a pointer to that word.
std::pair<uintptr_t*, bool> LUA_NAMESPACE_NODE::FindOrInsertChild(const char* name, int32_t length,
                                                                  uintptr_t modelWord) {
    bool present = false;
    for (const ENTRY& entry : GetEntries()) {
        present = present || (entry.name.GetLength() == length &&
                              std::memcmp(entry.name.GetText(), name, size_t(length)) == 0);
    }
    uintptr_t& word = FindOrInsert(name, length);
    if (!present) word = modelWord;
    return std::make_pair(&word, !present);
}

void LUA_NAMESPACE_NODE::RemoveChild(const char* name) {
    IMODEL* child = FindChild(name, int32_t(std::strlen(name)));
    if (child == nullptr) {
        MODEL_NODE::RemoveChild(name);
        return;
    }
    // Taken back alive (also when owned), the entry erased, then destroyed.
    (void)ExchangeChild(nullptr, name);
    MODEL_NODE::RemoveChild(name);
    // Comes last, when the name no longer leads to the child.
    DestroyScriptModel(child);
}

// Trace for "a.b.c" with namespaces a and b: the walk ends in b with holder b, leaf "c" and an
// empty path; a then sets the path to "b", and the outermost node makes it "a.b".
LUA_NAMESPACE_WALK LUA_NAMESPACE_NODE::Walk(const char* text, int32_t length, bool create) {
    LUA_NAMESPACE_WALK result;
    const char* head;
    const char* tail;
    int32_t headLength;
    int32_t tailLength;
    SplitPathHead(text, length, &head, &headLength, &tail, &tailLength);
    IMODEL* child = FindChild(head, headLength);
    // The last name is not created, even with `create`. The holder is set although the model may
    // be null, so a caller can tell a free name from a broken path.
    if (tailLength == 0) {
        result.holder = this;
        result.model = child;
        result.leaf = CSTRING::ConstructFromChars(head, headLength);
        return result;
    }
    if (child == nullptr) {
        if (!create) return result;
        LUA_NAMESPACE_NODE* made = new LUA_NAMESPACE_NODE();
        std::pair<uintptr_t*, bool> entry = FindOrInsertChild(head, headLength, reinterpret_cast<uintptr_t>(made));
        if (!entry.second) {
            // An entry without a model holds the name: it takes the node.
            *entry.first = reinterpret_cast<uintptr_t>(made);
        }
        child = made;
    }
    // Descent continues only into a script namespace; any other child is asked for the whole
    // remaining path below.
    LUA_NAMESPACE_NODE* node = child->GetKind() == MODEL_KIND_NODE ? dynamic_cast<LUA_NAMESPACE_NODE*>(child) : nullptr;
    if (node != nullptr && node->IsScriptNamespace()) {
        result = node->Walk(tail, tailLength, create);
        const CSTRING headText = CSTRING::ConstructFromChars(head, headLength);
        if (result.path.IsEmpty()) {
            result.path = headText;
        } else {
            CSTRING joined;
            joined.Format("%s.%s", headText.GetText(), result.path.GetText());
            result.path = joined;
        }
        return result;
    }
    // No holder or path is set here, and the leaf is the full tail, set only when the member was
    // found.
    result.model = child->GetMember(0, tail, tailLength);
    if (result.model != nullptr) result.leaf = CSTRING::ConstructFromChars(tail, tailLength);
    return result;
}
