/*
 * Checks conversions between fixed-point geographic positions, UTM coordinates and Tokyo datum
 * degrees, and a local measure of distance and direction. Positions are built from degrees with
 * At, and Metres serves as a separate yardstick where a result only has to land near a point. The
 * conversions are tested against reference numbers and by round trips. GEO_DISTANCE is the one
 * object with state: it holds an origin and a scale for that latitude, and Bearing replaces both.
 */
#include "basic/geodesy.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Equal to 2^23, so a signed 32-bit coordinate covers -256 up to just under 256 degrees.
const double kUnitsPerDegree = 8388608.0;

// Latitude comes first; both parameters are doubles, so swapped arguments would compile unnoticed.
GCOOR At(double latitude, double longitude) {
    GCOOR p;
    p.longitude = DegreesToGcoor(longitude);
    p.latitude = DegreesToGcoor(latitude);
    return p;
}

// Rough ground distance in metres between two nearby positions.
double Metres(const GCOOR& a, const GCOOR& b) {
    const double lat = GcoorToDegrees(a.latitude) * 3.141592653589793 / 180;
    const double north = (GcoorToDegrees(a.latitude) - GcoorToDegrees(b.latitude)) * 111320.0;
    const double east = (GcoorToDegrees(a.longitude) - GcoorToDegrees(b.longitude)) * 111320.0 * std::cos(lat);
    return std::sqrt(north * north + east * east);
}

TEST(GcoorUnits, DegreesRoundHalfAwayFromZero) {
    EXPECT_EQ(GcoorToDegrees(8388608), 1.0);
    EXPECT_EQ(GcoorToDegrees(-4194304), -0.5);
    EXPECT_EQ(DegreesToGcoor(1.5), 12582912);
    EXPECT_EQ(DegreesToGcoor(-0.5 / kUnitsPerDegree), -1);
    EXPECT_EQ(DegreesToGcoor(0.4 / kUnitsPerDegree), 0);
    EXPECT_EQ(DegreesToGcoor(-0.4 / kUnitsPerDegree), 0);
    EXPECT_EQ(DegreesToGcoor(2.5 / kUnitsPerDegree), 3);
    EXPECT_EQ(DegreesToGcoor(-2.5 / kUnitsPerDegree), -3);
    // The UNSET marker is an ordinary value in range, 250 x 8388608, but no real longitude or
    // latitude reaches it.
    EXPECT_EQ(DegreesToGcoor(250.0), GCOOR::UNSET);
    // Out of the 32-bit range: saturated, never undefined.
    EXPECT_EQ(DegreesToGcoor(300.0), INT32_MAX);
    EXPECT_EQ(DegreesToGcoor(-300.0), INT32_MIN);
    // NaN needs its own answer, as converting it straight to an integer is undefined in C++.
    EXPECT_EQ(DegreesToGcoor(std::nan("")), 0);
}

TEST(Utm, LatitudeBands) {
    struct Case { double latitude; char16_t band; };
    const Case cases[] = {
        {-80.0, u'C'}, {-72.1, u'C'}, {-72.0, u'D'}, {-8.5, u'L'}, {-0.5, u'M'}, {0.0, u'N'},
        {8.0, u'P'}, {71.9, u'W'}, {72.0, u'X'}, {83.9, u'X'}, {84.0, u'z'}, {-80.1, u'z'},
        {90.0, u'z'}, {std::nan(""), u'z'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UtmLatitudeBand(c.latitude), c.band) << c.latitude;
    }
}

TEST(Utm, ZonesWithTheirExceptions) {
    struct Case { double latitude, longitude; int zone; };
    // The regular zone is floor((longitude + 180) / 6) + 1, so -70.5 gives 18 + 1 = 19. At 60
    // north, longitude 3 belongs to zone 32 instead of 31. At 75 north only odd zones remain
    // between 31 and 37, with edges at 9, 21 and 33 degrees. Longitude 180 counts as -180 and
    // falls in zone 1.
    const Case cases[] = {
        {60.0, 3.0, 32}, {50.0, 3.0, 31}, {75.0, 9.0, 33}, {75.0, 8.9, 31}, {75.0, 21.0, 35},
        {75.0, 33.0, 37}, {75.0, 42.0, 38}, {0.0, -180.0, 1}, {0.0, 180.0, 1}, {0.0, 179.9, 60},
        {0.0, 0.0, 31}, {-45.0, -70.5, 19},
    };
    for (const Case& c : cases) {
        int zone = 0;
        char16_t band = 0;
        int32_t easting, northing;
        EXPECT_TRUE(GeoToUtm(At(c.latitude, c.longitude), zone, band, easting, northing));
        EXPECT_EQ(zone, c.zone) << c.latitude << " " << c.longitude;
    }
}

TEST(Utm, OutsideTheBandsFailsWithZeroMetres) {
    for (double latitude : {84.0, -80.1, 89.0}) {
        int zone = 0;
        char16_t band = 0;
        // Starting from 7 shows that the zeros checked below are written by the failing call.
        int32_t easting = 7, northing = 7;
        EXPECT_FALSE(GeoToUtm(At(latitude, 10.0), zone, band, easting, northing));
        EXPECT_EQ(band, u'z');
        EXPECT_EQ(zone, 32);   // stored although the conversion failed
        EXPECT_EQ(easting, 0);
        EXPECT_EQ(northing, 0);
    }
    // A longitude below -180 is not brought into a zone.
    int zone;
    char16_t band;
    int32_t easting = 7, northing = 7;
    // Latitude 10 lies well inside the bands, so the longitude alone causes this failure.
    EXPECT_FALSE(GeoToUtm(At(10.0, -190.0), zone, band, easting, northing));
    EXPECT_EQ(easting, 0);
    EXPECT_EQ(northing, 0);
}

TEST(Utm, ForwardMatchesReferenceValues) {
    // References from an independent (Krueger series) computation.
    struct Case { double latitude, longitude; int zone; char16_t band; double easting, northing; };
    // A zone's central meridian has easting 500000: zone 31 is centred on 3 degrees, hence the
    // first row. Southern northings are counted from 10,000,000 downwards to stay positive. The
    // row at 60.5, 5.0 uses the widened zone 32, centred on 9 degrees, so its easting is far below
    // 500000.
    const Case cases[] = {
        {0.0, 3.0, 31, u'N', 500000.0, 0.0},
        {48.8583, 2.2945, 31, u'U', 448251.898, 5411943.794},
        {-33.8568, 151.2153, 56, u'H', 334900.570, 6252288.753},
        {35.0, 139.0, 54, u'S', 317483.906, 3874870.634},
        {60.5, 5.0, 32, u'V', 280356.453, 6713774.225},
        {-45.0, -70.5, 19, u'G', 381777.034, 5015955.202},
        {10.0, -177.0, 1, u'P', 500000.0, 1105412.491},
    };
    for (const Case& c : cases) {
        int zone;
        char16_t band;
        int32_t easting, northing;
        ASSERT_TRUE(GeoToUtm(At(c.latitude, c.longitude), zone, band, easting, northing));
        EXPECT_EQ(zone, c.zone);
        EXPECT_EQ(band, c.band);
        // The results are whole metres while the references have millimetres, so the tolerance has
        // to cover the rounding as well.
        EXPECT_NEAR(easting, c.easting, 1.0) << c.latitude << " " << c.longitude;
        EXPECT_NEAR(northing, c.northing, 1.0) << c.latitude << " " << c.longitude;
    }

    int zone;
    char16_t band;
    int32_t easting, northing;
    // A ten-thousandth of a degree is about 11 m, so the northing should be near 9,999,989, just
    // under the southern offset.
    ASSERT_TRUE(GeoToUtm(At(-0.0001, 3.0), zone, band, easting, northing));
    EXPECT_EQ(band, u'M');
    EXPECT_LT(northing, 10000000);
    EXPECT_GT(northing, 9999980);
}

TEST(Utm, RoundTripStaysWithinAMetre) {
    // The grid stays between -80 and 84, where the forward conversion must succeed. The steps are
    // no multiples of the band height or zone width, so the points fall at varying places within
    // them.
    for (double latitude = -79.5; latitude < 84.0; latitude += 6.3) {
        for (double longitude = -179.7; longitude < 180.0; longitude += 11.9) {
            const GCOOR p = At(latitude, longitude);
            int zone;
            char16_t band;
            int32_t easting, northing;
            ASSERT_TRUE(GeoToUtm(p, zone, band, easting, northing));
            GCOOR back;
            ASSERT_TRUE(UtmToGeo(back, zone, band, easting, northing));
            ASSERT_LT(Metres(p, back), 1.0) << latitude << " " << longitude;
        }
    }
}

TEST(Utm, InverseChecksBandAndZone) {
    GCOOR upper, lower;
    ASSERT_TRUE(UtmToGeo(upper, 31, u'N', 500000, 0));
    // A lower-case band letter must give exactly the same position as the upper-case one.
    ASSERT_TRUE(UtmToGeo(lower, 31, u'n', 500000, 0));
    EXPECT_EQ(lower.longitude, upper.longitude);
    EXPECT_EQ(lower.latitude, upper.latitude);
    EXPECT_EQ(upper.longitude, DegreesToGcoor(3.0));
    EXPECT_EQ(upper.latitude, 0);

    // Southern bands take the false northing off.
    GCOOR south;
    ASSERT_TRUE(UtmToGeo(south, 19, u'G', 381777, 5015955));
    EXPECT_LT(Metres(south, At(-45.0, -70.5)), 1.0);

    const GCOOR untouched = At(1.0, 2.0);
    struct Case { int zone; char16_t band; };
    const Case rejected[] = {{31, u'I'}, {31, u'O'}, {31, u'B'}, {31, u'Y'}, {31, u'i'},
                             {31, u'1'}, {0, u'N'}, {61, u'N'}};
    for (const Case& c : rejected) {
        GCOOR p = untouched;
        EXPECT_FALSE(UtmToGeo(p, c.zone, c.band, 500000, 1000000)) << c.zone << " " << char(c.band);
        EXPECT_EQ(p.longitude, untouched.longitude);
        EXPECT_EQ(p.latitude, untouched.latitude);
    }
}

TEST(UtmSeries, ZoneChecks) {
    double x = 1, y = 1;
    EXPECT_FALSE(LatLonToUtmXY(0, 0.0, 0.0, x, y));
    EXPECT_FALSE(LatLonToUtmXY(61, 0.0, 0.0, x, y));
    EXPECT_FALSE(UtmXYToLatLon(0, true, 500000.0, 0.0, x, y));
    // The series functions take radians, unlike the degree-based helpers above.
    EXPECT_TRUE(LatLonToUtmXY(31, 0.0, 3.0 * 3.141592653589793 / 180, x, y));
    EXPECT_NEAR(x, 500000.0, 1e-6);
    EXPECT_NEAR(y, 0.0, 1e-6);
    // The meridian arc to the pole is a quarter of the meridian, 10,001,966 m.
    EXPECT_NEAR(MeridianArcLength(3.141592653589793 / 2), 10001965.73, 0.5);
    // The footpoint latitude is the inverse of the meridian arc; 1e-9 radians is about 6 mm on the
    // ground.
    EXPECT_NEAR(FootpointLatitude(MeridianArcLength(0.7)), 0.7, 1e-9);
}

TEST(Utm, TypedZonesAreChecked) {
    // Zones 32, 34 and 36 do not exist in band X because their odd neighbours are widened there;
    // 34 is valid again one band lower, in W.
    const struct {
        int zone;
        char16_t band;
        bool valid;
    } cases[] = {{33, u'X', true},  {34, u'X', false}, {32, u'X', false}, {36, u'X', false}, {34, u'W', true},
                 {35, u'X', true},  {1, u'C', true},   {60, u'N', true},  {0, u'N', false},  {61, u'N', false},
                 {-1, u'N', false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidUtmZone(c.zone, c.band), c.valid) << c.zone << char(c.band);
    }
}

TEST(TokyoDatum, ShiftAndRoundTrip) {
    // Reference from an iterative geocentric-to-geodetic computation.
    GCOOR p;
    GcoorFromTokyoDegrees(p, 35.0, 139.0);
    // A millionth of a degree is about 11 cm, roughly eight fixed-point units, so rounding to
    // units stays within the tolerance.
    EXPECT_NEAR(GcoorToDegrees(p.latitude), 35.0032936378, 1e-6);
    EXPECT_NEAR(GcoorToDegrees(p.longitude), 138.9968719843, 1e-6);

    double latitude, longitude;
    GcoorToTokyoDegrees(p, latitude, longitude);
    EXPECT_NEAR(latitude, 35.0, 1e-6);
    EXPECT_NEAR(longitude, 139.0, 1e-6);

    // The heights are dropped on the way, which costs a few millimetres.
    double wl, wo, tl, to;
    TokyoToWgs84(43.5, 141.25, wl, wo);
    EXPECT_GT(std::fabs(wl - 43.5), 1e-3);   // a real shift of some hundred metres
    Wgs84ToTokyo(wl, wo, tl, to);
    EXPECT_NEAR(tl, 43.5, 1e-6);
    EXPECT_NEAR(to, 141.25, 1e-6);
}

TEST(GeoDistance, MetresNorthAndEast) {
    GEO_DISTANCE equator(At(0.0, 10.0));
    EXPECT_EQ(equator.scale, 262140);   // cos 0 x 2^18 from the fixed-point sine
    EXPECT_EQ(equator.DistanceTo(At(1.0, 10.0)), 111104);
    EXPECT_EQ(equator.Between(At(0.0, 10.0), At(1.0, 10.0)), 111104);
    EXPECT_EQ(equator.DistanceTo(At(-1.0, 10.0)), 111104);
    // Far positions do not wrap in 32 bits.
    EXPECT_EQ(equator.DistanceTo(At(2.0, 10.0)), 222208);
    EXPECT_EQ(equator.Between(At(2.0, 10.0), At(0.0, 10.0)), 222208);

    GEO_DISTANCE north(At(60.0, 10.0));
    const int32_t east = north.DistanceTo(At(60.0, 11.0));
    // cos 60 is one half, so a degree east should measure half a degree north; the margin is one
    // percent of that.
    EXPECT_NEAR(east, 111104 / 2, 111104 / 200);
    EXPECT_NEAR(north.Between(At(60.0, 10.0), At(60.0, 11.0)), east, 1);

    // The two measures agree on diagonals too.
    const GCOOR others[] = {At(60.01, 10.02), At(59.5, 9.3), At(60.3, 10.0), At(59.99, 10.001)};
    for (const GCOOR& p : others) {
        EXPECT_NEAR(north.Between(north.origin, p), north.DistanceTo(p), 1) << p.latitude;
    }
}

TEST(GeoDistance, AnglesAndBearings) {
    const GCOOR origin = At(48.0, 11.0);
    GEO_DISTANCE d(origin);
    // AngleTo gives radians counted anticlockwise from east: north is pi/2 and west is pi.
    EXPECT_DOUBLE_EQ(d.AngleTo(origin, At(48.0, 11.1)), 0.0);
    EXPECT_DOUBLE_EQ(d.AngleTo(origin, At(48.1, 11.0)), 3.141592653589793 / 2);
    EXPECT_DOUBLE_EQ(d.AngleTo(origin, At(48.0, 10.9)), 3.141592653589793);

    struct Case { GCOOR to; double heading; int32_t want; };
    // Bearings have 4096 steps to a turn, clockwise from the heading, so with heading 0 east is
    // 1024 and west 3072. Going north on heading 45 is 45 degrees to the left: 4096 - 512 = 3584.
    // Heading 359 is 4084.6 steps, and the expected 12 equals 4096 - 4084.
    const Case cases[] = {
        {At(48.0, 11.1), 0.0, 1024},  {At(48.0, 11.1), 90.0, 0},    {At(48.1, 11.0), 0.0, 0},
        {At(47.9, 11.0), 0.0, 2048},  {At(48.0, 10.9), 0.0, 3072},  {At(48.1, 11.0), 45.0, 3584},
        {At(48.1, 11.0), 359.0, 12},
    };
    GEO_DISTANCE elsewhere(At(0.0, 0.0));
    for (const Case& c : cases) {
        EXPECT_EQ(elsewhere.Bearing(origin, c.to, c.heading), c.want) << c.heading;
    }
    // Bearing moved the origin.
    EXPECT_EQ(elsewhere.origin.latitude, origin.latitude);
    // The scale has to move along with the origin: the one for the equator would make east
    // distances at 48 degrees about half as long again.
    EXPECT_EQ(elsewhere.scale, GEO_DISTANCE(origin).scale);

    // A point a few thousand kilometres away still gives its direction.
    GEO_DISTANCE far(At(0.0, 0.0));
    EXPECT_NEAR(far.AngleTo(At(0.0, 0.0), At(30.0, 0.0)), 3.141592653589793 / 2, 1e-4);
}

}  // namespace
