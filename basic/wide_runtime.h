// The C runtime's wide-text functions for the system's 16-bit wide text.
//
// Wide text is UTF-16 in char16_t; the C library's wchar_t functions do not
// apply to it. Case mapping here is the Unicode simple case mapping of the
// Basic Multilingual Plane, independent of the process locale (the system's
// own, smaller case tables are ToLowerChar/ToUpperChar in char_case.h).
#pragma once

#include <cstddef>
#include <cstdint>

size_t wcslen16(const char16_t* s);
int wcscmp16(const char16_t* a, const char16_t* b);
int wcsncmp16(const char16_t* a, const char16_t* b, size_t n);
const char16_t* wcschr16(const char16_t* s, char16_t ch);
const char16_t* wcsrchr16(const char16_t* s, char16_t ch);
const char16_t* wcsstr16(const char16_t* haystack, const char16_t* needle);

char16_t towlower16(char16_t ch);
char16_t towupper16(char16_t ch);
// The runtime's space class: space, tab, line feed, vertical tab, form
// feed, carriage return.
bool iswspace16(char16_t ch);
bool iswdigit16(char16_t ch);
// The other character classes, from a fixed Unicode table of the Basic
// Multilingual Plane, whatever the process locale: alpha the letters,
// upper and lower the cased letters, punct punctuation and symbols, cntrl
// the control codes; digits and hexadecimal digits are the ASCII ones.
// Surrogate units are in no class.
bool iswalpha16(char16_t ch);
bool iswupper16(char16_t ch);
bool iswlower16(char16_t ch);
bool iswalnum16(char16_t ch);
bool iswpunct16(char16_t ch);
bool iswcntrl16(char16_t ch);
bool iswxdigit16(char16_t ch);

// strtol/strtoul as on a device whose long is 32 bits: a value beyond the
// range clamps to the limit (and still consumes all its digits).
int32_t wcstol16(const char16_t* s, const char16_t** end, int base);
uint32_t wcstoul16(const char16_t* s, const char16_t** end, int base);
int32_t strtol32(const char* s, const char** end, int base);
uint32_t strtoul32(const char* s, const char** end, int base);

// strtod with '.' as the decimal point whatever the process locale.
double wcstod16(const char16_t* s, const char16_t** end);
double strtod_c(const char* s, const char** end);
