// The easing curves of the `tween` method: eleven families, each with an
// ease-in, an ease-out and an ease-in-out variant, chosen by a text such as
// "bounce.easeOut" or "linear". A curve maps (t, b, c, d) - the elapsed
// milliseconds, the start value, the change and the duration - to the
// value at t: b at t = 0 and b + c at t = d (up to rounding).
#pragma once

using EASING_CURVE = float (*)(float t, float b, float c, float d);

namespace easing {
float Linear(float t, float b, float c, float d);
float QuadIn(float t, float b, float c, float d);
float QuadOut(float t, float b, float c, float d);
float QuadInOut(float t, float b, float c, float d);
float CubicIn(float t, float b, float c, float d);
float CubicOut(float t, float b, float c, float d);
float CubicInOut(float t, float b, float c, float d);
float QuartIn(float t, float b, float c, float d);
float QuartOut(float t, float b, float c, float d);
float QuartInOut(float t, float b, float c, float d);
float QuintIn(float t, float b, float c, float d);
float QuintOut(float t, float b, float c, float d);
float QuintInOut(float t, float b, float c, float d);
float BackIn(float t, float b, float c, float d);
float BackOut(float t, float b, float c, float d);
float BackInOut(float t, float b, float c, float d);
float BounceIn(float t, float b, float c, float d);
float BounceOut(float t, float b, float c, float d);
float BounceInOut(float t, float b, float c, float d);
float ElasticIn(float t, float b, float c, float d);
float ElasticOut(float t, float b, float c, float d);
float ElasticInOut(float t, float b, float c, float d);
float ExpIn(float t, float b, float c, float d);
float ExpOut(float t, float b, float c, float d);
float ExpInOut(float t, float b, float c, float d);
float SineIn(float t, float b, float c, float d);
float SineOut(float t, float b, float c, float d);
float SineInOut(float t, float b, float c, float d);
float CircIn(float t, float b, float c, float d);
float CircOut(float t, float b, float c, float d);
float CircInOut(float t, float b, float c, float d);
}  // namespace easing

// The curve used when a text names none: quadratic ease-in-out.
constexpr EASING_CURVE DEFAULT_EASING_CURVE = &easing::QuadInOut;

// The curve of a tween's curve text: "family" or "family.variant".
// "linear" gives the linear curve whatever follows it; any other family
// needs the variant "easeIn", "easeOut" or "easeInOut". An empty text, an
// unknown family or variant, or more than two parts give the default.
EASING_CURVE LookupEasingCurve(const char* text);
