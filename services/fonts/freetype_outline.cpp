// Glyph outlines of the TrueType font as paths in pixels, for vector
// drawing: the design outline scaled by size and horizontal scale, y
// downwards, quadratic curves kept, cubic outlines refused.
#include <memory>

#include "services/fonts/font_helpers.h"
#include "services/fonts/freetype_font.h"

#include FT_OUTLINE_H
#include "services/fonts/glyph_entry.h"

namespace {

struct SCALER {
    double x;
    double y;
    // Font y grows upwards, path y downwards, hence the minus sign; x and y differ by the
    // horizontal scale.
    PATH_POINT At(const FT_Vector& v, int32_t kind) const { return PATH_POINT{v.x * x, -v.y * y, kind}; }
};

// TrueType may leave out the on-curve point between two control points; it lies halfway.
FT_Vector Midpoint(const FT_Vector& a, const FT_Vector& b) {
    return FT_Vector{(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// One contour: a move point, then lines and quadratic curves back to the
// start. False on a cubic control point.
bool WalkContour(const FT_Outline& outline, int32_t first, int32_t last, const SCALER& scale,
                 std::vector<PATH_POINT>& path) {
    auto onCurve = [&](int32_t i) { return FT_CURVE_TAG(outline.tags[i]) == FT_CURVE_TAG_ON; };
    for (int32_t i = first; i <= last; ++i) {
        if (FT_CURVE_TAG(outline.tags[i]) == FT_CURVE_TAG_CUBIC) return false;
    }
    // A contour may begin on a control point. Then the last point serves as the start if it is on
    // the curve, and last is lowered so that it is not drawn twice; if neither is, the start is
    // the point between them.
    FT_Vector start;
    int32_t begin = first;
    if (onCurve(first)) {
        start = outline.points[first];
        begin = first + 1;
    } else if (onCurve(last)) {
        start = outline.points[last];
        --last;
    } else {
        start = Midpoint(outline.points[first], outline.points[last]);
    }
    path.push_back(scale.At(start, PATH_POINT::MOVE));
    FT_Vector current = start;
    bool pendingControl = false;
    FT_Vector control{0, 0};
    // Each segment repeats its starting point: a curve is three points, a line two. For on (0,0),
    // off (10,0), off (10,10) the curves are (0,0) (10,0) (10,5) and, on closing, (10,5) (10,10)
    // (0,0).
    auto curveTo = [&](const FT_Vector& c, const FT_Vector& end) {
        path.push_back(scale.At(current, PATH_POINT::CURVE));
        path.push_back(scale.At(c, PATH_POINT::CURVE));
        path.push_back(scale.At(end, PATH_POINT::CURVE));
        current = end;
    };
    auto lineTo = [&](const FT_Vector& end) {
        path.push_back(scale.At(current, PATH_POINT::LINE));
        path.push_back(scale.At(end, PATH_POINT::LINE));
        current = end;
    };
    for (int32_t i = begin; i <= last; ++i) {
        const FT_Vector& p = outline.points[i];
        if (onCurve(i)) {
            if (pendingControl) {
                curveTo(control, p);
                pendingControl = false;
            } else {
                lineTo(p);
            }
        } else {
            if (pendingControl) curveTo(control, Midpoint(control, p));
            control = p;
            pendingControl = true;
        }
    }
    // Closes the contour: a control point still pending bends back to the start, and a straight
    // edge is added only if the walk has not already ended there.
    if (pendingControl) {
        curveTo(control, start);
    } else if (current.x != start.x || current.y != start.y) {
        lineTo(start);
    }
    return true;
}

}  // namespace

bool FREETYPE_FONT::MakeGlyphPath(GLYPH_ENTRY* glyph) {
    if (glyph->PathTried()) return glyph->GetPath() != nullptr;
    // Marks the path as tried first, so each early return below is remembered as a refusal and the
    // glyph is not loaded again.
    glyph->RefusePath();
    if (face_ == nullptr || face_->units_per_EM == 0) return false;
    // The face's transform would also act on unscaled coordinates, so it is removed for this load
    // and put back before the result is tested, as other loads on the face expect it.
    FT_Set_Transform(face_, nullptr, nullptr);
    const bool loaded = FT_Load_Glyph(face_, glyph->GetGlyphIndex(), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING |
                                                                         FT_LOAD_NO_BITMAP) == 0;
    FT_Set_Transform(face_, &transform_, nullptr);
    if (!loaded || face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    const FT_Outline& outline = face_->glyph->outline;
    // Design units to pixels: at size 20 with 2048 units per em, 1024 units become 10 pixels,
    // times scale_ in x only.
    const SCALER scale{size_ * scale_ / face_->units_per_EM, static_cast<double>(size_) / face_->units_per_EM};
    auto path = std::make_shared<std::vector<PATH_POINT>>();
    int32_t first = 0;
    for (int32_t c = 0; c < outline.n_contours; ++c) {
        const int32_t last = outline.contours[c];
        // Contour ends must rise and stay inside the point array, or the walk would read past it.
        // A glyph without contours, such as a space, passes with an empty path and still counts as
        // made.
        if (last < first || last >= outline.n_points) return false;
        if (!WalkContour(outline, first, last, scale, *path)) return false;
        first = last + 1;
    }
    glyph->SetPath(path, (outline.flags & FT_OUTLINE_EVEN_ODD_FILL) != 0);
    return true;
}

// Sets the glyphs by their unhinted design advances alone, with no kerning and no effect of style
// codes, so the width can differ from MeasureText's. count is in source characters, style codes
// included.
void FREETYPE_FONT::GetOutline(FONT_SIZE_D& size, TEXT_LAYOUT& text, int32_t count, std::vector<GLYPH_OUTLINE>& paths) {
    Prepare();
    size = FONT_SIZE_D{0, 0};
    const int32_t length = text.text.GetLength();
    if (count > length) count = length;
    if (face_ == nullptr || face_->units_per_EM == 0) return;
    const double unitX = size_ * scale_ / face_->units_per_EM;
    const double unitY = static_cast<double>(size_) / face_->units_per_EM;
    FONT_RECT_D box{0, 0, 0, 0};
    double penX = 0;
    double penY = 0;
    bool first = true;
    for (int32_t k = 0; k < count; ++k) {
        const char16_t ch = text.text.GetText()[k];
        if (IsNonPrintingChar(ch)) continue;
        GLYPH_ENTRY* glyph = GlyphIndex(ch) != 0 ? GetGlyph(ch) : nullptr;
        if (glyph == nullptr || !MakeGlyphPath(glyph)) {
            ReleaseGlyph(glyph);
            continue;
        }
        // Advance and box of the design outline, which the path was just
        // made from or which is loaded now.
        FT_Set_Transform(face_, nullptr, nullptr);
        const bool loaded = FT_Load_Glyph(face_, glyph->GetGlyphIndex(), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING |
                                                                             FT_LOAD_NO_BITMAP) == 0;
        FT_Set_Transform(face_, &transform_, nullptr);
        double advance = 0;
        FONT_RECT_D glyphBox{penX, penY, 0, 0};
        if (loaded) {
            const FT_Glyph_Metrics& metrics = face_->glyph->metrics;
            advance = metrics.horiAdvance * unitX;
            glyphBox.width = metrics.width * unitX;
            glyphBox.height = metrics.height * unitY;
            if (first) {
                text.firstX = static_cast<int32_t>(metrics.horiBearingX * unitX);
                text.firstY = static_cast<int32_t>(-metrics.horiBearingY * unitY);
            }
        }
        first = false;
        // Paths are appended and not cleared, so a caller can collect several runs; each path
        // keeps its own origin, and the advance tells how far on the next one lies.
        paths.push_back(GLYPH_OUTLINE{glyph->GetPath(), advance, glyph->IsEvenOdd()});
        RectUnionD(box, glyphBox);
        penX += advance;
        ReleaseGlyph(glyph);
    }
    size = FONT_SIZE_D{box.width, box.height};
}
