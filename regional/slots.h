// The process-wide slots of the regional settings.
//
// The current language record: the regional module installs the record of
// the language it made current and null when there is none (none yet: the
// module comes later, and until then the collator finds no language). A
// slot because the collator is made before any service that could answer
// it and lives to the end of the process. The record is borrowed. Main
// thread only.
#pragma once

class LANGUAGE_RECORD;

void SetCurrentLanguageRecord(LANGUAGE_RECORD* record);
LANGUAGE_RECORD* GetCurrentLanguageRecord();
