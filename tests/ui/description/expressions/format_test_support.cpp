/*
 * Supplies the format tests with argument values, ways to run a builtin on a stack, and a fixture
 * that fixes the time zone. A VALUE describes an argument independently of any stack, Push turns
 * it into a cell, and Call and TextOf run the function and describe what is left. The fixture's
 * text helpers ask the store's formatters directly, which gives the tests expected texts that
 * follow the same format ids as the builtins.
 */
#include "tests/ui/description/expressions/format_test_support.h"

#include "basic/date_formatter.h"
#include "basic/implementation_registry.h"
#include "basic/text_types.h"
#include "basic/time_formatter.h"
#include "databind/localization/gcoor_formatter.h"
#include "kvcore/interface/icurrent_time_zone.h"
#include "services/timezone/zone_info.h"
#include "tests/ui/description/expressions/expression_test_support.h"
#include "ui/description/expressions/expression_interpreter.h"

namespace format_test {
namespace {

// UTC plus two hours.
class EAST_TIME_ZONE : public ICURRENT_TIME_ZONE {
public:
    const ZONE_INFO& GetCurrentZoneInfo() override { return info_; }
    DATETIMETYPE GetLocalNow() override { return DATETIMETYPE(); }
    DATETIMETYPE UtcToLocal(const DATETIMETYPE& utc) override {
        DATETIMETYPE local = utc;
        local.AddMilliseconds(TIMESPAN(2 * 3600 * 1000));
        return local;
    }
    // The sign is opposite to the shift in UtcToLocal: local time is 120 minutes ahead, so the
    // bias from local time back to UTC is -120. The two have to change together.
    int32_t GetBiasMinutes() override { return -120; }
    void RestorePosition(const GCOOR&, bool) override {}
    bool IsValid() override { return true; }

private:
    ZONE_INFO info_;
};

class EAST_TIME_ZONE_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new EAST_TIME_ZONE(); }
};

EAST_TIME_ZONE_FACTORY g_zoneFactory;

std::string Utf8(const char16_t* text) { return ToStd(WideToUtf8(text)); }

}  // namespace

// The letter tells Push which field counts: number for i and q, real for d, text for s and w,
// object for o. Texts are held as std::string, so a VALUE can sit in a case table and be pushed
// more than once.
VALUE I(int32_t value) { return VALUE{'i', value, 0, std::string(), nullptr}; }
VALUE Q(int64_t value) { return VALUE{'q', value, 0, std::string(), nullptr}; }
VALUE D(double value) { return VALUE{'d', 0, value, std::string(), nullptr}; }
VALUE S(const std::string& text) { return VALUE{'s', 0, 0, text, nullptr}; }
VALUE W(const std::string& text) { return VALUE{'w', 0, 0, text, nullptr}; }
VALUE Nil() { return VALUE{'n', 0, 0, std::string(), nullptr}; }
VALUE Object(DYNAMIC_OBJECT* object) { return VALUE{'o', 0, 0, std::string(), object}; }

std::string Trimmed(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t\r\n");
    const size_t end = text.find_last_not_of(" \t\r\n");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

void Push(EVALUATION_STACK& stack, const VALUE& value) {
    // The cell is on the stack before its kind is looked at, so 'n' and any unknown letter leave
    // it empty and still count as an argument.
    VARIANT* cell = stack.AddEmpty();
    switch (value.kind) {
    case 'i': cell->SetInt(int32_t(value.number)); break;
    case 'q': cell->SetInt64(value.number); break;
    case 'd': cell->SetDouble(value.real); break;
    case 's': cell->SetString(value.text.c_str()); break;
    case 'w': cell->SetWString(viewer_test::Wide(value.text).GetText()); break;
    case 'o': cell->SetObject(value.object); break;
    default: break;
    }
}

std::string Call(BUILTIN_FUNCTION& function, const std::vector<VALUE>& values) {
    EVALUATION_STACK stack;
    for (const VALUE& value : values) Push(stack, value);
    function.Execute(stack, int32_t(values.size()));
    // A builtin must replace its arguments with exactly one result. Anything else gives a text
    // such as "3 values", which matches no typed value and shows the count in the failure message.
    const std::string result =
        stack.GetCount() == 1 ? expression_test::Typed(stack[0]) : std::to_string(stack.GetCount()) + " values";
    stack.Free();
    return result;
}

std::string TextOf(BUILTIN_FUNCTION& function, const std::vector<VALUE>& values) {
    EVALUATION_STACK stack;
    for (const VALUE& value : values) Push(stack, value);
    function.Execute(stack, int32_t(values.size()));
    std::string result;
    if (stack.GetCount() != 1) {
        result = std::to_string(stack.GetCount()) + " values";
    } else if (stack[0].GetType() == VT_WTEXT) {
        // Wide and narrow results both come back as bare text, so a test that cares about the type
        // has to use Call instead.
        result = Utf8(stack[0].GetWText());
    } else if (stack[0].GetType() == VT_TEXT) {
        result = stack[0].GetText();
    } else {
        result = expression_test::Typed(stack[0]);
    }
    stack.Free();
    return result;
}

void FormatFixture::SetUp() {
    ViewerFixture::SetUp();
    // Stops when the base fixture failed, since the repository may then not be usable.
    if (HasFatalFailure()) return;
    const IMPL_ENTRY zone{&g_zoneFactory, &ICURRENT_TIME_ZONE::NAME(), "EAST_TIME_ZONE", 0};
    // Removed before the replacement is registered, so that the zone two hours east is the one the
    // builtins get and local times do not depend on the machine.
    repository_->RemoveImplementation("ICURRENT_TIME_ZONE::NAME()", "CURRENT_TIME_ZONE_CACHE");
    repository_->RegisterImplementations(&executable_, &zone, 1);
    repository_->RegisterFactories(&zone, 1);
}

void FormatFixture::TearDown() { ViewerFixture::TearDown(); }

std::string FormatFixture::TimeText(int32_t formatId, int32_t hours, int32_t minutes, int32_t part) {
    const TIME_FORMATTER* formatter = store_->GetTimeFormatter(formatId);
    const TIMETYPE time(hours, minutes, 0, 0);
    WSTRING text;
    // Part 2 is the designator alone, 0 the clock alone, and any other value, 1 in the tests, the
    // full time. Seconds and milliseconds are zero.
    if (part == 2) {
        formatter->FormatDesignatorWide(time, text);
    } else if (part == 0) {
        formatter->FormatClockWide(time, text);
    } else {
        formatter->FormatWide(time, text);
    }
    return Utf8(text.GetText());
}

std::string FormatFixture::DateText(int32_t formatId, int year, int month, int day) {
    WSTRING text;
    store_->GetDateFormatter(formatId)->FormatWide(DATETYPE(year, month, day), text);
    return Utf8(text.GetText());
}

std::string FormatFixture::GcoorText(int32_t form, int32_t type, int32_t precision, const GCOOR& position) {
    WSTRING text;
    // The tests use type 0 for %lat and 1 for %lon, and precision -1 where the call names none.
    store_->CreateGcoorFormatter(form, type, precision)->Format(position, text);
    return Utf8(text.GetText());
}

}  // namespace format_test
