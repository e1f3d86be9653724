/*
 * Reads a chunk one character at a time and turns it into tokens for the parser, interning names
 * and strings on the way. The state holds one character already read in current: a reader starts
 * from it and leaves there the first character it did not take. LuaLexNext hands over a held
 * look-ahead or calls LuaLexScan, which skips blanks and comments and gathers the text of names,
 * numerals and strings in one shared buffer. Strings are anchored through the current function
 * state, so one must be set before the first name or string is scanned. Errors push a message on
 * the Lua stack and throw.
 */
#include "script/engine/compiler/lua_lexer.h"

#include "basic/kvstring.h"
#include "basic/text_convert.h"
#include "script/engine/core/lua_char_class.h"
#include "script/engine/core/lua_chunk_id.h"
#include "script/engine/core/lua_error.h"
#include "script/engine/core/lua_format.h"
#include "script/engine/core/lua_memory.h"
#include "script/engine/core/lua_number_text.h"
#include "script/engine/core/lua_string_table.h"

#include <cstring>

// The index is the code minus LUA_TOKEN_AND, so the order must follow the token codes:
// LUA_TOKEN_WHILE is 278, and 278 - 257 = 21 finds "while".
const char* const LuaTokenTexts[LUA_TOKEN_EOS - LUA_TOKEN_AND + 1] = {
    "and",      "break",    "continue", "do",       "else",   "elseif", "end",       "false",   "for",
    "function", "if",       "in",       "local",    "nil",    "not",    "or",        "repeat",  "return",
    "then",     "true",     "until",    "while",    "..",     "...",    "==",        ">=",      "<=",
    "~=",       "<number>", "<name>",   "<string>", "<wstring>", "<<",  ">>",        "^^",      "<eof>",
};

namespace {

constexpr uint32_t kInitialBuffer = 32;
// Capacities double from 32, so they are powers of two: 2^30 is still below this bound and doubles
// once more, and 2^31, which still fits in uint32_t, is refused further growth.
constexpr uint32_t kMaxBuffer = 2147483646u;

bool IsLineEnd(int32_t c) { return c == '\n' || c == '\r'; }

// Doubles the capacity until needed more bytes fit. The block may move, so a pointer into the
// buffer must not be kept across a store.
void GrowBuffer(LuaLexState* ls, uint32_t needed) {
    LuaTextBuffer* b = &ls->buffer;
    while (b->length + needed > b->capacity) {
        // No token is named here, because LuaLexTokenText stores a terminator and would ask the
        // full buffer to grow again.
        if (b->capacity >= kMaxBuffer) LuaLexError(ls, "lexical element too long", LUA_TOKEN_NONE);
        const uint32_t capacity = b->capacity == 0 ? kInitialBuffer : b->capacity * 2;
        b->data = static_cast<char*>(LuaMemRealloc(ls->L, b->data, b->capacity, capacity));
        b->capacity = capacity;
    }
}

// Stores one byte: a character above 255 keeps its low 8 bits.
void Save(LuaLexState* ls, int32_t c) {
    if (ls->buffer.length + 1 > ls->buffer.capacity) GrowBuffer(ls, 1);
    ls->buffer.data[ls->buffer.length++] = static_cast<char>(c);
}

// Stores one 16-bit unit.
void SaveUnit(LuaLexState* ls, int32_t unit) {
    if (ls->buffer.length + 2 > ls->buffer.capacity) GrowBuffer(ls, 2);
    const char16_t u = static_cast<char16_t>(unit);
    // The unit is copied in the machine's own byte order, which lets the finished buffer be read
    // back as an array of char16_t.
    std::memcpy(ls->buffer.data + ls->buffer.length, &u, 2);
    ls->buffer.length += 2;
}

void SaveAndNext(LuaLexState* ls) {
    Save(ls, ls->current);
    LuaLexReadChar(ls);
}

bool CheckNext(LuaLexState* ls, int32_t c) {
    if (ls->current != c) return false;
    SaveAndNext(ls);
    return true;
}

// A line end of any of the four forms; counts the line.
void IncrementLine(LuaLexState* ls) {
    // Remembering the first character makes "\r\n" or "\n\r" one line end, while "\n\n" counts as
    // two, because the second equals the first.
    const int32_t first = ls->current;
    LuaLexReadChar(ls);
    if (IsLineEnd(ls->current) && ls->current != first) LuaLexReadChar(ls);
    if (++ls->lineNumber >= 2147483645) LuaLexSyntaxError(ls, "chunk has too many lines");
}

// Raises message near the characters of a wide literal read so far, shown
// as UTF-8.
[[noreturn]] void WideLiteralError(LuaLexState* ls, const char* message) {
    char id[LUA_SYNTAX_CHUNK_ID_SIZE];
    LuaChunkId(id, ls->source->Bytes(), sizeof(id));
    const char* located = LuaPushFormattedRaw(ls->L, "%s:%d: %s", id, ls->lineNumber, message);
    // The buffer starts at the opening quote. The L before it was read but not stored, so the
    // format below puts it back. Its length is in bytes, hence the division by two.
    const CSTRING near = WideToUtf8N(reinterpret_cast<const char16_t*>(ls->buffer.data),
                                     static_cast<int32_t>(ls->buffer.length / 2));
    LuaPushFormattedRaw(ls->L, "%s near 'L%s'", located, near.GetText());
    LuaThrow(ls->L, LUA_STATUS_SYNTAX);
}

// '[' followed by n '=' and another bracket of the same kind gives n; a
// lone bracket -1; '=' characters without the second bracket less than -1.
int32_t SkipSeparator(LuaLexState* ls) {
    int32_t count = 0;
    const int32_t bracket = ls->current;
    SaveAndNext(ls);
    while (ls->current == '=') {
        SaveAndNext(ls);
        ++count;
    }
    // The second bracket is left in current and is not stored. "[[" gives 0, "[==[" gives 2, "[x"
    // gives -1 and "[=x" gives -2.
    return ls->current == bracket ? count : -count - 1;
}

// The simple escapes; -1 for any other character.
int32_t SimpleEscape(int32_t c) {
    switch (c) {
        case 'a': return 7;
        case 'b': return 8;
        case 'f': return 12;
        case 'n': return 10;
        case 'r': return 13;
        case 't': return 9;
        case 'v': return 11;
        default: return -1;
    }
}

// The escape after a backslash, current at the character after it.
// Answers the stored value, or -1 when nothing is to be stored (handled
// here or the end of input).
template <bool Wide>
int32_t ReadEscape(LuaLexState* ls) {
    const int32_t simple = SimpleEscape(ls->current);
    if (simple >= 0) {
        LuaLexReadChar(ls);
        return simple;
    }
    switch (ls->current) {
        case 'x': {
            // No digit leaves the value 0 and the character unread.
            LuaLexReadChar(ls);
            int32_t value = 0;
            // "\x414" in an 8-bit string takes two digits, giving 65, and leaves the last '4' as
            // an ordinary character. A wide literal takes up to four digits for one unit.
            for (int i = 0; i < (Wide ? 4 : 2) && LuaCharIsHexDigit(ls->current); ++i) {
                value = value * 16 + LuaHexDigitValue(ls->current);
                LuaLexReadChar(ls);
            }
            return value;
        }
        case '\n':
        case '\r':
            IncrementLine(ls);
            // IncrementLine has already read past the line end, so a backslash before "\r\n"
            // stores a single '\n'.
            return '\n';
        case LUA_END_OF_STREAM:
            return -1;  // unfinished; the caller's loop reports it
        default: {
            if (!LuaCharIsDigit(ls->current)) {
                // Any other character stands for itself. An escaped quote is consumed here, so the
                // caller's loop does not take it for the end of the string.
                const int32_t c = ls->current;
                LuaLexReadChar(ls);
                return c;
            }
            int32_t value = 0;
            int i = 0;
            // At most three digits are taken: "\0651" is 65 followed by the character '1'. "\300"
            // reaches 300 and is refused, in wide literals too.
            do {
                value = 10 * value + (ls->current - '0');
                LuaLexReadChar(ls);
            } while (++i < 3 && LuaCharIsDigit(ls->current));
            if (value > 255) {
                // The buffer of a wide literal holds 16-bit units, which the ordinary error path
                // would print as bytes.
                if (Wide) WideLiteralError(ls, "escape sequence too large");
                LuaLexError(ls, "escape sequence too large", LUA_TOKEN_STRING);
            }
            return value;
        }
    }
}

}  // namespace

LuaLexState::~LuaLexState() {
    // The constructor sets no L. Testing data first keeps a state that never received input from
    // using it.
    if (buffer.data != nullptr) LuaMemRealloc(L, buffer.data, buffer.capacity, 0);
}

void LuaLexReadChar(LuaLexState* ls) {
    LuaChunkStream* stream = ls->stream;
    int32_t c = LuaStreamGetByte(stream);
    if (stream->wide != 0 && c != LUA_END_OF_STREAM) {
        const int32_t high = LuaStreamGetByte(stream);
        // In 16-bit input the bytes 0x41 0x04 give 0x0441. An odd last byte is half a unit and
        // counts as the end of the input.
        c = high == LUA_END_OF_STREAM ? LUA_END_OF_STREAM : c | (high << 8);
    }
    ls->current = c;
}

void LuaLexSetInput(lua_State* L, LuaLexState* ls, LuaChunkStream* stream, LuaString* source, int32_t firstLine) {
    ls->decimalPoint = '.';
    ls->L = L;
    ls->token.code = LUA_TOKEN_EOS;
    ls->token.value.string = nullptr;
    ls->lookahead.code = LUA_TOKEN_EOS;
    ls->lookahead.value.string = nullptr;
    ls->stream = stream;
    // LuaParseOpenFunction fills this in. It must do so before the first LuaLexNext, since
    // LuaLexNewString goes through it.
    ls->funcState = nullptr;
    ls->lineNumber = firstLine;
    ls->lastLine = firstLine;
    ls->source = source;
    // The allocator is told the old size as well, so capacity must match the block at each resize.
    // On a fresh state that is null and 0.
    ls->buffer.data = static_cast<char*>(LuaMemRealloc(L, ls->buffer.data, ls->buffer.capacity, kInitialBuffer));
    ls->buffer.capacity = kInitialBuffer;
    ls->buffer.length = 0;
    // Primes current, since the scan looks at it before it reads anything.
    LuaLexReadChar(ls);
}

void LuaLexNext(LuaLexState* ls) {
    // Taken before the scan moves on. CallArguments compares it with lineNumber to notice a '('
    // that starts a new line.
    ls->lastLine = ls->lineNumber;
    // LUA_TOKEN_EOS doubles as "none held". A look-ahead that met the end is simply scanned again,
    // and the end is found again because current stays there.
    if (ls->lookahead.code != LUA_TOKEN_EOS) {
        ls->token = ls->lookahead;
        ls->lookahead.code = LUA_TOKEN_EOS;
    } else {
        ls->token.code = LuaLexScan(ls, &ls->token.value);
    }
}

// There is room for one token, so a second call before LuaLexNext would overwrite it. The scan
// also resets the shared buffer, which then holds the text of the look-ahead and no longer that of
// the current token.
void LuaLexLookahead(LuaLexState* ls) { ls->lookahead.code = LuaLexScan(ls, &ls->lookahead.value); }

bool LuaLexTestNext(LuaLexState* ls, int32_t code) {
    if (ls->token.code != code) return false;
    LuaLexNext(ls);
    return true;
}

// Loops over blanks and comments until a token is complete, then returns with current just behind
// it. *value is written for names, numbers and strings; keywords and symbols leave it alone.
int32_t LuaLexScan(LuaLexState* ls, LuaTokenValue* value) {
    ls->buffer.length = 0;
    for (;;) {
        switch (ls->current) {
            case '\n':
            case '\r':
                IncrementLine(ls);
                continue;
            case '-': {
                LuaLexReadChar(ls);
                if (ls->current != '-') return '-';
                LuaLexReadChar(ls);
                if (ls->current == '[') {
                    // "--[[" and "--[=[" open a long comment. "--[x" and "--[=x" give a negative
                    // level and run to the end of the line like any short comment. The characters
                    // stored while looking are dropped in both cases.
                    const int32_t level = SkipSeparator(ls);
                    ls->buffer.length = 0;
                    if (level >= 0) {
                        LuaLexReadLongString(ls, nullptr, level);
                        ls->buffer.length = 0;
                        continue;
                    }
                }
                while (!IsLineEnd(ls->current) && ls->current != LUA_END_OF_STREAM) LuaLexReadChar(ls);
                continue;
            }
            case '[': {
                const int32_t level = SkipSeparator(ls);
                if (level >= 0) {
                    LuaLexReadLongString(ls, value, level);
                    return LUA_TOKEN_STRING;
                }
                // A lone '[' begins an index or a keyed field. After "[=" neither is possible, so
                // that is an error.
                if (level == -1) return '[';
                LuaLexError(ls, "invalid long string delimiter", LUA_TOKEN_STRING);
            }
            case '=':
                LuaLexReadChar(ls);
                if (ls->current != '=') return '=';
                LuaLexReadChar(ls);
                return LUA_TOKEN_EQ;
            case '<':
                LuaLexReadChar(ls);
                if (ls->current == '<') {
                    LuaLexReadChar(ls);
                    return LUA_TOKEN_SHL;
                }
                if (ls->current != '=') return '<';
                LuaLexReadChar(ls);
                return LUA_TOKEN_LE;
            case '>':
                LuaLexReadChar(ls);
                if (ls->current == '>') {
                    LuaLexReadChar(ls);
                    return LUA_TOKEN_SHR;
                }
                if (ls->current != '=') return '>';
                LuaLexReadChar(ls);
                return LUA_TOKEN_GE;
            case '^':
                LuaLexReadChar(ls);
                if (ls->current != '^') return '^';
                LuaLexReadChar(ls);
                return LUA_TOKEN_BXOR;
            case '~':
                LuaLexReadChar(ls);
                if (ls->current != '=') return '~';
                LuaLexReadChar(ls);
                return LUA_TOKEN_NE;
            case '"':
            case '\'':
                LuaLexReadString(ls, ls->current, value);
                return LUA_TOKEN_STRING;
            case '.':
                // The dot is stored before its meaning is known, because in ".5" it is the first
                // character of the numeral. The non-empty buffer then tells LuaLexReadNumber not
                // to look for "0x".
                SaveAndNext(ls);
                if (CheckNext(ls, '.')) return CheckNext(ls, '.') ? LUA_TOKEN_DOTS : LUA_TOKEN_CONCAT;
                if (!LuaCharIsDigit(ls->current)) return '.';
                LuaLexReadNumber(ls, value);
                return LUA_TOKEN_NUMBER;
            case LUA_END_OF_STREAM:
                return LUA_TOKEN_EOS;
            default:
                break;
        }
        const int32_t c = ls->current;
        // A larger unit must not be returned as its own code: 257, for one, would read as
        // LUA_TOKEN_AND.
        if (c > 255) LuaLexError(ls, "invalid wide char", LUA_TOKEN_NONE);
        if (LuaCharIsSpace(c)) {
            LuaLexReadChar(ls);
            continue;
        }
        if (LuaCharIsDigit(c)) {
            LuaLexReadNumber(ls, value);
            return LUA_TOKEN_NUMBER;
        }
        if (LuaCharIsAlpha(c) || c == '_') {
            if (c == 'L') {
                // A character cannot be put back, so 'L' is held unstored until the next one shows
                // whether it is a prefix or the start of a name such as Lx.
                LuaLexReadChar(ls);
                if (ls->current == '"' || ls->current == '\'') {
                    LuaLexReadWideString(ls, ls->current, value);
                    return LUA_TOKEN_WSTRING;
                }
                Save(ls, 'L');
            } else {
                SaveAndNext(ls);
            }
            // A unit above 255 is no letter or digit: it ends the name.
            while (LuaCharIsAlnum(ls->current) || ls->current == '_') SaveAndNext(ls);
            LuaString* name = LuaLexNewString(ls, ls->buffer.data, ls->buffer.length);
            // Keywords are interned strings with reserved counted from 1 in the order of the token
            // codes: 1 gives LUA_TOKEN_AND and 22 gives 278, LUA_TOKEN_WHILE.
            if (name->reserved > 0) return name->reserved - 1 + LUA_TOKEN_AND;
            value->string = name;
            return LUA_TOKEN_NAME;
        }
        LuaLexReadChar(ls);
        return c;
    }
}

// Takes whatever could belong to a numeral and leaves the verdict to the conversion: "3..2" and
// "12ab" are each read whole, not split into several tokens.
void LuaLexReadNumber(LuaLexState* ls, LuaTokenValue* value) {
    if (ls->buffer.length == 0 && ls->current == '0') {
        SaveAndNext(ls);
        if (ls->current == 'x') {
            // Hexadecimal: at most eight digits, in 32 bits; a ninth starts
            // the next token, and no digit at all leaves 0 and the
            // character unread.
            LuaLexReadChar(ls);
            // Unsigned, so that eight digits up to 0xFFFFFFFF fit without overflow. "0x1F" gives 1
            // * 16 + 15 = 31.
            uint32_t number = 0;
            for (int i = 0; i < 8 && LuaCharIsHexDigit(ls->current); ++i) {
                number = number * 16 + static_cast<uint32_t>(LuaHexDigitValue(ls->current));
                LuaLexReadChar(ls);
            }
            value->number = static_cast<LuaNumber>(number);
            return;
        }
    }
    while (LuaCharIsDigit(ls->current) || ls->current == '.') SaveAndNext(ls);
    if (CheckNext(ls, 'E') || CheckNext(ls, 'e')) {
        // A sign belongs to the numeral only right after the exponent letter: "1e-5" is one token,
        // while "1-5" is three.
        if (!CheckNext(ls, '+')) CheckNext(ls, '-');
    }
    while (LuaCharIsAlnum(ls->current) || ls->current == '_') SaveAndNext(ls);
    // LuaTextToNumber receives no length, so the text must end in a zero byte.
    Save(ls, '\0');
    LuaNumber number;
    if (!LuaTextToNumber(ls->buffer.data, &number)) LuaLexError(ls, "malformed number", LUA_TOKEN_NUMBER);
    value->number = number;
}

void LuaLexReadString(LuaLexState* ls, int32_t quote, LuaTokenValue* value) {
    SaveAndNext(ls);  // the opening quote stays in the buffer
    while (ls->current != quote) {
        switch (ls->current) {
            case LUA_END_OF_STREAM:
                // The end of the chunk is shown as '<eof>'. A line end instead shows the string as
                // read so far, opening quote included.
                LuaLexError(ls, "unfinished string", LUA_TOKEN_EOS);
            case '\n':
            case '\r':
                LuaLexError(ls, "unfinished string", LUA_TOKEN_STRING);
            case '\\': {
                LuaLexReadChar(ls);
                const int32_t c = ReadEscape<false>(ls);
                if (c >= 0) Save(ls, c);
                break;
            }
            default:
                SaveAndNext(ls);
                break;
        }
    }
    SaveAndNext(ls);
    // The buffer holds both quotes: for "ab" it is 4 bytes long, and the value starts at 1 and has
    // 4 - 2 = 2 bytes.
    value->string = LuaLexNewString(ls, ls->buffer.data + 1, ls->buffer.length - 2);
}

void LuaLexReadWideString(LuaLexState* ls, int32_t quote, LuaTokenValue* value) {
    SaveUnit(ls, ls->current);  // the opening quote
    LuaLexReadChar(ls);
    while (ls->current != quote) {
        switch (ls->current) {
            case LUA_END_OF_STREAM:
                LuaLexError(ls, "unfinished string", LUA_TOKEN_EOS);
            case '\n':
            case '\r':
                WideLiteralError(ls, "unfinished string");
            case '\\': {
                LuaLexReadChar(ls);
                const int32_t c = ReadEscape<true>(ls);
                if (c >= 0) SaveUnit(ls, c);
                break;
            }
            default:
                SaveUnit(ls, ls->current);
                LuaLexReadChar(ls);
                break;
        }
    }
    SaveUnit(ls, ls->current);
    LuaLexReadChar(ls);
    // The block comes from the allocator, so it is aligned for 16-bit units.
    const char16_t* units = reinterpret_cast<const char16_t*>(ls->buffer.data);
    // The count is in units: L"ab" fills 8 bytes with its quotes, and 8 / 2 - 2 = 2.
    value->wideString = LuaLexNewWideString(ls, units + 1, ls->buffer.length / 2 - 2);
}

// Entered with the first bracket and the '=' characters already in the buffer and the second
// bracket in current.
void LuaLexReadLongString(LuaLexState* ls, LuaTokenValue* value, int32_t level) {
    SaveAndNext(ls);  // the second bracket
    if (IsLineEnd(ls->current)) IncrementLine(ls);  // a first line end is dropped
    for (;;) {
        switch (ls->current) {
            case LUA_END_OF_STREAM:
                LuaLexError(ls, value != nullptr ? "unfinished long string" : "unfinished long comment",
                            LUA_TOKEN_EOS);
            case ']':
                // A separator of another level stays in the buffer as text, and the bracket that
                // stopped it is tried again. In "[=[a]]=]" the first ']' gives level 0, the second
                // gives 1 and closes, so the value is "a]".
                if (SkipSeparator(ls) == level) {
                    SaveAndNext(ls);  // the second closing bracket
                    if (value != nullptr) {
                        // One opening or closing delimiter: two brackets and level '=' characters.
                        const uint32_t frame = 2 + static_cast<uint32_t>(level);
                        value->string = LuaLexNewString(ls, ls->buffer.data + frame, ls->buffer.length - 2 * frame);
                    }
                    return;
                }
                break;
            case '\n':
            case '\r':
                // Whatever its form in the source, a line end is stored as one '\n'.
                Save(ls, '\n');
                IncrementLine(ls);
                // Comments keep no text, but SkipSeparator still stores what it passes; this drops
                // it line by line.
                if (value == nullptr) ls->buffer.length = 0;
                break;
            default:
                if (value != nullptr) {
                    SaveAndNext(ls);
                } else {
                    LuaLexReadChar(ls);
                }
                break;
        }
    }
}

// The string becomes a key of a table that LuaParseOpenFunction keeps on the Lua stack, which
// holds it against the collector while the function is compiled.
LuaString* LuaLexNewString(LuaLexState* ls, const char* bytes, size_t length) {
    LuaString* s = LuaInternString(ls->L, bytes, length);
    LuaValue* slot = LuaTableSetString(ls->L, ls->funcState->constantIndex, s);
    // A slot that is already set may hold the index of the constant, so only a new one gets the
    // placeholder.
    if (LuaIsNil(slot)) LuaSetBoolean(slot, true);
    return s;
}

LuaWideString* LuaLexNewWideString(LuaLexState* ls, const char16_t* units, size_t length) {
    LuaWideString* s = LuaInternWideString(ls->L, units, length);
    LuaValue* slot = LuaTableSetWideString(ls->L, ls->funcState->constantIndex, s);
    if (LuaIsNil(slot)) LuaSetBoolean(slot, true);
    return s;
}

// Needed when a function closes: the token after its 'end' was scanned while the inner function
// was current, so it is anchored in a table that is about to be popped.
void LuaLexAnchorToken(LuaLexState* ls) {
    if (ls->token.code == LUA_TOKEN_NAME || ls->token.code == LUA_TOKEN_STRING) {
        const LuaString* s = ls->token.value.string;
        LuaLexNewString(ls, s->Bytes(), s->length);
    }
}

const char* LuaLexTokenText(LuaLexState* ls, int32_t code) {
    switch (code) {
        case LUA_TOKEN_NAME:
        case LUA_TOKEN_STRING:
        case LUA_TOKEN_NUMBER:
            // Ends the text for printing, then takes the terminator out of the length again so
            // that the buffer's contents count as before.
            Save(ls, '\0');
            --ls->buffer.length;
            return ls->buffer.data;
        default:
            return LuaLexTokenName(ls, code);
    }
}

const char* LuaLexTokenName(LuaLexState* ls, int32_t code) {
    if (code < LUA_TOKEN_AND) {
        // Control characters would not show in a message, so code 7 is printed as "char(7)".
        if (LuaCharIsControl(code)) return LuaPushFormattedRaw(ls->L, "char(%d)", code);
        return LuaPushFormattedRaw(ls->L, "%c", code);
    }
    return LuaTokenTexts[code - LUA_TOKEN_AND];
}

void LuaLexError(LuaLexState* ls, const char* message, int32_t token) {
    char id[LUA_SYNTAX_CHUNK_ID_SIZE];
    LuaChunkId(id, ls->source->Bytes(), sizeof(id));
    const char* located = LuaPushFormattedRaw(ls->L, "%s:%d: %s", id, ls->lineNumber, message);
    if (token != LUA_TOKEN_NONE) {
        LuaPushFormattedRaw(ls->L, "%s near '%s'", located, LuaLexTokenText(ls, token));
    }
    LuaThrow(ls->L, LUA_STATUS_SYNTAX);
}

void LuaLexSyntaxError(LuaLexState* ls, const char* message) { LuaLexError(ls, message, ls->token.code); }
