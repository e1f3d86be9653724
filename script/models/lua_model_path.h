// LUA_MODEL_PATH: what a MODEL path object of the scripts holds: a dotted
// path text, the kind it is typed with, whether it is an existence query,
// the model found for it (cached) and the model it is relative to (its
// scope). Neither model is owned: both are weak references, so a destroyed
// cached model is looked up again and a destroyed scope resolves nothing.
//
// The keywords of paths (ParseModelKeyword) and the joining of path texts
// live here too.
#pragma once

#include "basic/kvstring.h"
#include "script/models/weak_model_ref.h"

#include <cstdint>

class IMODEL;

// Type code bits: the kind (0 untyped) and the existence query.
constexpr int32_t MODEL_PATH_KIND_MASK = 0x7F;
constexpr int32_t MODEL_PATH_EXISTS = 0x80;

// Keyword codes: the kinds 1 .. 14, then the flags.
enum MODEL_KEYWORD : int32_t {
    MODEL_KEYWORD_NONE = 0,
    MODEL_KEYWORD_EXISTS = 128,
    MODEL_KEYWORD_GET = 256,
    MODEL_KEYWORD_SET = 512,
    MODEL_KEYWORD_SETPERSISTENT = 1024,
    MODEL_KEYWORD_CACHEMODEL = 2048,
    MODEL_KEYWORD_VALUE = 4096,
};

// Where a segment stands: read (indexing) or written (assignment).
enum MODEL_KEYWORD_CONTEXT : int32_t {
    MODEL_KEYWORD_INDEXING = 0,
    MODEL_KEYWORD_ASSIGNMENT = 1,
};

// The keyword code of the whole segment (case-sensitive), or 0 when it is
// none in that context.
int32_t ParseModelKeyword(const char* segment, int32_t length, MODEL_KEYWORD_CONTEXT context);

// The path text and the segment joined with "."; either alone when the
// other is empty. Neither is checked or normalised.
CSTRING JoinModelPath(const CSTRING& path, const char* segment, int32_t length);
CSTRING JoinModelPathStrings(const CSTRING& first, const CSTRING& second);

struct LUA_MODEL_PATH {
    CSTRING text;
    int32_t typeCode = 0;
    // Set when the path is relative to its scope (which may since be gone).
    bool scoped = false;
    WEAK_MODEL_REF cachedModel;
    WEAK_MODEL_REF scope;

    int32_t Kind() const { return typeCode & MODEL_PATH_KIND_MASK; }
    bool IsExistenceQuery() const { return (typeCode & MODEL_PATH_EXISTS) != 0; }

    // The model named by the text in this path's scope, or through the
    // registry for an absolute path (which logs "Model not Found: %s" when
    // nothing is found). Empty text: the scope, or the registry's root node.
    static IMODEL* Resolve(const LUA_MODEL_PATH& path, const CSTRING& text);
    // Whether the path's own text names a model; never logs. A registry
    // path ending in ".*" counts only as a node with members.
    static bool LookupExists(const LUA_MODEL_PATH& path, IMODEL** model);
    // The model of the path: for an existence query the shared constant
    // bool model of the answer; else resolved, with cache through the
    // cached model (a null answer is not kept).
    static IMODEL* GetModel(LUA_MODEL_PATH& path, bool cache);
};
