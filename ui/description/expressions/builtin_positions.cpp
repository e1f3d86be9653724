// The built-ins over positions. An expression position is an int64 with
// the latitude in the low 32 bits and the longitude in the high 32 bits,
// both in units of 2^-23 degree; the GCOOR record holds them the other way
// round.
#include "ui/description/expressions/builtin_runtime.h"

#include "basic/geodesy.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "ui/description/typed_call_adapter.h"

#include <cmath>
#include <cstring>

namespace {

const double PI = 3.14159265358979323846;

int64_t PackPosition(int32_t latitude, int32_t longitude) {
    return int64_t((uint64_t(uint32_t(longitude)) << 32) | uint32_t(latitude));
}

GCOOR UnpackPosition(const VARIANT& value) {
    const uint64_t bits = uint64_t(value.AsInt64());
    GCOOR position;
    position.latitude = int32_t(uint32_t(bits));
    position.longitude = int32_t(uint32_t(bits >> 32));
    return position;
}

bool IsPosition(const VARIANT& value) { return value.GetType() == VT_INT64; }

double Radians(int32_t units) { return double(units) / 8388608.0 * PI / 180.0; }

// A built-in of exactly `n` arguments whose result replaces the first.
class POSITION_BUILTIN : public BOUNDED_BUILTIN {
public:
    explicit POSITION_BUILTIN(int32_t n) : BOUNDED_BUILTIN(n, n) {}
    void Execute(EVALUATION_STACK& stack, int32_t count) override {
        const int32_t first = FirstArgumentIndex(stack, count);
        if (first < 0) return;
        VARIANT nil;
        const VARIANT* arguments[3] = {&nil, &nil, &nil};
        for (int32_t i = 0; i < 3 && first + i < stack.GetCount(); ++i) arguments[i] = &stack[first + i];
        Apply(stack[first], *arguments[1], *arguments[2]);
        KeepFirstArgument(stack, first);
    }

protected:
    // `result` is the first argument's cell.
    virtual void Apply(VARIANT& result, const VARIANT& second, const VARIANT& third) = 0;
};

// gcoor(latitude, longitude): ints are units already, texts and doubles
// degrees.
class GCOOR_BUILTIN : public POSITION_BUILTIN {
public:
    GCOOR_BUILTIN() : POSITION_BUILTIN(2) {}
    void Apply(VARIANT& result, const VARIANT& longitude, const VARIANT& /*unused*/) override {
        const uint8_t type = result.GetType();
        const bool convertible = type == VT_INT || type == VT_TEXT || type == VT_WTEXT || type == VT_DOUBLE;
        result.SetInt64(convertible ? PackPosition(result.ToGcoorUnits(), longitude.ToGcoorUnits()) : 0);
    }
};

// direction(target, origin, heading in 1/4096 turn): the target's
// direction from the origin relative to the heading, in 1/4096 turn.
class DIRECTION_BUILTIN : public POSITION_BUILTIN {
public:
    DIRECTION_BUILTIN() : POSITION_BUILTIN(3) {}
    void Apply(VARIANT& result, const VARIANT& origin, const VARIANT& heading) override {
        if (!IsPosition(result) || !IsPosition(origin) || heading.GetType() != VT_INT) return;
        const double degrees = (4096 - (heading.GetInt() & 4095)) * 0.087890625;
        const GCOOR from = UnpackPosition(origin);
        GEO_DISTANCE geometry(from);
        result.SetInt(geometry.Bearing(from, UnpackPosition(result), degrees));
    }
};

// spheric_bearing(target, origin): the initial great-circle bearing from
// the origin to the target in 1/4096 turn, clockwise from north.
class SPHERIC_BEARING_BUILTIN : public POSITION_BUILTIN {
public:
    SPHERIC_BEARING_BUILTIN() : POSITION_BUILTIN(2) {}
    void Apply(VARIANT& result, const VARIANT& origin, const VARIANT& /*unused*/) override {
        if (!IsPosition(result) || !IsPosition(origin)) return;
        const GCOOR target = UnpackPosition(result);
        const GCOOR from = UnpackPosition(origin);
        const double targetLatitude = Radians(target.latitude);
        const double originLatitude = Radians(from.latitude);
        const double deltaLongitude = Radians(target.longitude) - Radians(from.longitude);
        const double theta = std::atan2(std::sin(deltaLongitude) * std::cos(targetLatitude),
                                        std::cos(originLatitude) * std::sin(targetLatitude) -
                                            std::sin(originLatitude) * std::cos(targetLatitude) * std::cos(deltaLongitude));
        const int32_t turns = int32_t(std::trunc(theta * 4096.0 / (2.0 * PI)));
        result.SetInt((8192 + turns) % 4096);
    }
};

// distance(a, b) in metres, and the command "calc_distance".
class DISTANCE_BUILTIN : public POSITION_BUILTIN {
public:
    explicit DISTANCE_BUILTIN(MODEL_NODE* other) : POSITION_BUILTIN(2) {
        if (other == nullptr) return;
        using ADAPTER = MEMBER_CALL_ADAPTER<DISTANCE_BUILTIN, int32_t, GCOOR, GCOOR>;
        other->SetOwnedChild(new CALL_MODEL(std::make_unique<ADAPTER>(this, &DISTANCE_BUILTIN::CalcDistance)),
                             "calc_distance");
    }
    void Apply(VARIANT& result, const VARIANT& b, const VARIANT& /*unused*/) override {
        if (!IsPosition(result) || !IsPosition(b)) return;
        const GEO_DISTANCE geometry(UnpackPosition(result));
        result.SetInt(geometry.DistanceTo(UnpackPosition(b)));
    }

    // Metres between a and b, measured around their midpoint.
    void CalcDistance(const GCOOR& a, const GCOOR& b, int32_t& metres) {
        GCOOR middle;
        middle.longitude = Midpoint(a.longitude, b.longitude);
        middle.latitude = Midpoint(a.latitude, b.latitude);
        metres = GEO_DISTANCE(middle).Between(a, b);
    }

private:
    static int32_t Midpoint(int32_t a, int32_t b) { return (a & b & 1) + a / 2 + b / 2; }
};

}  // namespace

std::unique_ptr<BUILTIN_FUNCTION> NewPositionBuiltin(const char* name) {
    if (std::strcmp(name, "gcoor") == 0) return std::make_unique<GCOOR_BUILTIN>();
    if (std::strcmp(name, "direction") == 0) return std::make_unique<DIRECTION_BUILTIN>();
    if (std::strcmp(name, "spheric_bearing") == 0) return std::make_unique<SPHERIC_BEARING_BUILTIN>();
    return nullptr;
}

std::unique_ptr<BUILTIN_FUNCTION> NewDistanceBuiltin(MODEL_NODE* other) { return std::make_unique<DISTANCE_BUILTIN>(other); }
