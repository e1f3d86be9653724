// The block handling and algorithms shared by CSTRING and WSTRING.
// Private to the string sources: include it only from basic/*.cpp.
//
// Everything works on the string word (uintptr_t) so that both classes can
// forward to one implementation.
#pragma once

#include "basic/kvstring.h"
#include "basic/memory.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace kvstring_detail {

// The header in front of the text of every heap block.
struct BLOCK_HEADER {
    // Characters in use, without the terminator; the text may hold zeros before that point.
    int32_t length;
    // Characters the block has room for, again without the terminator, so length <= capacity.
    int32_t capacity;
    // 1 for a sole owner, more when shared. A negative count marks a locked block, which is copied
    // instead of shared.
    std::atomic<int32_t> refs;
};
// Header() steps back exactly this many bytes from the text, and NewBlock puts the text right
// behind the header, so the layouts must agree.
static_assert(sizeof(BLOCK_HEADER) == 12, "three 32-bit words");
static_assert(offsetof(EMPTY_BLOCK_C, text) == sizeof(BLOCK_HEADER), "empty block matches a heap block");
static_assert(offsetof(EMPTY_BLOCK_W, text) == sizeof(BLOCK_HEADER), "empty block matches a heap block");

template <class Ch>
inline uintptr_t EmptyWordOf();
template <>
inline uintptr_t EmptyWordOf<char>() {
    return reinterpret_cast<uintptr_t>(g_emptyC.text);
}
template <>
inline uintptr_t EmptyWordOf<char16_t>() {
    return reinterpret_cast<uintptr_t>(g_emptyW.text);
}

inline bool IsBlankChar(unsigned ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

// A string is one word in one of three forms. A literal is the address of unowned text plus 1; the
// empty string is the address of the shared static text; anything else is the address of the text
// in a heap block, and the word owns one reference to it. Functions taking W& replace the caller's
// word and release what it held; functions returning W hand the caller a word to own.
template <class Ch>
struct STRING_OPS {
    using W = uintptr_t;

    // --- Words and blocks ---
    static W Empty() { return EmptyWordOf<Ch>(); }
    // Bit 0 is free as a mark because the text of a block starts at an even address. A literal at
    // 0x1000 has the word 0x1001, and Text() clears the bit again.
    static bool IsLiteral(W w) { return (w & 1) != 0; }
    static bool IsHeap(W w) { return !IsLiteral(w) && w != Empty(); }
    static Ch* Text(W w) { return reinterpret_cast<Ch*>(w & ~W(1)); }
    // Not for literal words: they have no header in front of their text.
    static BLOCK_HEADER* Header(W w) { return reinterpret_cast<BLOCK_HEADER*>(w - sizeof(BLOCK_HEADER)); }
    static int32_t Refs(W w) { return Header(w)->refs.load(); }
    // A heap block that this string may write in place (unique or locked).
    static bool Writable(W w) { return IsHeap(w) && Refs(w) <= 1; }
    static bool Locked(W w) { return IsHeap(w) && Refs(w) < 0; }
    static int32_t Capacity(W w) { return IsHeap(w) ? Header(w)->capacity : 0; }

    static int32_t Count(const Ch* s) {
        int32_t n = 0;
        while (s[n] != 0) ++n;
        return n;
    }
    // A literal is counted anew on each call, so callers keep the result in a local; a heap block
    // answers its stored length.
    static int32_t Length(W w) {
        if (IsLiteral(w)) return Count(Text(w));
        return w == Empty() ? 0 : Header(w)->length;
    }
    static void Copy(Ch* to, const Ch* from, int32_t n) {
        // memmove, because TrimLeft, ReplaceRange and AssignChars may move text within one block.
        if (n > 0) std::memmove(to, from, static_cast<size_t>(n) * sizeof(Ch));
    }
    static bool InSet(const Ch* set, Ch ch) {
        // The terminator is not a member of any set, and a null set has no members.
        if (ch == 0 || set == nullptr) return false;
        for (; *set != 0; ++set) {
            if (*set == ch) return true;
        }
        return false;
    }

    // A block of the given capacity (at least 1), count 1, with the length
    // set and the terminators written.
    static W NewBlock(int32_t capacity, int32_t length) {
        // One extra character holds the terminator: capacity 5 of char16_t takes 12 + 6 * 2 = 24
        // bytes.
        void* memory = AllocMemory(sizeof(BLOCK_HEADER) + (static_cast<size_t>(capacity) + 1) * sizeof(Ch));
        BLOCK_HEADER* header = new (memory) BLOCK_HEADER;
        header->length = length;
        header->capacity = capacity;
        // Relaxed is enough, as no other thread can know the block yet.
        header->refs.store(1, std::memory_order_relaxed);
        Ch* text = reinterpret_cast<Ch*>(header + 1);
        text[capacity] = 0;
        text[length] = 0;
        return reinterpret_cast<W>(text);
    }
    // An exact-size block holding n characters; the empty string for n <= 0.
    static W NewCopy(const Ch* text, int32_t n) {
        if (n <= 0) return Empty();
        W w = NewBlock(n, n);
        Copy(Text(w), text, n);
        return w;
    }
    // Needs a writable heap block and 0 <= n <= capacity. On the empty word it would write into
    // the static block that all empty strings share.
    static void SetLength(W w, int32_t n) {
        Header(w)->length = n;
        Text(w)[n] = 0;
    }
    // Drops one reference; the last one frees the block.
    static void Release(W w) {
        if (!IsHeap(w)) return;
        BLOCK_HEADER* header = Header(w);
        // fetch_sub answers the old count, hence the - 1. A locked block has a negative count and
        // is therefore freed by its first release. The word itself is left as it was, so the
        // caller must overwrite it.
        if (header->refs.fetch_sub(1) - 1 <= 0) {
            header->~BLOCK_HEADER();
            FreeMemory(header);
        }
    }
    static void Reset(W& w) {
        Release(w);
        w = Empty();
    }
    // The word of a new copy of w: shares a heap block (a locked one is
    // copied), copies literal and empty words.
    static W Share(W w) {
        if (!IsHeap(w)) return w;
        BLOCK_HEADER* header = Header(w);
        // Sharing a locked block would let its owner's in-place writes show through in the copy.
        if (header->refs.load() < 0) return NewCopy(Text(w), header->length);
        header->refs.fetch_add(1);
        return w;
    }
    // Keeps just the address, so the text must outlive the string and its copies. Null and ""
    // become the empty word. Text at an odd address already has bit 0 set and cannot carry the
    // mark, so it is copied to the heap.
    static W LiteralWord(const Ch* text) {
        if (text == nullptr || text[0] == 0) return Empty();
        if ((reinterpret_cast<W>(text) & 1) != 0) return NewCopy(text, Count(text));
        return reinterpret_cast<W>(text) + 1;
    }
    static W CopyWord(const Ch* text) { return text == nullptr ? Empty() : NewCopy(text, Count(text)); }
    static W FilledWord(Ch ch, int32_t n) {
        if (n <= 0) return Empty();
        W w = NewBlock(n, n);
        Ch* text = Text(w);
        for (int32_t i = 0; i < n; ++i) text[i] = ch;
        return w;
    }
    // The length is n from the start but the characters are not initialised; the caller must fill
    // them.
    static W BufferWord(int32_t n) { return n <= 0 ? Empty() : NewBlock(n, n); }
    static W ConcatWord(const Ch* a, int32_t na, const Ch* b, int32_t nb) {
        if (na < 0) na = 0;
        if (nb < 0) nb = 0;
        if (na + nb == 0) return Empty();
        W w = NewBlock(na + nb, na + nb);
        Copy(Text(w), a, na);
        Copy(Text(w) + na, b, nb);
        return w;
    }

    // --- Assignment ---
    static void Assign(W& target, W source) {
        // Both words already name the same text, so no count may change.
        if (target == source) return;
        // A literal owns nothing, so there is nothing to release.
        if (IsLiteral(target)) {
            target = Share(source);
            return;
        }
        // With a lock on either side the characters are copied: a locked source must not be
        // shared, and a locked target keeps its block when the text fits.
        if (IsHeap(source) && (Locked(source) || Locked(target))) {
            AssignChars(target, Text(source), Length(source));
            return;
        }
        if (IsHeap(source)) Header(source)->refs.fetch_add(1);
        Release(target);
        target = source;
    }
    // The text may lie inside the string's own block.
    static void AssignChars(W& w, const Ch* text, int32_t n) {
        if (n < 0) n = 0;
        // A writable block that is large enough is kept, even for n = 0, so its capacity survives.
        if (Writable(w) && Capacity(w) >= n) {
            Copy(Text(w), text, n);
            SetLength(w, n);
            return;
        }
        // Copy first, release second: the release may free the block that text points into.
        W fresh = NewCopy(text, n);
        Release(w);
        w = fresh;
    }
    static void AssignCStr(W& w, const Ch* text) {
        static const Ch kNothing[1] = {0};
        if (text == nullptr) text = kNothing;
        AssignChars(w, text, Count(text));
    }
    static void AssignLiteral(W& w, const Ch* text) {
        W fresh = LiteralWord(text);
        Release(w);
        w = fresh;
    }
    static void ClearAndReserve(W& w, int32_t n) {
        if (n <= 0) {
            Reset(w);
            return;
        }
        // Just an exact capacity is kept: asking for 10 with a block of 20 allocates a new one. A
        // shared block that is already empty may stay, since nothing is written to it here.
        if (IsHeap(w) && Header(w)->capacity == n && (Header(w)->length == 0 || Refs(w) <= 1)) {
            if (Header(w)->length != 0) SetLength(w, 0);
            return;
        }
        Release(w);
        w = NewBlock(n, 0);
    }

    // --- Making the text writable ---
    static void CopyLiteralToHeap(W& w, int32_t extra, int32_t minimum) {
        if (!IsLiteral(w)) return;
        const int32_t length = Length(w);
        // The larger of the two demands wins: "abc" with extra 2 and minimum 0 gets capacity 5,
        // with minimum 8 it gets 8.
        const int32_t capacity = length + extra > minimum ? length + extra : minimum;
        if (capacity <= 0) {
            w = Empty();
            return;
        }
        W fresh = NewBlock(capacity, length);
        Copy(Text(fresh), Text(w), length);
        w = fresh;
    }
    static void Detach(W& w) {
        // The copy has the exact size, so spare capacity is lost. Compact relies on that.
        W fresh = NewCopy(Text(w), Length(w));
        Release(w);
        w = fresh;
    }
    // Literal: private block; shared: private copy; unique or locked: kept.
    static void MakeWritable(W& w) {
        if (IsLiteral(w)) {
            CopyLiteralToHeap(w, 0, 0);
        } else if (IsHeap(w) && Refs(w) > 1) {
            Detach(w);
        }
    }
    // Sets the length to n at once. The old characters stay when the block is kept, but are not
    // carried into a new one. For n = 0 the result may be the shared empty text, which must remain
    // 0.
    static Ch* PrepareBuffer(W& w, int32_t n) {
        if (n < 0) n = 0;
        if (Writable(w) && Capacity(w) >= n) {
            SetLength(w, n);
            return Text(w);
        }
        Release(w);
        w = n > 0 ? NewBlock(n, n) : Empty();
        return Text(w);
    }
    static void ReserveExtra(W& w, int32_t n) {
        if (n <= 0) return;
        const int32_t length = Length(w);
        // Room is counted from the current length: 5 characters and n = 10 need a capacity of 15,
        // and a new block gets exactly that.
        if (Writable(w) && Capacity(w) >= length + n) return;
        W fresh = NewBlock(length + n, length);
        Copy(Text(fresh), Text(w), length);
        Release(w);
        w = fresh;
    }
    static void Compact(W& w) {
        // A shared block with spare room is copied as well; the other owners keep the old one.
        if (IsHeap(w) && Header(w)->capacity != Header(w)->length) Detach(w);
    }

    // --- Buffer access ---
    // Handed out for an empty string that is asked for no room; it holds 0
    // and may only receive a 0.
    static Ch* Scratch() {
        // One per thread and character type, so two threads do not write the same character.
        static thread_local Ch scratch[1] = {0};
        return scratch;
    }
    // Answers text that may be written up to max(m, length) characters. The stored length stays as
    // it is until ReleaseBuffer sets it, so the two calls belong together.
    static Ch* GetBuffer(W& w, int32_t m) {
        CopyLiteralToHeap(w, 0, m > 0 ? m : 0);
        if (!IsHeap(w) && m < 1) return Scratch();
        if (!IsHeap(w) || Refs(w) > 1 || Header(w)->capacity < m) {
            const int32_t length = Length(w);
            const int32_t n = m > length ? m : length;
            // Reached for a shared block of length 0 when no room is asked for.
            if (n < 1) {
                Reset(w);
                return Scratch();
            }
            W fresh = NewBlock(n, length);
            Copy(Text(fresh), Text(w), length);
            Release(w);
            w = fresh;
        }
        return Text(w);
    }
    static void ReleaseBuffer(W& w, int32_t newLength) {
        if (IsLiteral(w)) return;
        if (!IsHeap(w)) {
            // Puts back the 0 that the next user of the scratch character expects.
            Scratch()[0] = 0;
            return;
        }
        // The string was copied while its buffer was out. It gets a block of its own before the
        // length changes, or the copy would change too.
        if (Refs(w) > 1) {
            GetBuffer(w, newLength >= 0 ? newLength : Length(w));
            // Nothing was left to hold, and GetBuffer has made the string empty.
            if (!IsHeap(w)) return;
        }
        const int32_t capacity = Header(w)->capacity;
        // A negative length means "up to the first 0", with the search bounded by the capacity. A
        // given length is cut to the capacity: 12 in a block of 10 becomes 10.
        if (newLength < 0) {
            const Ch* text = Text(w);
            int32_t n = 0;
            while (n < capacity && text[n] != 0) ++n;
            SetLength(w, n);
        } else {
            SetLength(w, newLength < capacity ? newLength : capacity);
        }
    }

    // --- Queries and search ---
    static bool IsEmpty(W w) { return IsLiteral(w) ? Text(w)[0] == 0 : Length(w) == 0; }
    static bool StartsWithCStr(W w, const Ch* text) {
        const Ch* own = Text(w);
        for (int32_t i = 0; text[i] != 0; ++i) {
            // This also stops at the end of a shorter string: its terminator differs from the
            // non-zero text[i].
            if (own[i] != text[i]) return false;
        }
        return true;
    }
    static bool EndsWith(W w, const Ch* text, int32_t n) {
        const int32_t length = Length(w);
        if (n > length) return false;
        return n <= 0 || std::memcmp(Text(w) + length - n, text, static_cast<size_t>(n) * sizeof(Ch)) == 0;
    }
    static int32_t FindChar(W w, Ch ch, int32_t start) {
        const int32_t length = Length(w);
        // start may equal the length, which simply finds nothing. A search for 0 answers -1 even
        // when the text holds zeros.
        if (ch == 0 || start < 0 || start > length) return -1;
        const Ch* text = Text(w);
        for (int32_t i = start; i < length; ++i) {
            if (text[i] == ch) return i;
        }
        return -1;
    }
    static int32_t ReverseFindChar(W w, Ch ch) {
        if (ch == 0) return -1;
        const Ch* text = Text(w);
        for (int32_t i = Length(w) - 1; i >= 0; --i) {
            if (text[i] == ch) return i;
        }
        return -1;
    }
    // First occurrence of pattern[0, pl) in text[from, length), or -1.
    static int32_t Search(const Ch* text, int32_t length, int32_t from, const Ch* pattern, int32_t pl) {
        // pl must be at least 1, as pattern[0] is read. In "abcabc" from 1, the pattern "abc" is
        // found at 3, the last start that still fits.
        for (int32_t i = from; i + pl <= length; ++i) {
            if (text[i] == pattern[0] && std::memcmp(text + i, pattern, static_cast<size_t>(pl) * sizeof(Ch)) == 0) {
                return i;
            }
        }
        return -1;
    }
    static int32_t Find(W w, const Ch* pattern, int32_t start) {
        const int32_t length = Length(w);
        if (start < 0 || start > length) return -1;
        const int32_t pl = Count(pattern);
        // An empty pattern is found where the search starts, even at the very end.
        if (pl == 0) return start;
        return Search(Text(w), length, start, pattern, pl);
    }
    static int32_t FindFirstOf(W w, const Ch* set, int32_t start) {
        const int32_t length = Length(w);
        if (start < 0 || start > length) return -1;
        const Ch* text = Text(w);
        for (int32_t i = start; i < length; ++i) {
            if (InSet(set, text[i])) return i;
        }
        return -1;
    }

    // --- Substrings ---
    static W Mid(W w, int32_t start, int32_t count) {
        const int32_t length = Length(w);
        if (start < 0) start = 0;
        if (count < 0) count = 0;
        if (start > length) return Empty();
        // The sum is taken in 64 bits because count may be INT32_MAX. With length 5, start 3 and
        // count 10 become count 2.
        if (static_cast<int64_t>(start) + count > length) count = length - start;
        // The whole string is shared instead of copied, unless its block is locked.
        if (start == 0 && count == length) return Share(w);
        return NewCopy(Text(w) + start, count);
    }
    static int32_t Clamp(int32_t count, int32_t length) { return count < 0 ? 0 : (count > length ? length : count); }
    static W Left(W w, int32_t count) { return NewCopy(Text(w), Clamp(count, Length(w))); }
    static W Right(W w, int32_t count) {
        const int32_t length = Length(w);
        count = Clamp(count, length);
        return NewCopy(Text(w) + length - count, count);
    }
    static W Tail(W w, int32_t start) {
        // A negative start makes rest larger than the length, and Mid cuts both back: length 5 and
        // start -2 give 7, then the whole string. A start past the end gives a negative rest and
        // an empty result.
        const int64_t rest = static_cast<int64_t>(Length(w)) - start;
        return Mid(w, start, rest > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rest));
    }
    static W PopToken(W& w, const Ch* separators) {
        CopyLiteralToHeap(w, 0, 0);
        const Ch* text = Text(w);
        const int32_t length = Length(w);
        int32_t i = 0;
        while (i < length && text[i] != 0 && !InSet(separators, text[i])) ++i;
        // The separator itself is dropped: "a,b,c" gives "a" and leaves "b,c", and ",b" gives an
        // empty token. Both parts are copied before the release, since they read the old block.
        if (i < length && InSet(separators, text[i])) {
            W token = NewCopy(text, i);
            W rest = Mid(w, i + 1, length - i - 1);
            Release(w);
            w = rest;
            return token;
        }
        // Without a separator, or with a 0 before it, the whole word moves to the caller. Its
        // reference moves along, so no count changes.
        W token = w;
        w = Empty();
        return token;
    }

    // --- Modification ---
    static void AppendChars(W& w, const Ch* text, int32_t n) {
        if (n <= 0) return;
        // Makes room for the addition in the same step, so that a literal is copied once.
        CopyLiteralToHeap(w, n, 0);
        const int32_t length = Length(w);
        if (Writable(w) && Header(w)->capacity >= length + n) {
            Copy(Text(w) + length, text, n);
            SetLength(w, length + n);
            return;
        }
        // Growth is exact, so repeated appends allocate each time unless ReserveExtra came first.
        // The old block goes last because text may lie inside it.
        W fresh = NewBlock(length + n, length + n);
        Copy(Text(fresh), Text(w), length);
        Copy(Text(fresh) + length, text, n);
        Release(w);
        w = fresh;
    }
    static void ReplaceRange(W& w, int32_t start, int32_t count, const Ch* replacement, int32_t r) {
        if (r < 0) r = 0;
        const int64_t length = Length(w);
        int64_t s = start;
        // A negative start counts from the end: -2 in a string of 5 is position 3.
        if (s < 0) {
            s += length;
            if (s < 0) s = 0;
        } else if (s > length) {
            s = length;
        }
        // A negative count leaves that many characters at the end. "abcdef" with start 1, count -1
        // and "XY" has s = 1, e = 5 and n = 6 - 4 + 2 = 4, giving "aXYf". An end outside the
        // string becomes its length, and an end before the start changes nothing.
        int64_t e = count >= 0 ? s + count : length + count;
        if (e < 0 || e > length) e = length;
        if (e < s) return;
        const int64_t n = length - (e - s) + r;
        Ch* text = Text(w);
        // A replacement taken from the string's own text is read before the
        // old block goes.
        const uintptr_t from = reinterpret_cast<uintptr_t>(replacement);
        // Working in place would move the tail over a replacement that lies in the same text, so
        // that case builds a new block.
        const bool inside = r > 0 && from >= reinterpret_cast<uintptr_t>(text) &&
                            from <= reinterpret_cast<uintptr_t>(text + length);
        if (!Writable(w) || n > Header(w)->capacity || inside) {
            if (n <= 0) {
                Reset(w);
                return;
            }
            W fresh = NewBlock(static_cast<int32_t>(n), static_cast<int32_t>(n));
            Ch* out = Text(fresh);
            Copy(out, text, static_cast<int32_t>(s));
            Copy(out + s + r, text + e, static_cast<int32_t>(length - e));
            Copy(out + s, replacement, r);
            Release(w);
            w = fresh;
            return;
        }
        // The tail moves first; a replacement longer than the range would otherwise overwrite it.
        if (n != length) Copy(text + s + r, text + e, static_cast<int32_t>(length - e));
        SetLength(w, static_cast<int32_t>(n));
        Copy(text + s, replacement, r);
    }
    // Works in two passes: it records the match positions, then builds the result in one block of
    // the exact size. Answers the number of replacements.
    static int32_t ReplaceAll(W& w, const Ch* pattern, int32_t pl, const Ch* replacement, int32_t rl,
                              int32_t start) {
        if (pl <= 0) return 0;
        if (rl < 0) rl = 0;
        const int32_t length = Length(w);
        if (start < 0 || start > length) return 0;
        const Ch* text = Text(w);
        int32_t* matches = nullptr;
        int32_t k = 0;
        int32_t room = 0;
        for (int32_t at = Search(text, length, start, pattern, pl); at >= 0;
             at = Search(text, length, at + pl, pattern, pl)) {
            if (k == room) {
                // The array grows by a quarter plus 2: 2, 4, 7, 10 entries.
                room += room / 4 + 2;
                matches = static_cast<int32_t*>(ReallocMemory(matches, static_cast<size_t>(room) * sizeof(int32_t)));
            }
            matches[k++] = at;
        }
        // Without a match no array was allocated, so there is nothing to free.
        if (k == 0) return 0;
        // "a-b-c" with "-" replaced by "::" has n = 5 + 2 * (2 - 1) = 7. It is 0 when the matches
        // cover everything and the replacement is empty.
        const int64_t n = length + static_cast<int64_t>(k) * (rl - pl);
        if (n <= 0) {
            Reset(w);
        } else {
            W fresh = NewBlock(static_cast<int32_t>(n), static_cast<int32_t>(n));
            Ch* out = Text(fresh);
            int32_t from = 0;
            for (int32_t i = 0; i < k; ++i) {
                // Each round copies the gap since the last match, then the replacement; the text
                // behind the last match follows after the loop.
                Copy(out, text + from, matches[i] - from);
                out += matches[i] - from;
                Copy(out, replacement, rl);
                out += rl;
                from = matches[i] + pl;
            }
            Copy(out, text + from, length - from);
            // Released last, as the text, and perhaps the pattern or replacement, is read from the
            // old block.
            Release(w);
            w = fresh;
        }
        FreeMemory(matches);
        return k;
    }
    // Applies map to every character from the first one it changes; copies
    // nothing when none changes.
    template <class MAP>
    static void MapChars(W& w, MAP map) {
        const int32_t length = Length(w);
        const Ch* text = Text(w);
        int32_t first = 0;
        while (first < length && map(text[first]) == text[first]) ++first;
        if (first == length) return;
        MakeWritable(w);
        // Fetched again because MakeWritable may have replaced the block that text points into.
        Ch* out = Text(w);
        for (int32_t i = first; i < length; ++i) out[i] = map(out[i]);
    }
    static void TrimRight(W& w) {
        const int32_t length = Length(w);
        const Ch* text = Text(w);
        int32_t end = length;
        while (end > 0 && IsBlankChar(static_cast<unsigned>(text[end - 1]))) --end;
        if (end == length) return;
        // At least one blank was found, so the string is not empty and ends up in a writable
        // block. An all-blank string keeps that block with length 0.
        MakeWritable(w);
        SetLength(w, end);
    }
    static void TrimLeft(W& w) {
        const int32_t length = Length(w);
        const Ch* text = Text(w);
        int32_t lead = 0;
        while (lead < length && IsBlankChar(static_cast<unsigned>(text[lead]))) ++lead;
        if (lead == 0) return;
        MakeWritable(w);
        // Source and target overlap: "  ab" has lead 2, moves two characters to the front and ends
        // with length 2.
        Copy(Text(w), Text(w) + lead, length - lead);
        SetLength(w, length - lead);
    }
};

}  // namespace kvstring_detail
