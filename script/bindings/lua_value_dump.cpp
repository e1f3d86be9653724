#include "script/bindings/lua_value_dump.h"

#include "script/bindings/lua_dump_writers.h"
#include "script/bindings/lua_object.h"
#include "script/engine/core/lua_char_class.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The dump flags.
constexpr uint32_t kSorted = 0x1;             // keys of the non-array part in LuaDumpKeyLess order
constexpr uint32_t kFunctions = 0x2;          // functions and userdata as marker lines
constexpr uint32_t kAddresses = 0x4;          // a table's brace carries its address
constexpr uint32_t kValueOnly = 0xF0000000u;  // the caller has written the entry's prefix
// A depth of -1: compact, larger than any maximum depth.
constexpr uint32_t kCompact = 0xFFFFFFFFu;
constexpr size_t kMaxNesting = 200;

// One dump in progress: its writer and the tables on the path being written.
struct DUMP_RUN {
    lua_State* L;
    LUA_DUMP_WRITER& writer;
    std::vector<const void*> path;
    // Path entries that are not nesting (the globals table of LuaDumpGlobals).
    size_t rootEntries = 0;
};

// The runs whose writers scripts may use now, innermost last; a state and
// its dumps stay on one thread.
std::vector<DUMP_RUN*>& ActiveRuns() {
    thread_local std::vector<DUMP_RUN*> runs;
    return runs;
}

class ACTIVE_RUN {
public:
    ACTIVE_RUN(lua_State* L, LUA_DUMP_WRITER& writer) : run_{L, writer, {}, 0} { ActiveRuns().push_back(&run_); }
    ~ACTIVE_RUN() {
        std::vector<DUMP_RUN*>& runs = ActiveRuns();
        runs.erase(std::find(runs.begin(), runs.end(), &run_));
    }
    ACTIVE_RUN(const ACTIVE_RUN&) = delete;
    ACTIVE_RUN& operator=(const ACTIVE_RUN&) = delete;
    DUMP_RUN& Get() { return run_; }

private:
    DUMP_RUN run_;
};

// A table on the path while it is written.
class PATH_ENTRY {
public:
    PATH_ENTRY(DUMP_RUN& run, const void* table, bool root) : run_(run), root_(root) {
        run_.path.push_back(table);
        if (root_) ++run_.rootEntries;
    }
    ~PATH_ENTRY() {
        run_.path.pop_back();
        if (root_) --run_.rootEntries;
    }
    PATH_ENTRY(const PATH_ENTRY&) = delete;
    PATH_ENTRY& operator=(const PATH_ENTRY&) = delete;

private:
    DUMP_RUN& run_;
    bool root_;
};

// The tables being written by all dumps of the thread: a dump started by a
// "FormattedWrite" handler nests inside the one that called the handler.
size_t Nesting() {
    size_t tables = 0;
    for (const DUMP_RUN* run : ActiveRuns()) tables += run->path.size() - run->rootEntries;
    return tables;
}

bool IsUserdata(int32_t type) { return type == LUA_TAG_USERDATA || type == LUA_TAG_LIGHTUSERDATA; }

// The run whose writer a script hands in as a (light) userdata; null for
// any other value.
DUMP_RUN* FindRun(lua_State* L, int32_t index) {
    if (!IsUserdata(LuaType(L, index))) return nullptr;
    const LuaObject target(LuaStackSlot::Make(L, index));
    const void* pointer = target.GetPointer();
    for (DUMP_RUN* run : ActiveRuns()) {
        if (static_cast<const void*>(&run->writer) == pointer) return run;
    }
    return nullptr;
}

void Indent(LUA_DUMP_WRITER& writer, uint32_t depth) {
    if (depth == kCompact) return;
    static const char tabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    for (uint32_t left = depth; left > 0;) {
        const uint32_t n = std::min<uint32_t>(left, sizeof tabs - 1);
        writer.Write(tabs, n);
        left -= n;
    }
}

// An entry's start: its indentation while lines break there, else a blank.
void IndentOrBlank(LUA_DUMP_WRITER& writer, uint32_t depth, uint32_t maxDepth) {
    if (depth < maxDepth) {
        Indent(writer, depth);
    } else {
        writer.Write(" ");
    }
}

bool IsPrintable(uint32_t c) { return c >= 0x20 && c < 0x7F; }

// The escape letter of the control characters 7 to 13, else 0.
char EscapeLetter(uint32_t c) { return c >= 7 && c <= 13 ? "abtnvfr"[c - 7] : 0; }

// LuaDumpWriteString and LuaDumpWriteWideString: between double quotes,
// with escapes; other bytes as \x and 2 hex digits, other units as \x and 4.
template <typename UNIT>
void LuaDumpWriteQuoted(LUA_DUMP_WRITER& writer, const UNIT* units, size_t count) {
    constexpr bool wide = sizeof(UNIT) > 1;
    std::string text(wide ? "L\"" : "\"");
    for (size_t i = 0; i < count; ++i) {
        const uint32_t c = wide ? static_cast<uint32_t>(units[i]) : static_cast<unsigned char>(units[i]);
        if (const char letter = EscapeLetter(c)) {
            text += '\\';
            text += letter;
        } else if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (IsPrintable(c)) {
            text += static_cast<char>(c);
        } else {
            static const char digits[] = "0123456789abcdef";
            text += "\\x";
            for (int shift = wide ? 12 : 4; shift >= 0; shift -= 4) text += digits[(c >> shift) & 0xF];
        }
    }
    text += '"';
    writer.Write(text.data(), text.size());
}

void LuaDumpWriteString(LUA_DUMP_WRITER& writer, const LuaObject& value) {
    LuaDumpWriteQuoted(writer, static_cast<const char*>(value.GetStringData()), value.GetSize());
}

void LuaDumpWriteWideString(LUA_DUMP_WRITER& writer, const LuaObject& value) {
    LuaDumpWriteQuoted(writer, static_cast<const char16_t*>(value.GetStringData()), value.GetSize());
}

// Not starting with a digit, only letters, digits and '_' (or empty).
bool IsNameKey(const char* text, size_t length) {
    if (length > 0 && LuaCharIsDigit(static_cast<unsigned char>(text[0]))) return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!LuaCharIsAlnum(c) && c != '_') return false;
    }
    return true;
}

// Numbers as [n], name strings bare, other strings as ["..."], other keys
// as nothing.
void LuaDumpWriteKey(LUA_DUMP_WRITER& writer, const LuaObject& key) {
    if (key.IsNumber()) {
        writer.Printf("[%d]", key.GetInteger());
    } else if (key.IsString()) {
        const char* text = static_cast<const char*>(key.GetStringData());
        if (IsNameKey(text, key.GetSize())) {
            writer.Write(text, key.GetSize());
            return;
        }
        writer.Write("[");
        LuaDumpWriteString(writer, key);
        writer.Write("]");
    }
}

// The rest of a marker line, after its key: " = '!!!...!!!'" and the line end.
void WriteMarker(DUMP_RUN& run, const LuaObject& value) {
    if (IsUserdata(value.GetType())) {
        run.writer.Write(" = '!!!USERDATA!!!'\r\n");
        return;
    }
    lua_State* L = run.L;
    value.Push();
    if (LuaIsHostFunction(L, -1)) {
        LuaPop(L, 1);
        run.writer.Write(" = '!!!CFUNCTION!!!'\r\n");
        return;
    }
    LuaDebugRecord record{};
    LuaGetInfo(L, ">S", &record);
    run.writer.Printf(" = '!!!FUNCTION!!! %s %d'\r\n", record.source != nullptr ? record.source : "",
                      record.lineDefined);
}

// Numbers before strings before the rest; two numbers, two strings or two
// other keys of one type by the script's '<', which raises for types
// without an order; other keys of different types keep no order.
bool LuaDumpKeyLess(lua_State* L, const LuaObject& a, const LuaObject& b) {
    auto rank = [](const LuaObject& key) { return key.IsNumber() ? 0 : key.IsString() ? 1 : 2; };
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    if (a.GetType() != b.GetType()) return false;
    a.Push();
    b.Push();
    const bool less = LuaLessThan(L, -2, -1);
    LuaPop(L, 2);
    return less;
}

// Sorts the entries by key with LuaDumpKeyLess, stably. A merge of runs
// never steps outside them whatever a script's "__lt" answers, which the
// standard sorts do not promise.
void SortByKey(lua_State* L, std::vector<std::pair<LuaObject, LuaObject>>& entries) {
    const size_t count = entries.size();
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = i;
    std::vector<size_t> merged(count);
    auto less = [&](size_t a, size_t b) { return LuaDumpKeyLess(L, entries[a].first, entries[b].first); };
    for (size_t width = 1; width < count; width *= 2) {
        for (size_t left = 0; left < count; left += 2 * width) {
            const size_t middle = std::min(left + width, count);
            const size_t right = std::min(left + 2 * width, count);
            size_t i = left, j = middle, out = left;
            while (i < middle && j < right) merged[out++] = less(order[j], order[i]) ? order[j++] : order[i++];
            while (i < middle) merged[out++] = order[i++];
            while (j < right) merged[out++] = order[j++];
        }
        order.swap(merged);
    }
    std::vector<std::pair<LuaObject, LuaObject>> sorted;
    sorted.reserve(count);
    for (size_t index : order) sorted.push_back(std::move(entries[index]));
    entries.swap(sorted);
}

int LuaDumpValue(DUMP_RUN& run, const LuaObject& key, const LuaObject& value, uint32_t flags, uint32_t depth,
                 uint32_t maxDepth);

// A "FormattedWrite" function of the value's metatable writes the value
// itself; its errors are dropped. False without one.
bool LuaDumpCustom(DUMP_RUN& run, const LuaObject& value, uint32_t depth, uint32_t flags, uint32_t maxDepth) {
    const LuaObject metatable = value.GetMetatable();
    if (!metatable.IsTable()) return false;
    const LuaObject handler = metatable.RawGetField("FormattedWrite");
    if (!handler.IsFunction()) return false;
    lua_State* L = run.L;
    const LuaObject globals = LuaObject::Globals(L);
    const std::pair<const char*, LuaHostFunction> helpers[] = {{"LuaFilePrint", &LuaFilePrint},
                                                               {"LuaFileIndent", &LuaFileIndent}};
    for (const auto& helper : helpers) {
        if (!globals.RawGetField(helper.first).IsNil()) continue;
        LuaObject name(L), function(L);
        name.SetString(L, helper.first);
        LuaPushCFunction(L, helper.second);
        function.AssignSlot(LuaStackSlot::Top(L));
        LuaPop(L, 1);
        globals.RawSet(name, function);
    }
    const int32_t top = LuaGetTop(L);
    if (!LuaCheckStack(L, 8)) return true;
    handler.Push();
    LuaPushLightUserdata(L, &run.writer);
    value.Push();
    LuaPushBoolean(L, (flags & kSorted) != 0);
    LuaPushNumber(L, static_cast<LuaNumber>(depth));
    LuaPushNumber(L, static_cast<LuaNumber>(maxDepth));
    LuaPushBoolean(L, (flags & kFunctions) != 0);
    LuaPushBoolean(L, (flags & kAddresses) != 0);
    LuaPCall(L, 7, 0, 0);
    LuaSetTop(L, top);
    return true;
}

// Writes the table's braces and entries; false when it wrote a marker or
// its handler wrote it instead (the caller then ends it like a plain value).
bool LuaDumpTable(DUMP_RUN& run, const LuaObject& table, uint32_t flags, uint32_t depth, uint32_t maxDepth) {
    LUA_DUMP_WRITER& writer = run.writer;
    const void* address = table.GetPointer();
    if (std::find(run.path.begin(), run.path.end(), address) != run.path.end()) {
        writer.Write("'!!!CYCLE!!!'");
        return false;
    }
    if (Nesting() >= kMaxNesting) {
        writer.Write("'!!!TOO DEEP!!!'");
        return false;
    }
    const PATH_ENTRY onPath(run, address, false);
    if (LuaDumpCustom(run, table, depth, flags, maxDepth)) return false;

    const uint32_t inner = depth + 1;
    const bool deep = inner >= maxDepth;
    const bool compact = depth == kCompact;
    auto separate = [&](const char* separator) {
        if (compact) return;
        writer.Write(separator);
        if (!deep) writer.Write("\r\n");
    };
    if (!compact) {
        if (!deep) {
            writer.Write("\r\n");
            Indent(writer, depth);
        }
        if (flags & kAddresses) {
            writer.Printf("{ --%8x\r\n", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)));
        } else {
            writer.Write("{");
        }
        if (!deep) writer.Write("\r\n");
    }
    const uint32_t entryFlags = flags & ~kValueOnly;
    const LuaObject none;
    // The array part: T[1], T[2], ... when both of the first two exist.
    LuaNumber count = 0;
    if (!table.RawGetIndex(1).IsNil() && !table.RawGetIndex(2).IsNil()) {
        for (LuaNumber i = 1;; ++i) {
            const LuaObject item = table.RawGetIndex(i);
            if (item.IsNil()) break;
            if (i > 1) separate(",");
            LuaDumpValue(run, none, item, entryFlags, inner, maxDepth);
            count = i;
        }
    }
    // The other entries, taken before any is written: handlers may change
    // the table.
    std::vector<std::pair<LuaObject, LuaObject>> entries;
    for (LUA_TABLE_ITERATOR it(table); it.IsValid(); it.Next()) {
        const LuaObject& key = it.GetKey();
        if (count > 0 && key.IsNumber() && key.GetInteger() >= 1 && key.GetInteger() <= count) continue;
        entries.emplace_back(key, it.GetValue());
    }
    if (flags & kSorted) SortByKey(run.L, entries);
    if (count > 0) separate(entries.empty() ? "," : ", ");
    for (const auto& entry : entries) {
        if (LuaDumpValue(run, entry.first, entry.second, entryFlags, inner, maxDepth)) separate(",");
    }
    Indent(writer, depth);
    if (depth == 0) {
        writer.Write("}");
        if (maxDepth > 1) writer.Write("\r\n\r\n");
        if (maxDepth != 0) writer.Write("\r\n");
    } else if (static_cast<int32_t>(depth) > 0) {
        writer.Write("}");
    }
    return true;
}

// Writes one entry (key nil: an array item); 1 when it wrote something.
int LuaDumpValue(DUMP_RUN& run, const LuaObject& key, const LuaObject& value, uint32_t flags, uint32_t depth,
                 uint32_t maxDepth) {
    LUA_DUMP_WRITER& writer = run.writer;
    const int32_t type = value.GetType();
    if (type == LUA_TAG_NIL) return 0;
    const bool valueOnly = (flags & kValueOnly) != 0;
    if (type == LUA_TAG_FUNCTION || (IsUserdata(type) && !valueOnly)) {
        if (!(flags & kFunctions) || key.IsNil()) return 0;
        writer.Write("-- ");
        LuaDumpWriteKey(writer, key);
        WriteMarker(run, value);
        return 1;
    }
    if (!valueOnly) {
        IndentOrBlank(writer, depth, maxDepth);
        if (!key.IsNil()) {
            LuaDumpWriteKey(writer, key);
            writer.Write(" = ");
        }
    }
    switch (type) {
        case LUA_TAG_BOOLEAN: writer.Write(value.GetValue().value.boolean ? "true" : "false"); break;
        case LUA_TAG_NUMBER: writer.Printf("%d", value.GetInteger()); break;
        case LUA_TAG_STRING: LuaDumpWriteString(writer, value); break;
        case LUA_TAG_WSTRING: LuaDumpWriteWideString(writer, value); break;
        case LUA_TAG_TABLE:
            if (LuaDumpTable(run, value, flags, depth, maxDepth)) return 1;
            break;
        default: break;  // a thread, or a userdata written as a value only
    }
    // A named dump ends its own line.
    if (!valueOnly && depth == 0 && maxDepth != 0) writer.Write("\r\n");
    return 1;
}

bool IsGlobalsTable(const LuaObject& value, const LuaObject& globals) {
    return value.IsTable() && value.GetPointer() == globals.GetPointer();
}

// Every global in `next` order (never sorted at this level), except the
// entries holding the globals table itself.
void LuaDumpGlobalsTable(DUMP_RUN& run, uint32_t flags, uint32_t maxDepth) {
    const LuaObject globals = LuaObject::Globals(run.L);
    const PATH_ENTRY onPath(run, globals.GetPointer(), true);
    std::vector<std::pair<LuaObject, LuaObject>> entries;
    for (LUA_TABLE_ITERATOR it(globals); it.IsValid(); it.Next()) entries.emplace_back(it.GetKey(), it.GetValue());
    for (const auto& entry : entries) {
        if (!IsGlobalsTable(entry.second, globals)) LuaDumpValue(run, entry.first, entry.second, flags, 0, maxDepth);
    }
}

// The writer of a target name: "@" the null writer, any other name a file;
// null when the file cannot be opened.
std::unique_ptr<LUA_DUMP_WRITER> OpenTarget(const char* name, size_t length, bool nullTarget) {
    std::unique_ptr<LUA_DUMP_WRITER> writer;
    if (nullTarget && length == 1 && name[0] == '@') {
        writer.reset(new LUA_DUMP_NULL_WRITER());
    } else {
        writer.reset(new LUA_DUMP_WRITER());
    }
    if (!writer->Open(name, length)) writer.reset();
    return writer;
}

// LuaDumpObject's form for a string key: "name = value" and a line feed,
// the name as it is.
void LuaDumpNamedValue(lua_State* L, const char* target, size_t targetLength, const LuaObject& name,
                       const LuaObject& value, uint32_t flags, uint32_t depth, uint32_t maxDepth) {
    const std::unique_ptr<LUA_DUMP_WRITER> writer = OpenTarget(target, targetLength, true);
    if (!writer) return;
    ACTIVE_RUN active(L, *writer);
    DUMP_RUN& run = active.Get();
    const int32_t type = value.GetType();
    if (type == LUA_TAG_NIL) return;
    const char* text = static_cast<const char*>(name.GetStringData());
    if (type == LUA_TAG_FUNCTION || IsUserdata(type)) {
        if (!(flags & kFunctions)) return;
        writer->Write("-- ");
        writer->Write(text, name.GetSize());
        WriteMarker(run, value);
        return;
    }
    IndentOrBlank(*writer, depth, maxDepth);
    writer->Write(text, name.GetSize());
    writer->Write(" = ");
    LuaDumpValue(run, LuaObject(), value, flags | kValueOnly, depth, maxDepth);
    writer->Write("\n");
}

bool BooleanArgument(lua_State* L, int32_t index, bool fallback) {
    return LuaType(L, index) == LUA_TAG_BOOLEAN ? LuaToBoolean(L, index) : fallback;
}

uint32_t MaxDepthArgument(lua_State* L, int32_t index) {
    return LuaType(L, index) == LUA_TAG_NUMBER ? static_cast<uint32_t>(LuaToNumber(L, index)) : kCompact;
}

// The flags of the sorted and functions arguments.
uint32_t FlagArguments(lua_State* L, int32_t sortedIndex, int32_t functionsIndex) {
    return (BooleanArgument(L, sortedIndex, true) ? kSorted : 0u) |
           (BooleanArgument(L, functionsIndex, false) ? kFunctions : 0u);
}

bool IsTargetName(lua_State* L, int32_t index) {
    const int32_t type = LuaType(L, index);
    return type == LUA_TAG_STRING || type == LUA_TAG_NUMBER;
}

}  // namespace

int LuaDumpObjectFunction(lua_State* L) {
    const uint32_t flags = FlagArguments(L, 4, 7);
    const uint32_t depth = static_cast<uint32_t>(LuaToNumber(L, 5));
    const uint32_t maxDepth = MaxDepthArgument(L, 6);
    const LuaObject key(LuaStackSlot::Make(L, 2));
    const LuaObject value(LuaStackSlot::Make(L, 3));
    if (DUMP_RUN* run = FindRun(L, 1)) {
        LuaDumpValue(*run, key, value, flags, depth, maxDepth);
        return 0;
    }
    if (!IsTargetName(L, 1)) return 0;
    size_t length = 0;
    const char* target = LuaToLString(L, 1, &length);
    if (std::string(target, length) == ":string") {
        LUA_DUMP_STRING_WRITER writer;
        {
            ACTIVE_RUN active(L, writer);
            LuaDumpValue(active.Get(), key, value, flags, depth, maxDepth);
        }
        if (writer.HasFailed()) LuaThrow(L, LUA_STATUS_MEMORY);
        if (writer.GetLength() > 0) {
            LuaPushLString(L, writer.GetText(), writer.GetLength());
        } else {
            LuaPushNil(L);
        }
        return 1;
    }
    if (key.IsString()) {
        LuaDumpNamedValue(L, target, length, key, value, flags, depth, maxDepth);
        return 0;
    }
    const std::unique_ptr<LUA_DUMP_WRITER> writer = OpenTarget(target, length, true);
    if (!writer) return 0;
    ACTIVE_RUN active(L, *writer);
    LuaDumpValue(active.Get(), key, value, flags, depth, maxDepth);
    return 0;
}

int LuaDumpGlobalsFunction(lua_State* L) {
    const uint32_t flags = FlagArguments(L, 2, 4);
    const uint32_t maxDepth = MaxDepthArgument(L, 3);
    if (DUMP_RUN* run = FindRun(L, 1)) {
        LuaDumpGlobalsTable(*run, flags, maxDepth);
        return 0;
    }
    if (!IsTargetName(L, 1)) return 0;
    size_t length = 0;
    const char* target = LuaToLString(L, 1, &length);
    const std::unique_ptr<LUA_DUMP_WRITER> writer = OpenTarget(target, length, false);
    if (!writer) return 0;
    ACTIVE_RUN active(L, *writer);
    LuaDumpGlobalsTable(active.Get(), flags, maxDepth);
    return 0;
}

int LuaFilePrint(lua_State* L) {
    DUMP_RUN* run = FindRun(L, 1);
    if (run == nullptr) return 0;
    LuaBuffer buffer;
    LuaFormatToBuffer(&buffer, L, 2);
    LuaBufferPushResult(&buffer);
    size_t length = 0;
    const char* text = LuaToLString(L, -1, &length);
    if (text != nullptr && length > 0) run->writer.Write(text, length);
    return 0;
}

int LuaFileIndent(lua_State* L) {
    DUMP_RUN* run = FindRun(L, 1);
    const LuaNumber n = LuaToNumber(L, 2);
    if (run != nullptr && n > 0) Indent(run->writer, static_cast<uint32_t>(n));
    return 0;
}
