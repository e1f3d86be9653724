/*
 * Wraps the 16-bit PCRE2 library so that callers deal in the program's own strings, option bits
 * and match records. Searches strip every TEXT_MARKER from their input before matching, so offsets
 * in the results count units of the stripped text. Matches and Find run the matcher once through
 * RunMatch, while FindAll, Replace and SplitWithMatches step over the subject with MATCH_WALKER.
 * The compiled code lives in STATE and is replaced only by Compile; match data is made afresh for
 * each call, so the const searches do not write to the object. WildcardToRegex stands apart and
 * only builds pattern text.
 */
#include "basic/regex.h"

#include "basic/memory.h"
#include "basic/text_convert.h"

// Must be defined before pcre2.h is included: it makes the unsuffixed names such as pcre2_match
// stand for the 16-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cstring>

// The casts between char16_t and PCRE2 units further down rely on this equal size.
static_assert(sizeof(PCRE2_UCHAR16) == sizeof(char16_t), "PCRE2 works on 16-bit units");

namespace {

// --- PCRE2 contexts: every PCRE2 allocation goes through the program's heap ---

void* PcreAlloc(size_t n, void*) { return AllocMemory(n); }
// The second parameter is the user data handed to pcre2_general_context_create, which is null here
// and not needed.
void PcreFree(void* p, void*) { FreeMemory(p); }

struct PCRE_CONTEXTS {
    pcre2_general_context* general;
    pcre2_compile_context* compile;
    pcre2_match_context* match;
};

// Made once and kept for the life of the process. PCRE2 only reads them
// while compiling and matching, so all threads share them.
const PCRE_CONTEXTS& Contexts() {
    // A function-local static is initialised once even when several threads arrive together. The
    // compile and match contexts are made from the general one and so inherit its two allocation
    // functions.
    static const PCRE_CONTEXTS contexts = [] {
        PCRE_CONTEXTS c;
        c.general = pcre2_general_context_create(PcreAlloc, PcreFree, nullptr);
        c.compile = pcre2_compile_context_create(c.general);
        c.match = pcre2_match_context_create(c.general);
        return c;
    }();
    return contexts;
}

bool JitAvailable() {
    // A negative result from pcre2_config counts as no JIT. The answer is a build property of the
    // library, so it is asked for once.
    static const bool available = [] {
        uint32_t jit = 0;
        return pcre2_config(PCRE2_CONFIG_JIT, &jit) >= 0 && jit != 0;
    }();
    return available;
}

// --- Option bits ---

constexpr uint32_t OPT_CASELESS = 0x1;
constexpr uint32_t OPT_MULTILINE = 0x2;
constexpr uint32_t OPT_DOTALL = 0x4;
constexpr uint32_t OPT_EXTENDED = 0x8;
constexpr uint32_t OPT_ANCHORED = 0x10;
constexpr uint32_t OPT_DOLLAR_ENDONLY = 0x20;
constexpr uint32_t OPT_NOTBOL = 0x80;
constexpr uint32_t OPT_NOTEOL = 0x100;
constexpr uint32_t OPT_UNGREEDY = 0x200;
constexpr uint32_t OPT_NOTEMPTY = 0x400;
constexpr uint32_t OPT_UTF = 0x800;

// Bits without a line here, such as 0x80 or 0x400, are ignored. For example, options 0x5 give
// PCRE2_UTF, PCRE2_CASELESS and PCRE2_DOTALL.
uint32_t CompileFlags(uint32_t options) {
    uint32_t flags = PCRE2_UTF;  // always: the text is UTF-16
    if (options & OPT_CASELESS) flags |= PCRE2_CASELESS;
    if (options & OPT_MULTILINE) flags |= PCRE2_MULTILINE;
    if (options & OPT_DOTALL) flags |= PCRE2_DOTALL;
    if (options & OPT_EXTENDED) flags |= PCRE2_EXTENDED;
    if (options & OPT_ANCHORED) flags |= PCRE2_ANCHORED;
    if (options & OPT_DOLLAR_ENDONLY) flags |= PCRE2_DOLLAR_ENDONLY;
    if (options & OPT_UNGREEDY) flags |= PCRE2_UNGREEDY;
    return flags;
}

// Only 0x10 is read both here and by CompileFlags. A pattern compiled as anchored stays anchored
// whatever the match options say.
uint32_t MatchFlags(uint32_t options) {
    uint32_t flags = 0;
    if (options & OPT_ANCHORED) flags |= PCRE2_ANCHORED;
    if (options & OPT_NOTBOL) flags |= PCRE2_NOTBOL;
    if (options & OPT_NOTEOL) flags |= PCRE2_NOTEOL;
    if (options & OPT_NOTEMPTY) flags |= PCRE2_NOTEMPTY;
    return flags;
}

// --- Texts ---

// A text with every TEXT_MARKER removed. Copies only when a marker is
// present; otherwise it refers to the caller's characters.
class MARKER_FREE_TEXT {
public:
    // A null text is taken as empty whatever its length says. The first pass counts the markers so
    // that the copy can be allocated at its exact size: 5 units with 2 markers need room for 3.
    // The result has no terminator of its own, so callers must go by Length().
    explicit MARKER_FREE_TEXT(const WSTRING_REF& source) : text_(source.text ? source.text : u""), length_(0) {
        const int32_t n = source.text ? source.length : 0;
        int32_t markers = 0;
        for (int32_t i = 0; i < n; ++i) markers += text_[i] == TEXT_MARKER;
        if (markers == 0) {
            length_ = n;
            return;
        }
        copy_ = static_cast<char16_t*>(AllocMemory(static_cast<size_t>(n - markers) * sizeof(char16_t)));
        for (int32_t i = 0; i < n; ++i) {
            if (text_[i] != TEXT_MARKER) copy_[length_++] = text_[i];
        }
        // Switched only after the loop, which still reads the source through text_.
        text_ = copy_;
    }
    // Frees the private copy only. Without markers text_ points at the caller's characters, which
    // must outlive this object.
    ~MARKER_FREE_TEXT() { FreeMemory(copy_); }
    MARKER_FREE_TEXT(const MARKER_FREE_TEXT&) = delete;
    MARKER_FREE_TEXT& operator=(const MARKER_FREE_TEXT&) = delete;

    const char16_t* Text() const { return text_; }
    int32_t Length() const { return length_; }

private:
    const char16_t* text_;
    int32_t length_;
    char16_t* copy_ = nullptr;
};

// A growing output text on the program's heap.
class UNIT_BUFFER {
public:
    UNIT_BUFFER() = default;
    ~UNIT_BUFFER() { FreeMemory(units_); }
    UNIT_BUFFER(const UNIT_BUFFER&) = delete;
    UNIT_BUFFER& operator=(const UNIT_BUFFER&) = delete;

    // Grows by doubling from 64 units: with 60 held and 10 more to add, 70 exceeds 64 and the
    // capacity becomes 128. The text must not lie inside this buffer, since the reallocation may
    // move it.
    void Append(const char16_t* text, size_t n) {
        if (n == 0) return;
        if (length_ + n > capacity_) {
            size_t capacity = capacity_ ? capacity_ * 2 : 64;
            while (capacity < length_ + n) capacity *= 2;
            units_ = static_cast<char16_t*>(ReallocMemory(units_, capacity * sizeof(char16_t)));
            capacity_ = capacity;
        }
        std::memcpy(units_ + length_, text, n * sizeof(char16_t));
        length_ += n;
    }
    // The units are not terminated; use them together with Length().
    const char16_t* Units() const { return units_ ? units_ : u""; }
    size_t Length() const { return length_; }

private:
    char16_t* units_ = nullptr;
    size_t length_ = 0;
    size_t capacity_ = 0;
};

// A character above U+FFFF is a high unit followed by a low one: U+1F600 is D83D DE00.
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// --- Matching ---

// Match data sized for the pattern's groups, freed at the end of the call.
class MATCH_DATA {
public:
    // Because the data has room for every group of the pattern, a successful match returns a
    // positive count, not the 0 that PCRE2 uses for too small a vector.
    explicit MATCH_DATA(const pcre2_code* code)
        : data_(pcre2_match_data_create_from_pattern(code, Contexts().general)) {}
    ~MATCH_DATA() { pcre2_match_data_free(data_); }
    MATCH_DATA(const MATCH_DATA&) = delete;
    MATCH_DATA& operator=(const MATCH_DATA&) = delete;

    pcre2_match_data* Get() const { return data_; }
    const PCRE2_SIZE* Ovector() const { return pcre2_get_ovector_pointer(data_); }

private:
    pcre2_match_data* data_;
};

// One run of the matcher; > 0 on a match. A JIT run that runs out of its
// stack is repeated by the interpreter.
int RunMatch(const pcre2_code* code, const char16_t* subject, size_t length, size_t offset, uint32_t flags,
             const MATCH_DATA& data) {
    // Creating the match data may have failed; the callers then see a negative code and treat it
    // as no match.
    if (!data.Get()) return PCRE2_ERROR_NOMEMORY;
    const PCRE2_SPTR16 s = reinterpret_cast<PCRE2_SPTR16>(subject);
    int rc = pcre2_match(code, s, length, offset, flags, data.Get(), Contexts().match);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) rc = pcre2_match(code, s, length, offset, flags | PCRE2_NO_JIT, data.Get(), Contexts().match);
    return rc;
}

// Walks the matches of one subject from a start offset: each search
// begins where the previous match ended; after an empty match the same
// place is tried once more for a non-empty match, then the walk moves on
// one character.
class MATCH_WALKER {
public:
    MATCH_WALKER(const pcre2_code* code, const char16_t* subject, size_t length, size_t start)
        : code_(code), subject_(subject), length_(length), offset_(start), data_(code) {}

    // Finds the next match; false when there is none (or the matcher failed).
    bool Next() {
        // Traced with the pattern a* on "ba": an empty match at 0, a failed retry there, a step to
        // 1, the match 1 to 2, then an empty match at 2. The retry at 2 fails at the end of the
        // subject and ends the walk, so three matches are reported.
        while (!done_) {
            // The first run checks the subject's UTF-16; later runs start on
            // character boundaries of the same checked subject.
            const uint32_t flags = (retryEmpty_ ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0) |
                                   (checked_ ? PCRE2_NO_UTF_CHECK : 0);
            rc_ = RunMatch(code_, subject_, length_, offset_, flags, data_);
            checked_ = true;
            if (rc_ > 0) {
                const PCRE2_SIZE* ov = data_.Ovector();
                // A \K inside a lookahead can put the reported start after the end, so the larger
                // of the two is taken and the walk does not go backwards.
                const size_t end = ov[1] > ov[0] ? ov[1] : ov[0];
                retryEmpty_ = end == ov[0];
                offset_ = end;
                return true;
            }
            // Only a failed retry after an empty match moves on. A plain failed search has already
            // covered the rest of the subject, and other errors, such as invalid UTF-16, end the
            // walk.
            if (rc_ == PCRE2_ERROR_NOMATCH && retryEmpty_ && offset_ < length_) {
                retryEmpty_ = false;
                const bool pair = offset_ + 1 < length_ && IsHighSurrogate(subject_[offset_]) &&
                                  IsLowSurrogate(subject_[offset_ + 1]);
                // Stepping over half of a pair would start the next run inside a character, which
                // is not allowed once PCRE2_NO_UTF_CHECK is set.
                offset_ += pair ? 2 : 1;
                continue;
            }
            done_ = true;
        }
        return false;
    }
    // The result of the last run: after a successful Next it is 1 plus the highest group that took
    // part.
    int Count() const { return rc_; }
    const PCRE2_SIZE* Ovector() const { return data_.Ovector(); }

private:
    const pcre2_code* code_;
    const char16_t* subject_;
    size_t length_;
    size_t offset_;
    MATCH_DATA data_;
    int rc_ = 0;
    bool retryEmpty_ = false;
    bool checked_ = false;
    bool done_ = false;
};

// The start of group g in the match and its end; false when the group did
// not take part.
bool GroupSpan(const PCRE2_SIZE* ov, int count, int g, size_t& start, size_t& end) {
    // The comparison with count comes first because g may be a group the pattern does not have,
    // whose slots would lie outside the vector.
    if (g >= count || ov[2 * g] == PCRE2_UNSET || ov[2 * g + 1] == PCRE2_UNSET) return false;
    start = ov[2 * g];
    // Keeps end from falling below start, so that callers can subtract the two as unsigned values.
    end = ov[2 * g + 1] > start ? ov[2 * g + 1] : start;
    return true;
}

// The record comes from AllocMemory because its later owner releases it with FreeMemory. A count
// of 12 is stored as 10; with a count of 2, groups 2 to 9 get start -1 and length 0.
REGEX_MATCH* NewMatchRecord(const PCRE2_SIZE* ov, int count) {
    auto* match = static_cast<REGEX_MATCH*>(AllocMemory(sizeof(REGEX_MATCH)));
    match->groupCount = count < 10 ? count : 10;
    for (int g = 0; g < 10; ++g) {
        size_t start = 0;
        size_t end = 0;
        if (GroupSpan(ov, match->groupCount, g, start, end)) {
            match->groupStart[g] = static_cast<int32_t>(start);
            match->groupLength[g] = static_cast<int32_t>(end - start);
        } else {
            match->groupStart[g] = -1;
            match->groupLength[g] = 0;
        }
    }
    match->start = match->groupStart[0];
    match->length = match->groupLength[0];
    return match;
}

// The searched range of a subject of length characters: start and end
// (-1 or any negative value: the whole text). False when start lies
// beyond the range.
bool SearchRange(int32_t length, int32_t start, int32_t end, size_t& from, size_t& to) {
    // With a length of 10, start -1 and end 50 give 0 to 10. Start 10 is still accepted, since an
    // empty match is possible at the very end, while 11 is refused.
    int32_t last = length;
    if (end >= 0 && end < last) last = end;
    if (start < 0) start = 0;
    if (start > last) return false;
    from = static_cast<size_t>(start);
    to = static_cast<size_t>(last);
    return true;
}

}  // namespace

// --- REGEX_MATCH_LIST ---

REGEX_MATCH_LIST::~REGEX_MATCH_LIST() {
    // Records before first_ have been handed to callers and are no longer owned here.
    for (size_t i = first_; i < items_.size(); ++i) FreeMemory(items_[i]);
}

REGEX_MATCH* REGEX_MATCH_LIST::TakeFirst() {
    if (IsEmpty()) return nullptr;
    // Advances an index instead of erasing, so taking a record moves no others; the old pointer
    // stays in the vector but is not looked at again.
    return items_[first_++];
}

void REGEX_MATCH_LIST::Add(REGEX_MATCH* match) { items_.push_back(match); }

// --- REGEX ---

struct REGEX::STATE {
    // Null until a compile succeeds, and null again after one fails; valid follows it.
    pcre2_code* code = nullptr;
    uint32_t options = 0;
    bool valid = false;
    WSTRING errorText;
};

REGEX::REGEX() : state_(new STATE) {}

REGEX::~REGEX() {
    // pcre2_code_free accepts null, so an object that never compiled needs no test.
    pcre2_code_free(state_->code);
    delete state_;
}

bool REGEX::Compile(const WSTRING_REF& pattern, uint32_t options) {
    MARKER_FREE_TEXT text(pattern);
    pcre2_code_free(state_->code);
    state_->code = nullptr;
    // Keeps the caller's bits as given, including those CompileFlags ignores, for GetOptions.
    state_->options = options | OPT_UTF;
    state_->errorText.Clear();

    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    state_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR16>(text.Text()), static_cast<PCRE2_SIZE>(text.Length()),
                                 CompileFlags(options), &error, &errorOffset, Contexts().compile);
    state_->valid = state_->code != nullptr;
    if (!state_->valid) {
        PCRE2_UCHAR16 message[256];
        const int n = pcre2_get_error_message(error, message, sizeof message / sizeof message[0]);
        // The count excludes the terminator. It is negative when no message could be fetched, and
        // the error text then stays empty.
        if (n > 0) state_->errorText.AssignChars(reinterpret_cast<const char16_t*>(message), n);
        return false;
    }
    // JIT speeds up matching; without it the interpreter does the same work.
    if (JitAvailable()) pcre2_jit_compile(state_->code, PCRE2_JIT_COMPLETE);
    return true;
}

bool REGEX::IsValid() const { return state_->valid; }

uint32_t REGEX::GetOptions() const { return state_->options; }

const WSTRING& REGEX::GetErrorText() const { return state_->errorText; }

bool REGEX::Matches(const WSTRING_REF& text, uint32_t matchOptions) const {
    if (!state_->valid) return false;
    MARKER_FREE_TEXT subject(text);
    MATCH_DATA data(state_->code);
    return RunMatch(state_->code, subject.Text(), static_cast<size_t>(subject.Length()), 0, MatchFlags(matchOptions),
                    data) > 0;
}

REGEX_MATCH* REGEX::Find(const WSTRING_REF& text, int32_t start, int32_t end) const {
    if (!state_->valid) return nullptr;
    MARKER_FREE_TEXT subject(text);
    size_t from = 0;
    size_t to = 0;
    if (!SearchRange(subject.Length(), start, end, from, to)) return nullptr;
    MATCH_DATA data(state_->code);
    // The cut end is passed as the subject's length and the start as an offset, not as a shifted
    // pointer. A lookbehind can therefore see the text before start, "$" can match at the cut, and
    // positions stay relative to the whole text.
    const int rc = RunMatch(state_->code, subject.Text(), to, from, 0, data);
    return rc > 0 ? NewMatchRecord(data.Ovector(), rc) : nullptr;
}

REGEX_MATCH_LIST* REGEX::FindAll(const WSTRING_REF& text, int32_t start, int32_t end) const {
    if (!state_->valid) return nullptr;
    MARKER_FREE_TEXT subject(text);
    size_t from = 0;
    size_t to = 0;
    if (!SearchRange(subject.Length(), start, end, from, to)) return nullptr;
    REGEX_MATCH_LIST* list = nullptr;
    MATCH_WALKER walker(state_->code, subject.Text(), to, from);
    while (walker.Next()) {
        // Created on the first match only, which is how the caller gets null when there is none.
        if (!list) list = new REGEX_MATCH_LIST;
        list->Add(NewMatchRecord(walker.Ovector(), walker.Count()));
    }
    return list;
}

int32_t REGEX::Replace(WSTRING& text, const WSTRING_REF& replacement) const {
    if (!state_->valid) return -1;
    // The subject may refer directly to the characters of text, so text must not be changed until
    // the output is complete.
    MARKER_FREE_TEXT subject(text);
    MARKER_FREE_TEXT with(replacement);
    const char16_t* s = subject.Text();
    const char16_t* r = with.Text();
    const int32_t rn = with.Length();

    UNIT_BUFFER out;
    size_t previous = 0;
    int32_t count = 0;
    MATCH_WALKER walker(state_->code, s, static_cast<size_t>(subject.Length()), 0);
    while (walker.Next()) {
        const PCRE2_SIZE* ov = walker.Ovector();
        // Never before the text already copied out; otherwise the unsigned subtraction below would
        // wrap.
        const size_t matchStart = ov[0] > previous ? ov[0] : previous;
        out.Append(s + previous, matchStart - previous);
        for (int32_t i = 0; i < rn; ++i) {
            // Just one digit is read, so "\12" is group 1 followed by the character 2. A backslash
            // before anything else is copied as it stands. With the pattern (a)(b) on "ab", the
            // replacement "\2\1" gives "ba".
            if (r[i] == u'\\' && i + 1 < rn && r[i + 1] >= u'0' && r[i + 1] <= u'9') {
                size_t groupStart = 0;
                size_t groupEnd = 0;
                if (GroupSpan(ov, walker.Count(), r[i + 1] - u'0', groupStart, groupEnd))
                    out.Append(s + groupStart, groupEnd - groupStart);
                ++i;
            } else {
                out.Append(r + i, 1);
            }
        }
        previous = ov[1] > matchStart ? ov[1] : matchStart;
        ++count;
    }
    // Adds the tail after the last match, or the whole stripped text when nothing matched.
    out.Append(s + previous, static_cast<size_t>(subject.Length()) - previous);
    text.AssignChars(out.Units(), static_cast<int32_t>(out.Length()));
    return count;
}

int32_t REGEX::SplitWithMatches(const WSTRING_REF& text, std::vector<WSTRING>& parts, int32_t start,
                                int32_t end) const {
    MARKER_FREE_TEXT subject(text);
    const char16_t* s = subject.Text();
    const int32_t length = subject.Length();
    int32_t appended = 0;
    int32_t previous = 0;
    size_t from = 0;
    size_t to = 0;
    // An invalid pattern or a start beyond the range skips the walk, and the whole text becomes
    // the single part.
    if (state_->valid && SearchRange(length, start, end, from, to)) {
        MATCH_WALKER walker(state_->code, s, to, from);
        while (walker.Next()) {
            size_t matchStart = 0;
            size_t matchEnd = 0;
            // Group 0 is set after every successful Next, so the result needs no test.
            GroupSpan(walker.Ovector(), walker.Count(), 0, matchStart, matchEnd);
            const auto ms = static_cast<int32_t>(matchStart);
            const auto me = static_cast<int32_t>(matchEnd);
            // Splitting "a,b" at "," appends "a", "," and "b" and returns 3. The first part begins
            // at the text's start even when the search starts later.
            parts.push_back(WSTRING::ConstructFromChars(s + previous, ms > previous ? ms - previous : 0));
            parts.push_back(WSTRING::ConstructFromChars(s + ms, me - ms));
            previous = me > previous ? me : previous;
            appended += 2;
        }
    }
    // Runs to the full length and not to the search end, so text behind the searched range is
    // kept.
    parts.push_back(WSTRING::ConstructFromChars(s + previous, length - previous));
    return appended + 1;
}

// --- Wildcards ---

WSTRING WildcardToRegex(const WSTRING_REF& wildcard) {
    // Lets the wildcard begin at the text's start or just after either kind of slash, without
    // capturing a group.
    static const char16_t PREFIX[] = u"(?:^|[\\\\/])";
    static const char16_t SPECIAL[] = u"[]\\^$.|?*+(){}";
    UNIT_BUFFER out;
    out.Append(PREFIX, sizeof PREFIX / sizeof PREFIX[0] - 1);
    const char16_t* w = wildcard.text ? wildcard.text : u"";
    const int32_t n = wildcard.text ? wildcard.length : 0;
    for (int32_t i = 0; i < n; ++i) {
        const char16_t c = w[i];
        if (c == u'*') {
            out.Append(u".*", 2);
        } else if (c == u'?') {
            out.Append(u".", 1);
        } else {
            bool special = false;
            // '*' and '?' never get this far, so only literal characters are escaped: "a?.c"
            // becomes "a.\.c" between the prefix and "$".
            for (const char16_t* p = SPECIAL; *p; ++p) special = special || *p == c;
            if (special) out.Append(u"\\", 1);
            out.Append(&c, 1);
        }
    }
    out.Append(u"$", 1);
    return WSTRING::ConstructFromChars(out.Units(), static_cast<int32_t>(out.Length()));
}
