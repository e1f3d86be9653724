// The callback viewers of the script models (proxies, filtered lists): the
// any-kind viewers of databind/callback_viewer.h bound to the framework's
// callback objects, usually member callbacks made by NewCallback.
//
//     MODEL_CALLBACK_VIEWER* v = new MODEL_CALLBACK_VIEWER(NewCallback(this, &PROXY::OnChanged),
//                                                          NewCallback(this, &PROXY::OnGone));
#pragma once

#include "databind/callback_viewer.h"
#include "kvcore/interface/callback_object.h"

#include <cstdint>

class IMODEL;

typedef CALLBACK_VIEWER<IMODEL, CALLBACK_OBJECT<void(IMODEL*)>, CALLBACK_OBJECT<void()>> MODEL_CALLBACK_VIEWER;
typedef INDEXED_CALLBACK_VIEWER<CALLBACK_OBJECT<void(IMODEL*, const int32_t&)>, CALLBACK_OBJECT<void(const int32_t&)>>
    MODEL_INDEXED_CALLBACK_VIEWER;
