#include "script/bindings/lua_regexp_class.h"

#include "basic/kvstring.h"
#include "basic/memory.h"
#include "basic/regex.h"
#include "basic/text_convert.h"
#include "kvcore/interface/ilua.h"

#include <memory>
#include <string>
#include <vector>

namespace {

LUA_REGEXP_CLASS* Binding(void* object) { return static_cast<LUA_REGEXP_CLASS*>(object); }

// A match record handed over by the wrapper.
struct MATCH_FREE {
    void operator()(REGEX_MATCH* match) const { FreeMemory(match); }
};
typedef std::unique_ptr<REGEX_MATCH, MATCH_FREE> MATCH_PTR;

bool IsWide(lua_State* L, int32_t index) { return LuaType(L, index) == LUA_TAG_WSTRING; }

// A copy of the wide string at the index (checked with IsWide).
WSTRING WideArgument(lua_State* L, int32_t index) {
    size_t count = 0;
    const char16_t* units = LuaToWideLString(L, index, &count);
    return WSTRING::ConstructFromChars(units, static_cast<int32_t>(count));
}

void PushWide(lua_State* L, const WSTRING& text) {
    LuaPushWideLString(L, text.GetText(), static_cast<size_t>(text.GetLength()));
}

// An optional argument that must be a number when it is given.
bool IsAbsentOrNumber(lua_State* L, int32_t index) {
    const int32_t type = LuaType(L, index);
    return type == LUA_TAG_NIL || type == LUA_NONE || type == LUA_TAG_NUMBER;
}

bool IsGiven(lua_State* L, int32_t index) { return LuaType(L, index) == LUA_TAG_NUMBER; }

// The first searched character: init is 1-based, a negative init counts
// from the end (-1 the last character), 0 is taken as 1.
int32_t StartIndex(LuaNumber init, int32_t length) {
    if (init > 0) return init - 1;
    const int64_t start = static_cast<int64_t>(length) + init;
    return init == 0 || start < 0 ? 0 : static_cast<int32_t>(start);
}

// Where the subject is cut: after the 1-based last character; a negative
// last counts from the end (-1 the last character).
int32_t EndIndex(LuaNumber last, int32_t length) {
    if (last >= 0) return last < length ? last : length;
    const int64_t end = static_cast<int64_t>(length) + last + 1;
    return end < 0 ? 0 : static_cast<int32_t>(end);
}

// The characters that end a word for replaceWord.
const char16_t kWordSeparators[] = u" ,.!?()[]";

bool IsWordSeparator(char16_t ch) {
    return std::char_traits<char16_t>::find(kWordSeparators, sizeof(kWordSeparators) / sizeof(char16_t) - 1, ch) !=
           nullptr;
}

// Replaces every whole-word occurrence of the word, compared without case,
// and goes on after the inserted replacement; answers the count. The word
// ends at its first U+0000, as the search reads it; an empty word
// replaces nothing.
int32_t ReplaceWholeWords(WSTRING& text, const WSTRING& word, const WSTRING& replacement) {
    const char16_t* w = word.GetText();
    const auto wordLength = static_cast<int32_t>(std::char_traits<char16_t>::length(w));
    if (wordLength == 0) return 0;
    int32_t count = 0;
    int32_t p = 0;
    while ((p = text.FindNoCase(w, p)) >= 0) {
        const int32_t end = p + wordLength;
        const char16_t* t = text.GetText();
        const bool whole = (p == 0 || IsWordSeparator(t[p - 1])) &&
                           (end == text.GetLength() || IsWordSeparator(t[end]));
        if (!whole) {
            p = end;
            continue;
        }
        text.ReplaceRangeWithString(p, wordLength, replacement);
        ++count;
        p += replacement.GetLength();
    }
    return count;
}

// A finalizer: deletes the object boxed in the userdata of argument 1 when
// the userdata has the metatable held as upvalue 1 (only those hold one),
// and empties the word, which makes a second call harmless.
template <typename T>
int DeleteBoxed(lua_State* L) {
    if (LuaType(L, 1) == LUA_TAG_USERDATA && LuaGetMetatable(L, 1) && LuaRawEqual(L, -1, LuaUpvalueIndex(1))) {
        T** slot = static_cast<T**>(LuaToUserdata(L, 1));
        delete *slot;
        *slot = nullptr;
    }
    LuaSetTop(L, 0);
    return 0;
}

}  // namespace

LUA_REGEXP_CLASS::LUA_REGEXP_CLASS(ILUA* host) : host_(host) {
    lua_State* L = host_->GetState();
    regexpTable_ = LuaObject::Globals(L).CreateTableField("REGEXP", 0, 8);
    AddMember(regexpTable_, "new", &LUA_REGEXP_CLASS::New);
    AddFinalizer(regexpTable_, &LUA_REGEXP_CLASS::FreeRegex);
    AddMember(regexpTable_, "find", &LUA_REGEXP_CLASS::Find);
    AddMember(regexpTable_, "gmatch", &LUA_REGEXP_CLASS::Gmatch);
    AddMember(regexpTable_, "gsub", &LUA_REGEXP_CLASS::Gsub);
    AddMember(regexpTable_, "explode", &LUA_REGEXP_CLASS::Explode);
    AddMember(regexpTable_, "replaceWord", &LUA_REGEXP_CLASS::ReplaceWord);
    LuaObject key(L);
    key.SetString(L, "__index");
    regexpTable_.RawSet(key, regexpTable_);

    iteratorMetatable_.SetNewTable(L, 0, 2);
    AddFinalizer(iteratorMetatable_, &LUA_REGEXP_CLASS::FreeMatchList);
    AddMember(iteratorMetatable_, "__call", &LUA_REGEXP_CLASS::NextMatch);
}

// The handles detach themselves; the REGEXP global stays for the objects
// still alive, whose finalizers need no binding.
LUA_REGEXP_CLASS::~LUA_REGEXP_CLASS() = default;

void LUA_REGEXP_CLASS::AddMember(const LuaObject& table, const char* name, LuaBoundFunction function) {
    const LuaBoundFunctionPair pair{this, function};
    table.SetClosureField(name, &LuaBoundFunctionTrampoline, 0, nullptr, 0, &pair, sizeof(pair));
}

void LUA_REGEXP_CLASS::AddFinalizer(const LuaObject& table, LuaHostFunction function) {
    table.Push();
    table.SetClosureField("__gc", function, 1, nullptr, 0, nullptr, 0);
}

REGEX* LUA_REGEXP_CLASS::AsRegex(lua_State* L, int32_t index) const {
    if (LuaType(L, index) != LUA_TAG_USERDATA) return nullptr;
    const LuaObject value(LuaStackSlot::Make(L, index));
    if (!LuaObject::IsUserdataWithMetatable(regexpTable_, value)) return nullptr;
    return *static_cast<REGEX**>(value.GetPointer());
}

bool LUA_REGEXP_CLASS::ReadSearchArgs(lua_State* L, SEARCH_ARGS& args, WSTRING& subject) const {
    REGEX* regex = AsRegex(L, 1);
    if (regex == nullptr || !IsWide(L, 2) || !IsAbsentOrNumber(L, 3) || !IsAbsentOrNumber(L, 4)) return false;
    // Positions count in the text the wrapper matches: without markers.
    subject = CopyWithoutMarkers(WideArgument(L, 2));
    const int32_t length = subject.GetLength();
    args.regex = regex;
    args.start = IsGiven(L, 3) ? StartIndex(LuaToNumber(L, 3), length) : 0;
    args.end = IsGiven(L, 4) ? EndIndex(LuaToNumber(L, 4), length) : length;
    LuaSetTop(L, 0);
    return true;
}

int LUA_REGEXP_CLASS::PushMatch(lua_State* L, const REGEX_MATCH& match, const char16_t* subject, int32_t length) {
    LuaPushNumber(L, match.start + 1);
    LuaPushNumber(L, match.start + match.length);
    const int32_t groups = match.groupCount < 10 ? match.groupCount : 10;
    LuaCreateTable(L, groups > 1 ? groups - 1 : 0, 1);
    for (int32_t g = 0; g < groups; ++g) {
        // Cut within the subject whatever the record says; a group that
        // did not take part is the empty text.
        int32_t start = match.groupStart[g];
        int32_t count = match.groupLength[g];
        if (start < 0 || start > length) start = length;
        if (count < 0 || count > length - start) count = length - start;
        LuaPushNumber(L, g);
        LuaPushWideLString(L, subject + start, static_cast<size_t>(count));
        LuaRawSet(L, -3);
    }
    return 3;
}

int LUA_REGEXP_CLASS::New(void* object, lua_State* L) {
    LUA_REGEXP_CLASS* self = Binding(object);
    if (!IsWide(L, 1)) return 0;
    std::unique_ptr<REGEX> regex(new REGEX());
    // A pattern that does not compile leaves an object that never matches.
    regex->Compile(WideArgument(L, 1), 0);
    LuaSetTop(L, 0);
    LuaStackSlot::PushBoxedPointer(L, regex.get(), self->regexpTable_);
    regex.release();
    return 1;
}

int LUA_REGEXP_CLASS::Find(void* object, lua_State* L) {
    SEARCH_ARGS args;
    WSTRING subject;
    if (!Binding(object)->ReadSearchArgs(L, args, subject)) return 0;
    const MATCH_PTR match(args.regex->Find(subject, args.start, args.end));
    if (match == nullptr) return 0;
    return PushMatch(L, *match, subject.GetText(), subject.GetLength());
}

int LUA_REGEXP_CLASS::Gmatch(void* object, lua_State* L) {
    LUA_REGEXP_CLASS* self = Binding(object);
    SEARCH_ARGS args;
    WSTRING subject;
    if (!self->ReadSearchArgs(L, args, subject)) return 0;
    std::unique_ptr<REGEX_MATCH_LIST> matches(args.regex->FindAll(subject, args.start, args.end));
    LuaCreateTable(L, 0, 2);
    PushWide(L, subject);
    LuaSetField(L, 1, "__string");
    // From here the userdata's finalizer owns the list.
    LuaStackSlot::PushBoxedPointer(L, matches.get(), self->iteratorMetatable_);
    matches.release();
    LuaSetField(L, 1, "__object");
    self->iteratorMetatable_.Push();
    LuaSetMetatable(L, 1);
    return 1;
}

int LUA_REGEXP_CLASS::NextMatch(void* object, lua_State* L) {
    LUA_REGEXP_CLASS* self = Binding(object);
    if (LuaType(L, 1) != LUA_TAG_TABLE) return 0;
    const LuaObject iterator(LuaStackSlot::Make(L, 1));
    if (iterator.GetMetatable().GetPointer() != self->iteratorMetatable_.GetPointer()) {
        return 0;
    }
    const LuaObject holder = iterator.RawGetField("__object");
    const LuaObject subject = iterator.RawGetField("__string");
    if (!LuaObject::IsUserdataWithMetatable(self->iteratorMetatable_, holder) ||
        subject.GetType() != LUA_TAG_WSTRING) {
        return 0;
    }
    REGEX_MATCH_LIST* matches = *static_cast<REGEX_MATCH_LIST**>(holder.GetPointer());
    if (matches == nullptr) return 0;
    const MATCH_PTR match(matches->TakeFirst());
    if (match == nullptr) return 0;
    // The handle keeps the subject alive while the texts are cut from it.
    return PushMatch(L, *match, static_cast<const char16_t*>(subject.GetStringData()),
                     static_cast<int32_t>(subject.GetSize()));
}

int LUA_REGEXP_CLASS::Gsub(void* object, lua_State* L) {
    REGEX* regex = Binding(object)->AsRegex(L, 1);
    if (regex == nullptr || !IsWide(L, 2) || !IsWide(L, 3)) return 0;
    WSTRING text = WideArgument(L, 2);
    const WSTRING replacement = WideArgument(L, 3);
    LuaSetTop(L, 0);
    const int32_t count = regex->Replace(text, replacement);
    PushWide(L, text);
    LuaPushNumber(L, count);
    return 2;
}

int LUA_REGEXP_CLASS::Explode(void* object, lua_State* L) {
    SEARCH_ARGS args;
    WSTRING subject;
    if (!Binding(object)->ReadSearchArgs(L, args, subject)) return 0;
    std::vector<WSTRING> pieces;
    const int32_t count = args.regex->SplitWithMatches(subject, pieces, args.start, args.end);
    LuaCreateTable(L, count, 0);
    for (size_t i = 0; i < pieces.size(); ++i) {
        PushWide(L, pieces[i]);
        LuaRawSetInt(L, -2, static_cast<int32_t>(i + 1));
    }
    LuaPushNumber(L, count);
    return 2;
}

int LUA_REGEXP_CLASS::ReplaceWord(void*, lua_State* L) {
    if (!IsWide(L, 1) || !IsWide(L, 2) || !IsWide(L, 3)) return 0;
    WSTRING text = WideArgument(L, 1);
    const WSTRING word = WideArgument(L, 2);
    const WSTRING replacement = WideArgument(L, 3);
    LuaSetTop(L, 0);
    const int32_t count = ReplaceWholeWords(text, word, replacement);
    PushWide(L, text);
    LuaPushNumber(L, count);
    return 2;
}

int LUA_REGEXP_CLASS::FreeRegex(lua_State* L) { return DeleteBoxed<REGEX>(L); }

int LUA_REGEXP_CLASS::FreeMatchList(lua_State* L) { return DeleteBoxed<REGEX_MATCH_LIST>(L); }
