// Model paths: the dotted names by which UI files, expressions and scripts
// find models in the system model registry. A path may start with prefixes
// (a word and a colon) that ask for a kind of model ("int:", "wstr:" ...)
// or only whether the model exists ("exists:", "model_exists:").
//
// Paths are handled as spans and never copied for parsing. Main thread
// only.
#pragma once

#include "basic/kvstring.h"
#include "databind/slots.h"

#include <cstdint>

class IMODEL;

// The registry as the path lookup sees it. The framework kernel installs
// the system model registry's; while it has no registry, Exists reports
// that and the lookup answers null.
class MODEL_PATH_REGISTRY {
public:
    virtual ~MODEL_PATH_REGISTRY() = default;
    // False while no registry exists.
    virtual bool IsAvailable() = 0;
    // Whether a model of the kind is found under the path (no placeholders,
    // no log).
    virtual bool ModelExists(int32_t kind, const char* path, int32_t length) = 0;
    // The registry's lookup: a model of the kind, a placeholder, or null
    // (logged by the registry).
    virtual IMODEL* GetModel(int32_t kind, const char* path, int32_t length) = 0;
};

// Consumes "exists:" and then one kind prefix from the front of the span.
// A kind prefix stores its kind (else *kind stays); "model_exists:" stores
// kind 0 and marks an existence query. Prefixes match in lower case only,
// the word followed by ':'.
void ParseModelPathPrefix(CSTRING_REF& span, int32_t* kind, bool* exists);

// Looks the zero-terminated path up in the registry. With parsePrefixes
// set, or kind 0, the prefixes are parsed; otherwise only a leading
// "model_exists:" is. An existence query answers TRUE_MODEL or FALSE_MODEL,
// never null. Null while there is no registry.
IMODEL* FindModelByPath(const char* path, int32_t kind, int32_t parsePrefixes);

// True when the span has the text's length and the same bytes.
bool SpanEqualsCStr(const CSTRING_REF& span, const char* text);
