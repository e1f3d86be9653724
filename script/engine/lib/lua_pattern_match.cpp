/*
 * Matches a pattern against a subject by backtracking, with one class template for both unit
 * widths. Match walks the pattern in a loop and calls itself, directly or through the expand and
 * capture methods, wherever the rest of the pattern has to be tried before a choice is final. A
 * null answer means that the choice failed, and its maker undoes its capture change or tries the
 * next one. The captures of a success stay in the caller's LuaMatchState, where PushCapture later
 * reads them.
 */
#include "script/engine/lib/lua_pattern_match.h"

#include "script/engine/lib/lua_aux.h"
#include "script/engine/lib/lua_text_units.h"
#include "script/engine/lua_api.h"

#include <cstring>

namespace {

// The matcher on one unit width; Units is NARROW_UNITS or WIDE_UNITS.
template <typename Units>
class MATCHER {
public:
    using Unit = typename Units::Unit;

    // The casts are right only if the state was set up by the LuaMatchStateInit overload of the
    // same unit width.
    explicit MATCHER(LuaMatchState* ms)
        : ms_(ms),
          start_(static_cast<const Unit*>(ms->sourceStart)),
          end_(static_cast<const Unit*>(ms->sourceEnd)) {}

    const Unit* Match(const Unit* s, const Unit* p) {
        DEPTH depth(ms_);
        for (;;) {
            switch (*p) {
                case 0:
                    return s;
                case '(':
                    if (p[1] == ')') return StartCapture(s, p + 2, LUA_CAPTURE_POSITION);
                    return StartCapture(s, p + 1, LUA_CAPTURE_UNFINISHED);
                case ')':
                    return EndCapture(s, p + 1);
                case '$':
                    // Only a '$' that ends the pattern is an anchor; elsewhere it goes on to be
                    // matched as itself.
                    if (p[1] == 0) return s == end_ ? s : nullptr;
                    break;
                case '%':
                    if (p[1] == 'b') {
                        s = MatchBalance(s, p + 2);
                        if (s == nullptr) return nullptr;
                        p += 4;
                        continue;
                    }
                    if (p[1] == 'f') {
                        p += 2;
                        if (*p != '[') LuaErrorFormatted(ms_->L, "missing '[' after '%%f' in pattern");
                        const Unit* setEnd = ClassEnd(p);
                        // Both ends of the subject count as a zero unit. "%f[^a]" passes at the
                        // end of "a": the 'a' before is outside the set, the zero is inside.
                        // Nothing is consumed.
                        const int32_t before = s == start_ ? 0 : Units::Code(s[-1]);
                        const int32_t at = s == end_ ? 0 : Units::Code(*s);
                        if (MatchSet(before, p, setEnd - 1) || !MatchSet(at, p, setEnd - 1)) return nullptr;
                        p = setEnd;
                        continue;
                    }
                    if (p[1] >= '0' && p[1] <= '9') {
                        s = MatchBackReference(s, p[1]);
                        if (s == nullptr) return nullptr;
                        p += 2;
                        continue;
                    }
                    break;
                default:
                    break;
            }
            // A single-character class, with an optional quantifier.
            const Unit* classEnd = ClassEnd(p);
            const bool matches = s < end_ && SingleMatch(Units::Code(*s), p, classEnd);
            // Quantifiers are looked for only here, after a single-character class, so a '*' after
            // ')' or "%b()" is an ordinary unit.
            switch (*classEnd) {
                case '?':
                    if (matches) {
                        const Unit* r = Match(s + 1, classEnd + 1);
                        if (r != nullptr) return r;
                    }
                    p = classEnd + 1;
                    continue;
                case '*':
                    return MaxExpand(s, p, classEnd);
                case '+':
                    return matches ? MaxExpand(s + 1, p, classEnd) : nullptr;
                case '-':
                    return MinExpand(s, p, classEnd);
                default:
                    if (!matches) return nullptr;
                    ++s;
                    p = classEnd;
                    continue;
            }
        }
    }

    void PushCapture(int32_t i, const Unit* s, const Unit* e) {
        lua_State* L = ms_->L;
        if (i >= ms_->level) {
            if (i != 0) LuaErrorFormatted(L, "invalid capture index");
            Units::Push(L, s, static_cast<size_t>(e - s));
            return;
        }
        const LuaMatchCapture& c = ms_->capture[i];
        const Unit* at = static_cast<const Unit*>(c.start);
        // A pattern such as "(a" can match, as reaching its end does not check for open captures;
        // the error comes when the capture is pushed.
        if (c.length == LUA_CAPTURE_UNFINISHED) LuaErrorFormatted(L, "unfinished capture");
        if (c.length == LUA_CAPTURE_POSITION) {
            LuaPushNumber(L, static_cast<LuaNumber>(at - start_ + 1));
        } else {
            Units::Push(L, at, static_cast<size_t>(c.length));
        }
    }

    int32_t PushCaptures(const Unit* s, const Unit* e) {
        const int32_t n = ms_->level == 0 && s != nullptr ? 1 : ms_->level;
        LuaEnsureStack(ms_->L, n, "too many captures");
        for (int32_t i = 0; i < n; ++i) PushCapture(i, s, e);
        return n;
    }

private:
    // Counts the nested calls of Match for as long as one runs.
    class DEPTH {
    public:
        explicit DEPTH(LuaMatchState* ms) : ms_(ms) {
            // Each nested Match begins further along the pattern, so the depth grows with the
            // pattern's items and not with the subject's length.
            if (++ms_->depth > LUA_MAX_MATCH_DEPTH) LuaErrorFormatted(ms_->L, "pattern too complex");
        }
        ~DEPTH() { --ms_->depth; }
        // A copy would count the same call down twice.
        DEPTH(const DEPTH&) = delete;
        DEPTH& operator=(const DEPTH&) = delete;

    private:
        LuaMatchState* ms_;
    };

    // The end of the single-character class at p.
    const Unit* ClassEnd(const Unit* p) {
        const Unit c = *p++;
        if (c == '%') {
            if (*p == 0) LuaErrorFormatted(ms_->L, "malformed pattern (ends with '%%')");
            return p + 1;
        }
        if (c == '[') {
            if (*p == '^') ++p;
            // The first member is taken as it is, so "[]" and "[^]" open a set holding ']'.
            do {
                if (*p == 0) LuaErrorFormatted(ms_->L, "malformed pattern (missing ']')");
                const Unit member = *p++;
                // Skips the escaped unit, so the "%]" in "[a%]]" does not close the set. After a
                // '%' at the pattern's end, the zero is left for the check above to report.
                if (member == '%' && *p != 0) ++p;
            } while (*p != ']');
            return p + 1;
        }
        return p;
    }

    // Whether unit code c is in the set from p ('[') to close (its ']').
    static bool MatchSet(int32_t c, const Unit* p, const Unit* close) {
        bool inSet = true;
        ++p;
        if (*p == '^') {
            inSet = false;
            ++p;
        }
        // A '-' makes a range only with a member after it: in "[a-]" it stands right before close,
        // so 'a' and '-' are two single members. Both ends of a range are included.
        while (p < close) {
            if (*p == '%') {
                if (Units::InClass(c, Units::Code(p[1]))) return inSet;
                p += 2;
            } else if (p[1] == '-' && p + 2 < close) {
                if (Units::Code(p[0]) <= c && c <= Units::Code(p[2])) return inSet;
                p += 3;
            } else {
                if (Units::Code(*p) == c) return inSet;
                ++p;
            }
        }
        return !inSet;
    }

    static bool SingleMatch(int32_t c, const Unit* p, const Unit* classEnd) {
        switch (*p) {
            case '.':
                return true;
            case '%':
                return Units::InClass(c, Units::Code(p[1]));
            case '[':
                return MatchSet(c, p, classEnd - 1);
            default:
                return Units::Code(*p) == c;
        }
    }

    // Longest run first, then shorter ones.
    const Unit* MaxExpand(const Unit* s, const Unit* p, const Unit* classEnd) {
        ptrdiff_t n = 0;
        while (s + n < end_ && SingleMatch(Units::Code(s[n]), p, classEnd)) ++n;
        // For "a*ab" on "aaab" n starts at 3, where the rest "ab" fails, and the match succeeds at
        // n = 2. Reaching n = 0 lets the class match nothing.
        for (; n >= 0; --n) {
            const Unit* r = Match(s + n, classEnd + 1);
            if (r != nullptr) return r;
        }
        return nullptr;
    }

    // Shortest run first, then one unit more at a time.
    const Unit* MinExpand(const Unit* s, const Unit* p, const Unit* classEnd) {
        for (;;) {
            // The rest is tried before the class, so "a-b" on "aab" tests "b" at offsets 0, 1 and
            // 2 and answers offset 3.
            const Unit* r = Match(s, classEnd + 1);
            if (r != nullptr) return r;
            if (s >= end_ || !SingleMatch(Units::Code(*s), p, classEnd)) return nullptr;
            ++s;
        }
    }

    // Opens a capture and matches the rest at once, so that a failure can withdraw it. Captures
    // opened within that attempt have by then withdrawn themselves, so one decrement restores the
    // level.
    const Unit* StartCapture(const Unit* s, const Unit* p, int32_t what) {
        if (ms_->level >= LUA_MAX_CAPTURES) LuaErrorFormatted(ms_->L, "too many captures");
        ms_->capture[ms_->level].start = s;
        ms_->capture[ms_->level].length = what;
        ++ms_->level;
        const Unit* r = Match(s, p);
        if (r == nullptr) --ms_->level;
        return r;
    }

    // Closes the newest capture still open: in "((a)b)" the first ')' closes index 1, and the
    // second passes over it to index 0.
    const Unit* EndCapture(const Unit* s, const Unit* p) {
        int32_t open = ms_->level - 1;
        while (open >= 0 && ms_->capture[open].length != LUA_CAPTURE_UNFINISHED) --open;
        if (open < 0) LuaErrorFormatted(ms_->L, "invalid pattern capture");
        LuaMatchCapture& c = ms_->capture[open];
        c.length = static_cast<int32_t>(s - static_cast<const Unit*>(c.start));
        const Unit* r = Match(s, p);
        // Reopened for the next try: "(a*)a" on "aa" first closes with length 2, fails, and closes
        // again with length 1. If it stayed closed, the second attempt at ')' would raise an
        // error.
        if (r == nullptr) c.length = LUA_CAPTURE_UNFINISHED;
        return r;
    }

    // %bxy at s, p pointing at x.
    const Unit* MatchBalance(const Unit* s, const Unit* p) {
        if (p[0] == 0 || p[1] == 0) LuaErrorFormatted(ms_->L, "unbalanced pattern");
        if (s >= end_ || *s != p[0]) return nullptr;
        int32_t open = 1;
        while (++s < end_) {
            // The closing unit is tested first, so equal delimiters work: "%b||" takes "|a|". With
            // "%b()" on "(a(b)c)" open goes 1, 2, 1, 0 and the answer is offset 7.
            if (*s == p[1]) {
                if (--open == 0) return s + 1;
            } else if (*s == p[0]) {
                ++open;
            }
        }
        return nullptr;
    }

    const Unit* MatchBackReference(const Unit* s, Unit digit) {
        const int32_t i = static_cast<int32_t>(digit) - '1';
        // '%0' gives -1 and ends here, as does a capture that refers to itself while still open.
        if (i < 0 || i >= ms_->level || ms_->capture[i].length == LUA_CAPTURE_UNFINISHED) {
            LuaErrorFormatted(ms_->L, "invalid capture index");
        }
        const LuaMatchCapture& c = ms_->capture[i];
        if (c.length < 0) return nullptr;  // a position has no text to repeat
        const size_t length = static_cast<size_t>(c.length);
        // Has to precede the memcmp, which could otherwise read past the subject.
        if (static_cast<size_t>(end_ - s) < length) return nullptr;
        if (std::memcmp(c.start, s, length * sizeof(Unit)) != 0) return nullptr;
        return s + length;
    }

    LuaMatchState* ms_;
    const Unit* start_;
    // One past the last unit. The subject ends here and not at a zero, so zeros inside it are
    // ordinary units.
    const Unit* end_;
};

// The capture array is left unset: only entries below level are read, and StartCapture fills each
// one before it raises the level.
void InitState(LuaMatchState* ms, lua_State* L, const void* start, const void* end) {
    ms->sourceStart = start;
    ms->sourceEnd = end;
    ms->L = L;
    ms->level = 0;
    ms->depth = 0;
}

}  // namespace

// The end is computed while the pointer still has its type, so length counts units, not bytes.
void LuaMatchStateInit(LuaMatchState* ms, lua_State* L, const char* subject, size_t length) {
    InitState(ms, L, subject, subject + length);
}

void LuaMatchStateInit(LuaMatchState* ms, lua_State* L, const char16_t* subject, size_t length) {
    InitState(ms, L, subject, subject + length);
}

const char* LuaPatternMatch(LuaMatchState* ms, const char* s, const char* pattern) {
    return MATCHER<NARROW_UNITS>(ms).Match(s, pattern);
}

const char16_t* LuaWidePatternMatch(LuaMatchState* ms, const char16_t* s, const char16_t* pattern) {
    return MATCHER<WIDE_UNITS>(ms).Match(s, pattern);
}

void LuaPushCapture(LuaMatchState* ms, int32_t i, const char* s, const char* e) {
    MATCHER<NARROW_UNITS>(ms).PushCapture(i, s, e);
}

void LuaPushCapture(LuaMatchState* ms, int32_t i, const char16_t* s, const char16_t* e) {
    MATCHER<WIDE_UNITS>(ms).PushCapture(i, s, e);
}

int32_t LuaPushCaptures(LuaMatchState* ms, const char* s, const char* e) {
    return MATCHER<NARROW_UNITS>(ms).PushCaptures(s, e);
}

int32_t LuaPushCaptures(LuaMatchState* ms, const char16_t* s, const char16_t* e) {
    return MATCHER<WIDE_UNITS>(ms).PushCaptures(s, e);
}
