/*
 * Joins several TrueType fonts into one: each character goes to the member whose ranges claim it,
 * or else to one that has the glyph. Read fills members_ from a settings file, keyed by order, and
 * OpenCompositeFont hands out the result only if it is valid. Measuring, drawing and outlines cut
 * the text into runs of one member with SplitRuns, put each run's text into the caller's layout in
 * turn, and merge the boxes while the pen carries on from run to run. The source text is put back
 * at the end. Setters pass their value on to the members.
 */
#include "services/fonts/vfont_font.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "basic/debug_logger.h"
#include "basic/outside_path.h"
#include "basic/settings_store.h"
#include "basic/text_convert.h"
#include "basic/text_split.h"
#include "basic/wide_path.h"
#include "config/config_file.h"
#include "filesys/file_info.h"
#include "filesys/filesys_root.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ifontmanager.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/service_ref.h"
#include "services/fonts/font_helpers.h"
#include "services/fonts/font_ranges.h"

namespace {

constexpr char16_t HIGHLIGHT = 0x20FF;
constexpr char16_t FORM_FEED = 0x000C;
// Members of this order and above draw but do not set the line metrics.
constexpr int32_t METRICS_ORDER_LIMIT = 100;

// A wholly decimal number, else the fallback.
int32_t DecimalOr(const std::u16string& text, int32_t fallback) {
    // Nine digits at most, so the value cannot overflow 32 bits. A sign or a trailing letter, as
    // in -1 or 12x, gives the fallback.
    if (text.empty() || text.size() > 9) return fallback;
    int32_t value = 0;
    for (char16_t ch : text) {
        if (ch < u'0' || ch > u'9') return fallback;
        value = value * 10 + (ch - u'0');
    }
    return value;
}

int32_t GlyphPositions(const WSTRING& text) {
    int32_t count = 0;
    for (int32_t i = 0; i < text.GetLength(); ++i) count += IsNonPrintingChar(text.GetText()[i]) ? 0 : 1;
    return count;
}

FONT_RECT BoxOf(const TEXT_LAYOUT& text) {
    return FONT_RECT{text.left, text.top, text.right - text.left, text.bottom - text.top};
}

void StoreBox(TEXT_LAYOUT& text, const FONT_RECT& box) {
    text.left = box.x;
    text.top = box.y;
    text.right = box.x + box.width;
    text.bottom = box.y + box.height;
}

// Copies a run's per-glyph values into the caller's array at the offset.
void CopyAt(std::vector<int32_t>* into, const std::vector<int32_t>& from, size_t offset, int32_t count) {
    if (into == nullptr) return;
    // Stops at the shortest of the three lengths, so a short array is neither overread nor
    // overrun.
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < from.size() && offset + i < into->size(); ++i) {
        (*into)[offset + static_cast<size_t>(i)] = from[static_cast<size_t>(i)];
    }
}

}  // namespace

// A value reads: range items joined by |, then optionally a percentage for the scale floor and an
// order. A missing section returns true with no members, so the caller must also ask IsValid;
// false means a value without range items.
bool VFONT_FONT::Read(CONFIG_FILE& file, I_FONTMANAGER* manager, MEMBER_OPENER open) {
    SETTINGS_STORE* fonts = file.GetSubSection(WSTRING::ConstructLiteral(u"fonts"), false);
    if (fonts == nullptr) return true;
    SETTINGS_STORE* sets = file.GetSubSection(WSTRING::ConstructLiteral(u"ranges"), false);
    WSTRING_SET keys;
    fonts->ListValueNames(keys);
    int32_t order = 0;
    bool first = true;
    for (const WSTRING& key : keys) {
        WSTRING value;
        if (!fonts->GetString(key, value)) continue;
        const std::vector<std::u16string> items = SplitAtAnyOf(ToStd(value), u" \t,");
        if (items.empty()) continue;
        ++order;
        const int32_t percent = items.size() > 1 ? DecimalOr(items[1], -1) : -1;
        // An explicit order also moves the counter: after a font with order 100, the next one
        // without gets 101. A malformed order keeps the counted one.
        if (items.size() > 2) order = DecimalOr(items[2], order);
        std::vector<std::u16string> rangeItems = SplitAtAnyOf(items[0], u"|");
        if (rangeItems.empty()) return false;

        std::unique_ptr<FREETYPE_FONT> member(open(key));
        if (member == nullptr) {
            LOG(fontsys, 1, "Bad vfont file, font (%s) missing", WideToUtf8(key).GetText());
            // Fonts read before the missing one stay; the rest of the list is not read.
            break;
        }
        member->SetCapHeight(manager ? manager->GetCapHeight(key) : 0);
        if (percent >= 0) member->SetScaleFloor(percent * 0.01);
        if (first) {
            first = false;
            options_ = member->GetOptions();
            scale_ = member->GetScale();
            angle_ = member->GetAngle();
            lineHeight_ = member->GetLineHeight();
            alignHeight_ = member->GetAlignHeight();
            size_ = member->GetSize();
        }
        // "@name" appends the items of a set; each set once per member, so
        // that sets naming each other end.
        std::set<std::u16string> expanded;
        // An index loop and a copied item, because expanding a set appends to rangeItems and would
        // invalidate iterators and references. With a set a holding x|@a, the second @a is already
        // in expanded and adds nothing.
        for (size_t i = 0; i < rangeItems.size(); ++i) {
            const std::u16string item = TrimBlanks(rangeItems[i]);
            if (sets && !item.empty() && item[0] == u'@') {
                WSTRING setItems;
                if (expanded.insert(item.substr(1)).second && sets->GetString(FromStd(item.substr(1)), setItems)) {
                    for (const std::u16string& more : SplitAtAnyOf(ToStd(setItems), u"|")) rangeItems.push_back(more);
                }
                continue;
            }
            ParseRangeItem(*member, item);
        }
        // A later font with the same order replaces the earlier one.
        members_[order] = std::move(member);
    }
    valid_ = std::any_of(members_.begin(), members_.end(), [](const auto& m) { return m.second->HasRanges(); });
    return true;
}

void VFONT_FONT::Load() {
    for (auto& member : members_) member.second->Load();
    valid_ = std::any_of(members_.begin(), members_.end(), [](const auto& m) { return m.second->HasRanges(); });
}

FREETYPE_FONT* VFONT_FONT::RangeOwner(char16_t ch) {
    for (auto& member : members_) {
        if (member.second->FontHasChar(ch)) return member.second.get();
    }
    return nullptr;
}

// The range owner wins if it really has the glyph. Otherwise a log line is written and the first
// member with the glyph is taken whatever its ranges; null if none has it, which callers must
// handle.
FREETYPE_FONT* VFONT_FONT::FontForChar(char16_t ch) {
    FREETYPE_FONT* owner = RangeOwner(ch);
    if (owner && owner->HasGlyph(ch)) return owner;
    const std::string character = WideToUtf8(std::u16string(1, ch));
    if (owner) {
        LOG(fontsys, 1, "Glyph not found in its assigned font (%s) for: '%s'", WideToUtf8(owner->GetFontName()).GetText(),
            character.c_str());
    } else {
        LOG(fontsys, 1, "Font not found for: '%s'", character.c_str());
    }
    for (auto& member : members_) {
        if (member.second->HasGlyph(ch)) return member.second.get();
    }
    return nullptr;
}

// Cuts the text where the member changes; style codes at a border stay with the run before it. A
// character without a font joins the run that follows it: with A and B in one font and ? in none,
// A?B gives the runs 0-1 and 1-3. At the end of the text such a character yields no run, and a
// text that no member can draw gives no runs at all.
std::vector<FONT_RUN> VFONT_FONT::SplitRuns(const WSTRING& text) {
    std::vector<FONT_RUN> runs;
    const char16_t* units = text.GetText();
    const int32_t length = text.GetLength();
    int32_t start = 0;
    int32_t marks = 0;
    FREETYPE_FONT* current = nullptr;
    bool opened = false;
    // Marks are counted from the start of the text, so an odd count means the highlight is open at
    // the border. The run then gets an extra closing mark and the next one an opening mark. With
    // one mark after A, and B in another font, the runs become A, mark, mark and then mark, B.
    auto close = [&](int32_t end) {
        std::u16string run = opened ? std::u16string(1, HIGHLIGHT) : std::u16string();
        run.append(units + start, units + end);
        const bool odd = marks % 2 != 0;
        if (odd) run += HIGHLIGHT;
        runs.push_back(FONT_RUN{FromStd(run), current, start, end, opened});
        opened = odd;
    };
    for (int32_t i = 0; i < length; ++i) {
        const char16_t ch = units[i];
        if (ch == HIGHLIGHT) {
            ++marks;
            continue;
        }
        if (IsNonPrintingChar(ch)) {
            // The character after a form feed belongs to it and must not choose a font.
            if (ch == FORM_FEED) ++i;
            continue;
        }
        FREETYPE_FONT* font = FontForChar(ch);
        if (current && font != current) {
            close(i);
            start = i;
        }
        current = font;
    }
    if (current && start != length) close(length);
    return runs;
}

FONT_SIZE VFONT_FONT::MeasureRuns(TEXT_LAYOUT& text, FONT_SIZE limit, FONT_POINT origin, std::vector<int32_t>* widths,
                                  std::vector<int32_t>* advances, bool withArrays) {
    std::vector<FONT_RUN> runs = SplitRuns(text.text);
    // A single run keeps the caller's text as it is, with no added marks and no merging.
    if (runs.size() == 1) {
        return withArrays ? runs[0].font->MeasureGlyphs(text, widths, advances, origin.x)
                          : runs[0].font->Measure(text, limit, origin);
    }
    const size_t length = static_cast<size_t>(text.text.GetLength());
    if (widths) widths->assign(length, 0);
    if (advances) advances->assign(length, 0);
    const WSTRING source = text.text;
    FONT_RECT box{0, 0, 0, 0};
    FONT_POINT firstOrigin{0, 0};
    size_t offset = 0;
    int32_t penX = origin.x;
    std::vector<int32_t> runWidths;
    std::vector<int32_t> runAdvances;
    for (size_t r = 0; r < runs.size(); ++r) {
        text.text = runs[r].text;
        if (withArrays) {
            runs[r].font->MeasureGlyphs(text, widths ? &runWidths : nullptr, advances ? &runAdvances : nullptr, penX);
        } else {
            runs[r].font->Measure(text, limit, FONT_POINT{penX, origin.y});
        }
        const int32_t glyphs = GlyphPositions(runs[r].text);
        // Run arrays are as long as the run's text, marks included, but hold their values at the
        // front, so only the glyph positions are copied. Runs of 3 and 2 glyphs land at 0-2 and
        // 3-4.
        CopyAt(widths, runWidths, offset, glyphs);
        CopyAt(advances, runAdvances, offset, glyphs);
        offset += static_cast<size_t>(glyphs);
        if (r == 0) firstOrigin = FONT_POINT{text.firstX, text.firstY};
        // penXAfter has dropped the fraction, so the next run starts on a pixel border.
        penX = text.penXAfter;
        RectUnion(box, BoxOf(text));
    }
    FreeRuns(runs);
    text.text = source;
    // Box, first origin and pen now cover the whole line; alignHeight and lastGlyph stay those of
    // the last run, while markers has collected entries across the runs.
    StoreBox(text, box);
    text.firstX = firstOrigin.x;
    text.firstY = firstOrigin.y;
    text.penXAfter = penX;
    return FONT_SIZE{box.width, box.height};
}

FONT_SIZE VFONT_FONT::MeasureGlyphs(TEXT_LAYOUT& text, std::vector<int32_t>* widths, std::vector<int32_t>* advances,
                                    int32_t x) {
    return MeasureRuns(text, FONT_SIZE{0, 0}, FONT_POINT{x, 0}, widths, advances, true);
}

FONT_SIZE VFONT_FONT::Measure(TEXT_LAYOUT& text, FONT_SIZE limit, FONT_POINT origin) {
    return MeasureRuns(text, limit, origin, nullptr, nullptr, false);
}

void VFONT_FONT::DrawText(TEXT_LAYOUT& text, FONT_POINT origin, uint32_t flags, uint16_t colour,
                          uint16_t secondColour, int32_t width, int32_t count, std::vector<GLYPH_RECORD>& glyphs) {
    std::vector<FONT_RUN> runs = SplitRuns(text.text);
    if (runs.size() == 1) {
        runs[0].font->DrawText(text, origin, flags, colour, secondColour, width, count, glyphs);
        return;
    }
    const WSTRING source = text.text;
    FONT_RECT box{0, 0, 0, 0};
    FONT_POINT pen = origin;
    size_t offset = 0;
    std::vector<GLYPH_RECORD> part;
    for (const FONT_RUN& run : runs) {
        // The caller's count, in characters of the source text.
        int32_t runCount = std::min(count, run.sourceEnd) - run.sourceStart;
        if (runCount <= 0) break;
        if (run.opensHighlight) ++runCount;
        const size_t from = std::min(offset, glyphs.size());
        const size_t to = std::min(offset + static_cast<size_t>(GlyphPositions(run.text)), glyphs.size());
        // The run's records are lent to the member and moved back to the same place, so the member
        // must not return more than it got. Both ends are clamped in case glyphs is shorter than
        // the text.
        part.assign(std::make_move_iterator(glyphs.begin() + static_cast<std::ptrdiff_t>(from)),
                    std::make_move_iterator(glyphs.begin() + static_cast<std::ptrdiff_t>(to)));
        text.text = run.text;
        run.font->DrawText(text, pen, flags, colour, secondColour, width, runCount, part);
        std::move(part.begin(), part.end(), glyphs.begin() + static_cast<std::ptrdiff_t>(from));
        offset = to;
        RectUnion(box, BoxOf(text));
        // The layout reports whole pixels while DrawText takes 1/64 pixel, hence x 64 here and the
        // shift after the loop.
        pen = FONT_POINT{text.penXAfter * 64, text.alignHeight * 64};
    }
    text.text = source;
    StoreBox(text, box);
    text.penXAfter = pen.x >> 6;
    text.alignHeight = pen.y >> 6;
}

void VFONT_FONT::GetOutline(FONT_SIZE_D& size, TEXT_LAYOUT& text, int32_t count, std::vector<GLYPH_OUTLINE>& paths) {
    std::vector<FONT_RUN> runs = SplitRuns(text.text);
    if (runs.size() == 1) {
        runs[0].font->GetOutline(size, text, count, paths);
        return;
    }
    const WSTRING source = text.text;
    FONT_RECT_D box{0, 0, 0, 0};
    double penX = 0;
    bool first = true;
    FONT_POINT firstOrigin{0, 0};
    for (const FONT_RUN& run : runs) {
        int32_t runCount = std::min(count, run.sourceEnd) - run.sourceStart;
        if (runCount <= 0) break;
        if (run.opensHighlight) ++runCount;
        text.text = run.text;
        FONT_SIZE_D runSize{0, 0};
        run.font->GetOutline(runSize, text, runCount, paths);
        if (first) {
            first = false;
            firstOrigin = FONT_POINT{text.firstX, text.firstY};
        }
        // The runs stand side by side on the line.
        RectUnionD(box, FONT_RECT_D{penX, 0, runSize.width, runSize.height});
        penX += runSize.width;
    }
    text.text = source;
    text.firstX = firstOrigin.x;
    text.firstY = firstOrigin.y;
    size = FONT_SIZE_D{box.width, box.height};
}

double VFONT_FONT::GetSpaceAdvance(int32_t unused) {
    FREETYPE_FONT* member = FontForChar(u' ');
    return member ? member->GetSpaceAdvance(unused) : 0.0;
}

int32_t VFONT_FONT::GetEllipsisAdvance() {
    // The member chosen for the first ellipsis character answers for the whole ellipsis.
    FREETYPE_FONT* member = FontForChar(GetEllipsisText()[0]);
    return member ? member->GetEllipsisAdvance() : 0;
}

void VFONT_FONT::SetSize(int32_t pixels) {
    size_ = pixels;
    lineHeight_ = 0;
    alignHeight_ = 0;
    for (auto& member : members_) {
        // Resized first, since the heights are read afterwards. Members of order 100 and above
        // take the size but not part in the maximum: heights 20 and 24 with a 40 at order 100 give
        // 24.
        member.second->SetSize(pixels);
        if (member.first >= METRICS_ORDER_LIMIT) continue;
        lineHeight_ = std::max(lineHeight_, member.second->GetLineHeight());
        alignHeight_ = std::max(alignHeight_, member.second->GetAlignHeight());
    }
}

void VFONT_FONT::SetScale(double scale) {
    scale_ = scale;
    for (auto& member : members_) member.second->SetScale(scale);
}

void VFONT_FONT::SetAngle(double radians) {
    angle_ = radians;
    for (auto& member : members_) member.second->SetAngle(radians);
}

void VFONT_FONT::SetItalic(bool on) {
    italic_ = on;
    for (auto& member : members_) member.second->SetItalic(on);
}

void VFONT_FONT::SetBold(bool on) {
    bold_ = on;
    for (auto& member : members_) member.second->SetBold(on);
}

void VFONT_FONT::SetStyle(uint16_t style) {
    for (auto& member : members_) member.second->SetStyle(style);
}

int32_t VFONT_FONT::GetUnderlinePosition() {
    if (members_.empty()) return 0;
    // Starts from a real member rather than 0, so that all-negative positions give a negative
    // maximum.
    int32_t position = members_.begin()->second->GetUnderlinePosition();
    for (auto& member : members_) position = std::max(position, member.second->GetUnderlinePosition());
    return position;
}

void VFONT_FONT::SetTabularDigits(bool on) {
    for (auto& member : members_) member.second->SetTabularDigits(on);
}

int32_t VFONT_FONT::GetTabularDigits() {
    return members_.empty() ? 0 : members_.begin()->second->GetTabularDigits();
}

void VFONT_FONT::SetGammaTables(const uint8_t* tables) {
    for (auto& member : members_) member.second->SetGammaTables(tables);
}

void VFONT_FONT::EnsureLoaded() {
    for (auto& member : members_) member.second->EnsureLoaded();
}

void VFONT_FONT::EnsureLoadedFor(const WSTRING& text) {
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        const char16_t ch = text.GetText()[i];
        if (IsNonPrintingChar(ch)) continue;
        // Uses RangeOwner, not FontForChar, so only range owners are loaded, and no missing glyph
        // is logged here.
        if (FREETYPE_FONT* member = RangeOwner(ch)) member->EnsureLoaded();
    }
}

void VFONT_FONT::PurgeGlyphs() {
    for (auto& member : members_) member.second->PurgeGlyphs();
}

// Returns a new font that the caller owns, or null at the first step that fails: a bad name, a
// missing service or file, or contents that do not make a valid font.
VFONT_FONT* OpenCompositeFont(const WSTRING& name, I_FONTMANAGER* manager) {
    // Font names are file titles: nothing with a folder part or a way out.
    const std::u16string title = ToStd(name);
    if (title.empty() || title.find_first_of(u"/\\") != std::u16string::npos) return nullptr;
    const WSTRING file = FromStd(title + u".vfont");
    if (!IsSafeRelativePath(file)) return nullptr;
    SERVICE_REF<IFILESYS> fileSystem;
    if (!fileSystem.Acquire()) return nullptr;
    FILESYS_ROOT* fonts = fileSystem->GetRoot("fonts");
    if (fonts == nullptr) return nullptr;
    std::unique_ptr<FILE_INFO> info(fonts->GetFileInfo(WidePathToUtf8(file), -1));
    if (info == nullptr) return nullptr;
    SERVICE_REF<ISYSCONFIG> config;
    if (!config.Acquire()) return nullptr;
    std::unique_ptr<CONFIG_FILE> settings(config->LoadFile(CSTRING::ConstructLiteral("fonts"), file, false, false, false));
    if (settings == nullptr) return nullptr;
    std::unique_ptr<VFONT_FONT> font(new VFONT_FONT(name));
    if (!font->Read(*settings, manager) || !font->IsValid()) return nullptr;
    return font.release();
}
