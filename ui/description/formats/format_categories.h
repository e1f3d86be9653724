// The category conversions of "format": "%{name-sub[template]:options}"
// writes one value through the regional format store with a template.
//
// The name ends at "}", "-", ":" or "["; the sub-name at "}", ":" or "[";
// inside the brackets a "%" keeps the character after it (so "%]" stays in
// the template); the options run to "}". A bracket template is translated
// and replaces the category's own. The options hold up to two numbers,
// each followed by one separator: digits, "*" for the next argument or
// "*N$" for argument N. An absent or negative number keeps the default.
//
//   name         first number (default)     second number (default)
//   distance     kind (1)                   unit system ("units")
//   altitude     kind (4)                   unit system ("units"; 0 is 2)
//   speed        kind (0)                   unit system ("units")
//   temperature  kind (1)                   unit ("temperature_units")
//   mass         kind (0)                   unit ("weight_units")
//   gcoor        precision (-1: configured) form ("geocoord_format")
//   timespan     formatter index (0)        -
//   time         format id ("timeformat")   -
//   date         format id ("dateformat")   -
//
// Templates: "%D" or "%T" the number or value text, "%U" or "%P" the unit or
// day period, "%L" the speed's unit key, "%]" a "]", "%%" a "%", any other
// "%x" the x alone; gcoor reads "%lat" and "%lon" and skips any other
// "%l" with the character after it. The default templates are the
// translations of "%D %U", "GEO~%lat %lon" and "%T"; time uses "%T %P", or
// "%T" when the day period is empty. With a sub-name, time and date take
// seconds since 1970 (converted to local time when the sub-name begins
// with "l"); else a time of day in milliseconds or a packed date.
//
// The table translates its templates again when the language becomes
// ready (only when built before that phase) and on every language change.
#pragma once

#include "basic/variant.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/callback_holder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FORMAT_ARGUMENTS;
class IEVENT_SERVER;
class PROGRAM_DIRECTOR;

// A category conversion as read after "%{".
struct CATEGORY_CONVERSION {
    std::u16string name;
    std::u16string subName;
    std::u16string pattern;  // translated; empty with hasPattern false
    bool hasPattern = false;
    std::u16string options;
};

// Reads the conversion from `text` (just after the "{"). Returns the
// position after its "}", or the end of the text when the "}" is missing;
// `complete` tells which.
const char16_t* ParseCategoryConversion(const char16_t* text, CATEGORY_CONVERSION& conversion, bool& complete);

// The next number of the options from `cursor` on (advanced past it and
// one separator), or -1 when absent.
int32_t ReadCategoryNumber(const std::u16string& options, size_t& cursor, FORMAT_ARGUMENTS& arguments);

// Appends the template with "%D"/"%T" as `first`, "%U"/"%P" as `second` and
// "%L" as `extra` (nothing when null).
void ExpandCategoryTemplate(const std::u16string& pattern, const std::u16string& first, const std::u16string& second,
                            const std::u16string* extra, std::u16string& out);

class FORMAT_CATEGORY {
public:
    virtual ~FORMAT_CATEGORY() = default;
    // Appends the value formatted by the conversion.
    virtual void Format(const VARIANT& value, const CATEGORY_CONVERSION& conversion, FORMAT_ARGUMENTS& arguments,
                        std::u16string& out) = 0;
    // Translates the template keys again.
    virtual void RefreshTexts();
    const std::u16string& GetTemplate() const { return template_; }

protected:
    explicit FORMAT_CATEGORY(const char* key);
    // The conversion's template, else the category's.
    const std::u16string& TemplateOf(const CATEGORY_CONVERSION& conversion) const {
        return conversion.hasPattern ? conversion.pattern : template_;
    }

private:
    const char* key_;
    std::u16string template_;
};

class FORMAT_CATEGORY_TABLE {
public:
    static constexpr int32_t REFRESH_PRIORITY = 100;

    // The nine categories, sorted by name; subscribes to the language
    // changes of the current event server and director.
    FORMAT_CATEGORY_TABLE();
    ~FORMAT_CATEGORY_TABLE();
    FORMAT_CATEGORY_TABLE(const FORMAT_CATEGORY_TABLE&) = delete;
    FORMAT_CATEGORY_TABLE& operator=(const FORMAT_CATEGORY_TABLE&) = delete;

    // `text` is just after "%{". Reads the conversion, formats `value`
    // (null: nothing) by its category (unknown: nothing) and returns the
    // position after the conversion.
    const char16_t* FormatConversion(const char16_t* text, const VARIANT* value, FORMAT_ARGUMENTS& arguments,
                                     std::u16string& out);
    // By binary search over the names; null when unknown.
    FORMAT_CATEGORY* Find(const std::u16string& name) const;
    void RefreshTexts();
    // Whether a refresh waits for the phase LanguageReady.
    bool WaitsForLanguageReady() const { return !languageReady_.IsEmpty(); }

private:
    struct ENTRY {
        std::u16string name;
        std::unique_ptr<FORMAT_CATEGORY> category;
    };
    void OnLanguageChanged(const EMPTY_EVENT_PAYLOAD*);
    void OnLanguageReady();

    std::vector<ENTRY> entries_;
    CONNECTION_LIST connections_;
    IEVENT_SERVER* eventServer_ = nullptr;
    CALLBACK_HOLDER languageReady_;
    PROGRAM_DIRECTOR* director_ = nullptr;
};
