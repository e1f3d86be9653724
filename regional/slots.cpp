/*
 * Keeps one process-wide pointer, which the setter replaces and the getter returns unchanged.
 */
#include "regional/slots.h"

namespace {

LANGUAGE_RECORD* g_currentLanguage = nullptr;

}  // namespace

void SetCurrentLanguageRecord(LANGUAGE_RECORD* record) { g_currentLanguage = record; }

LANGUAGE_RECORD* GetCurrentLanguageRecord() { return g_currentLanguage; }
