// Helpers of the printf and format built-in tests: values written in a
// short form, pushed onto a stack and run through a built-in, and a
// viewer fixture with a time zone two hours east of UTC.
#pragma once

#include "basic/variant.h"
#include "tests/ui/description/formats/formatbased_viewer_fixture.h"
#include "ui/description/expressions/builtin_functions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace format_test {

// One argument: an int, a 64-bit int, a double, a narrow or wide text
// (UTF-8 here), nil or an object (not owned).
struct VALUE {
    char kind;
    int64_t number = 0;
    double real = 0;
    std::string text;
    DYNAMIC_OBJECT* object = nullptr;
};
VALUE I(int32_t value);
VALUE Q(int64_t value);
VALUE D(double value);
VALUE S(const std::string& text);
VALUE W(const std::string& text);
VALUE Nil();
VALUE Object(DYNAMIC_OBJECT* object);

void Push(EVALUATION_STACK& stack, const VALUE& value);
// Runs the built-in over the values; the single value left, typed ("text
// a", "wide a", "int 2", "nil"), or "N values" when there are several.
std::string Call(BUILTIN_FUNCTION& function, const std::vector<VALUE>& values);
// The text of a "text ..." or "wide ..." result as UTF-8 (others: as
// typed).
std::string TextOf(BUILTIN_FUNCTION& function, const std::vector<VALUE>& values);

// Without blanks at both ends.
std::string Trimmed(const std::string& text);

// Seconds since 1970 of 2020-01-01 06:30:00 UTC; 08:30 in the test zone.
constexpr int64_t MORNING_UTC = 1577860200;

class FormatFixture : public viewer_test::ViewerFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The store's formatters as UTF-8.
    std::string TimeText(int32_t formatId, int32_t hours, int32_t minutes, int32_t part);
    std::string DateText(int32_t formatId, int year, int month, int day);
    std::string GcoorText(int32_t form, int32_t type, int32_t precision, const GCOOR& position);
};

}  // namespace format_test
