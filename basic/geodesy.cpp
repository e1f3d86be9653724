/*
 * Converts positions between GCOOR integer units of 1/8388608 degree, plain degrees, UTM and the
 * Tokyo datum, and measures distances and directions. UTM runs both ways through the transverse
 * Mercator series, which work in radians and unscaled metres; scale and offsets are applied around
 * them. The datum shift goes by way of geocentric coordinates. GEO_DISTANCE uses fixed point
 * instead, with one east-west scale taken from its origin's latitude at construction and kept
 * until Bearing moves the origin.
 */
#include "basic/geodesy.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "basic/fixed_math.h"

namespace {

const double kPi = 3.141592653589793;
const double kHalfPi = 1.5707963267948966;
const double kDegToRad = 0.017453292519943295;
const double kRadToDeg = 57.29577951308232;

// WGS-84 as the UTM series use it.
const double kUtmA = 6378137.0;
const double kUtmB = 6356752.314;
const double kUtmScale = 0.9996;
const double kFalseEasting = 500000.0;
const double kFalseNorthing = 10000000.0;

// Ellipsoids of the datum shift.
const double kWgs84A = 6378137.0;
const double kWgs84E2 = 0.006694380022900787;
const double kBesselA = 6377397.155;
const double kBesselE2 = 0.006674372227347433;
// Tokyo to WGS-84, geocentric metres.
const double kShiftX = -148.0;
const double kShiftY = 507.0;
const double kShiftZ = 681.0;

// Coefficients of the series that depend only on the ellipsoid.
struct TM_COEFFICIENTS {
    double ep2;   // second eccentricity squared
    double alpha, beta, gamma, delta, epsilon;                 // meridian arc
    double betaF, gammaF, deltaF, epsilonF;                    // footpoint latitude
};

TM_COEFFICIENTS ComputeCoefficients() {
    const double a = kUtmA;
    const double b = kUtmB;
    const double n = (a - b) / (a + b);
    const double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n;
    TM_COEFFICIENTS c;
    c.ep2 = (a * a - b * b) / (b * b);
    c.alpha = (a + b) / 2.0 * (1.0 + n2 / 4.0 + n4 / 64.0);
    c.beta = -3.0 * n / 2.0 + 9.0 * n3 / 16.0 - 3.0 * n5 / 32.0;
    c.gamma = 15.0 * n2 / 16.0 - 15.0 * n4 / 32.0;
    c.delta = -35.0 * n3 / 48.0 + 105.0 * n5 / 256.0;
    c.epsilon = 315.0 * n4 / 512.0;
    c.betaF = 3.0 * n / 2.0 - 27.0 * n3 / 32.0 + 269.0 * n5 / 512.0;
    c.gammaF = 21.0 * n2 / 16.0 - 55.0 * n4 / 32.0;
    c.deltaF = 151.0 * n3 / 96.0 - 417.0 * n5 / 128.0;
    c.epsilonF = 1097.0 * n4 / 512.0;
    return c;
}

const TM_COEFFICIENTS& Coefficients() {
    static const TM_COEFFICIENTS c = ComputeCoefficients();
    return c;
}

// Truncation toward zero that stays defined for every double.
int32_t TruncToInt32(double v) {
    if (!(v == v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return INT32_MAX;
    }
    if (v <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

// Shifts rounding down, without relying on how a negative value is shifted: -5 by 1 becomes ~(4 >>
// 1) = -3.
int64_t Asr(int64_t v, int n) {
    return v >= 0 ? v >> n : ~(~v >> n);
}

int64_t Mul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// Bits 32..63 of a 64-bit product: GCOOR units along a parallel, shortened
// by the scale (cos x 2^18) and converted by the metres-per-unit factor.
int32_t ScaledLongitude(int64_t units, int32_t scale, int64_t factor) {
    // At the equator the scale is 262144, so one degree gives 8388608 x 262144 x 217 / 2^32 =
    // 111104 m; a factor of 217000 gives millimetres.
    return static_cast<int32_t>(Asr(Mul(Mul(units, scale), factor), 32));
}

void GeodeticToGeocentric(double latitude, double longitude, double height, double a, double e2,
                          double& x, double& y, double& z) {
    const double phi = latitude * kDegToRad;
    const double lambda = longitude * kDegToRad;
    const double sinPhi = std::sin(phi);
    const double s = std::sqrt(1.0 - e2 * sinPhi * sinPhi);
    // n is the radius of curvature across the meridian. With the two ellipsoids used here s stays
    // above 0.99, so the fallback matters just for an e2 close to 1.
    const double n = std::fabs(s) > 0.00001 ? a / s : a;
    x = (n + height) * std::cos(phi) * std::cos(lambda);
    y = (n + height) * std::cos(phi) * std::sin(lambda);
    z = (n * (1.0 - e2) + height) * sinPhi;
}

// Bowring's closed form; the height is not needed by any caller.
void GeocentricToGeodetic(double x, double y, double z, double a, double e2, double& latitude,
                          double& longitude) {
    double r = std::sqrt(1.0 - e2);
    if (r <= 0.00001) {
        r = 1.0;
    }
    const double p = std::sqrt(x * x + y * y);
    const double theta = std::atan2(z, p * r);
    const double sinT = std::sin(theta);
    const double cosT = std::cos(theta);
    const double phi =
        std::atan2(z + e2 * a * sinT * sinT * sinT / r, p - e2 * a * cosT * cosT * cosT);
    latitude = phi * kRadToDeg;
    longitude = std::atan2(y, x) * kRadToDeg;
}

}  // namespace

double GcoorToDegrees(int32_t units) {
    return units * (1.0 / 8388608.0);
}

// Rounds half away from zero. Beyond about 256 degrees either way the result sticks at the int32_t
// limits, and NaN gives 0.
int32_t DegreesToGcoor(double degrees) {
    const double units = degrees * 8388608.0;
    return TruncToInt32(degrees >= 0 ? units + 0.5 : units - 0.5);
}

// GeoToUtm never assigns these three zones in band X, as it widens their neighbours. Other band
// letters pass unchecked.
bool IsValidUtmZone(int zone, char16_t band) {
    if (zone < 1 || zone > 60) return false;
    return !(band == u'X' && (zone == 32 || zone == 34 || zone == 36));
}

char16_t UtmLatitudeBand(double latitude) {
    static const char kBands[] = "CDEFGHJKLMNPQRSTUVW";
    const double f = std::floor(latitude);
    if (!(f >= -80.0 && f < 84.0)) {
        return u'z';
    }
    // Band X spans 12 degrees, so it is answered before the table of 8-degree bands, where 72
    // would index past W.
    if (f >= 72.0) {
        return u'X';
    }
    return static_cast<char16_t>(kBands[static_cast<int>(f + 80.0) / 8]);
}

bool GeoToUtm(const GCOOR& position, int& zone, char16_t& band, int32_t& easting,
              int32_t& northing) {
    double lon = GcoorToDegrees(position.longitude);
    const double lat = GcoorToDegrees(position.latitude);
    // Folds an eastern overrun back: 190 becomes 370, then 10, then -170. Exactly 180 becomes -180
    // and so zone 1 instead of 61.
    double l = lon + 180.0;
    l = l - 360.0 * std::trunc(l / 360.0);
    lon = l - 180.0;

    zone = 1 + static_cast<int>(std::trunc((lon + 180.0) / 6.0));
    // Exceptions to the six-degree grid, which must follow the regular zone because they overwrite
    // it: 60 N, 5 E moves from zone 31 to 32.
    if (lat >= 56.0 && lat < 64.0 && lon >= 3.0 && lon < 12.0) {
        zone = 32;
    }
    if (lat >= 72.0 && lat < 84.0) {
        if (lon >= 0.0 && lon < 9.0) {
            zone = 31;
        } else if (lon >= 9.0 && lon < 21.0) {
            zone = 33;
        } else if (lon >= 21.0 && lon < 33.0) {
            zone = 35;
        } else if (lon >= 33.0 && lon < 42.0) {
            zone = 37;
        }
    }

    band = UtmLatitudeBand(lat);
    double x, y;
    // On failure zone and band keep what was computed; just the coordinates are zeroed.
    if (band == u'z' || !LatLonToUtmXY(zone, lat * kDegToRad, lon * kDegToRad, x, y)) {
        easting = 0;
        northing = 0;
        return false;
    }
    easting = TruncToInt32(x + 0.5);
    northing = TruncToInt32(y + 0.5);
    return true;
}

bool UtmToGeo(GCOOR& position, int zone, char16_t band, int32_t easting, int32_t northing) {
    // Band letters are ASCII, so ASCII upper-casing is all they need.
    if (band >= u'a' && band <= u'z') {
        band = static_cast<char16_t>(band - (u'a' - u'A'));
    }
    if (band < u'C' || band > u'X' || band == u'I' || band == u'O') {
        return false;
    }
    double phi, lambda;
    if (!UtmXYToLatLon(zone, band > u'M', easting, northing, phi, lambda)) {
        return false;
    }
    const double lat = phi * kRadToDeg;
    const double lon = lambda * kRadToDeg;
    // Written as a negation so that NaN is refused too. position is untouched until this has
    // passed.
    if (!(lon >= -180.0 && lon < 180.0 && lat >= -90.0 && lat <= 90.0)) {
        return false;
    }
    position.longitude = DegreesToGcoor(lon);
    position.latitude = DegreesToGcoor(lat);
    return true;
}

// Angles are in radians. Zone 54 has its central meridian at 6 x 54 - 183 = 141 degrees. x and y
// are not set for a zone outside 1 to 60.
bool LatLonToUtmXY(int zone, double phi, double lambda, double& x, double& y) {
    if (zone < 1 || zone > 60) {
        return false;
    }
    const double lambda0 = (6.0 * zone - 183.0) * kDegToRad;
    TransverseMercatorForward(phi, lambda, lambda0, x, y);
    x = x * kUtmScale + kFalseEasting;
    y = y * kUtmScale;
    if (y < 0) {
        y += kFalseNorthing;
    }
    return true;
}

// Undoes LatLonToUtmXY in reverse order, offsets before scale. The hemisphere has to be passed in,
// as a northing does not reveal it.
bool UtmXYToLatLon(int zone, bool northern, double x, double y, double& phi, double& lambda) {
    if (zone < 1 || zone > 60) {
        return false;
    }
    x = (x - kFalseEasting) * (1.0 / kUtmScale);
    if (!northern) {
        y -= kFalseNorthing;
    }
    y = y * (1.0 / kUtmScale);
    const double lambda0 = (6.0 * zone - 183.0) * kDegToRad;
    TransverseMercatorInverse(x, y, lambda0, phi, lambda);
    return true;
}

double MeridianArcLength(double phi) {
    const TM_COEFFICIENTS& c = Coefficients();
    return c.alpha * (phi + c.beta * std::sin(2.0 * phi) + c.gamma * std::sin(4.0 * phi) +
                      c.delta * std::sin(6.0 * phi) + c.epsilon * std::sin(8.0 * phi));
}

// Inverse of MeridianArcLength by a series instead of iteration; yy is a first estimate from the
// mean radius and the sine terms correct it.
double FootpointLatitude(double y) {
    const TM_COEFFICIENTS& c = Coefficients();
    const double yy = y / c.alpha;
    return yy + c.betaF * std::sin(2.0 * yy) + c.gammaF * std::sin(4.0 * yy) +
           c.deltaF * std::sin(6.0 * yy) + c.epsilonF * std::sin(8.0 * yy);
}

// Power series in l, the angle from the central meridian: x takes the odd powers, so it changes
// sign from east to west, and y the even ones on top of the meridian arc. On the central meridian
// x is 0 and y is the arc alone.
void TransverseMercatorForward(double phi, double lambda, double lambda0, double& x, double& y) {
    const TM_COEFFICIENTS& c = Coefficients();
    const double k = std::cos(phi);
    const double t = std::tan(phi);
    const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double eta2 = c.ep2 * k * k;
    const double eta4 = eta2 * eta2;
    const double n = kUtmA * kUtmA / (kUtmB * std::sqrt(1.0 + eta2));
    const double l = lambda - lambda0;
    const double l2 = l * l;
    const double k2 = k * k;

    x = n * k * l +
        n / 6.0 * k * k2 * (1.0 - t2 + eta2) * l * l2 +
        n / 120.0 * k * k2 * k2 * (5.0 - 18.0 * t2 + t4 + 14.0 * eta2 - 58.0 * t2 * eta2) * l * l2 * l2 +
        n / 5040.0 * k * k2 * k2 * k2 * (61.0 - 479.0 * t2 + 179.0 * t4 - t6) * l * l2 * l2 * l2;

    y = MeridianArcLength(phi) +
        t / 2.0 * n * k2 * l2 +
        t / 24.0 * n * k2 * k2 * (5.0 - t2 + 9.0 * eta2 + 4.0 * eta4) * l2 * l2 +
        t / 720.0 * n * k2 * k2 * k2 * (61.0 - 58.0 * t2 + t4 + 270.0 * eta2 - 330.0 * t2 * eta2) * l2 * l2 * l2 +
        t / 40320.0 * n * k2 * k2 * k2 * k2 * (1385.0 - 3111.0 * t2 + 543.0 * t4 - t6) * l2 * l2 * l2 * l2;
}

// Expands around the footpoint latitude, the one whose arc equals y. Even powers of x correct the
// latitude and odd powers give the longitude offset, so x = 0 returns phiF and lambda0. x and y
// must already be free of scale and false offsets.
void TransverseMercatorInverse(double x, double y, double lambda0, double& phi, double& lambda) {
    const TM_COEFFICIENTS& c = Coefficients();
    const double phiF = FootpointLatitude(y);
    const double k = std::cos(phiF);
    const double t = std::tan(phiF);
    const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double eta2 = c.ep2 * k * k;
    const double eta4 = eta2 * eta2;
    const double n = kUtmA * kUtmA / (kUtmB * std::sqrt(1.0 + eta2));
    const double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n, n7 = n6 * n, n8 = n7 * n;
    const double x2 = x * x, x3 = x2 * x, x4 = x3 * x, x5 = x4 * x, x6 = x5 * x, x7 = x6 * x, x8 = x7 * x;

    phi = phiF +
          t / (2.0 * n2) * (-1.0 - eta2) * x2 +
          t / (24.0 * n4) * (5.0 + 3.0 * t2 + 6.0 * eta2 - 6.0 * t2 * eta2 - 3.0 * eta4 - 9.0 * t2 * eta4) * x4 +
          t / (720.0 * n6) * (-61.0 - 90.0 * t2 - 45.0 * t4 - 107.0 * eta2 + 162.0 * t2 * eta2) * x6 +
          t / (40320.0 * n8) * (1385.0 + 3633.0 * t2 + 4095.0 * t4 + 1575.0 * t6) * x8;

    lambda = lambda0 +
             x / (n * k) +
             1.0 / (6.0 * n3 * k) * (-1.0 - 2.0 * t2 - eta2) * x3 +
             1.0 / (120.0 * n5 * k) * (5.0 + 28.0 * t2 + 24.0 * t4 + 6.0 * eta2 + 8.0 * t2 * eta2) * x5 +
             1.0 / (5040.0 * n7 * k) * (-61.0 - 662.0 * t2 - 1320.0 * t4 - 720.0 * t6) * x7;
}

// Degrees in and out, with the point taken to lie on the ellipsoid. The shift is added to metres
// from the earth's centre, then read back on the other ellipsoid.
void TokyoToWgs84(double latitude, double longitude, double& wgsLatitude, double& wgsLongitude) {
    double x, y, z;
    GeodeticToGeocentric(latitude, longitude, 0.0, kBesselA, kBesselE2, x, y, z);
    GeocentricToGeodetic(x + kShiftX, y + kShiftY, z + kShiftZ, kWgs84A, kWgs84E2, wgsLatitude,
                         wgsLongitude);
}

// Subtracts the same shift. The height left by a conversion is dropped, so a round trip comes
// close but is not exact.
void Wgs84ToTokyo(double latitude, double longitude, double& tokyoLatitude,
                  double& tokyoLongitude) {
    double x, y, z;
    GeodeticToGeocentric(latitude, longitude, 0.0, kWgs84A, kWgs84E2, x, y, z);
    GeocentricToGeodetic(x - kShiftX, y - kShiftY, z - kShiftZ, kBesselA, kBesselE2, tokyoLatitude,
                         tokyoLongitude);
}

void GcoorFromTokyoDegrees(GCOOR& position, double latitude, double longitude) {
    double lat, lon;
    TokyoToWgs84(latitude, longitude, lat, lon);
    position.longitude = DegreesToGcoor(lon);
    position.latitude = DegreesToGcoor(lat);
}

void GcoorToTokyoDegrees(const GCOOR& position, double& latitude, double& longitude) {
    Wgs84ToTokyo(GcoorToDegrees(position.latitude), GcoorToDegrees(position.longitude), latitude,
                 longitude);
}

// ---- GEO_DISTANCE ----
//
// One GCOOR unit of latitude is 217 / 16384 m (111,104 m per degree); along
// a parallel the unit is shortened by the scale. Coordinate differences are
// taken in 64 bits, so positions far apart never wrap.

GEO_DISTANCE::GEO_DISTANCE(const GCOOR& from) : origin(from) {
    // Latitude in 1/4096 turns, rounded; its cosine x 2^18.
    const int32_t angle = static_cast<int32_t>(Asr(origin.latitude / 180 + 2048, 12));
    // Adding 1024, a quarter of 4096, turns the sine into a cosine. Latitude 45 gives 377487360 /
    // 180 = 2097152, and the shift by 12 makes it 512.
    scale = static_cast<int32_t>(Asr(FixedSin(angle + 1024), 12));
}

// Treats the surroundings as flat, with the origin's scale for both ends. The squares are taken as
// doubles since they could overflow int32_t. The result is cut to whole metres.
int32_t GEO_DISTANCE::DistanceTo(const GCOOR& position) const {
    const int32_t dx =
        ScaledLongitude(static_cast<int64_t>(position.longitude) - origin.longitude, scale, 217);
    const int64_t dlat = static_cast<int64_t>(position.latitude) - origin.latitude;
    const int32_t dy = static_cast<int32_t>(Asr(dlat * 217, 14));
    return static_cast<int32_t>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
}

// The origin counts here through its scale alone. Absolute differences make the result the same
// for both orders of a and b.
int32_t GEO_DISTANCE::Between(const GCOOR& a, const GCOOR& b) const {
    const int64_t dlon = std::llabs(static_cast<int64_t>(a.longitude) - b.longitude);
    const int64_t dlat = std::llabs(static_cast<int64_t>(a.latitude) - b.latitude);
    const int64_t dx = ScaledLongitude(dlon, scale, 217);
    const int64_t dy = (dlat * 217) >> 14;
    const uint64_t s = static_cast<uint64_t>(dx * dx) + static_cast<uint64_t>(dy * dy);
    return static_cast<int32_t>((FixedSqrt64Rounded(s) + 128) >> 8);
}

double GEO_DISTANCE::AngleTo(const GCOOR& from, const GCOOR& to) const {
    // Millimetres north and east.
    int64_t dy = Asr((static_cast<int64_t>(to.latitude) - from.latitude) * 217000, 14);
    int32_t dx = ScaledLongitude(static_cast<int64_t>(to.longitude) - from.longitude, scale, 217000);
    // The arc tangent takes 32-bit sides; halving both keeps the direction.
    while (dy > INT32_MAX || dy < INT32_MIN) {
        dy = Asr(dy, 1);
        dx = static_cast<int32_t>(Asr(dx, 1));
    }
    int32_t fine;
    FixedAtan2Fine(fine, static_cast<int32_t>(dy), dx);
    // A half turn is 65536, so 32768 gives pi / 2, due north; angles run counter-clockwise from
    // east.
    return static_cast<double>(static_cast<float>(fine) * (1.0f / 65536.0f)) * kPi;
}

// Moves the object's origin to from, so its latitude sets the scale and later DistanceTo calls
// measure from there. heading is in degrees and the answer in 1/4096 turns, clockwise from the
// heading.
int32_t GEO_DISTANCE::Bearing(const GCOOR& from, const GCOOR& to, double heading) {
    *this = GEO_DISTANCE(from);
    // Turns the angle from east into a compass bearing: pi / 2 gives 0 for north, and 0 gives 90
    // for east.
    const double bearing = (kHalfPi - AngleTo(from, to)) * kRadToDeg;
    const double d = bearing - heading;
    // Two turns are added because % keeps a negative sign. Bearing 90 with heading 180 gives 8192
    // - 1024 = 7168, then 3072, which is 270 degrees. This suffices for headings from 0 to 360.
    const int64_t t = 8192 + static_cast<int64_t>(TruncToInt32(d * 4096.0 / 360.0));
    return static_cast<int32_t>(t % 4096);
}
