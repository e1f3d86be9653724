// GCOOR_FORMATTER: a geographic position as display text.
//
// Forms of the angle: 0 decimal degrees ("N47.5000000°"), 1 degrees and
// decimal minutes ("N47°30.00000′"), 2 degrees, minutes and decimal seconds
// ("N47°30′0.000″"); any other form writes no angle (and no hemisphere
// word). Types: 0 latitude, 1 longitude, 2 both, 3 UTM zone and band, 4
// easting, 5 northing, 6 all UTM values, 7 the bracketed pair in the fixed
// form of the store's coordinate-form id ("[N 47.50000° x E 19.25000°]"),
// 8 the same with translated hemisphere words, 9 and 10 latitude and
// longitude on the Tokyo datum (Bessel 1841) without a hemisphere word.
// The hemisphere words are the translations of "GECOOR_N", "GECOOR_S",
// "GECOOR_E" and "GECOOR_W".
//
// Precisions are kept within 0..9; -1 takes the store's precision of the
// form (0 for a form outside 0..2). The formatter keeps a pointer to the
// store's precision table and must not outlive it.
#pragma once

#include "basic/geodesy.h"
#include "basic/kvstring.h"
#include "kvcore/interface/service_object.h"

#include <cstdint>
#include <string>

class GCOOR_FORMATTER : public SERVICE_OBJECT {
public:
    static constexpr int32_t MAX_PRECISION = 9;

    // `storePrecisions`: the DDD, DMM and DMS precisions (three values).
    // The type is clamped: above 9 gives 10, below 1 gives 0.
    GCOOR_FORMATTER(int32_t form, int32_t type, int32_t precision, const int32_t* storePrecisions);

    void Format(const GCOOR& position, WSTRING& out) const;
    // Typed coordinates are not read back: answers true and leaves the
    // position as it is.
    bool Parse(const WSTRING& text, GCOOR& position) const;

    int32_t GetForm() const { return form_; }
    void SetForm(int32_t form) { form_ = form; }
    int32_t GetType() const { return type_; }
    void SetType(int32_t type) { type_ = type; }
    int32_t GetPrecision() const { return precision_; }
    void SetPrecision(int32_t precision);

private:
    std::u16string Angle(double degrees, const std::u16string& prefix) const;

    int32_t form_;
    int32_t type_;
    const int32_t* storePrecisions_;
    int32_t precision_ = 0;
    int64_t scale_ = 1;
    std::u16string separator_;
};

// The text with a translated hemisphere word in place of its first letter
// (N, S, E or W in either case) when the word has a translation of its own.
std::u16string LocalizeHemisphere(const std::u16string& text);
// A typed coordinate with the hemisphere word before its first digit
// turned back into its letter, and ′ ″ into ' ". `words` are the
// translations of "GECOOR_N", "GECOOR_S", "GECOOR_W" and "GECOOR_E" in
// that order (the letters N, S, W, E); an empty word never matches.
std::u16string DelocalizeCoordinate(const std::u16string& text, const std::u16string (&words)[4]);
