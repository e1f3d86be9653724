// Making configured log destinations from their specs.
//
// A spec is a comma-separated list: either a named kind ("msvc", "stdout",
// "syslog", "model") with an optional option text, or a file name template
// followed by a mode ("open_once", "cached", "cached_at_init", "limited")
// and the mode's numbers.
#pragma once

#include "basic/kvstring.h"

#include <cstdint>

class LOG_TARGET;

class LOG_TARGET_FACTORY {
public:
    virtual ~LOG_TARGET_FACTORY() = default;
    // A new destination (the caller owns it), or null.
    virtual LOG_TARGET* Create(int32_t level, const char* filter, const char* option) = 0;
};

// The process-wide map from kind name to factory, ordered by byte
// comparison. Factories are not owned: they are static objects.
class LOG_TARGET_KINDS {
public:
    // The map, created on first use.
    static LOG_TARGET_KINDS& Get();

    // Enters the factory unless the name is already entered (an entry is
    // never replaced). True when entered.
    bool Add(const char* name, LOG_TARGET_FACTORY* factory);
    LOG_TARGET_FACTORY* Find(const char* name) const;

    LOG_TARGET_KINDS();
    ~LOG_TARGET_KINDS();
    LOG_TARGET_KINDS(const LOG_TARGET_KINDS&) = delete;
    LOG_TARGET_KINDS& operator=(const LOG_TARGET_KINDS&) = delete;

private:
    struct IMPL;
    IMPL* impl_;
};

// Enters "msvc", "stdout" and "syslog" (when missing).
void RegisterLogTargetKinds(LOG_TARGET_KINDS& kinds);

// The destination a spec describes, or null (unknown mode, "limited"
// without exactly four items).
LOG_TARGET* CreateLogTarget(const char* spec, int32_t level, const char* filter);

// Expands the bracketed placeholders of a log file name template from left
// to right: "[timestamp]" the millisecond tick count, "[time]" the system
// time as hh_mm_ss, "[counter]" the smallest n from 0 whose file cannot be
// opened; any other bracketed word is removed.
CSTRING ExpandLogFileName(const char* name);
