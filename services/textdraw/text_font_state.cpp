/*
 * Lays out text of several lines and either measures it or draws it into a new sprite. LayoutText
 * prepares the font, splits the text and places the pen, then calls DrawLine, which fits a line to
 * the box when there is a target and passes it to RenderLine. RenderLine leaves its result in
 * lineBox, baseline and originOffset, from which LayoutText gathers the metrics of the whole text.
 * A measuring pass also fills lineOffsets, which the next drawing pass uses to line up the left
 * edges, so the same text should be measured before it is drawn.
 */
#include "services/textdraw/text_font_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "basic/debug_logger.h"
#include "config/config_getters.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "kvcore/interface/ifontmanager.h"
#include "services/fonts/freetype_font.h"
#include "services/textdraw/text_bitmap.h"

namespace {

constexpr char16_t HIGHLIGHT = 0x20FF;
constexpr char16_t CUT_MARK = 0x109F;
constexpr int32_t MAX_FIT_ROUNDS = 20;

// Set once the two switches have been read; until then Get calls Reload.
bool g_debugRead = false;
TEXT_ASPECT_DEBUG g_debug{false, false};

WSTRING Slice(const WSTRING& text, int32_t from, int32_t to) {
    if (to <= from) return WSTRING();
    return WSTRING::ConstructFromChars(text.GetText() + from, to - from);
}

bool Contains(const WSTRING& text, char16_t ch) {
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        if (text.GetText()[i] == ch) return true;
    }
    return false;
}

TEXT_LAYOUT MakeTextLayout(const WSTRING& text) {
    TEXT_LAYOUT layout;
    layout.text = text;
    layout.scale = -1.0;
    layout.spacing = 2;
    layout.flags = 0;
    layout.bufferMode = TEXT_LAYOUT::ALPHA_LEVELS;
    layout.lastGlyph = -1;
    return layout;
}

// Where a laid-out text's glyph origin lies relative to its ink: the origin
// offset moves the pen so that the ink starts there.
int32_t OriginOffsetOf(const TEXT_LAYOUT& layout, int32_t originX) { return originX - layout.left; }

// The baseline of a line drawn from the pen's y: the font's align height
// below it, else its line height.
int32_t BaselineBelowPen(I_FONT* font) {
    const int32_t align = font->GetAlignHeight();
    return align > 0 ? align : font->GetLineHeight();
}

}  // namespace

uint16_t TEXT_OPTIONS::OverflowModeOf(const std::u16string& clipStyle) {
    if (clipStyle == u"left") return 0x10;
    if (clipStyle == u"right") return 0x20;
    if (clipStyle == u"ellipse") return 0x30;
    return 0;
}

const TEXT_ASPECT_DEBUG& TEXT_ASPECT_DEBUG::Get() {
    if (!g_debugRead) Reload();
    return g_debug;
}

void TEXT_ASPECT_DEBUG::Reload() {
    g_debug.log = GetConfigBool("debug", "text_aspect_log", false);
    g_debug.force = GetConfigBool("debug", "text_aspect_force", false);
    g_debugRead = true;
}

// Read from the configuration at each call, unlike the two cached switches.
double TEXT_ASPECT_DEBUG::MinPercent() { return GetConfigDouble("debug", "text_aspect_min", 0.0); }

// Overflowing text is cut where reading ends: at the start for a right-to-left language, else at
// the end. Without a manager no font is looked up.
TEXT_FONT_STATE::TEXT_FONT_STATE(I_FONTMANAGER* fontManager, bool rightToLeftLanguage)
    : flags(rightToLeftLanguage ? CUT_START : CUT_END), manager(fontManager), rightToLeft(rightToLeftLanguage) {
    if (manager) {
        fontName = manager->GetDefaultFontName(false);
        font = manager->GetFont(fontName);
    }
    const char16_t* text = GetEllipsisText();
    ellipsis.assign(text, text + std::char_traits<char16_t>::length(text));
}

// The delegated constructor has to finish before heldManager_ can be used, so it runs with no
// manager and the default font is looked up here. If the acquire fails, manager stays null.
TEXT_FONT_STATE::TEXT_FONT_STATE(bool rightToLeftLanguage) : TEXT_FONT_STATE(nullptr, rightToLeftLanguage) {
    if (!heldManager_.Acquire()) return;
    manager = heldManager_.Get();
    fontName = manager->GetDefaultFontName(false);
    font = manager->GetFont(fontName);
}

// The manager's current font wins over the state's own, which serves only when there is no manager
// or it has no current font.
I_FONT* TEXT_FONT_STATE::CurrentFont() const {
    if (manager) {
        if (I_FONT* current = manager->GetCurrentFont()) return current;
    }
    return font;
}

// Measures with the pen at 0 and draws nothing. The width is that of the ink box, not the sum of
// the advances.
void TEXT_FONT_STATE::LayoutLine(const WSTRING& line, std::vector<int32_t>& advances, int32_t& width,
                                 int32_t& origin) {
    TEXT_LAYOUT layout = MakeTextLayout(line);
    CurrentFont()->MeasureGlyphs(layout, nullptr, &advances, 0);
    width = layout.right - layout.left;
    origin = OriginOffsetOf(layout, 0);
}

// Returns the pen x for the aligned line. A line wider than its visible part is narrowed through
// the font's scale, not below the minimum aspect, and then cut if the overflow mode asks for it.
// The line may be replaced, and the font keeps the scale last set here, with which RenderLine then
// draws.
int32_t TEXT_FONT_STATE::FitLine(WSTRING& line, double& aspect) {
    I_FONT* current = CurrentFont();
    // An earlier line may have left the font narrowed.
    current->SetScale(scale);
    aspect = scale;
    const int32_t length = line.GetLength();
    std::vector<int32_t> indexMap(static_cast<size_t>(length));
    int32_t printing = 0;
    for (int32_t i = 0; i < length; ++i) {
        // Maps a character to its place among the printing ones. A non-printing character gets the
        // length, which no printing one can have: a letter, a mark and a letter give 0, 3, 1.
        indexMap[static_cast<size_t>(i)] = IsNonPrintingChar(line.GetText()[i]) ? length : printing++;
    }
    std::vector<int32_t> advances;
    int32_t w = 0;
    int32_t o = 0;
    LayoutLine(line, advances, w, o);

    const int32_t shiftedPen = penX + o;
    auto alignOffset = [&](int32_t width) {
        // Negative when the line is wider than the box: width 120 in a box of 100 gives -10.
        if (alignment == ALIGN_CENTRE) return (boxWidth - width) / 2;
        if (alignment == ALIGN_RIGHT) return boxWidth - width;
        return 0;
    };
    int32_t x = shiftedPen + alignOffset(w);
    // The part of the line between the shifted pen and the box's right edge. With the shifted pen
    // at 0, a centred line of 120 in a box of 100 runs from -10 to 110, and 100 of it is visible.
    int32_t visible = std::min(x + w, boxWidth) - std::max(x, shiftedPen);
    visible = std::max(visible, 0);
    // A maxLineWidth of -1 means no further limit.
    if (maxLineWidth != -1) visible = std::min(visible, maxLineWidth);

    // Past this return w is greater than visible, which is at least 0, so the division by w below
    // cannot meet a zero.
    if (visible >= w) return penX + alignOffset(w);

    // Narrow the aspect towards the visible width.
    const float ratio = static_cast<float>(visible) / static_cast<float>(w);
    double a = ratio * scale;
    // minAspect is a percentage, 80 giving 0.8. With -1 the minimum is 1.0, so a line at scale 1
    // is not narrowed and goes straight on to the cutting.
    const double minimum = minAspect == -1 ? 1.0 : static_cast<double>(static_cast<float>(minAspect * 0.01f));
    const TEXT_ASPECT_DEBUG& debug = TEXT_ASPECT_DEBUG::Get();
    if (debug.log || debug.force) {
        const double configured = TEXT_ASPECT_DEBUG::MinPercent() * 0.01;
        const double floor = configured != 0.0 ? configured : minimum;
        // The debug floor raises only this first aspect; the loop clamps to the normal minimum.
        if (a < floor && debug.force) a = floor;
        if (debug.log) LOG(fontsys, 4, "TEXT_FONT_STATE::DrawLine first aspect %f", a);
    }
    double previous = a;
    bool corrected = false;
    int32_t lastOrigin = o;
    // Glyph widths need not shrink in proportion to the scale, so the line is measured again after
    // each step. With visible 80, width 100 and scale 1 the first aspect is 0.8; if the line then
    // measures 84, the next is 80 / 84 * 0.8, about 0.762. A corrected step does not advance
    // round, but it happens only once, so the loop ends.
    for (int32_t round = 0; round < MAX_FIT_ROUNDS;) {
        a = std::max(minimum, std::min(a, scale));
        current->SetScale(a);
        LayoutLine(line, advances, w, lastOrigin);
        const double q = w > 0 ? static_cast<double>(visible) / w : 1.0;
        // The line is still too wide and the ratio fell below the previous one: take one more
        // step, then accept the result of the next measurement.
        if (q < previous && q < 1.0 && !corrected) {
            a = q * a;
            corrected = true;
            continue;
        }
        previous = q;
        // Good enough within about three quarters of a pixel. A visible width of 0 makes the
        // tolerance infinite, which ends the loop.
        if (std::fabs(1.0 - q) < 0.75 / visible || corrected) break;
        // The clamp copies the bound itself into a, so the exact comparison holds. At a bound the
        // search stops.
        if (a == minimum || a == scale) break;
        a = q * a;
        ++round;
    }
    aspect = a;

    // From here widths are in 64ths of a pixel, 80 pixels being 5120; the return shifts back to
    // whole pixels.
    int32_t finalWidth = w * 64;
    const uint32_t mode = flags & OVERFLOW_MASK;
    // Cutting is the last resort, for a line still too wide after narrowing. With no overflow mode
    // the line stays whole.
    if (visible < w && mode != 0) {
        const int32_t limit = visible * 64;
        if (mode == CUT_START) {
            line = TruncateWithEllipsis(*this, line, finalWidth, 0, length, advances, indexMap, limit, true);
        } else if (mode == CUT_END) {
            line = TruncateWithEllipsis(*this, line, finalWidth, 0, length, advances, indexMap, limit, false);
        } else if (mode == CUT_AT_MARK) {
            line = TruncateAtMark(*this, line, finalWidth, advances, indexMap, limit);
        }
    }
    return penX + o - lastOrigin + alignOffset(finalWidth >> 6);
}

int32_t TEXT_FONT_STATE::DrawLine(LAYER_SPRITE* target, const WSTRING& text) {
    I_FONT* current = CurrentFont();
    const int32_t lineHeight = current ? static_cast<int32_t>(current->GetLineHeight() * lineSpacing) : 0;
    // An empty line still gets a box of the line's height at the pen, with no width, and the pen
    // does not move.
    if (text.GetLength() == 0 || current == nullptr) {
        lineBox = FONT_RECT{penX, penY, 0, lineHeight};
        originOffset = 0;
        baseline = lineHeight;
        return 0;
    }
    // A copy, since FitLine may cut the line and the caller's text must stay whole.
    WSTRING line = text;
    FONT_POINT pen{penX, penY};
    double spacing = -1.0;
    // Only drawing fits the line to the box; a measured line keeps its natural width and the
    // unaligned pen.
    if (target) {
        double aspect = scale;
        pen.x = FitLine(line, aspect);
        // The pen's y was copied above, so the step moves the next line, not this one. LayoutText
        // sets the step to 0 and places its lines itself.
        penY += lineStep;
        if (alignment == ALIGN_SPREAD) spacing = fontSize * aspect / 3;
        KVBITMAP* bitmap = target->GetBitmap();
        if (bitmap && bitmap->IsCompressed() && !DisplayDrawsCompressedBitmaps()) bitmap->Decompress();
    }
    return RenderLine(target, line, pen, spacing);
}

// Returns how far the line's box reaches below the baseline: height 14 with the baseline 11 below
// its top gives 3. Without a sprite the line is only measured; with one it is drawn in parts
// between HIGHLIGHT marks, which switch between the two colours.
int32_t TEXT_FONT_STATE::RenderLine(LAYER_SPRITE* sprite, const WSTRING& line, FONT_POINT& pen, double) {
    I_FONT* current = CurrentFont();
    if (line.GetLength() == 0 || current == nullptr) return 0;
    KVBITMAP* target = sprite ? sprite->GetBitmap() : nullptr;
    // A sprite without a usable bitmap ends here; otherwise it would fall into the measuring
    // branch and add a line offset.
    if (sprite && (target == nullptr || target->GetWidth() <= 0 || target->GetHeight() <= 0)) return 0;
    const int32_t base = BaselineBelowPen(current);

    if (target == nullptr) {
        TEXT_LAYOUT layout = MakeTextLayout(line);
        current->Measure(layout, FONT_SIZE{0, 0}, FONT_POINT{pen.x, pen.y + base});
        lineBox = FONT_RECT{layout.left, layout.top, layout.right - layout.left, layout.bottom - layout.top};
        originOffset = OriginOffsetOf(layout, pen.x);
        baseline = pen.y + base - layout.top;
        // One entry for each measured line, in order; LayoutText matches them to the lines by
        // index.
        lineOffsets.push_back(layout.left - pen.x);
        return lineBox.height - baseline;
    }

    const int32_t width = target->GetWidth();
    const int32_t height = target->GetHeight();
    // The font writes into the alpha plane directly, so the bitmap must be uncompressed.
    if (target->IsCompressed()) target->Decompress();
    if (target->GetAlphaPlane() == nullptr || target->GetColorPlane() == nullptr) {
        target->CreateFilled(static_cast<int16_t>(width), static_cast<int16_t>(height), normalColour, 0);
        target->SetFlags(target->GetFlags() | KVBITMAP::FLAG_ALPHA);
    }
    const int32_t pitch = target->GetPitch() > 0 ? target->GetPitch() : width;
    uint8_t* alpha = target->GetAlphaPlane();
    uint16_t* colours = target->GetColorPlane();
    // The alpha last seen at each pixel. The font writes only alpha, so comparing with this shows
    // which pixels a part touched and thus which need its colour. Zeros match the alpha of a newly
    // filled bitmap.
    std::vector<uint8_t> snapshot(static_cast<size_t>(pitch) * height, 0);

    // A mark at the very start closes an empty part, which is skipped before the colour switch
    // below, so its effect has to be applied here. For mark, "ab", mark, "cd" this draws "ab"
    // highlighted and "cd" normal.
    uint16_t colour = line.GetText()[0] == HIGHLIGHT ? highlightColour : normalColour;
    FONT_RECT box{0, 0, 0, 0};
    bool first = true;
    int32_t previousEnd = 0;
    int32_t start = 0;
    const int32_t length = line.GetLength();
    // Runs one past the last character, so that the final part is closed without a mark.
    for (int32_t i = 0; i <= length; ++i) {
        if (i < length && line.GetText()[i] != HIGHLIGHT) continue;
        const int32_t end = i;
        const int32_t from = start;
        start = i + 1;
        if (end <= from) continue;
        TEXT_LAYOUT layout = MakeTextLayout(Slice(line, from, end));
        layout.buffer = alpha;
        // The pitch, not the width, so that the font's rows fall on the bitmap's rows.
        layout.bufferWidth = pitch;
        layout.bufferHeight = height;
        current->Measure(layout, FONT_SIZE{width, height}, FONT_POINT{pen.x, pen.y + base});
        const FONT_RECT segment{layout.left, layout.top, layout.right - layout.left, layout.bottom - layout.top};
        // The first part drawn sets the origin and baseline for the whole line; later ones only
        // extend the box.
        if (first) {
            first = false;
            originOffset = OriginOffsetOf(layout, pen.x);
            baseline = pen.y + base - layout.top;
            previousEnd = segment.x;
        }
        pen.x = layout.penXAfter;
        RectUnion(box, segment);

        FONT_RECT inside = segment;
        // Ink may reach beyond the bitmap, and the loops below index the planes without further
        // checks.
        ClipRect(inside, FONT_RECT{0, 0, width, height});
        for (int32_t y = inside.y; y < inside.y + inside.height; ++y) {
            for (int32_t x = inside.x; x < inside.x + inside.width; ++x) {
                const size_t at = static_cast<size_t>(y) * pitch + x;
                if (alpha[at] == snapshot[at]) continue;
                colours[at] = colour;
                snapshot[at] = alpha[at];
            }
        }
        if ((flags & HIGHLIGHT_BOXES) && colour == highlightColour) {
            // Starts no further left than the end of the previous part, so that part's ink is not
            // inverted too.
            const int32_t left = std::max({segment.x, previousEnd, 0});
            const int32_t right = std::min(segment.x + segment.width, width);
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t x = left; x < right; ++x) {
                    const size_t at = static_cast<size_t>(y) * pitch + x;
                    colours[at] = highlightColour;
                    // Inverts the alpha over the full height: empty pixels become 32 and full ink
                    // becomes 0, so the glyphs show as gaps in a solid box.
                    alpha[at] = static_cast<uint8_t>(32 - std::min<int32_t>(alpha[at], 32));
                }
            }
        }
        previousEnd = segment.x + segment.width;
        colour = colour == normalColour ? highlightColour : normalColour;
    }
    lineBox = box;
    return lineBox.height - baseline;
}

// Draws with one extra flag that holds for this layout only. lineOffsets is not cleared, so the
// offsets of a preceding MeasureText reach the drawing.
std::unique_ptr<LAYER_SPRITE> TEXT_FONT_STATE::ResetAndApply(const WSTRING& text, uint32_t flag) {
    if (boxWidth <= 0 || boxHeight <= 0) return nullptr;
    lineBox = FONT_RECT{0, 0, 0, 0};
    originOffset = 0;
    baseline = 0;
    ClearMetrics();
    return LayoutText(text, false, flag);
}

// A measuring layout makes no sprite; its results are the metrics and lineOffsets.
void TEXT_FONT_STATE::MeasureText(const WSTRING& text) {
    ClearMetrics();
    LayoutText(text, true, 0);
}

void TEXT_FONT_STATE::ClearMetrics() {
    widestLine = 0;
    totalHeight = 0;
    leftExtent = 0;
    firstAscent = 0;
    topExtent = 0;
    textHeight = 0;
    startBaseline = 0;
}

int32_t TEXT_FONT_STATE::SecondLineSize() const {
    // A secondSize of 0 stands for three quarters of the main size: 20 gives 15.
    return secondSize != 0 ? secondSize : static_cast<int32_t>(fontSize * 3 / 4);
}

void TEXT_FONT_STATE::SetFont(I_FONT* newFont) {
    font = newFont;
    // A null font is stored but not passed on, so the manager keeps its current font; LayoutText
    // then does nothing, as it tests the stored one.
    if (manager && font) manager->SetCurrentFont(font);
}

// Measures or draws all lines and leaves the metrics in the members. The pen, line step, flags and
// font style are changed on the way and put back at the end, so a new early return after those
// changes would have to restore them too.
std::unique_ptr<LAYER_SPRITE> TEXT_FONT_STATE::LayoutText(const WSTRING& text, bool measuring, uint32_t flag) {
    std::unique_ptr<LAYER_SPRITE> sprite;
    if (font == nullptr) return sprite;
    if (manager) manager->SetCurrentFont(font);
    I_FONT* current = CurrentFont();
    current->EnsureLoadedFor(text);
    current->SetSize(fontSize);
    current->SetAngle(0.0);
    current->SetScale(scale);
    current->SetTabularDigits(tabularDigits);
    // Saved before bold and italic are set for this layout.
    const uint16_t savedStyle = current->GetStyle();
    const uint32_t layoutFlags = flags | flag;
    current->SetBold((layoutFlags & BOLD) != 0);
    current->SetItalic((layoutFlags & ITALIC) != 0);
    fontLineHeight = current->GetLineHeight();

    // The visible lines: empty parts and lines of invisible characters only
    // are dropped.
    std::vector<WSTRING> lines;
    int32_t start = 0;
    for (int32_t i = 0; i <= text.GetLength(); ++i) {
        if (i < text.GetLength() && text.GetText()[i] != u'\n') continue;
        const WSTRING line = Slice(text, start, i);
        start = i + 1;
        bool visible = false;
        for (int32_t k = 0; k < line.GetLength() && !visible; ++k) visible = !IsNonPrintingChar(line.GetText()[k]);
        if (visible) lines.push_back(line);
    }
    // Counts only the lines kept. Measuring and drawing drop the same ones, so index i means the
    // same line in both passes.
    lineCount = static_cast<int32_t>(lines.size());

    // With FORCED_ADVANCE the caller's lineAdvance is the first baseline; otherwise it comes from
    // the font at its main size.
    if ((layoutFlags & FORCED_ADVANCE) == 0) lineAdvance = BaselineBelowPen(current);
    startBaseline = lineAdvance;

    if (measuring || boxWidth < 1 || boxHeight < 1) {
        // RenderLine appends to this list, so entries of an earlier text must go first.
        lineOffsets.clear();
    } else {
        std::unique_ptr<KVBITMAP> bitmap(new KVBITMAP());
        bitmap->CreateFilled(static_cast<int16_t>(boxWidth), static_cast<int16_t>(boxHeight), 0, 0);
        bitmap->SetFlags(bitmap->GetFlags() | KVBITMAP::FLAG_ALPHA);
        sprite.reset(new LAYER_SPRITE(true));
        sprite->SetBitmap(bitmap.release(), false, true);
    }
    const std::vector<int32_t> offsets = lineOffsets;
    const int32_t baseX = penX;
    const int32_t baseY = penY;
    const int32_t savedStep = lineStep;
    lineStep = 0;

    const uint32_t savedFlags = flags;
    int32_t bottom = 0;
    int32_t widest = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t ascent = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const WSTRING& line = lines[i];
        const uint32_t mode = savedFlags & OVERFLOW_MASK;
        // A line holding the cut mark is cut there instead of at its start or end. The change
        // holds for this line only, and where no overflow mode is set none is added.
        flags = (mode != 0 && mode != CUT_AT_MARK && Contains(line, CUT_MARK)) ? (savedFlags & ~OVERFLOW_MASK) | CUT_AT_MARK
                                                                                : savedFlags;
        const bool small = i == 0 ? (layoutFlags & FIRST_LINE_SMALL) != 0 : (layoutFlags & LATER_LINES_SMALL) != 0;
        // The size must be set before the line height and baseline are read, as both depend on it.
        current->SetSize(small ? SecondLineSize() : fontSize);
        const int32_t lineHeight = static_cast<int32_t>(static_cast<float>(current->GetLineHeight()) * lineSpacing);
        // The first line already has its baseline: starting at 16 with line heights of 20, the
        // baselines are 16, 36 and 56.
        if (i > 0) lineAdvance += lineHeight;
        // The line's baseline lies at the line advance below the pen y.
        penY = baseY + lineAdvance - BaselineBelowPen(current);
        if (sprite) {
            // Takes back the line's own indent found by the measuring pass, so that the ink of all
            // lines starts at the same x. A line without an entry is not moved.
            penX = baseX - (i < offsets.size() ? offsets[i] : 0);
        } else {
            penX = baseX;
        }
        DrawLine(sprite.get(), line);
        // DrawLine moves only a copy of the pen's x, so penX is still the line's starting point.
        const int32_t inkLeft = lineBox.x - penX;
        if (i == 0) {
            top = lineBox.y - baseY;
            ascent = baseline;
            left = inkLeft;
            bottom = top + lineBox.height;
            textHeight = BaselineBelowPen(current);
        } else {
            // A line that left no ink has no box to measure, so the line height stands in for it.
            bottom = lineBox.height != 0 ? lineBox.y - baseY + lineBox.height : bottom + lineHeight;
            textHeight += lineHeight;
            left = std::min(left, inkLeft);
        }
        widest = std::max(widest, lineBox.width);
        flags = savedFlags;
    }
    if (measuring) {
        // Makes the offsets relative to the leftmost line: 3 and 1 become 2 and 0, and both lines
        // are then drawn with their ink 1 right of the pen.
        for (int32_t& offset : lineOffsets) offset -= left;
    }
    penX = baseX;
    penY = baseY;
    lineStep = savedStep;
    // Back to the first baseline, as the loop has added the heights of the later lines.
    if ((layoutFlags & FORCED_ADVANCE) == 0) lineAdvance = startBaseline;
    leftExtent = left;
    firstAscent = ascent;
    if (sprite) {
        // Comes after the last line, since drawing needs the plain planes. The lines were drawn in
        // just these two colours, which is all the coding can tell apart.
        if (layoutFlags & COMPRESS) CompressTextBitmap(*sprite, normalColour, highlightColour);
        // The y is the distance from the pen to the top of the first line's ink: baseline 16 and
        // ascent 12 give 4.
        sprite->SetPosition(0, static_cast<int16_t>(startBaseline - firstAscent), 0);
    }
    current->SetStyle(savedStyle);
    // From the top of the first line's box to the bottom of the last line's.
    totalHeight = bottom - top;
    widestLine = widest;
    topExtent = top;
    return sprite;
}
