/*
 * Gives callbacks a default target query that reports no functions and no object.
 */
#include "kvcore/interface/callback_object.h"

CALLBACK_OBJECT_BASE::~CALLBACK_OBJECT_BASE() = default;

void CALLBACK_OBJECT_BASE::GetTarget(CALLBACK_TARGET* target) const {
    target->function[0] = nullptr;
    target->function[1] = nullptr;
    target->object = nullptr;
}
