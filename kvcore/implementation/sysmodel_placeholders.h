// SYSMODEL_PLACEHOLDERS: the harmless models the registry serves for
// dropped names, one per kind: an int model that always reads 0 and whose
// members are placeholders again, a call model that does nothing, read-only
// value models (bool, double, narrow and wide text, date, date and time,
// time, time span) and a list that never has items. Kinds 4 (qword), 12
// (coordinate) and 14 (node) have none.
#pragma once

#include <cstdint>
#include <memory>

class IMODEL;
class CALL_MODEL;
class EMPTY_LIST_MODEL;
class BOOL_VALUE_MODEL;
class DOUBLE_VALUE_MODEL;
class CSTRING_VALUE_MODEL;
class WSTRING_VALUE_MODEL;
class DATE_VALUE_MODEL;
class DATETIME_VALUE_MODEL;
class TIME_VALUE_MODEL;
class TIMESPAN_VALUE_MODEL;
class ZERO_INT_MODEL;

class SYSMODEL_PLACEHOLDERS {
public:
    SYSMODEL_PLACEHOLDERS();
    ~SYSMODEL_PLACEHOLDERS();
    SYSMODEL_PLACEHOLDERS(const SYSMODEL_PLACEHOLDERS&) = delete;
    SYSMODEL_PLACEHOLDERS& operator=(const SYSMODEL_PLACEHOLDERS&) = delete;

    // The placeholder for a dropped path: a path ending in "._available"
    // gives the bool placeholder set to false; otherwise the kind's
    // placeholder reset to its empty value and marked not valid (kinds 0
    // and 3: the int placeholder as it is). Null for a kind without one.
    IMODEL* Choose(const char* path, int32_t length, int32_t kind);

private:
    // Freed in the reverse order of these members.
    std::unique_ptr<ZERO_INT_MODEL> int_;
    std::unique_ptr<CALL_MODEL> call_;
    std::unique_ptr<BOOL_VALUE_MODEL> bool_;
    std::unique_ptr<DOUBLE_VALUE_MODEL> double_;
    std::unique_ptr<CSTRING_VALUE_MODEL> text_;
    std::unique_ptr<WSTRING_VALUE_MODEL> wideText_;
    std::unique_ptr<DATE_VALUE_MODEL> date_;
    std::unique_ptr<DATETIME_VALUE_MODEL> dateTime_;
    std::unique_ptr<TIME_VALUE_MODEL> time_;
    std::unique_ptr<TIMESPAN_VALUE_MODEL> timeSpan_;
    std::unique_ptr<EMPTY_LIST_MODEL> list_;
};
