/*
 * Turns a textual model path into a model by way of an installed registry. FindModelByPath strips
 * leading prefixes, which may replace the requested kind or turn the lookup into an existence
 * query, and passes the remaining span on. The registry pointer is shared state, and lookups
 * answer null until one is installed and available.
 */
#include "databind/model_path.h"

#include "basic/imodel.h"
#include "databind/constant_bool_model.h"

#include <cstring>

namespace {

MODEL_PATH_REGISTRY* g_registry = nullptr;

struct PREFIX {
    const char* word;
    int32_t kind;
};

// By first letter, in the order they are tried.
const PREFIX PREFIXES[] = {
    {"bool", MODEL_KIND_BOOL},     {"call", MODEL_KIND_CALL},         {"date", MODEL_KIND_DATE},
    {"double", MODEL_KIND_DOUBLE}, {"gcoor", MODEL_KIND_GCOOR},       {"int", MODEL_KIND_INT},
    {"model_exists", MODEL_KIND_GENERIC}, {"qword", MODEL_KIND_QWORD}, {"str", MODEL_KIND_CSTRING},
    {"time", MODEL_KIND_TIME},     {"timespan", MODEL_KIND_TIMESPAN}, {"wstr", MODEL_KIND_WSTRING},
};

// Consumes "word:" from the front of the span.
bool ConsumePrefix(CSTRING_REF& span, const char* word) {
    const int32_t length = int32_t(std::strlen(word));
    // A span no longer than the word has no room for the colon; testing this first keeps the index
    // in range. On a mismatch the span stays untouched.
    if (span.length <= length || span.text[length] != ':') return false;
    if (std::memcmp(span.text, word, size_t(length)) != 0) return false;
    span.text += length + 1;
    span.length -= length + 1;
    return true;
}

// The path lookup of the variants (model path values).
const bool g_resolverInstalled = (SetModelPathResolver(&FindModelByPath), true);

}  // namespace

MODEL_PATH_REGISTRY* SetModelPathRegistry(MODEL_PATH_REGISTRY* registry) {
    MODEL_PATH_REGISTRY* previous = g_registry;
    g_registry = registry;
    return previous;
}

MODEL_PATH_REGISTRY* GetModelPathRegistry() { return g_registry; }

void ParseModelPathPrefix(CSTRING_REF& span, int32_t* kind, bool* exists) {
    *exists = false;
    if (ConsumePrefix(span, "exists")) *exists = true;
    // "exists:" alone leaves an empty span, whose first character must not be read.
    if (span.length == 0) return;
    const char first = span.text[0];
    for (const PREFIX& prefix : PREFIXES) {
        if (prefix.word[0] != first) continue;
        // The colon must follow the word directly, so "timespan:x" fails on "time" and the loop
        // goes on to "timespan".
        if (!ConsumePrefix(span, prefix.word)) continue;
        *kind = prefix.kind;
        if (prefix.kind == MODEL_KIND_GENERIC) *exists = true;
        return;
    }
}

IMODEL* FindModelByPath(const char* path, int32_t kind, int32_t parsePrefixes) {
    MODEL_PATH_REGISTRY* registry = g_registry;
    if (registry == nullptr || !registry->IsAvailable() || path == nullptr) return nullptr;
    CSTRING_REF span(path, int32_t(std::strlen(path)));
    bool exists = false;
    // With parsing on, "exists:int:a.b" becomes an existence query of the int kind for "a.b". With
    // it off and a specific kind given, "int:a.b" reaches the registry whole.
    if (parsePrefixes != 0 || kind == MODEL_KIND_GENERIC) {
        ParseModelPathPrefix(span, &kind, &exists);
    } else if (ConsumePrefix(span, "model_exists")) {
        kind = MODEL_KIND_GENERIC;
        exists = true;
    }
    if (exists) return GetConstantBoolModel(registry->ModelExists(kind, span.text, span.length) ? 1 : 0);
    return registry->GetModel(kind, span.text, span.length);
}

bool SpanEqualsCStr(const CSTRING_REF& span, const char* text) {
    const size_t length = std::strlen(text);
    return size_t(span.length) == length && std::memcmp(span.text, text, length) == 0;
}
