/*
 * Runs the pattern searches behind find, match, gmatch and gsub, written once over the Units
 * traits of a width. Except for a plain find, a function sets up one LuaMatchState for the subject
 * and slides a start position along it, calling TryAt at each step. The end that TryAt answers,
 * with the captures left in the state, becomes script results or replacement text. Captures have
 * to be pushed before the next try, which resets them.
 */
#include "script/engine/lib/lua_pattern_functions.h"

#include "script/engine/lib/lua_aux.h"
#include "script/engine/lib/lua_buffer.h"
#include "script/engine/lib/lua_pattern_match.h"
#include "script/engine/lib/lua_text_units.h"
#include "script/engine/lua_api.h"

#include <cstring>

namespace {

const char* MatchAt(LuaMatchState* ms, const char* s, const char* p) { return LuaPatternMatch(ms, s, p); }
const char16_t* MatchAt(LuaMatchState* ms, const char16_t* s, const char16_t* p) {
    return LuaWidePatternMatch(ms, s, p);
}

// Tries the pattern at s with a fresh capture level.
template <typename Unit>
const Unit* TryAt(LuaMatchState* ms, const Unit* s, const Unit* p) {
    // Captures of an earlier successful match are still counted here; gsub uses one state for many
    // matches, so without the reset they would pile up.
    ms->level = 0;
    ms->depth = 0;
    return MatchAt(ms, s, p);
}

// The first occurrence of p in s, comparing the rest only where the first
// unit matches; an empty p is found at s.
template <typename Unit>
const Unit* FindPlain(const Unit* s, size_t length, const Unit* p, size_t patternLength) {
    // Both returns also guard unsigned arithmetic: patternLength - 1 and length - patternLength
    // would otherwise wrap around to huge sizes.
    if (patternLength == 0) return s;
    if (patternLength > length) return nullptr;
    const Unit* last = s + (length - patternLength);
    for (const Unit* at = s; at <= last; ++at) {
        if (*at == *p && std::memcmp(at + 1, p + 1, (patternLength - 1) * sizeof(Unit)) == 0) return at;
    }
    return nullptr;
}

template <typename Units>
int FindOrMatch(lua_State* L, bool find) {
    using Unit = typename Units::Unit;
    size_t length = 0;
    size_t patternLength = 0;
    const Unit* s = Units::Check(L, 1, &length);
    const Unit* p = Units::Check(L, 2, &patternLength);
    int64_t init = LuaRelativePosition(LuaOptInteger(L, 3, 1), length) - 1;
    if (init < 0) {
        init = 0;
    } else if (static_cast<size_t>(init) > length) {
        // Starting at the end, rather than failing, lets an empty pattern still match: offset 9 in
        // a 3-unit subject becomes 3, and find then answers 4 and 3.
        init = static_cast<int64_t>(length);
    }
    if (find && (LuaToBoolean(L, 4) || !LuaHasPatternSpecials(p, patternLength))) {
        const Unit* at = FindPlain(s + init, length - static_cast<size_t>(init), p, patternLength);
        if (at != nullptr) {
            LuaPushNumber(L, static_cast<LuaNumber>(at - s + 1));
            // The last unit is included: a 3-unit pattern found at offset 2 gives 3 and 5.
            LuaPushNumber(L, static_cast<LuaNumber>(at - s + static_cast<ptrdiff_t>(patternLength)));
            return 2;
        }
    } else {
        LuaMatchState ms;
        LuaMatchStateInit(&ms, L, s, length);
        // The '^' is removed here because the matcher gives it no meaning outside a set. It ties
        // the match to init, not to the subject's start.
        const bool anchored = *p == '^';
        if (anchored) ++p;
        const Unit* start = s + init;
        for (;;) {
            const Unit* e = TryAt(&ms, start, p);
            if (e != nullptr) {
                if (!find) return LuaPushCaptures(&ms, start, e);
                LuaPushNumber(L, static_cast<LuaNumber>(start - s + 1));
                LuaPushNumber(L, static_cast<LuaNumber>(e - s));
                // The typed null selects the overload of this width and keeps the whole match from
                // being pushed when there are no captures.
                return LuaPushCaptures(&ms, static_cast<const Unit*>(nullptr), nullptr) + 2;
            }
            // Tested after the try, so the subject's end gets its turn too, as the pattern "$"
            // needs.
            if (anchored || start == s + length) break;
            ++start;
        }
    }
    LuaPushNil(L);
    return 1;
}

// The gmatch iterator over the upvalues subject, pattern and position.
template <typename Units>
int GmatchStep(lua_State* L) {
    using Unit = typename Units::Unit;
    size_t length = 0;
    const Unit* s = Units::Read(L, LuaUpvalueIndex(1), &length);
    // A leading '^' is not stripped here, so it matches a literal '^'.
    const Unit* p = Units::Read(L, LuaUpvalueIndex(2), nullptr);
    const LuaNumber position = LuaToNumber(L, LuaUpvalueIndex(3));
    // After an empty match at the end the saved position is length + 1, which stops the iteration:
    // "abc" with "x*" matches at 0, 1, 2 and 3, then 4 ends it.
    if (position < 0 || static_cast<size_t>(position) > length) return 0;
    LuaMatchState ms;
    LuaMatchStateInit(&ms, L, s, length);
    for (const Unit* start = s + position;; ++start) {
        const Unit* e = TryAt(&ms, start, p);
        if (e != nullptr) {
            LuaNumber next = static_cast<LuaNumber>(e - s);
            if (e == start) ++next;  // past an empty match
            LuaPushNumber(L, next);
            // Has to come before the captures are pushed, as it takes the value on top of the
            // stack.
            LuaReplace(L, LuaUpvalueIndex(3));
            return LuaPushCaptures(&ms, start, e);
        }
        if (start == s + length) return 0;
    }
}

// Checks both arguments at the call, not at the first step. Cutting the stack to two keeps extra
// arguments out of the three upvalues: subject, pattern and start offset 0.
template <typename Units>
int Gmatch(lua_State* L) {
    Units::Check(L, 1, nullptr);
    Units::Check(L, 2, nullptr);
    LuaSetTop(L, 2);
    LuaPushNumber(L, 0);
    LuaPushCClosure(L, &GmatchStep<Units>, 3);
    return 1;
}

// Adds the replacement text for the match s..e: '%0' the whole match, '%1'
// to '%9' a capture, '%' and any other unit that unit. A '%' at the end
// takes the text's terminating zero. The text may be of the other width
// (an 8-bit replacement of a wide gsub: its bytes become units).
template <typename Units, typename TextUnit>
void AddExpanded(LuaMatchState* ms, LuaBuffer* b, const typename Units::Unit* s, const typename Units::Unit* e,
                 const TextUnit* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const int32_t c = LuaUnitCode(text[i]);
        if (c != '%') {
            Units::AddCode(b, c);
            continue;
        }
        ++i;
        const int32_t escaped = LuaUnitCode(text[i]);
        if (!Units::IsDigit(escaped)) {
            Units::AddCode(b, escaped);
        } else if (escaped == '0') {
            Units::Add(b, s, static_cast<size_t>(e - s));
        } else {
            // '%1' is index 0, which is the whole match when the pattern has no captures; a higher
            // index without its capture raises an error.
            LuaPushCapture(ms, escaped - '1', s, e);
            LuaBufferAddValue(b);
        }
    }
}

// A value that a replacement function or table may give: text of the
// library's own width, or a number.
template <typename Units>
bool IsReplacementText(int32_t type) {
    return type == LUA_TAG_NUMBER || type == (Units::kWide ? LUA_TAG_WSTRING : LUA_TAG_STRING);
}

// Adds the replacement of one match, taken from argument 3. Text is expanded and returns early; a
// function or table result goes through the checks at the end and is added without expanding '%'.
template <typename Units>
void AddReplacement(LuaMatchState* ms, LuaBuffer* b, const typename Units::Unit* s,
                    const typename Units::Unit* e) {
    lua_State* L = ms->L;
    switch (LuaType(L, 3)) {
        case LUA_TAG_FUNCTION: {
            LuaCheckStack(L, 1);
            LuaPushValue(L, 3);
            const int32_t n = LuaPushCaptures(ms, s, e);
            LuaCall(L, L->top - (n + 1), 1);
            break;
        }
        case LUA_TAG_TABLE:
            LuaPushCapture(ms, 0, s, e);
            LuaGetTable(L, 3);
            break;
        case LUA_TAG_NUMBER:
        case LUA_TAG_STRING:
        case LUA_TAG_WSTRING: {
            size_t length = 0;
            if (Units::kWide && LuaType(L, 3) != LUA_TAG_STRING) {
                const char16_t* text = LuaToWideLString(L, 3, &length);
                AddExpanded<Units>(ms, b, s, e, text, length);
            } else {
                const char* text = LuaToLString(L, 3, &length);
                AddExpanded<Units>(ms, b, s, e, text, length);
            }
            return;
        }
        default:
            LuaArgError(L, 3, "string/wstring/function/table expected");
    }
    // A nil or false result leaves the matched text as it was, though the match still counts.
    if (!LuaToBoolean(L, -1)) {
        LuaPop(L, 1);
        Units::Add(b, s, static_cast<size_t>(e - s));
        return;
    }
    const int32_t type = LuaType(L, -1);
    if (!IsReplacementText<Units>(type)) {
        LuaErrorFormatted(L, "invalid replacement value (a %s)", LuaTypeNames[type]);
    }
    LuaBufferAddValue(b);
}

template <typename Units>
int Gsub(lua_State* L) {
    using Unit = typename Units::Unit;
    size_t length = 0;
    const Unit* s = Units::Check(L, 1, &length);
    const Unit* p = Units::Check(L, 2, nullptr);
    const int32_t kind = LuaType(L, 3);
    // The 8-bit library checks the replacement's kind at once, the wide one
    // at each match.
    if (!Units::kWide && kind != LUA_TAG_NUMBER && kind != LUA_TAG_STRING && kind != LUA_TAG_TABLE &&
        kind != LUA_TAG_FUNCTION) {
        LuaArgError(L, 3, "string/function/table expected");
    }
    // One match can begin at each unit and one at the end, so length + 1 sets no limit. Zero or
    // less copies the subject unchanged.
    const int64_t maxMatches = LuaIsAbsent(L, 4) ? static_cast<int64_t>(length) + 1 : LuaCheckInteger(L, 4);
    const bool anchored = *p == '^';
    if (anchored) ++p;
    const Unit* end = s + length;
    LuaMatchState ms;
    // The state keeps the subject's real start while s moves on, so position captures and '%f'
    // still see the units before s.
    LuaMatchStateInit(&ms, L, s, length);
    LuaBuffer b;
    LuaBufferInit(L, &b, Units::kWide);
    int64_t count = 0;
    while (count < maxMatches) {
        const Unit* e = TryAt(&ms, s, p);
        if (e != nullptr) {
            ++count;
            AddReplacement<Units>(&ms, &b, s, e);
        }
        // A non-empty match is skipped whole; after an empty one a unit is copied so that the loop
        // advances. Replacing "" by "-" in "abc" gives "-a-b-c-" and 4.
        if (e != nullptr && e > s) {
            s = e;
        } else if (s < end) {
            Units::Add(&b, s++, 1);
        } else {
            break;
        }
        if (anchored) break;
    }
    // Copies the rest that the loop did not reach because of the limit or an anchor.
    Units::Add(&b, s, static_cast<size_t>(end - s));
    LuaBufferPushResult(&b);
    LuaPushNumber(L, static_cast<LuaNumber>(count));
    return 2;
}

}  // namespace

int LuaStringFind(lua_State* L) { return FindOrMatch<NARROW_UNITS>(L, true); }
int LuaStringMatch(lua_State* L) { return FindOrMatch<NARROW_UNITS>(L, false); }
int LuaStringGmatch(lua_State* L) { return Gmatch<NARROW_UNITS>(L); }
int LuaStringGsub(lua_State* L) { return Gsub<NARROW_UNITS>(L); }

int LuaWideStringFind(lua_State* L) { return FindOrMatch<WIDE_UNITS>(L, true); }
int LuaWideStringMatch(lua_State* L) { return FindOrMatch<WIDE_UNITS>(L, false); }
int LuaWideStringGmatch(lua_State* L) { return Gmatch<WIDE_UNITS>(L); }
int LuaWideStringGsub(lua_State* L) { return Gsub<WIDE_UNITS>(L); }
