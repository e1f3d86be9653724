// The loader's error record and its report.
//
// A load that cannot turn a UI file into objects stops with a code in the
// record; the report gives the code its text, adds the failed object's
// name, and raises the UI error report with it.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/kvstring.h"

#include <cstdint>

struct LOAD_ERROR {
    int32_t code = 0;            // 0 when the load succeeded
    CSTRING detail;              // a second line for the report; empty: none
    DYNAMIC_OBJECT_REF object;   // the object whose definition failed
};

// The text of a loader error code; "UNDEFINED_ERROR" for codes without one.
// The text is static.
WSTRING_REF LoaderErrorText(int32_t code);

// Reports the record through the UI error report (no source file, line
// -1): the code's text, and "\nObject \"<name>\"" when it names an object,
// which the record then lets go. Code and detail stay. A report started
// while another is in progress is logged and dropped.
void ReportLoaderError(LOAD_ERROR& error);
