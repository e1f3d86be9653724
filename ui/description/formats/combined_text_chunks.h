// Chunks of combined texts from placeholder texts.
//
// A placeholder's inside describes a viewer: items separated by
// ':' (empty items kept): a kind name (matched without regard to case) and
// the model path, or only the model path, whose model's own kind then
// decides; then, by kind, a default text (wstr, wstr_i18n), a format (a
// fixed id of 0 or more, or the path of an int model that the id follows),
// a mode and a display part. For example "speed:nav.speed:fmt.units:0:1"
// or "wstr:user.name:Nobody".
//
// Main thread only.
#pragma once

#include "basic/kvstring.h"

#include <cstdint>

class COMBINED_TEXT;
class IMODEL;
class INT_MODEL;

enum VIEWER_KIND : int32_t {
    VIEWER_KIND_NONE = 0,  // not a kind name: the model's kind decides
    VIEWER_KIND_BOOL = 1,
    VIEWER_KIND_INT = 2,
    VIEWER_KIND_QWORD = 3,
    VIEWER_KIND_STR = 4,
    VIEWER_KIND_WSTR = 5,
    VIEWER_KIND_WSTR_I18N = 6,
    VIEWER_KIND_DATE = 7,
    VIEWER_KIND_TIME = 8,
    VIEWER_KIND_TIMESPAN = 9,
    VIEWER_KIND_GEO = 10,
    VIEWER_KIND_SPEED = 11,
    VIEWER_KIND_DIST = 12,
    VIEWER_KIND_DOUBLE = 13,
    VIEWER_KIND_CALL = 14,
};

// The kind of a name ("bool" ... "call", any case); 0 for another text.
int32_t ViewerKindFromName(const WSTRING& name);
// The model kind a viewer kind looks up (0 any model); -1 outside 0..14.
int32_t ViewerKindToModelKind(int32_t kind);

// Parses one placeholder's inside and appends its chunk to the owner. True
// when a chunk was added or the inside was accepted without one (qword,
// call, a model kind with no plain viewer); false when it names no model
// path or the model is not found (the lookup logs it). A default text is
// translated unless `alreadyTranslated`.
[[nodiscard]] bool ParseViewerSpec(COMBINED_TEXT& owner, const WSTRING& spec, bool alreadyTranslated);

// Appends the chunk of a format-based kind (date .. double) over the
// model: a format id of 0 or more is fixed, else a format model (when
// given) is followed, else the kind's regional format. Other kinds add
// nothing.
void CreateViewer(COMBINED_TEXT& owner, int32_t kind, IMODEL* model, int32_t formatId, INT_MODEL* formatModel,
                  int32_t mode, int32_t displayPart);

// Appends the plain chunk of the model's own kind (bool, int, narrow or
// wide text); true when one was added.
bool AddPlainTextChunk(COMBINED_TEXT& owner, IMODEL* model);
