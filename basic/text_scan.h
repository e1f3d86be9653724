// The system's own small sscanf for wide (char16_t) and narrow text.
//
// The wide form reads the 16-bit units themselves: nothing is narrowed
// first, so a unit such as U+0131 never reads as the digit '1'. Numbers are
// read with '.' as the decimal point whatever the process locale.
//
// Directives, with the C rules:
//   %d     int32_t*   blanks skipped, optional sign, decimal digits; a value
//                     beyond 32 bits clamps (all its digits are consumed)
//   %I64d  int64_t*   the same in 64 bits
//   %I64u  uint64_t*  the same, unsigned ('-' negates modulo 2^64)
//   %lf    double*    blanks skipped, then a number as strtod reads it
//   %c     char16_t* (wide) or char* (narrow): the next character, blanks
//                     not skipped
//   %%     a literal '%' (after skipping blanks)
//   a blank in the format matches any run of blanks, also none; any other
//   character must match itself.
// Any other directive ends the scan.
//
// Returns the number of fields stored, or -1 when the text ends (or is
// null) before the first field was converted. Scanning stops at the first
// mismatch; fields after it keep their values.
#pragma once

int ScanText(const char16_t* text, const char16_t* format, ...);
int ScanText(const char* text, const char* format, ...);
