/*
 * Recognises keyword segments, joins path texts and finds the model a path names. GetModel ties
 * the lookups together: it answers an existence query through LookupExists and sends anything else
 * to Resolve, with or without the weak cached model. A scoped path asks its scope for a member,
 * while an absolute one goes to the registry or its lookup. A missing scope, registry or lookup
 * gives null or false rather than an error.
 */
#include "script/models/lua_model_path.h"

#include "basic/imodel.h"
#include "databind/constant_bool_model.h"
#include "databind/model_node.h"
#include "kvcore/interface/isysmodel.h"
#include "kvcore/interface/sysmodel_lookup.h"

#include <cstring>

namespace {

struct KEYWORD {
    const char* text;
    int32_t code;
    bool indexing;
    bool assignment;
};

const KEYWORD kKeywords[] = {
    {"CALL", 1, true, true},
    {"BOOL", 2, true, true},
    {"INT", 3, true, true},
    {"QWORD", 4, true, true},
    {"DOUBLE", 5, true, true},
    {"STR", 6, true, true},
    {"WSTR", 7, true, true},
    {"DATE", 8, true, true},
    {"DATETIME", 9, true, true},
    {"TIME", 10, true, true},
    {"TIMESPAN", 11, true, true},
    {"GCOOR", 12, true, true},
    {"LIST", 13, true, true},
    {"MULTI", 14, true, true},
    {"EXISTS", MODEL_KEYWORD_EXISTS, true, false},
    {"GET", MODEL_KEYWORD_GET, true, false},
    {"SET", MODEL_KEYWORD_SET, true, true},
    {"SETPERSISTENT", MODEL_KEYWORD_SETPERSISTENT, true, true},
    {"CACHEMODEL", MODEL_KEYWORD_CACHEMODEL, true, false},
    {"VALUE", MODEL_KEYWORD_VALUE, false, true},
};

}  // namespace

int32_t ParseModelKeyword(const char* segment, int32_t length, MODEL_KEYWORD_CONTEXT context) {
    // The table's words all begin with a capital letter, so this early exit loses none of them.
    if (segment == nullptr || length <= 0 || segment[0] < 'A' || segment[0] > 'Z') return MODEL_KEYWORD_NONE;
    for (const KEYWORD& keyword : kKeywords) {
        // The segment need not end in a NUL, so the lengths must agree before the bytes are
        // compared; "INT" does not match "INTEGER".
        if (static_cast<int32_t>(std::strlen(keyword.text)) != length) continue;
        if (std::memcmp(keyword.text, segment, static_cast<size_t>(length)) != 0) continue;
        const bool recognised = context == MODEL_KEYWORD_INDEXING ? keyword.indexing : keyword.assignment;
        // A word used in the wrong context counts as no keyword: "EXISTS" gives 0 in an
        // assignment, "VALUE" gives 0 when read.
        return recognised ? keyword.code : MODEL_KEYWORD_NONE;
    }
    return MODEL_KEYWORD_NONE;
}

CSTRING JoinModelPath(const CSTRING& path, const char* segment, int32_t length) {
    if (segment == nullptr || length <= 0) return path;
    if (path.IsEmpty()) return CSTRING::ConstructFromChars(segment, length);
    CSTRING joined = CSTRING::ConstructConcat(path.GetText(), path.GetLength(), ".", 1);
    return CSTRING::ConstructConcat(joined.GetText(), joined.GetLength(), segment, length);
}

CSTRING JoinModelPathStrings(const CSTRING& first, const CSTRING& second) {
    return JoinModelPath(first, second.GetText(), second.GetLength());
}

IMODEL* LUA_MODEL_PATH::Resolve(const LUA_MODEL_PATH& path, const CSTRING& text) {
    const int32_t kind = path.Kind();
    if (path.scoped) {
        IMODEL* scope = path.scope.Get();
        // The scoped flag outlives the scope, so this stops here; going on would look a relative
        // text up as an absolute one.
        if (scope == nullptr) return nullptr;
        if (text.IsEmpty()) return scope;
        return scope->GetMember(kind, text.GetText(), text.GetLength());
    }
    if (text.IsEmpty()) {
        ISYSMODEL* registry = GetSysModel();
        return registry != nullptr ? registry->GetRoot() : nullptr;
    }
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    return lookup != nullptr ? lookup->GetModel(kind, text.GetText(), text.GetLength(), 0) : nullptr;
}

bool LUA_MODEL_PATH::LookupExists(const LUA_MODEL_PATH& path, IMODEL** model) {
    IMODEL* found = nullptr;
    bool exists = false;
    const int32_t kind = path.Kind();
    if (path.scoped) {
        IMODEL* scope = path.scope.Get();
        if (scope != nullptr) {
            found = path.text.IsEmpty() ? scope : scope->GetMember(kind, path.text.GetText(), path.text.GetLength());
        }
        exists = found != nullptr;
    } else if (SYSMODEL_LOOKUP* lookup = GetSysModelLookup()) {
        exists = lookup->ModelExists(kind, path.text.GetText(), path.text.GetLength(), 0);
    }
    // Only a scoped path hands back the model; a registry path leaves it null even when the answer
    // is true.
    if (model != nullptr) *model = found;
    return exists;
}

IMODEL* LUA_MODEL_PATH::GetModel(LUA_MODEL_PATH& path, bool cache) {
    if (path.IsExistenceQuery()) return GetConstantBoolModel(LookupExists(path, nullptr) ? 1 : 0);
    if (!cache) return Resolve(path, path.text);
    // The cache does not record what it was found for, so after a change of text, kind or scope it
    // would still give the old model.
    IMODEL* model = path.cachedModel.Get();
    if (model == nullptr) {
        model = Resolve(path, path.text);
        path.cachedModel.Reset(model);
    }
    return model;
}
