/*
 * Turns one category conversion and one value into text appended to an output string.
 * FormatConversion parses the conversion, looks the category up by name and calls its Format.
 * Format reads the numbers in the options, replaces absent ones with a constant or a current
 * setting of the format store, makes the texts for the value and writes them through a template.
 * The categories cache their translated default templates, so the table has them translated again
 * from its language callbacks. Those callbacks hold a pointer to the table, so its destructor also
 * has to deal with the connections.
 */
#include "ui/description/formats/format_categories.h"

#include "basic/date_formatter.h"
#include "basic/some_model.h"
#include "basic/text_types.h"
#include "basic/time_formatter.h"
#include "databind/localization/distance_format_table.h"
#include "databind/localization/gcoor_formatter.h"
#include "databind/localization/timespan_formatter.h"
#include "databind/localization/unit_formatters.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/iformat_store.h"
#include "kvcore/interface/service_ref.h"
#include "regional/language_changed_event.h"
#include "ui/description/formats/format_values.h"

#include <algorithm>

namespace {

using STORE_MODEL = INT_MODEL* (IFORMAT_STORE::*)();

bool IsDigit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }

// Stops adding digits once the value reaches 100000000000, so the result has at most twelve digits
// and cannot overflow, yet the cursor still passes the whole run of digits. For "12$" it returns
// 12 and leaves the cursor on the "$".
int64_t ReadDigits(const std::u16string& text, size_t& cursor) {
    int64_t value = 0;
    while (cursor < text.size() && IsDigit(text[cursor])) {
        if (value < 100000000000LL) value = value * 10 + (text[cursor] - u'0');
        ++cursor;
    }
    return value;
}

// The current value of the store's model, or `fallback` without a store.
int32_t CurrentSetting(IFORMAT_STORE* store, STORE_MODEL model, int32_t fallback) {
    // Both a missing store and a store that returns no model lead to the fallback.
    INT_MODEL* setting = store != nullptr ? (store->*model)() : nullptr;
    return setting != nullptr ? setting->Get() : fallback;
}

// distance, altitude, speed, temperature and mass: kind, then unit.
class UNIT_CATEGORY : public FORMAT_CATEGORY {
public:
    enum KIND { DISTANCE, ALTITUDE, SPEED, TEMPERATURE, MASS };

    UNIT_CATEGORY(KIND kind, int32_t defaultMode, STORE_MODEL unitModel)
        : FORMAT_CATEGORY("%D %U"), kind_(kind), defaultMode_(defaultMode), unitModel_(unitModel) {}

    void Format(const VARIANT& value, const CATEGORY_CONVERSION& conversion, FORMAT_ARGUMENTS& arguments,
                std::u16string& out) override {
        size_t cursor = 0;
        // The mode has to be read before the unit: both calls move the same cursor, and a "*"
        // takes the next argument. With options "3,0" the first call returns 3 and steps over the
        // comma, the second returns 0.
        int32_t mode = ReadCategoryNumber(conversion.options, cursor, arguments);
        int32_t unit = ReadCategoryNumber(conversion.options, cursor, arguments);
        if (mode < 0) mode = defaultMode_;
        // The store is needed only when the options give no unit; without a store or a model the
        // unit is 1.
        if (unit < 0) {
            SERVICE_REF<IFORMAT_STORE> store;
            store.Acquire();
            unit = CurrentSetting(store.Get(), unitModel_, 1);
        }
        // Runs after the default is filled in, so a unit of 0 becomes 2 for altitude whether it
        // came from the options or from the store.
        if (kind_ == ALTITUDE && unit == 0) unit = 2;
        std::u16string number;
        std::u16string unitText;
        std::u16string key;
        const int32_t amount = UnitValueOf(value);
        switch (kind_) {
        case DISTANCE:
        case ALTITUDE:
            FormatUnitValueSimple(amount, mode, unit, number, unitText);
            TrimFormatBlanks(number);
            break;
        case SPEED:
            // Speed is the one kind that also yields a key text; it is handed to the template
            // below as "%L", while the other kinds pass null there.
            FormatSpeedParts(amount, mode, number, unitText, unit, &key);
            break;
        case TEMPERATURE:
            FormatTemperatureParts(amount, mode, number, unitText, unit);
            break;
        case MASS:
            FormatWeightParts(amount, mode, number, unitText, unit);
            break;
        }
        ExpandCategoryTemplate(TemplateOf(conversion), number, unitText, kind_ == SPEED ? &key : nullptr, out);
    }

private:
    KIND kind_;
    int32_t defaultMode_;
    STORE_MODEL unitModel_;
};

// gcoor: precision, then coordinate form.
class GCOOR_CATEGORY : public FORMAT_CATEGORY {
public:
    GCOOR_CATEGORY() : FORMAT_CATEGORY("GEO~%lat %lon") {}

    void Format(const VARIANT& value, const CATEGORY_CONVERSION& conversion, FORMAT_ARGUMENTS& arguments,
                std::u16string& out) override {
        size_t cursor = 0;
        const int32_t precision = ReadCategoryNumber(conversion.options, cursor, arguments);
        int32_t form = ReadCategoryNumber(conversion.options, cursor, arguments);
        SERVICE_REF<IFORMAT_STORE> store;
        // Without a store or a formatter nothing is appended, not even the literal characters of
        // the template.
        if (!store.Acquire()) return;
        if (form < 0) form = store->GetGcoorFormatId();
        std::unique_ptr<GCOOR_FORMATTER> formatter = store->CreateGcoorFormatter(form, 0, precision);
        if (formatter == nullptr) return;
        const GCOOR position = PositionOf(value);
        std::u16string texts[2];
        bool made[2] = {false, false};
        // Formats a coordinate on first use and keeps the text, so a template that repeats "%lat"
        // formats it once. Type 0 serves "%lat" and type 1 "%lon"; both share one formatter, so
        // SetType must come before each Format.
        auto text = [&](int32_t type) -> const std::u16string& {
            if (!made[type]) {
                formatter->SetType(type);
                WSTRING written;
                formatter->Format(position, written);
                texts[type] = ToStd(written);
                made[type] = true;
            }
            return texts[type];
        };
        const std::u16string& pattern = TemplateOf(conversion);
        for (size_t i = 0; i < pattern.size(); ++i) {
            const char16_t ch = pattern[i];
            if (ch != u'%') {
                out.push_back(ch);
                continue;
            }
            // A lone "%" at the end of the template is dropped.
            if (i + 1 >= pattern.size()) break;
            const char16_t next = pattern[i + 1];
            if (next == u'l') {
                if (pattern.compare(i, 4, u"%lat") == 0) {
                    out += text(0);
                } else if (pattern.compare(i, 4, u"%lon") == 0) {
                    out += text(1);
                }
                // Together with the loop's own step this moves four characters on, the length of
                // "%lat" and "%lon".
                i += 3;
                continue;
            }
            out.push_back(next);
            ++i;
        }
    }
};

// timespan: the index of the store's timespan formatter.
class TIMESPAN_CATEGORY : public FORMAT_CATEGORY {
public:
    TIMESPAN_CATEGORY() : FORMAT_CATEGORY("%T") {}

    void Format(const VARIANT& value, const CATEGORY_CONVERSION& conversion, FORMAT_ARGUMENTS& arguments,
                std::u16string& out) override {
        size_t cursor = 0;
        int32_t index = ReadCategoryNumber(conversion.options, cursor, arguments);
        if (index < 0) index = 0;
        SERVICE_REF<IFORMAT_STORE> store;
        // A missing store or formatter leaves the span empty, but the template is still expanded,
        // so its literal characters are written.
        TIMESPAN_FORMATTER* formatter = store.Acquire() ? store->GetTimeSpanFormatter(index) : nullptr;
        std::u16string span;
        if (formatter != nullptr) span = ToStd(formatter->Format(TIMESPAN(CountValueOf(value))));
        ExpandCategoryTemplate(TemplateOf(conversion), span, std::u16string(), nullptr, out);
    }
};

// time: the format id.
class TIME_CATEGORY : public FORMAT_CATEGORY {
public:
    // Keeps a second translated template beside the base class's, for formats whose day period
    // comes out empty.
    TIME_CATEGORY() : FORMAT_CATEGORY("%T %P"), clockOnly_(TranslateFormatKey("%T")) {}

    void Format(const VARIANT& value, const CATEGORY_CONVERSION& conversion, FORMAT_ARGUMENTS& arguments,
                std::u16string& out) override {
        size_t cursor = 0;
        int32_t id = ReadCategoryNumber(conversion.options, cursor, arguments);
        SERVICE_REF<IFORMAT_STORE> store;
        if (!store.Acquire()) return;
        if (id < 0) id = CurrentSetting(store.Get(), &IFORMAT_STORE::GetTimeFormatModel, 0);
        TIMETYPE time = TimeOfDayOf(value);
        // Any sub-name switches the value from milliseconds of a day to seconds since 1970; only
        // its first character decides about local time.
        if (!conversion.subName.empty()) {
            DATETIMETYPE moment;
            if (DateTimeOfSeconds(value, conversion.subName[0] == u'l', moment)) {
                time = moment.time;
            } else {
                // The same mark that TimeOfDayOf sets for a value of the wrong kind.
                time.value = -1;
            }
        }
        const TIME_FORMATTER* formatter = store->GetTimeFormatter(id);
        std::u16string clock = TimeTextByDisplayPart(formatter, time, 0);
        TrimFormatBlanks(clock);
        const std::u16string period = TimeTextByDisplayPart(formatter, time, 2);
        // A bracket template wins even when the day period is empty. Otherwise an empty period
        // selects the template without "%P", which avoids the trailing space that "%T %P" would
        // leave.
        const std::u16string& pattern =
            conversion.hasPattern ? conversion.pattern : (period.empty() ? clockOnly_ : GetTemplate());
        ExpandCategoryTemplate(pattern, clock, period, nullptr, out);
    }

    // Both cached templates must be translated again here, or 24-hour texts would keep the
    // previous language's pattern.
    void RefreshTexts() override {
        FORMAT_CATEGORY::RefreshTexts();
        clockOnly_ = TranslateFormatKey("%T");
    }

private:
    std::u16string clockOnly_;
};

// date: the format id.
class DATE_CATEGORY : public FORMAT_CATEGORY {
public:
    DATE_CATEGORY() : FORMAT_CATEGORY("%T") {}

    void Format(const VARIANT& value, const CATEGORY_CONVERSION& conversion, FORMAT_ARGUMENTS& arguments,
                std::u16string& out) override {
        size_t cursor = 0;
        int32_t id = ReadCategoryNumber(conversion.options, cursor, arguments);
        SERVICE_REF<IFORMAT_STORE> store;
        if (!store.Acquire()) return;
        if (id < 0) id = CurrentSetting(store.Get(), &IFORMAT_STORE::GetDateFormatModel, 0);
        DATETYPE date = PackedDateOf(value);
        if (!conversion.subName.empty()) {
            DATETIMETYPE moment;
            // When the value cannot be read as seconds, the date falls back to a
            // default-constructed DATETYPE and formatting goes on.
            date = DateTimeOfSeconds(value, conversion.subName[0] == u'l', moment) ? moment.date : DATETYPE();
        }
        std::u16string text;
        if (const DATE_FORMATTER* formatter = store->GetDateFormatter(id)) {
            WSTRING written;
            formatter->FormatWide(date, written);
            text = ToStd(written);
        }
        ExpandCategoryTemplate(TemplateOf(conversion), text, std::u16string(), nullptr, out);
    }
};

}  // namespace

// The parts are accepted in one fixed order: name, sub-name, bracket template, options.
// "time-l[%T]:2}" gives the name "time", the sub-name "l", the translation of "%T" as pattern and
// the options "2". The caller's text must end with a zero character, since each loop stops there
// at the latest.
const char16_t* ParseCategoryConversion(const char16_t* text, CATEGORY_CONVERSION& conversion, bool& complete) {
    complete = false;
    auto readUntil = [&](std::u16string& part, const char16_t* stops) {
        while (*text != 0 && std::char_traits<char16_t>::find(stops, std::char_traits<char16_t>::length(stops), *text) == nullptr) {
            part.push_back(*text++);
        }
    };
    readUntil(conversion.name, u"}-:[");
    if (*text == u'-') {
        ++text;
        readUntil(conversion.subName, u"}:[");
    }
    if (*text == u'[') {
        ++text;
        std::u16string key;
        while (*text != 0 && *text != u']') {
            // Copies the "%" and leaves the next character to the line below, so an escaped "]"
            // does not end the template; the pair stays in the key and is resolved at expansion.
            // The test for zero keeps a final "%" from carrying the cursor past the terminator.
            if (*text == u'%' && text[1] != 0) key.push_back(*text++);
            key.push_back(*text++);
        }
        if (*text == 0) return text;
        ++text;
        // Translated on every parse, so unlike the cached templates it needs no refresh after a
        // language change.
        conversion.pattern = TranslateFormatKey(key);
        conversion.hasPattern = true;
    }
    if (*text == u':') {
        ++text;
        readUntil(conversion.options, u"}");
    }
    if (*text != u'}') {
        // Only "}" can follow here; a conversion without it runs to the end.
        while (*text != 0) ++text;
        return text;
    }
    complete = true;
    return text + 1;
}

// Reads one number and steps over one character after it, whatever that is. For "*2$,5" it takes
// argument 2, passes "$" and the comma, and leaves the cursor on the 5 for the next call.
int32_t ReadCategoryNumber(const std::u16string& options, size_t& cursor, FORMAT_ARGUMENTS& arguments) {
    if (cursor >= options.size()) return -1;
    int64_t number = -1;
    if (options[cursor] == u'*') {
        ++cursor;
        const VARIANT* value = nullptr;
        if (cursor < options.size() && IsDigit(options[cursor])) {
            const int64_t index = ReadDigits(options, cursor);
            if (cursor < options.size() && options[cursor] == u'$') ++cursor;
            value = arguments.Numbered(index);
        } else {
            // Advances the shared argument cursor, so later "*" options and the caller's following
            // conversions see the next value.
            value = arguments.TakeNext();
        }
        number = value != nullptr ? value->AsInt() : -1;
    } else if (IsDigit(options[cursor])) {
        // ReadDigits can return more than an int32_t holds, so the number is capped before the
        // cast at the end.
        number = std::min<int64_t>(ReadDigits(options, cursor), 2147483647);
    } else {
        // The cursor stays where it is, so for the options ",3" two reads in a row both return -1.
        return -1;
    }
    if (cursor < options.size()) ++cursor;
    return number < 0 ? -1 : int32_t(number);
}

// Inserted texts are not scanned again, so a "%" inside a value is written as it is. "%D %U" with
// "1.2" and "km" appends "1.2 km", and "%%" appends a single "%".
void ExpandCategoryTemplate(const std::u16string& pattern, const std::u16string& first, const std::u16string& second,
                            const std::u16string* extra, std::u16string& out) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char16_t ch = pattern[i];
        if (ch != u'%') {
            out.push_back(ch);
            continue;
        }
        if (i + 1 >= pattern.size()) break;
        const char16_t next = pattern[++i];
        switch (next) {
        case u'D':
        case u'T':
            out += first;
            break;
        case u'U':
        case u'P':
            out += second;
            break;
        case u'L':
            if (extra != nullptr) out += *extra;
            break;
        default:
            out.push_back(next);
            break;
        }
    }
}

// Keeps the pointer, not a copy, because RefreshTexts translates the same key again; the key must
// therefore outlive the category, as the string literals used here do.
FORMAT_CATEGORY::FORMAT_CATEGORY(const char* key) : key_(key), template_(TranslateFormatKey(key)) {}

void FORMAT_CATEGORY::RefreshTexts() { template_ = TranslateFormatKey(key_); }

FORMAT_CATEGORY_TABLE::FORMAT_CATEGORY_TABLE() {
    // The entry takes ownership of the new category.
    auto add = [this](const char16_t* name, FORMAT_CATEGORY* category) {
        entries_.push_back(ENTRY{name, std::unique_ptr<FORMAT_CATEGORY>(category)});
    };
    add(u"altitude", new UNIT_CATEGORY(UNIT_CATEGORY::ALTITUDE, 4, &IFORMAT_STORE::GetUnitsModel));
    add(u"date", new DATE_CATEGORY());
    add(u"distance", new UNIT_CATEGORY(UNIT_CATEGORY::DISTANCE, 1, &IFORMAT_STORE::GetUnitsModel));
    add(u"gcoor", new GCOOR_CATEGORY());
    add(u"mass", new UNIT_CATEGORY(UNIT_CATEGORY::MASS, 0, &IFORMAT_STORE::GetWeightUnitsModel));
    add(u"speed", new UNIT_CATEGORY(UNIT_CATEGORY::SPEED, 0, &IFORMAT_STORE::GetUnitsModel));
    add(u"temperature", new UNIT_CATEGORY(UNIT_CATEGORY::TEMPERATURE, 1, &IFORMAT_STORE::GetTemperatureUnitsModel));
    add(u"time", new TIME_CATEGORY());
    add(u"timespan", new TIMESPAN_CATEGORY());
    // Find searches by halves and relies on this order, so entries must not be added after the
    // sort without sorting again.
    std::sort(entries_.begin(), entries_.end(), [](const ENTRY& a, const ENTRY& b) { return a.name < b.name; });

    if (IEVENT_SERVER* server = GetGlobalEventServer()) {
        eventServer_ = server;
        CALLBACK_HOLDER holder;
        LANGUAGE_CHANGED_EVENT::Connect(server, &holder, NewCallback(this, &FORMAT_CATEGORY_TABLE::OnLanguageChanged),
                                        &connections_, REFRESH_PRIORITY);
    }
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    // From that phase on the templates were already translated when the categories were built
    // above, so no callback is registered.
    if (director != nullptr && director->GetCurrentPhase() < PHASE_LANGUAGE_READY) {
        director_ = director;
        const PHASE_CALLBACK_SPEC spec{PHASE_LANGUAGE_READY, nullptr, 0, REFRESH_PRIORITY};
        director->RegisterPhaseCallback(&languageReady_, NewCallback(this, &FORMAT_CATEGORY_TABLE::OnLanguageReady),
                                        &spec);
    }
}

// The saved server and director are only compared with the current ones, never dereferenced,
// because they may have been replaced or destroyed since. The connections are cleared only if the
// same server is still current; otherwise they are just forgotten.
FORMAT_CATEGORY_TABLE::~FORMAT_CATEGORY_TABLE() {
    if (!languageReady_.IsEmpty() && director_ != nullptr && GetProgramDirector() == director_) {
        languageReady_.Reset(0);
    }
    if (eventServer_ != nullptr && GetGlobalEventServer() == eventServer_) {
        connections_.Clear(0);
    } else {
        connections_.Forget();
    }
}

const char16_t* FORMAT_CATEGORY_TABLE::FormatConversion(const char16_t* text, const VARIANT* value,
                                                        FORMAT_ARGUMENTS& arguments, std::u16string& out) {
    CATEGORY_CONVERSION conversion;
    bool complete = false;
    text = ParseCategoryConversion(text, conversion, complete);
    // The position after the conversion is returned in every case, so the caller can go on. When
    // Format is not reached, "*" options take no arguments.
    if (!complete || value == nullptr) return text;
    if (FORMAT_CATEGORY* category = Find(conversion.name)) category->Format(*value, conversion, arguments, out);
    return text;
}

FORMAT_CATEGORY* FORMAT_CATEGORY_TABLE::Find(const std::u16string& name) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                               [](const ENTRY& entry, const std::u16string& key) { return entry.name < key; });
    // The search yields the first name not less than the key, so equality must still be checked:
    // "size" lands on "speed" and gives null.
    return it != entries_.end() && it->name == name ? it->category.get() : nullptr;
}

void FORMAT_CATEGORY_TABLE::RefreshTexts() {
    for (ENTRY& entry : entries_) entry.category->RefreshTexts();
}

void FORMAT_CATEGORY_TABLE::OnLanguageChanged(const EMPTY_EVENT_PAYLOAD*) { RefreshTexts(); }

// Translates first and releases the holder last, so the templates are current before the phase can
// move on.
void FORMAT_CATEGORY_TABLE::OnLanguageReady() {
    RefreshTexts();
    // Lets the next phase begin; the director frees this callback.
    languageReady_.Reset(0);
}
