// SETTINGS_STORE: a section of settings read and written by value name,
// shared by the registry-backed store and the configuration files.
//
// A store supplies the text read and write, the listings, sub-sections and
// deletion; the base turns every typed read into a text read plus a
// conversion and every typed write into a formatting plus a text write.
// Typed reads answer false and leave the value unchanged when the text is
// absent or does not convert. Text forms:
//   32-bit integer  ParseHexOrDecimal; written "%d"
//   64-bit integer  read "%I64d" / "%I64u" (text after the number ignored);
//                   written "%lld" / "%llu"
//   double          a whole decimal number ("1.5e2"); written "%f" with '.'
//   coordinate      "latitude,longitude" in degrees ("52.5,13.25"), both
//                   required; written "%f,%f"
//   date, time, date-time  the forms of settings_date_text.h
#pragma once

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/kvstring.h"

#include <cstdint>
#include <map>
#include <set>

// An ordered set of names, as the listings fill it.
using WSTRING_SET = std::set<WSTRING, WStringLess>;
// Texts of one key by layer id, in ascending id.
using LAYER_TEXT_MAP = std::map<int32_t, WSTRING>;

// The integer form of settings texts, true when the text converts:
// - hexadecimal: 2 to 10 characters in all, "x" or "0x" (lower-case x)
//   followed by digits 0-9, a-f, A-F; "0x" alone is 0; the value is taken
//   modulo 2^32; any other character fails;
// - otherwise decimal: optional leading blanks, an optional sign, digits and
//   nothing after them; values beyond 32 bits give the nearest limit.
bool ParseHexOrDecimal(const char16_t* text, int32_t& out);

class SETTINGS_STORE {
public:
    SETTINGS_STORE() = default;
    virtual ~SETTINGS_STORE() = default;
    SETTINGS_STORE(const SETTINGS_STORE&) = delete;
    SETTINGS_STORE& operator=(const SETTINGS_STORE&) = delete;

    // Writes unsaved changes back, and starts or stops periodic saving, in
    // the stores that are saved to a file; the base does nothing.
    virtual void Flush();
    virtual void SetAutoSave(bool on);
    // A counter that moves (modulo 256) whenever the layers behind the
    // store change; the base answers 0.
    virtual uint8_t GetChangeCount();

    // Add the names of the values, or of the sub-sections, to the set.
    virtual void ListValueNames(WSTRING_SET& names) = 0;
    virtual void ListSubSectionNames(WSTRING_SET& names) = 0;
    // The named sub-section, made when create is set (where the store can);
    // null otherwise. The store keeps ownership.
    virtual SETTINGS_STORE* GetSubSection(const WSTRING& name, bool create) = 0;

    // --- Reads ---
    // GetString cut to the low 8 bits of every character.
    virtual bool GetNarrowString(const WSTRING& name, CSTRING& out);
    // GetInt64.
    virtual bool GetInt64Value(const WSTRING& name, int64_t& out);
    virtual bool GetInt64(const WSTRING& name, int64_t& out);
    virtual bool GetCoordinate(const WSTRING& name, GCOOR& out);
    virtual bool GetUInt64(const WSTRING& name, uint64_t& out);
    virtual bool GetDateTime(const WSTRING& name, DATETIMETYPE& out);
    virtual bool GetTime(const WSTRING& name, TIMETYPE& out);
    virtual bool GetDate(const WSTRING& name, DATETYPE& out);
    virtual bool GetDouble(const WSTRING& name, double& out);
    // GetInt with the current value as its default; value = integer != 0.
    virtual bool GetBool(const WSTRING& name, bool& value);
    // GetInt with the current value as its default.
    virtual bool GetUInt(const WSTRING& name, uint32_t& value);
    virtual bool GetInt(const WSTRING& name, int32_t& out);
    // False, out unchanged, when the value is absent.
    virtual bool GetString(const WSTRING& name, WSTRING& out) = 0;

    // --- Writes ---
    // Each byte widened to one character, then SetString.
    virtual void SetNarrowString(const WSTRING& name, const CSTRING& text);
    // SetInt64.
    virtual void SetInt64Value(const WSTRING& name, int64_t value);
    virtual void SetInt64(const WSTRING& name, int64_t value);
    virtual void SetCoordinate(const WSTRING& name, const GCOOR& value);
    virtual void SetUInt64(const WSTRING& name, uint64_t value);
    virtual void SetDateTime(const WSTRING& name, const DATETIMETYPE& value);
    virtual void SetTime(const WSTRING& name, const TIMETYPE& value);
    virtual void SetDate(const WSTRING& name, const DATETYPE& value);
    virtual void SetDouble(const WSTRING& name, double value);
    // SetInt of 0 or 1.
    virtual void SetBool(const WSTRING& name, bool value);
    // SetInt of the same 32 bits, so that GetUInt reads it back in every store.
    virtual void SetUInt(const WSTRING& name, uint32_t value);
    virtual void SetInt(const WSTRING& name, int32_t value);
    virtual void SetString(const WSTRING& name, const WSTRING& text) = 0;
    virtual void DeleteValue(const WSTRING& name) = 0;

    // Gives repeated keys in reading order numbered names ("key#1" ...),
    // where the store keeps its text; the base does nothing.
    virtual void NumberDuplicateKeys();
    // For a store merged from layers: the text of the first layer that has
    // the key, with that layer's id. The base answers false.
    virtual bool GetStringAndLayer(const WSTRING& name, WSTRING& out, int32_t& layer);
    // For a store merged from layers: every layer's text of the key by
    // layer id; true when a layer had it. The base answers false.
    virtual bool GetStringPerLayer(const WSTRING& name, LAYER_TEXT_MAP& texts);
};
