/*
 * Decides which of two rows comes first by the values in one column. CompareListItemsByColumn
 * fetches the two cells and passes them to UserListModelPrecedes, which picks a comparison by the
 * model kind. Each comparison copies both values out of their models first and changes nothing in
 * them. A false answer means "equal" as well as "after", so callers must ask both ways to tell
 * these apart.
 */
#include "ui/lists/userlists/userlist_sort.h"

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/imodel.h"
#include "basic/kvstring.h"
#include "basic/some_model.h"
#include "ui/lists/userlists/userlist_row.h"

#include <cmath>
#include <cstring>

namespace {

// Both models' values when both are value models of the kind.
template <typename T, int32_t KIND>
bool ValuesOf(IMODEL* first, IMODEL* second, T& a, T& b) {
    // Equal kinds do not prove that the models have this class, so the cast checks it; a pair that
    // fails the cast compares as equal.
    auto* x = dynamic_cast<SOME_MODEL<T, KIND>*>(first);
    auto* y = dynamic_cast<SOME_MODEL<T, KIND>*>(second);
    if (x == nullptr || y == nullptr) return false;
    a = x->Get();
    b = y->Get();
    return true;
}

template <typename T, int32_t KIND>
bool Less(IMODEL* first, IMODEL* second) {
    T a{};
    T b{};
    return ValuesOf<T, KIND>(first, second, a, b) && a < b;
}

bool DateLess(const DATETYPE& a, const DATETYPE& b) {
    if (a.GetYear() != b.GetYear()) return a.GetYear() < b.GetYear();
    if (a.GetMonth() != b.GetMonth()) return a.GetMonth() < b.GetMonth();
    return a.GetDay() < b.GetDay();
}

// A plain a < b would make NaN equal to every number, so 1 and 2 would both equal NaN yet differ
// from each other, and a sort could leave numbers out of order around it.
bool DoubleLess(double a, double b) {
    // NaN after every number, equal to NaN.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

}  // namespace

bool UserListModelPrecedes(IMODEL* first, IMODEL* second) {
    if (first == nullptr || second == nullptr) return false;
    const int32_t kind = first->GetKind();
    if (kind != second->GetKind()) return false;
    switch (kind) {
    case MODEL_KIND_BOOL:
        return Less<bool, MODEL_KIND_BOOL>(first, second);
    case MODEL_KIND_INT:
        return Less<int32_t, MODEL_KIND_INT>(first, second);
    case MODEL_KIND_QWORD:
        return Less<uint64_t, MODEL_KIND_QWORD>(first, second);
    case MODEL_KIND_DOUBLE: {
        double a = 0;
        double b = 0;
        return ValuesOf<double, MODEL_KIND_DOUBLE>(first, second, a, b) && DoubleLess(a, b);
    }
    case MODEL_KIND_CSTRING: {
        CSTRING a;
        CSTRING b;
        // Compares by byte value, so case matters: "Zebra" comes before "apple", since 'Z' is 90
        // and 'a' is 97.
        return ValuesOf<CSTRING, MODEL_KIND_CSTRING>(first, second, a, b) && std::strcmp(a.GetText(), b.GetText()) < 0;
    }
    case MODEL_KIND_WSTRING: {
        WSTRING a;
        WSTRING b;
        return ValuesOf<WSTRING, MODEL_KIND_WSTRING>(first, second, a, b) && a.Compare(b.GetText()) < 0;
    }
    case MODEL_KIND_DATE: {
        DATETYPE a;
        DATETYPE b;
        return ValuesOf<DATETYPE, MODEL_KIND_DATE>(first, second, a, b) && DateLess(a, b);
    }
    case MODEL_KIND_DATETIME: {
        DATETIMETYPE a;
        DATETIMETYPE b;
        if (!ValuesOf<DATETIMETYPE, MODEL_KIND_DATETIME>(first, second, a, b)) return false;
        if (DateLess(a.date, b.date)) return true;
        // Asking in both directions leaves only equal dates for the time comparison below.
        if (DateLess(b.date, a.date)) return false;
        return a.time.value < b.time.value;
    }
    case MODEL_KIND_TIME: {
        TIMETYPE a;
        TIMETYPE b;
        return ValuesOf<TIMETYPE, MODEL_KIND_TIME>(first, second, a, b) && a.value < b.value;
    }
    case MODEL_KIND_TIMESPAN: {
        TIMESPAN a;
        TIMESPAN b;
        return ValuesOf<TIMESPAN, MODEL_KIND_TIMESPAN>(first, second, a, b) && a.value < b.value;
    }
    case MODEL_KIND_GCOOR: {
        GCOOR a;
        GCOOR b;
        if (!ValuesOf<GCOOR, MODEL_KIND_GCOOR>(first, second, a, b)) return false;
        // Longitude decides first; latitude only breaks ties.
        if (a.longitude != b.longitude) return a.longitude < b.longitude;
        return a.latitude < b.latitude;
    }
    default:
        return false;
    }
}

bool CompareListItemsByColumn(const USERLIST_ROW& first, const USERLIST_ROW& second, int32_t column,
                              bool descending) {
    IMODEL* a = first.GetCell(column);
    IMODEL* b = second.GetCell(column);
    // The operands are swapped, not the answer negated: negation would make two equal rows each
    // precede the other, and the merge sort would then reverse them.
    return descending ? UserListModelPrecedes(b, a) : UserListModelPrecedes(a, b);
}
