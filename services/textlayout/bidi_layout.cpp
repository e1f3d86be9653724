/*
 * Turns text in reading order into lines in visual order, optionally with a map from output units
 * back to character records. Construction shapes Arabic if asked, measures the glyphs, gives the
 * characters break classes and directions, and groups them into segments, runs and paragraphs.
 * Segments are index ranges into the shared records, so a change to a record shows in whichever
 * segment covers it. BreakLines then fills the lines and GetVisualText writes them out, so they
 * must run in that order. Right-to-left order comes from pushing items at the front, while the
 * characters inside a segment are reversed only on output.
 */
#include "services/textlayout/bidi_layout.h"

#include <algorithm>
#include <cstdlib>

#include "kvcore/interface/ifont.h"
#include "services/fonts/font_helpers.h"
#include "services/textlayout/arabic_forms.h"
#include "services/chartables/char_tables.h"

namespace {

constexpr char16_t MARKER = 0x20FF;
constexpr char16_t CUT_MARK = 0x109F;
constexpr uint32_t ZWJ = 0x200D;
constexpr char16_t STYLE_END = 0x0C6E;

// Break class bits.
constexpr uint16_t NO_BREAK_AFTER = 0x01;
constexpr uint16_t NO_BREAK_BEFORE = 0x02;
constexpr uint16_t FORCED = 0x04;
constexpr uint16_t NUMERIC = 0x08;
constexpr uint16_t WORDS = 0x10;
constexpr uint16_t QUOTE = 0x20;

// Directions carry flags above their low 16 bits, so the sign has to be taken from the low half
// alone: 0x1FFFF reads as -1.
int32_t Low16(int32_t value) { return static_cast<int16_t>(value & 0xFFFF); }
int32_t SignOf(int32_t value) { return Low16(value) < 0 ? -1 : 1; }

bool IsStyleOpen(char16_t ch) { return ch == 0x0C42 || ch == 0x0C49 || ch == 0x0C62; }

}  // namespace

void BIDI_PARAMS::Init() {
    // Keeps the top three bits and sets the 29-bit direction below them to 1, left to right.
    direction = static_cast<int32_t>((static_cast<uint32_t>(direction) & 0xE0000000u) | 1u);
    flags &= static_cast<uint8_t>(~0x07);
    font = nullptr;
}

int32_t BIDI_PARAMS::BaseDirection() const {
    // Shifting up and back down drops the top three bits and extends the sign of the remaining 29:
    // 0x1FFFFFFF becomes -1.
    return static_cast<int32_t>(static_cast<uint32_t>(direction) << 3) >> 3;
}

// --- Shaping ---

void BIDI_LAYOUT::ShapeArabic(std::vector<uint32_t>& text) {
    // The loops below stop at a zero, so one must be there; it stays in the vector and the caller
    // has to cut it off.
    if (text.empty() || text.back() != 0) text.push_back(0);
    uint32_t joins = 0;
    size_t i = 0;
    while (text[i] != 0) {
        const uint32_t b = text[i];
        // Finds the next character that matters for joining. Transparent marks and highlight
        // markers are stepped over unchanged, so a highlight that begins inside a word does not
        // break the joins.
        size_t k = i + 1;
        for (; text[k] != 0; ++k) {
            const ARABIC_FORMS* forms = ArabicFormsOf(text[k]);
            if (text[k] != MARKER && !(forms && forms->transparent)) break;
        }
        const uint32_t c = text[k];
        const ARABIC_FORMS* next = ArabicFormsOf(c);
        // Nonzero when the next character can join backwards, that is, has a final form. At the
        // end of the text c is 0 and nothing joins.
        const uint32_t d = c == ZWJ ? ZWJ : (next ? next->final : 0);
        uint32_t isolated = 0, final = 0, medial = 0, initial = 0;
        if (b == ZWJ) {
            isolated = final = medial = initial = ZWJ;
        } else if (const ARABIC_FORMS* forms = ArabicFormsOf(b)) {
            isolated = forms->isolated;
            final = forms->final;
            medial = forms->medial;
            initial = forms->initial;
        }
        // joins tells whether the previous letter connects to this one, d whether the next one
        // can. Three letters that have every form come out as initial, medial and final in turn.
        if (joins && d && medial) {
            text[i] = medial;
        } else if (d && initial) {
            text[i] = initial;
        } else if (final && joins) {
            text[i] = final;
        } else if (isolated) {
            text[i] = isolated;
        }
        // A letter without an initial form cannot connect forwards, so the letter after it starts
        // a new joined group.
        joins = initial ? d : 0;
        i = k;
    }
}

// --- Preparing the records ---

BIDI_LAYOUT::BIDI_LAYOUT(const WSTRING& text, const BIDI_PARAMS& params) : params_(params) {
    // Provisional: BuildRuns replaces it with the direction of the first strong segment, if there
    // is one.
    baseDirection_ = params.BaseDirection() < 0 ? -1 : 1;
    if (text.GetLength() > 0) Prepare(text);
}

void BIDI_LAYOUT::Prepare(const WSTRING& source) {
    std::vector<uint32_t> units(source.GetText(), source.GetText() + source.GetLength());
    units.push_back(0);
    // Shaping comes before measuring so that the widths belong to the forms that are output. It
    // replaces units one for one, so indexes still match the source.
    if (params_.flags & BIDI_PARAMS::SHAPE_ARABIC) ShapeArabic(units);
    std::u16string text;
    for (uint32_t unit : units) {
        // The text ends at the first zero unit, even if the source goes on after it.
        if (unit == 0) break;
        text += static_cast<char16_t>(unit);
    }
    length_ = static_cast<int32_t>(text.size());
    records_.assign(text.size(), CHAR_RECORD{0, 0, 0, 0, 0});
    const WSTRING wide = WSTRING::ConstructFromChars(text.c_str(), length_);

    std::vector<int32_t> widths;
    std::vector<int32_t> advances;
    if (I_FONT* font = params_.font) {
        TEXT_LAYOUT layout;
        layout.text = wide;
        font->MeasureGlyphs(layout, &widths, &advances, 0);
        width_ = layout.right - layout.left;
        FONT_SIZE space{0, 0};
        std::vector<int32_t> spaceAdvance;
        font->MeasureString(space, WSTRING::ConstructLiteral(u" "), nullptr, &spaceAdvance, 0);
        spaceAdvance_ = spaceAdvance.empty() ? 0 : spaceAdvance[0];
    }

    TEXT_LAYOUT_TABLES* tables = GetTextLayoutTables();
    // The measured vectors have entries for printing characters only, so this index advances
    // separately from i.
    size_t glyph = 0;
    bool directionSet = false;
    for (int32_t i = 0; i < length_; ++i) {
        CHAR_RECORD& record = records_[static_cast<size_t>(i)];
        record.character = text[static_cast<size_t>(i)];
        if (record.character == CUT_MARK || record.character == MARKER) {
            // Markers keep the zero width and direction they were created with and take no entry
            // from the measured widths.
            record.breakClass = NO_BREAK;
            continue;
        }
        if (!IsNonPrintingChar(record.character)) {
            if (glyph < widths.size()) record.inkWidth = widths[glyph];
            if (glyph < advances.size()) record.advance = advances[glyph];
            ++glyph;
        }
        const RANGE_RECORD* lineBreak = tables->LookupLineBreak(record.character);
        record.breakClass = lineBreak ? static_cast<uint16_t>(lineBreak->value) : NO_BREAK;
        const RANGE_RECORD* direction = tables->LookupDirection(record.character);
        record.direction = direction ? direction->value : 1;
        // The first character with a nonzero direction decides; the parameters count only when
        // there is none.
        if (!directionSet && Low16(record.direction) != 0) {
            paragraphDirection_ = record.direction;
            directionSet = true;
        }
    }
    if (!directionSet) paragraphDirection_ = params_.BaseDirection() < 0 ? -1 : 1;
    // Must run before BuildRuns, because segments are cut by the break classes it rewrites.
    ClassifyThai();
    BuildRuns();
}

// Glues the characters start to end - 1 into one unbreakable word. For 4 to 8, character 4 gets
// class 1 (no break after), 5 and 6 get NO_BREAK, and 7 keeps its class, which decides the break
// after the word. A first character of class 2 becomes NO_BREAK instead, so it also stays attached
// to what precedes it.
void BIDI_LAYOUT::MarkWord(int32_t start, int32_t end) {
    if (end - start < 2) {
        // A word of one character forbids a break on neither side by itself: NextSegment makes
        // class 3 end the segment right after the character.
        records_[static_cast<size_t>(start)].breakClass = 3;
        return;
    }
    if (records_[static_cast<size_t>(start)].breakClass != 2) {
        records_[static_cast<size_t>(start)].breakClass = 1;
        ++start;
    }
    for (int32_t i = start; i <= end - 2; ++i) records_[static_cast<size_t>(i)].breakClass = NO_BREAK;
}

// Replaces the WORDS class, which gives no break positions, by classes that break between Thai
// syllables. A syllable starts at a leading vowel or a consonant and is closed by MarkWord when
// the next one starts after a consonant has been seen.
void BIDI_LAYOUT::ClassifyThai() {
    int32_t word = -1;       // where a pending Thai word began
    bool consonant = false;  // a consonant has been seen in it
    bool leading = false;    // a leading vowel is pending
    uint16_t previous = 0;   // the table class of the previous character
    for (int32_t i = 0; i < length_; ++i) {
        CHAR_RECORD& record = records_[static_cast<size_t>(i)];
        if (record.character == CUT_MARK || record.character == MARKER) continue;
        // Taken before the class is rewritten, since the next character has to see the table's
        // class, not the new one.
        const uint16_t table = record.breakClass == NO_BREAK ? 0 : record.breakClass;
        if (record.breakClass == WORDS) {
            // The no-break bits that the previous character does not have: 2 after class 1, and 3
            // after class 0 or WORDS.
            const uint16_t free = static_cast<uint16_t>(~previous & 3);
            if (!IsThaiProperty(record.character)) {
                record.breakClass = free;
            } else {
                const uint8_t p = ThaiProperty(record.character);
                if (p & 0x8C) {
                    const bool vowelFirst = (p & 0x08) != 0;
                    bool closed = false;
                    // Only a word that already has a consonant can be closed. For a leading vowel
                    // at 0 and consonants at 1 and 2, the consonant at 1 joins the vowel and the
                    // one at 2 closes the word 0 to 1 and starts the next.
                    if (word >= 0 && consonant) {
                        MarkWord(word, i);
                        word = i;
                        if (!vowelFirst) leading = false;
                        if (vowelFirst) consonant = false;
                        closed = true;
                    }
                    if (vowelFirst && !(p & 0x04)) {
                        leading = true;
                        record.breakClass = 1;
                    } else {
                        record.breakClass = free;
                    }
                    if (p & 0x04) consonant = true;
                    // A pending leading vowel keeps its place as the start of the word, so the
                    // consonant after it does not move the start.
                    if (!closed && !(leading && word >= 0)) word = i;
                } else {
                    // A following vowel or mark must not be parted from the consonant before it.
                    record.breakClass = (p & 0x70) ? 2 : free;
                }
            }
        } else if (word >= 0) {
            MarkWord(word, i);
            word = -1;
            leading = false;
            consonant = false;
        }
        previous = table;
    }
    if (word >= 0) MarkWord(word, length_);
}

// --- Segments and runs ---

BIDI_LAYOUT::SEGMENT BIDI_LAYOUT::NextSegment(int32_t from) {
    SEGMENT segment{from, from, 0, 0, 0, 1, markerOpen_, false};
    bool content = false;
    bool allNumeric = true;
    bool directed = false;
    int32_t i = from;
    for (; i < length_; ++i) {
        const CHAR_RECORD& record = records_[static_cast<size_t>(i)];
        if (record.character == MARKER) {
            markerOpen_ = !markerOpen_;
            continue;
        }
        if ((segment.flags & 1) || record.direction != currentDirection_) {
            // Only a jump between 1 and -1 differs by more than 1, so neutral characters (0) never
            // switch the direction. The new direction is stored before the break, ready for the
            // segment that starts at this character.
            if (std::abs(Low16(record.direction) - Low16(currentDirection_)) > 1) {
                currentDirection_ = record.direction;
                if (content && directed) break;
            }
            if (Low16(record.direction) != 0) {
                if (record.direction & WEAK) {
                    currentDirection_ = record.direction;
                } else {
                    segment.flags &= ~1u;
                }
                directed = true;
            }
        }
        const uint16_t c = record.breakClass;
        if (c == NO_BREAK || c == NUMERIC) {
            content = true;
            continue;
        }
        if (c & FORCED) segment.flags |= 2;
        if (content) {
            if (!(c & NUMERIC)) allNumeric = false;
            if (allNumeric && (c & NUMERIC) && (c & (NO_BREAK_AFTER | NO_BREAK_BEFORE))) continue;
            const uint16_t d = i + 1 < length_ ? records_[static_cast<size_t>(i + 1)].breakClass : 0;
            if (c == QUOTE && (d & 4110)) continue;
            // A break is allowed before this character, so it is left for the next call.
            if (!(c & NO_BREAK_BEFORE)) break;
            // Closing characters stay with the word. If two of class 2 follow a word and then one
            // of class 1, the first goes on because its successor is also class 2, and the second
            // is taken in and ends the segment.
            if ((segment.flags & 2) || c == 3 || (d & 3) != 2) {
                ++i;
                break;
            }
            continue;
        }
        if (c & NO_BREAK_BEFORE) {
            ++i;
            break;
        }
        if ((c & NO_BREAK_AFTER) || c == QUOTE || (c & NUMERIC)) {
            content = true;
            continue;
        }
        // Leading blanks are left out of the segment. The previous segment has already noted the
        // width of the first one, so a row of blanks shrinks to a single space.
        segment.first = i + 1;  // a blank before the segment
    }
    segment.end = std::min(i, length_);
    if (segment.first > segment.end) segment.first = segment.end;
    segment.markerOpenAtEnd = markerOpen_;
    int32_t direction = 0;
    int32_t sum = 0;
    for (int32_t j = segment.first; j < segment.end; ++j) {
        const CHAR_RECORD& record = records_[static_cast<size_t>(j)];
        // The extent is the furthest ink edge, the sum the pen movement. Advances of 500 and 500
        // with ink widths of 480 and 520 give an extent of 1020 and a sum of 1000.
        segment.extent = std::max(segment.extent, sum + (record.inkWidth ? record.inkWidth : record.advance));
        sum += record.advance;
        if (Low16(record.direction) != 0) direction = record.direction;
    }
    segment.advanceSum = sum;
    if (direction == 0) direction = currentDirection_;
    // The sign of the extent stores the segment's direction, so readers of the width must take the
    // absolute value.
    segment.extent *= SignOf(direction);
    if (segment.end < length_ && records_[static_cast<size_t>(segment.end)].breakClass == 0) {
        segment.trailing = records_[static_cast<size_t>(segment.end)].advance;
    }
    return segment;
}

// Matches brackets across segments and returns how many more are open after this segment than
// before it; BuildRuns uses a nonzero result to split runs. The stacks outlive the call, so an
// opening bracket may lie in an earlier segment. A closing bracket with no partner is ignored.
int32_t BIDI_LAYOUT::PairBrackets(const SEGMENT& segment, int32_t runDirection) {
    if (segment.IsBlank()) return 0;
    TEXT_LAYOUT_TABLES* tables = GetTextLayoutTables();
    const int32_t before = openBrackets_;
    const int32_t segmentDirection = segment.extent < 0 ? -1 : 1;
    for (int32_t j = segment.first; j < segment.end; ++j) {
        const char16_t ch = records_[static_cast<size_t>(j)].character;
        const PAIR_RECORD* pair = tables->LookupMirror(ch);
        if (pair == nullptr || pair->a == pair->b) continue;
        std::vector<int32_t>& stack = bracketStacks_[pair];
        if (ch == pair->a) {
            stack.push_back(j);
            ++openBrackets_;
            continue;
        }
        if (stack.empty()) continue;
        const int32_t open = stack.back();
        stack.pop_back();
        --openBrackets_;
        const bool inside = open >= segment.first && open < segment.end;
        // Exchanges the two brackets, since reversing the text would leave them facing the wrong
        // way. In a right-to-left segment "(abc)" becomes ")abc(" here and "(cba)" once RunText
        // reverses it.
        if ((runDirection < 0 && !inside) || (segmentDirection < 0 && inside)) {
            std::swap(records_[static_cast<size_t>(open)], records_[static_cast<size_t>(j)]);
        }
        if (segmentDirection != runDirection && !inside) {
            std::rotate(records_.begin() + segment.first, records_.begin() + j, records_.begin() + j + 1);
        }
    }
    return openBrackets_ - before;
}

void BIDI_LAYOUT::CloseRun(RUN& run, PARAGRAPH& paragraph) {
    // A blank at the run's visual end goes; its width stays as the run's
    // trailing width, so the words on either side keep their space.
    if (!run.items.empty()) {
        SEGMENT& last = run.direction < 0 ? run.items.front() : run.items.back();
        if (last.IsBlank()) {
            // A width set earlier, by a segment that closed a bracket, wins. last refers into the
            // items, so it has to be read before the pop.
            if (run.trailing == 0) run.trailing = last.trailing;
            --run.count;
            if (run.direction < 0) {
                run.items.pop_front();
            } else {
                run.items.pop_back();
            }
        }
    }
    // Runs are stored from left to right as seen, so with a right-to-left base each later run goes
    // in front.
    if (baseDirection_ < 0) {
        paragraph.push_front(run);
    } else {
        paragraph.push_back(run);
    }
    run = RUN();
}

// Works in three passes: cut the text into segments by paragraph, settle the base direction, then
// group segments into runs. The base direction must be known before the first CloseRun, which
// places runs by it.
void BIDI_LAYOUT::BuildRuns() {
    currentDirection_ = paragraphDirection_;
    markerOpen_ = false;
    std::vector<std::vector<SEGMENT>> paragraphs(1);
    for (int32_t p = 0; p < length_;) {
        SEGMENT segment = NextSegment(p);
        // Moves on by at least one character, so an empty segment cannot stall the loop.
        p = std::max(segment.end, p + 1);
        if (segment.first >= segment.end) continue;
        paragraphs.back().push_back(segment);
        if (!(segment.flags & 2)) continue;
        if (params_.flags & BIDI_PARAMS::BREAK_ENDS_PARAGRAPH) {
            paragraphs.back().back().trailing = spaceAdvance_;
            paragraphs.emplace_back();
        } else if (params_.flags & BIDI_PARAMS::WRAP) {
            // Lines may be refilled freely in this mode, so the forced break turns into a blank of
            // zero width that still separates the words.
            paragraphs.back().push_back(Blank(0));
        }
    }
    // A text that ends in a forced break, or has no segments, leaves an empty paragraph behind.
    if (paragraphs.back().empty()) paragraphs.pop_back();

    auto firstStrong = [](const std::vector<SEGMENT>& segments, size_t from, int32_t fallback) {
        for (size_t k = from; k < segments.size(); ++k) {
            if (!segments[k].IsBlank() && !(segments[k].flags & 1)) return segments[k].extent < 0 ? -1 : 1;
        }
        return fallback;
    };
    // The first paragraph that has a strong segment sets the base direction for the whole text.
    for (const auto& segments : paragraphs) {
        const int32_t strong = firstStrong(segments, 0, 0);
        if (strong != 0) {
            baseDirection_ = strong;
            break;
        }
    }

    openBrackets_ = 0;
    for (const auto& segments : paragraphs) {
        PARAGRAPH paragraph;
        RUN run;
        run.direction = firstStrong(segments, 0, baseDirection_);
        for (size_t k = 0; k < segments.size(); ++k) {
            const SEGMENT& z = segments[k];
            const int32_t y = PairBrackets(z, run.direction);
            const int32_t direction = z.IsBlank() ? run.direction : (z.extent < 0 ? -1 : 1);
            auto add = [](RUN& into, const SEGMENT& item) {
                if (into.direction < 0) {
                    into.items.push_front(item);
                } else {
                    into.items.push_back(item);
                }
                into.count += item.Characters();
            };
            bool ended = false;
            // A run ends where the direction or the bracket balance changes. Left-to-right A, B,
            // right-to-left C, D and left-to-right E give the runs A B, D C and E. A segment that
            // closes a bracket still joins the old run, while one that opens a bracket starts the
            // new one.
            if ((direction != run.direction || y != 0) && !run.items.empty()) {
                if (y < 0) {
                    add(run, z);
                    run.trailing = z.trailing;
                    ended = true;
                }
                CloseRun(run, paragraph);
                run.direction = firstStrong(segments, ended ? k + 1 : k, direction);
            }
            if (!ended) {
                add(run, z);
                // The space after a word becomes an item of its own, so that CloseRun and
                // CloseLine can drop it at an edge.
                if (!z.IsBlank() && z.trailing != 0) add(run, Blank(z.trailing));
            }
        }
        if (!run.items.empty()) CloseRun(run, paragraph);
        paragraphs_.push_back(paragraph);
    }
}

// --- Lines ---

void BIDI_LAYOUT::CloseLine(LINE& line) {
    if (!line.items.empty()) {
        const bool rightToLeft = baseDirection_ < 0;
        const SEGMENT& last = rightToLeft ? line.items.front() : line.items.back();
        if (last.IsBlank()) {
            --line.count;
            if (rightToLeft) {
                line.items.pop_front();
            } else {
                line.items.pop_back();
            }
        }
    }
    lines_.push_back(line);
    line = LINE();
}

void BIDI_LAYOUT::BreakLines(int32_t maxLines, int32_t width) {
    lines_.clear();
    // Whole units become 26.6 units, the scale of the advances; a negative width means no limit.
    const int32_t limit = width < 0 ? -1 : width * 64;
    const bool wrap = (params_.flags & BIDI_PARAMS::WRAP) && limit >= 0;
    const bool rightToLeft = baseDirection_ < 0;
    int32_t count = 1;
    int32_t lineWidth = 0;
    LINE line;
    auto add = [&](const SEGMENT& item) {
        if (rightToLeft) {
            line.items.push_front(item);
        } else {
            line.items.push_back(item);
        }
        line.count += item.Characters();
    };
    auto close = [&]() {
        ++count;
        CloseLine(line);
    };
    for (const PARAGRAPH& paragraph : paragraphs_) {
        std::vector<const RUN*> runs;
        for (const RUN& run : paragraph) runs.push_back(&run);
        // Brings the runs back into reading order, because wrapping has to fill the first line
        // with the first words.
        if (rightToLeft) std::reverse(runs.begin(), runs.end());
        bool firstSegment = true;
        const RUN* previous = nullptr;
        for (const RUN* run : runs) {
            if (previous && previous->trailing != 0) {
                add(Blank(previous->trailing));
                lineWidth += previous->trailing;
            }
            std::vector<SEGMENT> items(run->items.begin(), run->items.end());
            // Follows the base direction, not the run's own: add pushes at the front in the same
            // case, and the two reversals together restore the order stored in the run.
            if (rightToLeft) std::reverse(items.begin(), items.end());
            for (const SEGMENT& item : items) {
                if (item.IsBlank()) {
                    add(item);
                    lineWidth += item.trailing;
                    continue;
                }
                // The test uses the ink extent, so a word's last overhang counts. At width 100 the
                // limit is 6400, and a word of 500 after 6000 moves to the next line. The first
                // word of a paragraph is placed without the test, words are not split, and the
                // last permitted line takes all that remains of its paragraph. A maxLines of 0
                // means no maximum.
                if (wrap && !firstSegment && (maxLines == 0 || count < maxLines) &&
                    limit < std::abs(item.extent) + lineWidth) {
                    close();
                    lineWidth = 0;
                }
                add(item);
                lineWidth += item.advanceSum;
                firstSegment = false;
            }
            previous = run;
        }
        // A paragraph ends its line even when maxLines has been reached.
        if (!line.items.empty()) {
            close();
            lineWidth = 0;
        }
    }
}

void BIDI_LAYOUT::RunText(const SEGMENT& segment, std::u16string& output, std::vector<int32_t>* map) {
    std::u16string text;
    std::vector<int32_t> sources;
    // Each segment opens and closes its own highlight, so it stays balanced wherever it is placed
    // and when reversed. A highlight over two words is written as two highlighted words.
    if (segment.markerOpenAtStart) {
        text += MARKER;
        sources.push_back(segment.first);
    }
    const bool forced = (segment.flags & 2) != 0;
    for (int32_t j = segment.first; j < segment.end; ++j) {
        const char16_t ch = records_[static_cast<size_t>(j)].character;
        if (forced && j == segment.end - 1 && (records_[static_cast<size_t>(j)].breakClass & FORCED)) {
            // The break itself is not output; an open style closes in its place.
            if (styleOpen_) {
                text += STYLE_END;
                // Added units borrow the index of a neighbouring record, which keeps sources as
                // long as text.
                sources.push_back(j);
                styleOpen_ = false;
            }
            continue;
        }
        if (IsStyleOpen(ch)) styleOpen_ = true;
        if (ch == STYLE_END) styleOpen_ = false;
        text += ch;
        sources.push_back(j);
    }
    if (segment.markerOpenAtEnd) {
        text += MARKER;
        sources.push_back(segment.end > 0 ? segment.end - 1 : 0);
    }
    if (segment.extent < 0) {
        // Both are reversed together so that each unit keeps its source index.
        std::reverse(text.begin(), text.end());
        std::reverse(sources.begin(), sources.end());
    }
    output += text;
    if (map) map->insert(map->end(), sources.begin(), sources.end());
}

void BIDI_LAYOUT::GetVisualText(std::u16string& output, std::vector<int32_t>* map) {
    output.clear();
    if (map) map->clear();
    // The open style carries over from segment to segment and line to line, so it has to start
    // closed on each call.
    styleOpen_ = false;
    for (size_t k = 0; k < lines_.size(); ++k) {
        if (k > 0) {
            output += u'\n';
            // Line feeds, blanks and the final style end have no record of their own. They map to
            // 0, which a reader of the map cannot tell from the first character.
            if (map) map->push_back(0);
        }
        for (const SEGMENT& item : lines_[k].items) {
            if (item.IsBlank()) {
                output += u' ';
                if (map) map->push_back(0);
            } else {
                RunText(item, output, map);
            }
        }
    }
    if (styleOpen_) {
        output += STYLE_END;
        if (map) map->push_back(0);
    }
}

// The output is in visual order with lines parted by line feeds. The width is in whole units,
// negative for no limit, and map may be null.
void LayoutTextRun(const WSTRING& text, std::u16string& output, const BIDI_PARAMS& params, int32_t width,
                   int32_t maxLines, std::vector<int32_t>* map) {
    BIDI_LAYOUT layout(text, params);
    layout.BreakLines(maxLines, width);
    layout.GetVisualText(output, map);
}
