// Geographic positions on WGS-84: degrees, UTM, the Tokyo datum shift, and
// flat-earth distances and directions in integer arithmetic.
#pragma once

#include <cstdint>

// A position in units of 2^-23 degree (8,388,608 units per degree).
struct GCOOR {
    // Both fields at this value (250 degrees) mark an unset position.
    static constexpr int32_t UNSET = 0x7d000000;

    int32_t longitude = 0;   // east positive
    int32_t latitude = 0;    // north positive
};

// Degrees of a GCOOR component.
double GcoorToDegrees(int32_t units);
// GCOOR units of a degree value: x 8,388,608, rounded half away from zero.
// Every conversion of degrees into a GCOOR uses this rule. Values beyond
// the 32-bit range saturate; NaN gives 0.
int32_t DegreesToGcoor(double degrees);

// UTM latitude band letter C..X (no I, no O) of a latitude in degrees;
// 'z' outside -80..84.
char16_t UtmLatitudeBand(double latitude);

// Whether a typed zone number and band letter name a UTM zone: zones 1..60,
// except 32, 34 and 36 in band X, where Svalbard's wide zones cover them.
bool IsValidUtmZone(int zone, char16_t band);

// Geographic position to UTM zone (1..60), band letter and whole metres.
// Zone and band are stored even when the conversion fails; on failure
// (latitude outside -80..84, longitude without a zone) easting and northing
// are 0 and the result is false.
bool GeoToUtm(const GCOOR& position, int& zone, char16_t& band, int32_t& easting,
              int32_t& northing);
// UTM to a geographic position. The band may be in either case; bands N..X
// are northern. False, leaving `position` untouched, for a band outside
// C..X or equal to I or O, a zone outside 1..60, or a result outside
// longitude -180..180 (180 excluded) and latitude -90..90.
bool UtmToGeo(GCOOR& position, int zone, char16_t band, int32_t easting, int32_t northing);

// Latitude and longitude in radians to UTM metres (easting with its false
// 500,000 m, northing with 10,000,000 m added in the south). False unless
// 1 <= zone <= 60.
bool LatLonToUtmXY(int zone, double phi, double lambda, double& x, double& y);
// UTM metres back to latitude and longitude in radians.
bool UtmXYToLatLon(int zone, bool northern, double x, double y, double& phi, double& lambda);

// The transverse Mercator series on the WGS-84 ellipsoid (unscaled metres,
// radians).
double MeridianArcLength(double phi);
double FootpointLatitude(double y);
void TransverseMercatorForward(double phi, double lambda, double lambda0, double& x, double& y);
void TransverseMercatorInverse(double x, double y, double lambda0, double& phi, double& lambda);

// Datum shift between the Tokyo datum (Bessel 1841) and WGS-84, in degrees.
void TokyoToWgs84(double latitude, double longitude, double& wgsLatitude, double& wgsLongitude);
void Wgs84ToTokyo(double latitude, double longitude, double& tokyoLatitude,
                  double& tokyoLongitude);
// Degrees on the Tokyo datum to a WGS-84 position, and back.
void GcoorFromTokyoDegrees(GCOOR& position, double latitude, double longitude);
void GcoorToTokyoDegrees(const GCOOR& position, double& latitude, double& longitude);

// Distances in metres and directions on a local flat-earth approximation
// around an origin, in integer arithmetic with one fixed-point cosine per
// origin.
struct GEO_DISTANCE {
    int32_t scale = 0;   // cos(origin latitude) x 2^18
    GCOOR origin;

    explicit GEO_DISTANCE(const GCOOR& from);

    // Metres from the origin to `position`.
    int32_t DistanceTo(const GCOOR& position) const;
    // Metres between a and b, rounded, with the origin's scale.
    int32_t Between(const GCOOR& a, const GCOOR& b) const;
    // Direction from `from` to `to` in radians, from east toward north.
    double AngleTo(const GCOOR& from, const GCOOR& to) const;
    // Moves the origin to `from`, then gives the direction of `to` relative
    // to a heading in degrees, clockwise, in 1/4096 turns (0..4095 for
    // headings 0..360).
    int32_t Bearing(const GCOOR& from, const GCOOR& to, double heading);
};
