// Value types as scripts see them: QWORD, TIMESPAN and DOUBLE constructors,
// conversions, texts and functions, the globals and aliases, todebugstring,
// and the host's names for their instances.
#include "script/bindings/lua_imp.h"
#include "script/bindings/lua_value_types.h"
#include "tests/script/bindings/script_results.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

class LuaValueTypes : public ::testing::Test {
protected:
    void SetUp() override {
        host_.reset(new LUA_IMP());
        L = host_->GetState();
        types_ = host_->GetValueTypes();
        ASSERT_NE(types_, nullptr);
    }

    // Runs the source; its results as text joined by ",", "error: ..." when
    // it raised. Userdata show their tostring text.
    std::string Run(const std::string& source) { return RunScriptResults(*host_, source); }

    struct CASE {
        const char* source;
        const char* expected;
    };
    void RunCases(const CASE* begin, const CASE* end) {
        for (const CASE* c = begin; c != end; ++c) EXPECT_EQ(Run(c->source), c->expected) << c->source;
    }

    std::unique_ptr<LUA_IMP> host_;
    lua_State* L = nullptr;
    LUA_VALUE_TYPES* types_ = nullptr;
};

TEST_F(LuaValueTypes, Qword) {
    const CASE cases[] = {
        {"return QWORD(-1)", "18446744073709551615"},
        {"return todebugstring(QWORD(-1))", "QWORD(18446744073709551615)"},
        {"return QWORD('  42abc')", "42"},
        {"return QWORD('-2')", "18446744073709551614"},
        {"return select('#', QWORD('abc')), select('#', QWORD())", "0,0"},
        {"return select('#', QWORD(L'42abc'))", "0"},
        {"return QWORD(L'')", "0"},
        {"return QWORD(L' 7')", "7"},
        {"return select('#', QWORD:new(1))", "0"},
        {"return QWORD.new(1), qWord(1), qword(2)", "1,1,2"},
        {"return QWORD(1).value", "nil"},
        {"return type(QWORD(1).toInt)", "function"},
        {"local q = QWORD(3) q.x = 5 return q.x, q", "nil,3"},
        {"return qWord == QWORD, qword == QWORD, qWord_0 == QWORD_0, QWORD_1", "true,true,true,1"},
        {"return QWORD('4294967295'):toInt(), QWORD.toInt(QWORD(5))", "-1,5"},
        {"return QWORD.isTheTypeOf(QWORD_1), QWORD.isTheTypeOf(1), QWORD_0:isTheTypeOf()", "true,false,true"},
        {"return QWORD(TIMESPAN(-1)), QWORD(DOUBLE('2.75'))", "18446744073709551615,2"},
        {"return QWORD(DOUBLE('-1.5')), QWORD(DOUBLE('1e30'))", "0,18446744073709551615"},
        {"return towstring(QWORD(12)) == L'12'", "true"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST_F(LuaValueTypes, TimeSpan) {
    const CASE cases[] = {
        {"return select('#', TIMESPAN(DOUBLE(1))), select('#', TIMESPAN(L'5'))", "0,0"},
        {"return TIMESPAN(QWORD(-1)), TIMESPAN(' -12x'), timespan(3)", "-1,-12,3"},
        {"local t = TIMESPAN(-5) local u = t t:normalize() return tostring(u)", "5"},
        {"TIMESPAN_1:normalize() return TIMESPAN_1, TIMESPAN_0", "1,0"},
        {"local t = TIMESPAN(-90061001) return t.Hours, t.minutes, t.SECONDS, t.milliseconds, t.isNegative",
         "-25,-1,-1,-1,true"},
        {"local t = TIMESPAN(-90061001) return t.normalized_hours, t.normalized, type(t.set), t.nothing, t[1]",
         "25,90061001,function,nil,nil"},
        {"local t = TIMESPAN(-90061001) return t.normalized_minutes, t.normalized_seconds, "
         "t.normalized_milliseconds, t.HOURS, t.normalized, t",
         "1,1,1,-25,90061001,-90061001"},
        {"local t = TIMESPAN(2) t.x = 1 return t.x, type(t.isTheTypeOf)", "nil,function"},
        {"return select('#', TIMESPAN.normalize(TIMESPAN(-1), 2))", "0"},
        {"return todebugstring(TIMESPAN(-90061001))",
         "TIMESPAN(-90061001 : -25 hours, -1 minutes, -1 seconds, -1 milliseconds)"},
        {"return TIMESPAN.isTheTypeOf(TIMESPAN_0), TIMESPAN.isTheTypeOf(QWORD_0)", "true,false"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST_F(LuaValueTypes, Double) {
    const CASE cases[] = {
        {"return DOUBLE('3.25')", "3.250000"},
        {"return todebugstring(DOUBLE('3.25'))", "DOUBLE(3.250000)"},
        {"return select('#', DOUBLE(L'3.25x')), select('#', DOUBLE(TIMESPAN(1)))", "0,0"},
        {"return DOUBLE(L'0.5'), DOUBLE(L''), DOUBLE(QWORD(7)), float(2), double(1)", "0.500000,0.000000,7.000000,"
                                                                                       "2.000000,1.000000"},
        {"return DOUBLE.round(DOUBLE('1.25'), 1), DOUBLE.round(DOUBLE('-1.25'), 1)", "1.300000,-1.200000"},
        {"return DOUBLE.round(DOUBLE(1234), -2), DOUBLE.round(DOUBLE('2.5')), DOUBLE.round(DOUBLE('-2.5'))",
         "1200.000000,3.000000,-2.000000"},
        {"return DOUBLE.round(DOUBLE_0, 3), DOUBLE_1:round('1')", "0.000000,1.000000"},
        {"return DOUBLE.toInt(DOUBLE('-2.5')), DOUBLE.toInt(DOUBLE('2.5')), DOUBLE('0.49'):toInt()", "-3,3,0"},
        {"return select('#', DOUBLE.sin(1))", "0"},
        {"return tostring(DOUBLE.cos(DOUBLE_PI))", "-1.000000"},
        {"return DOUBLE.toStr(DOUBLE('3.14159'), 2), select('#', DOUBLE.toStr(DOUBLE('3.14159'), '2'))", "3.14,0"},
        {"return DOUBLE.toStr(DOUBLE('3.14159')), DOUBLE.toStr(DOUBLE(2), -1)", "3.141590,2.000000"},
        {"return DOUBLE.isTheTypeOf(DOUBLE_1), DOUBLE.isTheTypeOf(1), float_1 == DOUBLE_1", "true,false,true"},
        {"return DOUBLE.toInt(DOUBLE('1e20')), DOUBLE.toInt(DOUBLE.log(DOUBLE(-1)))", "2147483647,0"},
        {"return string.len(DOUBLE.toStr(DOUBLE('1e300'), 50))", "352"},
        {"local d = DOUBLE(1) d.x = 2 return d.x, DOUBLE(1).value", "nil,nil"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST_F(LuaValueTypes, TimeType) {
    const CASE cases[] = {
        {"return TIMETYPE(-1), TIMETYPE(86400000), time.new(1)", "23:59:59.999,0:0:0.0,0:0:0.1"},
        {"return TIMETYPE({hour = 25, min = 0})", "1:0:0.0"},
        {"return TIMETYPE({hour = 1, min = 2, sec = 3, millisec = 5})", "1:2:3.5"},
        {"return TIMETYPE({hour = 1000, min = 0})", "16:0:0.0"},
        {"return select('#', TIMETYPE({hour = 1, min = 2, millisec = 5})), select('#', TIMETYPE({hour = 1}))",
         "0,0"},
        {"return select('#', TIMETYPE({hour = 1, min = '2'})), select('#', TIMETYPE({hour = 1, min = 2, sec = true}))",
         "0,0"},
        {"return select('#', TIMETYPE('1')), select('#', TIMETYPE(DATETIMETYPE(QWORD(0))))", "0,0"},
        {"return select('#', TIMETYPE()), select('#', TIMETYPE(1, 2))", "0,0"},
        {"return TIMETYPE(TIMETYPE(5))", "0:0:0.5"},
        {"local t = TIMETYPE({hour = 10, min = 0}) t.min = 75 return t", "11:15:0.0"},
        {"local t = TIMETYPE({hour = 0, min = 30}) t.hour = -1 return t", "23:30:0.0"},
        {"local t = TIMETYPE({hour = 1, min = 2}) t.Sec = 61 t.MILLISEC = 1001 return t", "1:3:2.1"},
        {"local t = TIMETYPE(0) t.value = -2 return t, t.value", "23:59:59.998,86399998"},
        {"local t = TIMETYPE({hour = 7, min = 8, sec = 9, millisec = 10}) "
         "return t.HOUR, t.Min, t.sec, t.millisec, t.value",
         "7,8,9,10,25689010"},
        {"local t = TIMETYPE({hour = 7, min = 8}) t.hour = '5' t.hour = true t.x = 1 return t, t.x, t[1]",
         "7:8:0.0,nil,nil"},
        {"return todebugstring(TIMETYPE({hour = 11, min = 15}))", "TIMETYPE( 11:15:0.0 - hour:min:sec.millisec)"},
        {"return towstring(TIMETYPE(1)) == L'0:0:0.1'", "true"},
    };
    RunCases(std::begin(cases), std::end(cases));
    // Native code reads the same conversion.
    LuaObject number(L);
    number.SetInteger(L, -1);
    TIMETYPE t;
    EXPECT_TRUE(types_->ToTime(number, t));
    EXPECT_EQ(t.value, 86399999);
}

TEST_F(LuaValueTypes, DateType) {
    const CASE cases[] = {
        {"return DATETYPE({year = 2023, month = 2, day = 29}), DATETYPE({year = 2024, month = 2, day = 29})",
         "0/0/0,2024/2/29"},
        {"local d = DATETYPE(132646161) return d, d.dayOfWeek, d.value, d.YEAR, d.Month, d.day",
         "2024/5/17,5,132646161,2024,5,17"},
        {"return DATETYPE(5), date.new(5).dayOfWeek", "0/0/5,-1"},
        // 2024/2/31 and 2024/13/1 stored unvalidated.
        {"return DATETYPE(132645407).dayOfWeek, DATETYPE(132648193).dayOfWeek", "-1,-1"},
        {"return DATETYPE({year = 0, month = 0, day = 0}).dayofweek, DATETYPE(DATETYPE(132646161))", "-1,2024/5/17"},
        {"return select('#', DATETYPE({year = 2024, month = 5})), select('#', DATETYPE('1')), select('#', DATETYPE())",
         "0,0,0"},
        {"return select('#', DATETYPE(TIMETYPE(1))), select('#', DATETYPE({year = 2024, month = 5, day = '1'}))",
         "0,0"},
        {"local d = DATETYPE({year = 2024, month = 4, day = 10}) d.day = 31 d.year = 1929 return d", "2024/4/10"},
        {"local d = DATETYPE({year = 2024, month = 4, day = 10}) d.year = 0 return d", "0/4/10"},
        {"local d = DATETYPE({year = 2024, month = 4, day = 10}) d.Month = 2 d.DAY = 29 return d", "2024/2/29"},
        {"local d = DATETYPE({year = 2024, month = 4, day = 10}) d.dayOfWeek = 1 d.day = '5' d.x = 1 "
         "return d, d.x, d[1]",
         "2024/4/10,nil,nil"},
        {"local d = DATETYPE(0) d.value = 132646161 return d", "2024/5/17"},
        {"return todebugstring(DATETYPE(132646161))", "DATETYPE( 2024/5/17 - year/month/day)"},
        {"return towstring(DATETYPE(132646161)) == L'2024/5/17'", "true"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST_F(LuaValueTypes, DateTimeType) {
    const CASE cases[] = {
        {"return DATETIMETYPE(QWORD(0)), datetime.new(QWORD(86401))", "1970/1/1 0:0:0.0,1970/1/2 0:0:1.0"},
        {"return select('#', DATETIMETYPE(5)), select('#', DATETIMETYPE()), select('#', DATETIMETYPE('1'))",
         "0,0,0"},
        {"return DATETIMETYPE({date = {year = 2024, month = 5, day = 17}, "
         "time = {hour = 9, min = 5, sec = 3, millisec = 7}})",
         "2024/5/17 9:5:3.7"},
        {"return DATETIMETYPE({date = {year = 2023, month = 2, day = 29}, time = 5})", "0/0/0 0:0:0.5"},
        {"return select('#', DATETIMETYPE({date = 132646161})), select('#', DATETIMETYPE({time = 1}))", "0,0"},
        {"local dt = DATETIMETYPE(QWORD(0)) dt.date = TIMETYPE(5) dt.time = DATETYPE(132646161) dt.time = 5 "
         "return dt",
         "1970/1/1 0:0:0.0"},
        {"local dt = DATETIMETYPE(QWORD(0)) dt.time = TIMETYPE(5) dt.DATE = DATETYPE(132646161) return dt",
         "2024/5/17 0:0:0.5"},
        {"local dt = DATETIMETYPE(QWORD(0)) local d = dt.DATE d.year = 2024 "
         "return d, dt, dt.Time, type(dt.isTheTypeOf), dt[1]",
         "2024/1/1,1970/1/1 0:0:0.0,0:0:0.0,function,nil"},
        {"return DATETIMETYPE(DATETIMETYPE(QWORD(60)))", "1970/1/1 0:1:0.0"},
        {"return todebugstring(DATETIMETYPE(QWORD(0)))",
         "DATETIMETYPE( date = DATETYPE( 1970/1/1 - year/month/day) , time =  "
         "TIMETYPE( 0:0:0.0 - hour:min:sec.millisec) )"},
    };
    RunCases(std::begin(cases), std::end(cases));
    DATETIMETYPE dt;
    EXPECT_TRUE(types_->ToDateTime(types_->MakeQword(uint64_t{1} << 32), dt));
    EXPECT_EQ(dt.date.GetYear(), 1970);
}

TEST_F(LuaValueTypes, Gcoor) {
    const CASE cases[] = {
        {"local g = GCOOR() return g, g.lon, g.LAT",
         "longitude = 250.000000, latitude = 250.000000,2097152000,2097152000"},
        {"local g = gcoor.new({lon = 8388608, lat = -4194304}) return g, g.LATITUDE, g.Horizontal",
         "longitude = 1.000000, latitude = -0.500000,-4194304,8388608"},
        {"return todebugstring(GCOOR({lon = 8388608, lat = 0}))", "GCOOR( longitude = 1.000000, latitude = 0.000000 )"},
        {"return GCOOR({lon = DOUBLE('13.4'), lat = DOUBLE('-0.0000001')}).lon, "
         "GCOOR({lon = DOUBLE('13.4'), lat = DOUBLE('-0.0000001')}).lat, "
         "GCOOR({horizontal = 0, vertical = '52.5'}).lat",
         "112407347,-1,440401920"},
        {"return GCOOR({longitude = 1, lat = 2}).lon, GCOOR({lon = true, longitude = 1, lat = 2}) == nil", "1,true"},
        {"return select('#', GCOOR({lon = 1})), select('#', GCOOR(1)), select('#', GCOOR('1')), "
         "select('#', GCOOR({lon = 1, lat = {}})), select('#', GCOOR(GCOOR(), GCOOR()))",
         "0,0,0,0,0"},
        {"return GCOOR({lon = 1, lat = 2, in_tokyo_datum = 1}).lat", "2"},
        {"return select('#', GCOOR({zone_number = 33, zone_letter = 'U', x = 500000, y = 5800000}))", "0"},
        {"return select('#', GCOOR({zone_number = 33, zone_letter = L'UU', x = 500000, y = 5800000})), "
         "select('#', GCOOR({zone_number = 33, zone_letter = L'I', x = 500000, y = 5800000}))",
         "0,0"},
        {"local g = GCOOR({lon = 1, lat = 2}) g.horizontal = 5 g.lat = DOUBLE('1.5') return g.lon, g.lat",
         "5,12582912"},
        {"local g = GCOOR({lon = 1, lat = 2}) g.lat = true g.x = 3 g.longitude = '-1' return g.lon, g.lat, g.x, g[1]",
         "-8388608,2,nil,nil"},
        {"local g = GCOOR({lon = 1, lat = 2}) g:Clear() return g.lon, g.lat", "2097152000,2097152000"},
        {"local g = GCOOR({lon = 1, lat = 2}) g.Clear(g, 1) GCOOR.Clear(QWORD(1)) return g.lon", "1"},
        {"local g = GCOOR(QWORD('4294967298')) return g.lon, g.lat, QWORD(g)", "1,2,4294967298"},
        {"return GCOOR(QWORD(-1)).lon, GCOOR(GCOOR({lon = 3, lat = 4})).lat", "-1,4"},
        {"return towstring(GCOOR({lon = 0, lat = 0})) == L'longitude = 0.000000, latitude = 0.000000'", "true"},
    };
    RunCases(std::begin(cases), std::end(cases));

    // Tokyo datum and UTM go through the geodesy routines.
    GCOOR tokyo;
    GcoorFromTokyoDegrees(tokyo, 35.0, 139.0);
    EXPECT_EQ(Run("local g = GCOOR({lon = DOUBLE(139), lat = DOUBLE(35), in_tokyo_datum = true}) return g.lon, g.lat"),
              std::to_string(tokyo.longitude) + "," + std::to_string(tokyo.latitude));
    EXPECT_NE(tokyo.longitude, 139 * 8388608);
    GCOOR utm;
    ASSERT_TRUE(UtmToGeo(utm, 33, u'U', 500000, 5800000));
    EXPECT_EQ(Run("local g = GCOOR({zone_number = 33, zone_letter = L'u', x = 500000, y = 5800000}) "
                  "return g.lon, g.lat"),
              std::to_string(utm.longitude) + "," + std::to_string(utm.latitude));
    EXPECT_EQ(Run("return GCOOR({lon = 1, zone_number = 33, zone_letter = L'U', x = 500000, y = 5800000}).lat"),
              std::to_string(utm.latitude));
}

TEST_F(LuaValueTypes, NumericOperators) {
    const CASE cases[] = {
        // QWORD: unsigned 64-bit, numbers sign-extended.
        {"return QWORD(0) - 1, -1 / QWORD(2), QWORD(3) * QWORD(5), 2 + QWORD(3), QWORD(7) % 4",
         "18446744073709551615,9223372036854775807,15,5,3"},
        {"return QWORD('4294967295'):toInt(), QWORD(-1) * QWORD(-1)", "-1,1"},
        {"return QWORD(5) / 0, QWORD(5) % 0, QWORD(0) / QWORD(0), QWORD(1) ^ 2, QWORD(1) .. 'x'",
         "nil,nil,nil,nil,nil"},
        {"return -QWORD(1), QWORD(1) + TIMESPAN(1), QWORD(1) + DOUBLE(1), QWORD(1) + '1'", "nil,nil,nil,nil"},
        // TIMESPAN: signed 64-bit, truncating division.
        {"return TIMESPAN(-7) / 2, TIMESPAN(-7) % 2, 7 % TIMESPAN(-2), TIMESPAN(5) - 7, 3 * TIMESPAN(-2)",
         "-3,-1,1,-2,-6"},
        {"return TIMESPAN(5) / 0, TIMESPAN(5) % 0, TIMESPAN(1) ^ 2, TIMESPAN(1) .. 'x'", "nil,nil,nil,nil"},
        {"return -TIMESPAN(5), -TIMESPAN(QWORD('9223372036854775808'))", "-5,-9223372036854775808"},
        {"local m = TIMESPAN(QWORD('9223372036854775808')) return m / -1, m % -1, m - 1",
         "nil,0,9223372036854775807"},
        // DOUBLE.
        {"return DOUBLE(1) / 0, DOUBLE(5) % 2, DOUBLE(1) .. 'x', DOUBLE(1) / DOUBLE(0)", "nil,nil,nil,nil"},
        {"return -DOUBLE('1.5'), DOUBLE(2) ^ 10, 1 + DOUBLE('0.5'), 1 / DOUBLE(4), DOUBLE(3) - DOUBLE(5)",
         "-1.500000,1024.000000,1.500000,0.250000,-2.000000"},
        {"return todebugstring(DOUBLE(2) ^ 10)", "DOUBLE(1024.000000)"},
        // Comparisons between two instances of one type.
        {"return QWORD(1) < QWORD(-1), QWORD(2) <= QWORD(2), QWORD(2) == QWORD(2), QWORD(1) == 1, QWORD(3) > QWORD(2)",
         "true,true,true,false,true"},
        {"return TIMESPAN(-1) < TIMESPAN(1), TIMESPAN(1) >= TIMESPAN(1), TIMESPAN(1) == TIMESPAN(2)",
         "true,true,false"},
        {"return DOUBLE(-1) < DOUBLE(1), DOUBLE(1) == DOUBLE(1), DOUBLE(2) <= DOUBLE(1)", "true,true,false"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST_F(LuaValueTypes, CalendarOperators) {
    const CASE cases[] = {
        {"local t = TIMETYPE({hour = 23, min = 0}) return t + TIMESPAN(7200000), TIMETYPE(0) + TIMESPAN(-1), t",
         "1:0:0.0,23:59:59.999,23:0:0.0"},
        {"return TIMETYPE({hour = 1, min = 0}) - TIMETYPE({hour = 23, min = 0})", "-79200000"},
        // Whole days of a long span drop out.
        {"return TIMETYPE(0) + TIMESPAN(QWORD('8640000000001')), TIMETYPE(0) + TIMESPAN(QWORD('-8640000000001'))",
         "0:0:0.1,23:59:59.999"},
        {"local d = DATETYPE({year = 2024, month = 3, day = 1}) "
         "return d + TIMESPAN(-1), d + TIMESPAN(86399999), d + TIMESPAN(86400000), d",
         "2024/2/29,2024/3/1,2024/3/2,2024/3/1"},
        {"return DATETYPE({year = 2024, month = 3, day = 1}) - DATETYPE({year = 2024, month = 2, day = 28})",
         "172800000"},
        {"return DATETYPE(0) + TIMESPAN(86400000), DATETYPE(0) + TIMESPAN(86400000) == DATETYPE(0)", "0/0/0,true"},
        {"return DATETYPE({year = 2100, month = 1, day = 1}) - DATETYPE({year = 1930, month = 1, day = 1})",
         "5364748800000"},
        {"local dt = DATETIMETYPE({date = {year = 2023, month = 12, day = 31}, time = {hour = 23, min = 0}}) "
         "return dt + TIMESPAN(7200000), dt",
         "2024/1/1 1:0:0.0,2023/12/31 23:0:0.0"},
        {"local a = DATETIMETYPE({date = {year = 2024, month = 5, day = 17}, time = {hour = 9, min = 0}}) "
         "local b = DATETIMETYPE({date = {year = 2024, month = 5, day = 16}, time = {hour = 8, min = 0}}) "
         "return a - b, a - TIMETYPE({hour = 10, min = 0}), a - DATETYPE({year = 2024, month = 5, day = 16})",
         "90000000,-3600000,118800000"},
        {"local t = TIMETYPE(0) local d = DATETYPE(132646161) local dt = DATETIMETYPE(QWORD(0)) "
         "return t + 5, t - TIMESPAN(1), TIMESPAN(1) + t, dt - TIMESPAN(1), d - TIMESPAN(1), t + QWORD(1), -t",
         "nil,nil,nil,nil,nil,nil,nil"},
        {"return DATETYPE(0) + 1, DATETIMETYPE(QWORD(0)) + QWORD(1), DATETYPE(0) + TIMETYPE(0)", "nil,nil,nil"},
        // Comparisons.
        {"local a = DATETYPE({year = 2024, month = 5, day = 17}) local b = DATETYPE({year = 2024, month = 6, day = 1}) "
         "return a < b, b < a, a <= a, a == DATETYPE(a), DATETYPE({year = 2023, month = 12, day = 31}) < a",
         "true,false,true,true,true"},
        {"local a = DATETIMETYPE({date = {year = 2024, month = 5, day = 17}, time = {hour = 9, min = 0}}) "
         "local b = DATETIMETYPE({date = {year = 2024, month = 5, day = 17}, time = {hour = 9, min = 1}}) "
         "return a < b, b <= a, a == DATETIMETYPE(a), a ~= b, DATETIMETYPE(QWORD(0)) < a",
         "true,false,true,true,true"},
        {"return TIMETYPE(1) < TIMETYPE(2), TIMETYPE(2) <= TIMETYPE(1), TIMETYPE(5) == TIMETYPE(5)", "true,false,true"},
        {"local a = GCOOR({lon = 1, lat = 2}) "
         "return a < GCOOR({lon = 3, lat = 4}), a <= a, a == GCOOR({lon = 1, lat = 2}), "
         "a == GCOOR({lon = 1, lat = 3}), "
         "a == GCOOR({lon = 2, lat = 2})",
         "false,false,true,false,false"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST_F(LuaValueTypes, Methods) {
    const CASE cases[] = {
        {"local q = QWORD(1) return q:set('7'), q, q:set({}), q, select('#', q:set()), select('#', q:set(1, 2))",
         "true,7,false,7,0,0"},
        {"local q = QWORD(1) return select('#', QWORD.set(TIMESPAN(1), 2)), QWORD.isTheTypeOf(QWORD_0), "
         "QWORD.isTheTypeOf(1), select('#', QWORD.isTheTypeOf())",
         "0,true,false,0"},
        {"local t = TIMESPAN(1) return t:set(QWORD(5)), t, t:set(true), t", "true,5,false,5"},
        {"local d = DOUBLE(1) return d:set('2.5'), d, d:set({}), d, DOUBLE.isTheTypeOf(d)",
         "true,2.500000,false,2.500000,true"},
        {"local t = TIMETYPE(0) return t:set({hour = 1, min = 2}), t, t:set('1'), t, TIMETYPE.isTheTypeOf(t), "
         "time.isTheTypeOf(DATETYPE(0))",
         "true,1:2:0.0,false,1:2:0.0,true,false"},
        // An invalid date still converts and leaves the receiver as it was.
        {"local d = DATETYPE(132646161) local ok = d:set({year = 2023, month = 2, day = 29}) "
         "return ok, tostring(d), d:set(5), d, DATETYPE.isTheTypeOf(d)",
         "true,2024/5/17,true,0/0/5,true"},
        {"local dt = DATETIMETYPE(QWORD(0)) return dt:set(QWORD(86400)), dt, dt:set(5), dt, "
         "DATETIMETYPE.isTheTypeOf(dt), DATETIMETYPE.isTheTypeOf(DATETYPE(0))",
         "true,1970/1/2 0:0:0.0,false,1970/1/2 0:0:0.0,true,false"},
        {"local g = GCOOR({lon = 0, lat = 0}) return g:NotEmpty(), g:IsValid(), g:IsValidOrZero()", "false,false,true"},
        {"local g = GCOOR({lon = 0, lat = 0}) return g:set(), g:IsValid(), g:IsValidOrZero(), g:NotEmpty(), g.lon",
         "true,false,false,true,2097152000"},
        {"local g = GCOOR({lon = 1, lat = 2}) return g:set(1, 2), g.lon, g:set({lon = 3, lat = 4}), g.lat, "
         "g:IsValid(), g:set(QWORD(1)), g.lon, g.lat, g:set(1)",
         "false,1,true,4,true,true,0,1,false"},
        {"local g = GCOOR({lon = 1, lat = 2}) return select('#', g:IsValid(1)), select('#', GCOOR.NotEmpty(QWORD(1))), "
         "GCOOR.isTheTypeOf(g), GCOOR.isTheTypeOf(1)",
         "0,0,true,false"},
        {"return GCOOR.FLOAT2GPOS(DOUBLE(1)), GCOOR.FLOAT2GPOS(DOUBLE(-1) / 16777216), "
         "GCOOR.FLOAT2GPOS(DOUBLE('0.4') / 8388608), select('#', GCOOR.FLOAT2GPOS(1))",
         "8388608,-1,0,0"},
        {"return GCOOR.GPOS2FLOAT(8388608), DOUBLE.isTheTypeOf(GCOOR.GPOS2FLOAT(-4194304)), "
         "GCOOR.GPOS2FLOAT(-4194304), select('#', GCOOR.GPOS2FLOAT(DOUBLE(1)))",
         "1.000000,true,-0.500000,0"},
        {"return GCOOR.FLOAT2GPOS(DOUBLE(1000)), GCOOR.FLOAT2GPOS(DOUBLE(-1000))", "2147483647,-2147483648"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST_F(LuaValueTypes, DebugTextsAndGlobals) {
    const CASE cases[] = {
        {"return todebugstring(5)", "todebugstring -> tostring : 5"},
        {"return select('#', todebugstring())", "0"},
        {"return type(GCOOR), type(gcoor), type(TIMETYPE), type(time), type(DATETIMETYPE), type(datetime), "
         "type(DATETYPE), type(date)",
         "table,table,table,table,table,table,table,table"},
        {"return DOUBLE_PI", "3.141593"},
        {"return indexedFormat('%1$.2f', DOUBLE('3.14159')), indexedFormat('%1$.2f', 3)", "3.14,"},
        {"return indexedFormat('%2$s %1$E|%1$g', DOUBLE('1.5'), 'x')", "x 1.500000E+00|1.5"},
        {"return indexedFormat(L'%1$.1f', DOUBLE_1) == L'1.0'", "true"},
        {"return string.find(todebugstring(setmetatable({}, {__todebugstring = function() return 'own' end})), "
         "'own') == nil", "true"},
        {"local p = newproxy(true) getmetatable(p).__todebugstring = function() return 'own text' end "
         "return todebugstring(p)", "own text"},
    };
    RunCases(std::begin(cases), std::end(cases));
    // Every class metatable has a __gc closure that does nothing.
    const LuaObject q = LuaObject::Globals(L).GetField("QWORD_1");
    EXPECT_TRUE(q.GetMetatable().RawGetField("__gc").IsFunction());
    EXPECT_TRUE(types_->GetDateClass()->GetMetatable().RawGetField("__gc").IsFunction());
}

TEST_F(LuaValueTypes, HostNamesAndConvertsInstances) {
    const struct {
        const char* source;
        const char* name;
    } cases[] = {{"return QWORD_1", "QWORD userdata"},
                 {"return DOUBLE_1", "DOUBLE userdata"},
                 {"return TIMESPAN_1", "TIMESPAN userdata"},
                 {"return io_missing", "nil"},
                 {"return {}", "table"}};
    for (const auto& c : cases) {
        ASSERT_EQ(LuaLoadBuffer(L, c.source, std::strlen(c.source), "=t"), 0);
        ASSERT_EQ(LuaPCall(L, 0, 1, 0), 0);
        const LuaObject value(LuaStackSlot::Make(L, 1));
        LuaSetTop(L, 0);
        CSTRING name;
        EXPECT_STREQ(host_->GetTypeName(name, value).GetText(), c.name);
        EXPECT_EQ(host_->IsBasicConvertible(value), std::string(c.name).find("userdata") != std::string::npos);
    }
    const struct {
        LUA_CLASS* cls;
        const char* name;
    } classes[] = {{types_->GetGcoorClass(), "GCOOR userdata"},
                   {types_->GetTimeClass(), "TIMETYPE userdata"},
                   {types_->GetDateTimeClass(), "DATETIMETYPE userdata"},
                   {types_->GetDateClass(), "DATETYPE userdata"}};
    for (const auto& c : classes) {
        const LuaObject instance = c.cls->NewInstance(8).second;
        CSTRING name;
        EXPECT_STREQ(host_->GetTypeName(name, instance).GetText(), c.name);
        EXPECT_TRUE(host_->IsBasicConvertible(instance));
    }

    // Typed constructors and recognisers.
    const auto q = types_->GetQwordClass()->NewQword(0x100000002ull);
    EXPECT_EQ(types_->AsQword(q.second), q.first);
    EXPECT_EQ(types_->AsDouble(q.second), nullptr);
    int64_t span = 0;
    EXPECT_TRUE(types_->ToInt64(q.second, span));
    EXPECT_EQ(span, 0x100000002ll);
    double d = 0;
    EXPECT_TRUE(types_->ToDouble(q.second, d));
    EXPECT_EQ(d, 4294967298.0);

    // The other four types: typed constructors and recognisers; a GCOOR
    // gives a QWORD its longitude high and its latitude low.
    GCOOR position;
    position.longitude = 1;
    position.latitude = 2;
    const auto g = types_->GetGcoorClass()->NewGcoor(position);
    EXPECT_EQ(types_->AsGcoor(g.second), g.first);
    uint64_t fromGcoor = 0;
    EXPECT_TRUE(types_->ToQword(g.second, fromGcoor));
    EXPECT_EQ(fromGcoor, 4294967298u);
    EXPECT_FALSE(types_->ToInt64(g.second, span));
    const auto t = types_->GetTimeClass()->NewTime(TIMETYPE(1, 2, 3, 4));
    EXPECT_EQ(types_->AsTime(t.second)->value, TIMETYPE(1, 2, 3, 4).value);
    EXPECT_EQ(types_->AsDate(t.second), nullptr);
    const auto day = types_->GetDateClass()->NewDate(DATETYPE());
    EXPECT_EQ(types_->AsDate(day.second), day.first);
    const auto moment = types_->GetDateTimeClass()->NewDateTime(DATETIMETYPE());
    EXPECT_EQ(types_->AsDateTime(moment.second), moment.first);
}

TEST_F(LuaValueTypes, ArgumentReadersResultWritersAndHandleMakers) {
    Run("boxed = setmetatable({}, {__tobasictype = function() return QWORD(7) end})\n"
        "target = setmetatable({}, {__assign = function(t, v) t.got = v return true end})");
    LUA_ARGUMENT_LIST list;
    list.arguments.push_back(LuaObject::Globals(L).GetField("boxed"));
    list.arguments.push_back(LuaObject::Globals(L).GetField("target"));
    uint64_t q = 0;
    EXPECT_TRUE(types_->ReadQwordArgument(list, 0, q));
    EXPECT_EQ(q, 7u);
    EXPECT_EQ(list.currentArgument, 0);
    double d = 0;
    EXPECT_FALSE(types_->ReadDoubleArgument(list, 1, d)) << "a table without __tobasictype";
    TIMESPAN span;
    EXPECT_FALSE(types_->ReadTimeSpanArgument(list, 2, span));
    EXPECT_FALSE(types_->ReadTimeSpanArgument(list, -1, span));
    EXPECT_EQ(list.currentArgument, -1);
    EXPECT_TRUE(list.arguments[0].IsTable()) << "the caller's argument stays as it was";

    types_->WriteQwordResult(list, 1, 42);
    types_->WriteTimeSpanResult(list, 5, TIMESPAN(-3));
    EXPECT_EQ(list.currentResult, 5);
    ASSERT_EQ(list.results.size(), 2u);
    EXPECT_EQ(Run("return target.got"), "42");
    EXPECT_TRUE(types_->AsTimeSpan(list.results[1]) != nullptr);
    EXPECT_EQ(types_->AsTimeSpan(list.results[1])->value, -3);

    EXPECT_EQ(*types_->AsQword(types_->MakeQword(9)), 9u);
    EXPECT_EQ(*types_->AsDouble(types_->MakeDouble(0.5)), 0.5);
    EXPECT_EQ(types_->AsTimeSpan(types_->MakeTimeSpan(TIMESPAN(2)))->value, 2);
    EXPECT_EQ(types_->AsQword(types_->MakeDouble(1)), nullptr);
}

TEST_F(LuaValueTypes, CalendarAndCoordinateArgumentsResultsAndHandles) {
    Run("args = {{hour = 1, min = 2}, 132646161, QWORD(0), {lon = 1, lat = 2}, 'x'}");
    LUA_ARGUMENT_LIST list;
    const LuaObject args = LuaObject::Globals(L).GetField("args");
    for (int32_t i = 1; i <= 5; ++i) list.arguments.push_back(args.GetIndex(i));
    TIMETYPE t;
    DATETYPE d;
    DATETIMETYPE dt;
    GCOOR g;
    EXPECT_TRUE(types_->ReadTimeArgument(list, 0, t));
    EXPECT_EQ(t.value, 3720000);
    EXPECT_TRUE(types_->ReadDateArgument(list, 1, d));
    EXPECT_EQ(d.GetYear(), 2024);
    EXPECT_TRUE(types_->ReadDateTimeArgument(list, 2, dt));
    EXPECT_EQ(dt.date.GetYear(), 1970);
    EXPECT_TRUE(types_->ReadGcoorArgument(list, 3, g));
    EXPECT_EQ(g.latitude, 2);
    EXPECT_EQ(list.currentArgument, 3);
    EXPECT_FALSE(types_->ReadTimeArgument(list, 4, t));
    EXPECT_FALSE(types_->ReadDateArgument(list, 4, d));
    EXPECT_FALSE(types_->ReadDateTimeArgument(list, 1, dt));
    EXPECT_FALSE(types_->ReadGcoorArgument(list, 5, g));

    LUA_ARGUMENT_LIST out;
    types_->WriteDateResult(out, 0, d);
    types_->WriteDateTimeResult(out, 1, dt);
    ASSERT_EQ(out.results.size(), 2u);
    EXPECT_EQ(types_->AsDate(out.results[0])->GetPacked(), 132646161u);
    EXPECT_EQ(types_->AsDateTime(out.results[1])->date.GetYear(), 1970);
    EXPECT_EQ(types_->AsTime(types_->MakeTime(t))->value, 3720000);
    EXPECT_EQ(types_->AsDate(types_->MakeDate(d))->GetDay(), 17);
    EXPECT_EQ(types_->AsDateTime(types_->MakeDateTime(dt))->time.value, 0);
}

}  // namespace
