/*
 * Turns a geographic position into display text. Format converts the position to degrees, picks an
 * output by type_ and builds angles through one of two paths: Angle, which follows form_ and
 * precision_, or FixedFormAngle, whose layout comes from the store's id. Both expect magnitudes,
 * so the sign survives just as a hemisphere letter or word. SetPrecision keeps precision_ and
 * scale_ in step, and Angle relies on that. LocalizeHemisphere and DelocalizeCoordinate swap
 * hemisphere letters and translated words in opposite directions.
 */
#include "databind/localization/gcoor_formatter.h"

#include "basic/format_engine.h"
#include "basic/text_types.h"
#include "databind/localization/localization.h"
#include "databind/localization/positional_format.h"
#include "kvcore/interface/iformat_store.h"
#include "kvcore/interface/service_ref.h"

#include <cmath>

namespace {

constexpr char16_t DEGREE = u'\u00B0';
constexpr char16_t PRIME = u'\u2032';
constexpr char16_t DOUBLE_PRIME = u'\u2033';

// The upper bound of 9 also keeps Fixed's one-digit precision valid and the power of ten in scale_
// well within 64 bits.
int32_t ClampPrecision(int32_t precision) {
    return precision < 0 ? 0 : precision > GCOOR_FORMATTER::MAX_PRECISION ? GCOOR_FORMATTER::MAX_PRECISION : precision;
}

std::u16string Number(const char16_t* conversion, double value) {
    char16_t buffer[128];
    const int written = FormatArgument(buffer, 128, conversion, FORMAT_ARG::Double(value));
    return std::u16string(buffer, static_cast<size_t>(written));
}

std::u16string Fixed(int32_t decimals, double value) {
    // The precision is written as a single character, so it must be 0..9; 3 gives "%.3f".
    const std::u16string conversion = u"%." + std::u16string(1, static_cast<char16_t>(u'0' + decimals)) + u"f";
    return Number(conversion.c_str(), value);
}

std::u16string Int(int64_t value) { return SequentialFormat(u"%d", {FORMAT_ARG::Int(static_cast<int32_t>(value))}); }

std::u16string Padded(int64_t value, int32_t digits) {
    // The zero padding keeps leading zeros of a fraction: 4000 with 5 digits goes through "%05d"
    // and becomes "04000". The width must be a single digit.
    const char16_t conversion[] = {u'%', u'0', static_cast<char16_t>(u'0' + digits), u'd', 0};
    return SequentialFormat(conversion, {FORMAT_ARG::Int(static_cast<int32_t>(value))});
}

// One angle of the bracketed pair in the fixed form `id` (0..5).
std::u16string FixedFormAngle(double magnitude, int32_t id) {
    // Half of the last shown unit of each form, in degrees; form 1 shows thousandths of a minute,
    // hence 0.0005 / 60. Adding it before the split lets truncation round and carries into the
    // higher units: in form 5, 47°59′59.7″ becomes 48°0′0.2″ and prints as 48°0′0″, never with 60
    // seconds.
    static const double ROUNDING[6] = {0.000005, 0.0005 / 60, 0.05 / 3600, 0.005, 0.05 / 60, 0.5 / 3600};
    const double value = magnitude + ROUNDING[id];
    // Truncation acts as floor because callers pass absolute values; a negative magnitude would
    // give negative parts.
    const int64_t degrees = static_cast<int64_t>(value);
    const double minutes = (value - static_cast<double>(degrees)) * 60;
    const int64_t wholeMinutes = static_cast<int64_t>(minutes);
    const double seconds = (minutes - static_cast<double>(wholeMinutes)) * 60;
    const int64_t wholeSeconds = static_cast<int64_t>(seconds);
    const double degreeFraction = value - static_cast<double>(degrees);
    switch (id) {
        // With 19.25 the rounded value is 19.250005, the scaled fraction 25000.5 is cut to 25000,
        // and the text is 19.25000°.
        case 0: return Int(degrees) + u"." + Padded(static_cast<int64_t>(degreeFraction * 100000), 5) + DEGREE;
        case 1:
            return Int(degrees) + DEGREE + Int(wholeMinutes) + u"." +
                   Padded(static_cast<int64_t>((minutes - wholeMinutes) * 1000), 3) + PRIME;
        case 2:
            return Int(degrees) + DEGREE + Int(wholeMinutes) + PRIME + Int(wholeSeconds) + u"." +
                   Padded(static_cast<int64_t>((seconds - wholeSeconds) * 10), 1) + DOUBLE_PRIME;
        case 3: return Int(degrees) + u"." + Padded(static_cast<int64_t>(degreeFraction * 100), 2) + DEGREE;
        case 4:
            return Int(degrees) + DEGREE + Int(wholeMinutes) + u"." +
                   Padded(static_cast<int64_t>((minutes - wholeMinutes) * 10), 1) + PRIME;
        default: return Int(degrees) + DEGREE + Int(wholeMinutes) + PRIME + Int(wholeSeconds) + DOUBLE_PRIME;
    }
}

int32_t StoreFormId() {
    SERVICE_REF<IFORMAT_STORE> store;
    const int32_t id = store.Acquire() ? store->GetGcoorFormatId() : 0;
    // The id indexes ROUNDING, so one outside 0..5 falls back to form 0, as does a store that
    // cannot be acquired.
    return id >= 0 && id <= 5 ? id : 0;
}

}  // namespace

GCOOR_FORMATTER::GCOOR_FORMATTER(int32_t form, int32_t type, int32_t precision, const int32_t* storePrecisions)
    : form_(form), type_(type > 9 ? 10 : type < 1 ? 0 : type), storePrecisions_(storePrecisions) {
    // Runs in the body because a precision of -1 reads form_ and storePrecisions_, which must be
    // set by then.
    SetPrecision(precision);
}

void GCOOR_FORMATTER::SetPrecision(int32_t precision) {
    if (precision == -1) {
        // The table value is copied at this moment; a later SetForm does not look it up again.
        // Without a table the precision is 0.
        precision = form_ >= 0 && form_ <= 2 && storePrecisions_ ? storePrecisions_[form_] : 0;
    }
    precision_ = ClampPrecision(precision);
    scale_ = 1;
    // scale_ is 10 to the power precision_, for example 1000 for 3; Angle uses it to test the
    // decimals.
    for (int32_t i = 0; i < precision_; ++i) scale_ *= 10;
}

// Expects a non-negative value; the caller has already put the sign into the prefix.
std::u16string GCOOR_FORMATTER::Angle(double value, const std::u16string& prefix) const {
    const int64_t degrees = static_cast<int64_t>(value);
    switch (form_) {
        case 0:
            // Decimals are written just when a kept digit is non-zero. At precision 2, 47.25 gives
            // 4725 % 100 = 25 and prints decimals, while 47.001 gives 4700 % 100 = 0 and prints
            // 47°. At precision 0 the scale is 1, so the remainder is 0 and whole degrees are
            // written.
            if (static_cast<int64_t>(value * static_cast<double>(scale_)) % scale_ != 0) {
                return prefix + Fixed(precision_, value) + DEGREE;
            }
            return prefix + Int(degrees) + DEGREE;
        case 1:
            return prefix + Int(degrees) + DEGREE + Fixed(precision_, (value - static_cast<double>(degrees)) * 60) + PRIME;
        case 2: {
            // At precision 1, 19.2575 gives 15.45 minutes, split into 15 whole minutes and 27.0
            // seconds.
            const double minutes = (value - static_cast<double>(degrees)) * 60;
            const int64_t wholeMinutes = static_cast<int64_t>(minutes);
            return prefix + Int(degrees) + DEGREE + Int(wholeMinutes) + PRIME +
                   Fixed(precision_, (minutes - static_cast<double>(wholeMinutes)) * 60) + DOUBLE_PRIME;
        }
        default:
            return std::u16string();
    }
}

void GCOOR_FORMATTER::Format(const GCOOR& position, WSTRING& out) const {
    std::u16string text;
    const double latitude = GcoorToDegrees(position.latitude);
    const double longitude = GcoorToDegrees(position.longitude);
    // The lambdas delay the translation lookup until a type needs it. Zero counts as north here
    // and as east below, matching the letters of the bracketed pair.
    auto latitudeText = [&]() {
        return Angle(std::fabs(latitude), TranslateKey(latitude >= 0 ? "GECOOR_N" : "GECOOR_S"));
    };
    auto longitudeText = [&]() {
        return Angle(std::fabs(longitude), TranslateKey(longitude >= 0 ? "GECOOR_E" : "GECOOR_W"));
    };
    switch (type_) {
        case 0: text = latitudeText(); break;
        case 1: text = longitudeText(); break;
        case 2: text = latitudeText() + separator_ + longitudeText(); break;
        case 3: case 4: case 5: case 6: {
            int zone = 0;
            char16_t band = u'z';
            int32_t easting = 0;
            int32_t northing = 0;
            // One conversion serves types 3 to 6, which differ in the values they print; zone 33
            // with band T starts type 6 as "33T ".
            GeoToUtm(position, zone, band, easting, northing);
            const std::u16string zoneText = Int(zone) + band;
            if (type_ == 3) text = zoneText;
            else if (type_ == 4) text = Int(easting);
            else if (type_ == 5) text = Int(northing);
            else text = zoneText + u" " + Int(easting) + u" " + Int(northing);
            break;
        }
        case 7: case 8: {
            // Read once per call so that both halves share a layout; form_ and precision_ play no
            // part in types 7 and 8.
            const int32_t id = StoreFormId();
            // The letter must come first, because LocalizeHemisphere looks at the first character
            // alone.
            std::u16string lat = std::u16string(latitude < 0 ? u"S " : u"N ") + FixedFormAngle(std::fabs(latitude), id);
            std::u16string lon = std::u16string(longitude < 0 ? u"W " : u"E ") + FixedFormAngle(std::fabs(longitude), id);
            if (type_ == 8) {
                lat = LocalizeHemisphere(lat);
                lon = LocalizeHemisphere(lon);
            }
            text = u"[" + lat + u" x " + lon + u"]";
            break;
        }
        case 9: case 10: {
            double tokyoLatitude = 0;
            double tokyoLongitude = 0;
            GcoorToTokyoDegrees(position, tokyoLatitude, tokyoLongitude);
            // The Tokyo values still follow form_ and precision_, but their sign is dropped and no
            // prefix marks the hemisphere.
            text = Angle(std::fabs(type_ == 9 ? tokyoLatitude : tokyoLongitude), std::u16string());
            break;
        }
        // SetType stores its value unclamped, so a type outside 0..10 ends here and gives empty
        // text.
        default:
            break;
    }
    out = FromStd(text);
}

bool GCOOR_FORMATTER::Parse(const WSTRING&, GCOOR&) const { return true; }

std::u16string LocalizeHemisphere(const std::u16string& text) {
    if (text.empty()) return text;
    const char* key = nullptr;
    switch (text[0]) {
        case u'N': case u'n': key = "GECOOR_N"; break;
        case u'S': case u's': key = "GECOOR_S"; break;
        case u'E': case u'e': key = "GECOOR_E"; break;
        case u'W': case u'w': key = "GECOOR_W"; break;
        default: return text;
    }
    const std::u16string word = TranslateKey(key);
    const std::string keyText(key);
    // TranslateKey can answer with the key itself when there is no translation; keeping the letter
    // avoids showing "GECOOR_N" to the user.
    if (word.empty() || word == std::u16string(keyText.begin(), keyText.end())) return text;
    return word + text.substr(1);
}

std::u16string DelocalizeCoordinate(const std::u16string& text, const std::u16string (&words)[4]) {
    static const char16_t LETTERS[4] = {u'N', u'S', u'W', u'E'};
    std::u16string result = text;
    const size_t digit = text.find_first_of(u"0123456789");
    if (digit != std::u16string::npos) {
        // "Nord 47.5" has its first digit at 5, so the prefix is "Nord " and, after the space is
        // dropped, matches "Nord" and gives "N47.5". At most 31 characters are compared, and text
        // that starts with a digit has no prefix to match.
        std::u16string prefix = text.substr(0, digit < 31 ? digit : 31);
        if (!prefix.empty() && prefix.back() == u' ') prefix.pop_back();
        for (int i = 0; i < 4; ++i) {
            if (!words[i].empty() && prefix == words[i]) {
                result = std::u16string(1, LETTERS[i]) + text.substr(digit);
                break;
            }
        }
    }
    // Runs whether or not a word matched, so text without a hemisphere word also gets plain quote
    // marks.
    for (char16_t& c : result) {
        if (c == PRIME) c = u'\'';
        else if (c == DOUBLE_PRIME) c = u'"';
    }
    return result;
}
