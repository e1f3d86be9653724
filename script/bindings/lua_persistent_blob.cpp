// The blob of a script value: "LUAP01LE", then one encoded value. An
// encoded value is a type byte (the engine's value tag) and its body, all
// numbers little-endian:
//   00 nil; 01 boolean, one byte; 03 number, 32 bits; 04 string and 09 wide
//   string, a 32-bit count and the bytes or 16-bit units; 05 table, its
//   entries as key and value, then nil and nil; 07 value-type userdata, its
//   type name (count and bytes) and payload; FF an earlier table or
//   userdata, its 32-bit number.
// Tables and userdata are numbered from 0 as they are first met: the writer
// before the body, the reader a table after its type byte and a userdata
// after its payload, which gives the same numbers.
#include "script/bindings/lua_persistence.h"

#include "basic/date_time.h"
#include "basic/debug_logger.h"
#include "basic/geodesy.h"
#include "basic/text_convert.h"
#include "kvcore/interface/ilua.h"
#include "script/bindings/lua_value_types.h"
#include "script/engine/core/lua_object.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns script values into a byte blob and back, keeping shared and cyclic tables intact. Writing
// runs from Serialise or SerialiseRoot through WriteValue, which recurses by way of WriteTable;
// reading mirrors it from Deserialise through ReadValue and ReadTable. One context travels along
// each pass, holding the buffer, the nesting depth and the objects met so far, whose position is
// the number a back reference uses. Both directions must therefore meet objects in the same order,
// and a change to one side's layout needs the same change on the other. Failure is a false result
// handed up the recursion, with buffer and context left half changed for the outermost caller to
// drop or roll back.
const char kMagic[8] = {'L', 'U', 'A', 'P', '0', '1', 'L', 'E'};
constexpr uint8_t kBackReference = 0xFF;
// Shares the switch in ReadValue with the engine tags and the back reference byte, so its value
// must differ from each of those.
constexpr uint8_t kValueTypeUserdata = 0x07;
constexpr int32_t kMillisecondsPerDay = 86400000;

void WriteByte(LUA_BLOB_BUFFER& buffer, uint8_t byte) { buffer.Write(&byte, 1); }

// Shifting makes the layout independent of the host's byte order: 0x0102 with size 2 is stored as
// 02 01. The size may be at most 8, the length of the local array.
void WriteLe(LUA_BLOB_BUFFER& buffer, uint64_t value, size_t size) {
    uint8_t bytes[8];
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    buffer.Write(bytes, size);
}

void WriteU32(LUA_BLOB_BUFFER& buffer, uint32_t value) { WriteLe(buffer, value, 4); }

bool ReadLe(LUA_BLOB_BUFFER& buffer, uint64_t& value, size_t size) {
    uint8_t bytes[8];
    if (!buffer.Read(bytes, size)) return false;
    value = 0;
    for (size_t i = 0; i < size; ++i) value |= uint64_t{bytes[i]} << (8 * i);
    return true;
}

bool ReadU32(LUA_BLOB_BUFFER& buffer, uint32_t& value) {
    uint64_t wide = 0;
    if (!ReadLe(buffer, wide, 4)) return false;
    value = static_cast<uint32_t>(wide);
    return true;
}

// Carries the sign through the unsigned read: FF FF FF FF comes back as -1, matching the cast
// WriteValue makes for numbers.
bool ReadI32(LUA_BLOB_BUFFER& buffer, int32_t& value) {
    uint32_t bits = 0;
    if (!ReadU32(buffer, bits)) return false;
    value = static_cast<int32_t>(bits);
    return true;
}

// A count of units of `unit` bytes that the remaining bytes can hold.
bool ReadCount(LUA_BLOB_BUFFER& buffer, size_t unit, uint32_t& count) {
    int32_t signedCount = 0;
    if (!ReadI32(buffer, signedCount) || signedCount < 0) return false;
    count = static_cast<uint32_t>(signedCount);
    // Dividing the remainder avoids a product that could overflow. With 7 bytes left and 2-byte
    // units, 3 is accepted and 4 refused. Callers size their vectors from the count, so this check
    // also bounds what a damaged blob can make them allocate.
    return count <= buffer.Remaining() / unit;
}

// The remainder of a negative number is negative in C++, hence the added day and second remainder:
// -1 becomes 86399999, and 86400000 becomes 0.
int32_t IntoDay(int32_t milliseconds) {
    return ((milliseconds % kMillisecondsPerDay) + kMillisecondsPerDay) % kMillisecondsPerDay;
}

void WriteName(LUA_BLOB_BUFFER& buffer, const char* name) {
    const uint32_t length = static_cast<uint32_t>(std::strlen(name));
    WriteU32(buffer, length);
    buffer.Write(name, length);
}

// Enters a table or userdata in the writing map; false (with the reference
// written) when it was met before.
bool EnterWritten(LUA_BLOB_CONTEXT& context, const void* object) {
    const auto found = context.written.find(object);
    if (found != context.written.end()) {
        WriteByte(context.buffer, kBackReference);
        WriteU32(context.buffer, found->second);
        return false;
    }
    // The number is the count of objects entered before this one, so map and order list must grow
    // and shrink together. If the root is 0 and a nested table 1, a second mention of the nested
    // table is written as FF 01 00 00 00.
    context.written.emplace(object, static_cast<uint32_t>(context.writtenOrder.size()));
    context.writtenOrder.push_back(object);
    return true;
}

bool WriteTable(LUA_BLOB_CONTEXT& context, const LuaObject& table) {
    // Bounds the recursion between WriteValue and this method. The failing returns leave the depth
    // raised, so the context can't be used further until the depth is set back, as SerialiseRoot
    // does.
    if (++context.depth > LUA_PERSISTENCE::kMaxNesting) return false;
    for (LUA_TABLE_ITERATOR it(table); it.IsValid(); it.Next()) {
        if (!LUA_PERSISTENCE::WriteValue(context, it.GetKey()) ||
            !LUA_PERSISTENCE::WriteValue(context, it.GetValue())) {
            return false;
        }
    }
    WriteByte(context.buffer, LUA_TAG_NIL);
    WriteByte(context.buffer, LUA_TAG_NIL);
    --context.depth;
    return true;
}

bool ReadTable(LUA_BLOB_CONTEXT& context, lua_State* L, LuaObject& out) {
    if (++context.depth > LUA_PERSISTENCE::kMaxNesting) return false;
    out.SetNewTable(L, 0, 0);
    // Entered before the entries are read, so that an entry referring back to this very table
    // finds its number.
    context.read.push_back(out);
    for (;;) {
        LuaObject key;
        LuaObject value;
        if (!LUA_PERSISTENCE::ReadValue(context, L, key) || !LUA_PERSISTENCE::ReadValue(context, L, value)) {
            return false;
        }
        // A nil key is valid only as half of the closing pair; followed by any other value it
        // marks the blob as malformed.
        if (key.IsNil()) {
            if (!value.IsNil()) return false;
            break;
        }
        // An entry with a nil value is dropped, but objects inside its key were already numbered
        // while reading, so later references still fit.
        if (!value.IsNil()) out.RawSet(key, value);
    }
    --context.depth;
    return true;
}

bool ReadUserdata(LUA_BLOB_CONTEXT& context, LuaObject& out) {
    uint32_t length = 0;
    // The limit of 16 keeps the read within the name array and its last byte zero. The longest
    // name accepted below, DATETIMETYPE, has 12 characters.
    if (!ReadCount(context.buffer, 1, length) || length > 16) return false;
    char name[17] = {};
    if (!context.buffer.Read(name, length) || context.types == nullptr) return false;
    LUA_VALUE_TYPES& types = *context.types;
    const std::string text(name, length);
    uint64_t first = 0;
    uint64_t second = 0;
    if (text == "QWORD" || text == "DOUBLE" || text == "TIMESPAN") {
        if (!ReadLe(context.buffer, first, 8)) return false;
        if (text == "QWORD") {
            out = types.MakeQword(first);
        } else if (text == "DOUBLE") {
            double value = 0;
            // Copies the bit pattern instead of converting the number, the reverse of what
            // WriteUserdata does.
            std::memcpy(&value, &first, sizeof value);
            out = types.MakeDouble(value);
        } else {
            out = types.MakeTimeSpan(TIMESPAN(static_cast<int64_t>(first)));
        }
    } else if (text == "TIMETYPE" || text == "DATETYPE") {
        if (!ReadLe(context.buffer, first, 4)) return false;
        if (text == "TIMETYPE") {
            TIMETYPE time;
            // The blob can hold any 32 bits here, so the value is wrapped into 0 to 86399999
            // before a time is made of it.
            time.value = IntoDay(static_cast<int32_t>(first));
            out = types.MakeTime(time);
        } else {
            DATETYPE date;
            date.Assign(static_cast<uint32_t>(first));
            out = types.MakeDate(date);
        }
    } else if (text == "DATETIMETYPE" || text == "GCOOR") {
        if (!ReadLe(context.buffer, first, 4) || !ReadLe(context.buffer, second, 4)) return false;
        if (text == "DATETIMETYPE") {
            DATETIMETYPE stamp;
            stamp.date.Assign(static_cast<uint32_t>(first));
            stamp.time.value = IntoDay(static_cast<int32_t>(second));
            out = types.MakeDateTime(stamp);
        } else {
            // Latitude first in the blob.
            GCOOR position;
            position.latitude = static_cast<int32_t>(first);
            position.longitude = static_cast<int32_t>(second);
            out = types.GetGcoorClass()->NewGcoor(position).second;
        }
    } else {
        return false;
    }
    // Reached only after a known type was built. The payload can't contain other objects, so
    // entering it this late doesn't shift any number.
    context.read.push_back(out);
    return true;
}

// A key as a log shows it: texts and numbers as they are, other keys by
// their type's name.
std::string KeyText(const LuaObject& key) {
    switch (key.GetType()) {
        case LUA_TAG_STRING: return std::string(static_cast<const char*>(key.GetStringData()), key.GetSize());
        case LUA_TAG_WSTRING:
            return WideToUtf8N(static_cast<const char16_t*>(key.GetStringData()), static_cast<int32_t>(key.GetSize()))
                .GetText();
        case LUA_TAG_NUMBER: return std::to_string(key.GetInteger());
        default: return LuaTypeNames[key.GetType()];
    }
}

}  // namespace

LUA_BLOB_BUFFER::LUA_BLOB_BUFFER(const void* data, size_t size)
    : bytes_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

// Appends at the end whatever the read position is.
void LUA_BLOB_BUFFER::Write(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), bytes, bytes + size);
}

// All or nothing: when too few bytes remain, neither the output nor the position changes.
bool LUA_BLOB_BUFFER::Read(void* out, size_t size) {
    if (size > Remaining()) return false;
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (size != 0) std::memcpy(out, bytes_.data() + position_, size);
    position_ += size;
    return true;
}

bool LUA_PERSISTENCE::WriteValue(LUA_BLOB_CONTEXT& context, const LuaObject& value) {
    const int32_t tag = value.GetType();
    // When the object was met before, EnterWritten has already written the complete reference, so
    // nothing is left to do and the value counts as written. Identity goes by pointer: two
    // userdata holding equal numbers are both written in full.
    if ((tag == LUA_TAG_TABLE || tag == LUA_TAG_USERDATA) && !EnterWritten(context, value.GetPointer())) return true;
    LUA_BLOB_BUFFER& buffer = context.buffer;
    switch (tag) {
        case LUA_TAG_NIL: WriteByte(buffer, LUA_TAG_NIL); return true;
        case LUA_TAG_BOOLEAN:
            WriteByte(buffer, LUA_TAG_BOOLEAN);
            WriteByte(buffer, value.GetValue().value.boolean != 0 ? 1 : 0);
            return true;
        case LUA_TAG_NUMBER:
            WriteByte(buffer, LUA_TAG_NUMBER);
            WriteU32(buffer, static_cast<uint32_t>(value.GetInteger()));
            return true;
        case LUA_TAG_STRING:
            WriteByte(buffer, LUA_TAG_STRING);
            WriteU32(buffer, static_cast<uint32_t>(value.GetSize()));
            buffer.Write(value.GetStringData(), value.GetSize());
            return true;
        case LUA_TAG_WSTRING: {
            WriteByte(buffer, LUA_TAG_WSTRING);
            WriteU32(buffer, static_cast<uint32_t>(value.GetSize()));
            const char16_t* units = static_cast<const char16_t*>(value.GetStringData());
            // The size counts 16-bit units, not bytes. Going unit by unit fixes the byte order:
            // the text "A" gives 09, 01 00 00 00, 41 00.
            for (size_t i = 0; i < value.GetSize(); ++i) WriteLe(buffer, units[i], 2);
            return true;
        }
        case LUA_TAG_TABLE: WriteByte(buffer, LUA_TAG_TABLE); return WriteTable(context, value);
        case LUA_TAG_USERDATA: return WriteUserdata(context, value);
        default: return false;  // light userdata, functions, threads
    }
}

bool LUA_PERSISTENCE::WriteUserdata(LUA_BLOB_CONTEXT& context, const LuaObject& value) {
    if (context.types == nullptr) return false;
    const LUA_VALUE_TYPES& types = *context.types;
    LUA_BLOB_BUFFER& buffer = context.buffer;
    // Called only once a type has matched, so an unsupported userdata adds no bytes. A QWORD takes
    // 18 bytes: the type byte, 4 for the length, 5 for the name and 8 for the payload.
    auto head = [&buffer](const char* name) {
        WriteByte(buffer, kValueTypeUserdata);
        WriteName(buffer, name);
    };
    if (const uint64_t* qword = types.AsQword(value)) {
        head("QWORD");
        WriteLe(buffer, *qword, 8);
    } else if (const double* number = types.AsDouble(value)) {
        uint64_t bits = 0;
        std::memcpy(&bits, number, sizeof bits);
        head("DOUBLE");
        WriteLe(buffer, bits, 8);
    } else if (const TIMETYPE* time = types.AsTime(value)) {
        head("TIMETYPE");
        WriteU32(buffer, static_cast<uint32_t>(time->value));
    } else if (const DATETIMETYPE* stamp = types.AsDateTime(value)) {
        head("DATETIMETYPE");
        WriteU32(buffer, stamp->date.GetPacked());
        WriteU32(buffer, static_cast<uint32_t>(stamp->time.value));
    } else if (const DATETYPE* date = types.AsDate(value)) {
        head("DATETYPE");
        WriteU32(buffer, date->GetPacked());
    } else if (const TIMESPAN* span = types.AsTimeSpan(value)) {
        head("TIMESPAN");
        WriteLe(buffer, static_cast<uint64_t>(span->value), 8);
    } else if (const GCOOR* position = types.AsGcoor(value)) {
        head("GCOOR");
        WriteU32(buffer, static_cast<uint32_t>(position->latitude));
        WriteU32(buffer, static_cast<uint32_t>(position->longitude));
    } else {
        return false;
    }
    return true;
}

bool LUA_PERSISTENCE::ReadValue(LUA_BLOB_CONTEXT& context, lua_State* L, LuaObject& out) {
    LUA_BLOB_BUFFER& buffer = context.buffer;
    uint8_t tag = 0;
    if (!buffer.Read(&tag, 1)) return false;
    switch (tag) {
        case LUA_TAG_NIL: out.SetNil(L); return true;
        case LUA_TAG_BOOLEAN: {
            uint8_t truth = 0;
            if (!buffer.Read(&truth, 1)) return false;
            out.SetBoolean(L, truth);
            return true;
        }
        case LUA_TAG_NUMBER: {
            int32_t number = 0;
            if (!ReadI32(buffer, number)) return false;
            out.SetInteger(L, number);
            return true;
        }
        case LUA_TAG_STRING: {
            uint32_t count = 0;
            if (!ReadCount(buffer, 1, count)) return false;
            // The extra element keeps the vector nonempty when the count is zero, so there is a
            // real address to pass on.
            std::vector<char> bytes(count + 1);
            // The result can be ignored because ReadCount has checked that this many bytes remain.
            buffer.Read(bytes.data(), count);
            // The text is pushed, taken into the handle and popped, which leaves the stack as it
            // was. Passing the length preserves zero bytes within the text.
            LuaPushLString(L, bytes.data(), count);
            out.AssignSlot(LuaStackSlot::Top(L));
            LuaPop(L, 1);
            return true;
        }
        case LUA_TAG_WSTRING: {
            uint32_t count = 0;
            if (!ReadCount(buffer, 2, count)) return false;
            std::vector<char16_t> units(count + 1);
            for (uint32_t i = 0; i < count; ++i) {
                uint64_t unit = 0;
                ReadLe(buffer, unit, 2);
                units[i] = static_cast<char16_t>(unit);
            }
            LuaPushWideLString(L, units.data(), count);
            out.AssignSlot(LuaStackSlot::Top(L));
            LuaPop(L, 1);
            return true;
        }
        case LUA_TAG_TABLE: return ReadTable(context, L, out);
        case kValueTypeUserdata: return ReadUserdata(context, out);
        case kBackReference: {
            uint32_t number = 0;
            // Only objects already entered can be named: after two of them, 0 and 1 are valid and
            // 2 fails.
            if (!ReadU32(buffer, number) || number >= context.read.size()) return false;
            out = context.read[number];
            return true;
        }
        default: return false;
    }
}

bool LUA_PERSISTENCE::Serialise(LUA_VALUE_TYPES* types, const LuaObject& value, std::vector<uint8_t>& out) {
    LUA_BLOB_BUFFER buffer;
    buffer.Write(kMagic, sizeof kMagic);
    LUA_BLOB_CONTEXT context(buffer, types);
    // Stops before the output is assigned, so on failure the caller's vector keeps its former
    // content.
    if (!WriteValue(context, value)) return false;
    out = buffer.GetBytes();
    return true;
}

// Answers nil for a wrong or short header and for a malformed value, which the caller can't tell
// from a stored nil. Bytes after the first complete value are not examined.
LuaObject LUA_PERSISTENCE::Deserialise(LUA_VALUE_TYPES* types, lua_State* L, const void* data, size_t size) {
    LUA_BLOB_BUFFER buffer(data, size);
    char magic[sizeof kMagic];
    LuaObject value(L);
    if (!buffer.Read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) return value;
    LUA_BLOB_CONTEXT context(buffer, types);
    // A table may be partly filled when reading fails; setting nil keeps that fragment from being
    // returned.
    if (!ReadValue(context, L, value)) value.SetNil(L);
    return value;
}

// Differs from Serialise in dropping root entries that can't be written instead of failing as a
// whole. The choice is made per root entry: one function deep inside a nested table drops the
// entire entry holding it. If none can be written, the result is a valid blob of an empty table.
bool LUA_PERSISTENCE::SerialiseRoot(const LuaObject& table, std::vector<uint8_t>& out) {
    if (!table.IsTable()) return Serialise(host_->GetValueTypes(), table, out);
    LUA_BLOB_BUFFER buffer;
    buffer.Write(kMagic, sizeof kMagic);
    LUA_BLOB_CONTEXT context(buffer, host_->GetValueTypes());
    // The root takes number 0, so entries can refer back to it. The result needs no check, since
    // the map is still empty.
    EnterWritten(context, table.GetPointer());
    WriteByte(buffer, LUA_TAG_TABLE);
    // Counts the root as one level, as WriteTable would, so the nesting limit is the same on both
    // paths.
    context.depth = 1;
    for (LUA_TABLE_ITERATOR it(table); it.IsValid(); it.Next()) {
        // Marks the state before the entry, because a key may be written in full before its value
        // fails.
        const size_t size = buffer.GetBytes().size();
        const size_t objects = context.writtenOrder.size();
        if (WriteValue(context, it.GetKey()) && WriteValue(context, it.GetValue())) continue;
        // Leave the entry out: its bytes and the numbers it gave go.
        buffer.Truncate(size);
        // Without this, a later entry sharing one of these objects would write a reference to
        // bytes that were cut away. If 3 objects were known and the entry added numbers 3 and 4,
        // both go and the next new object gets 3 again.
        while (context.writtenOrder.size() > objects) {
            context.written.erase(context.writtenOrder.back());
            context.writtenOrder.pop_back();
        }
        // The failed write returned without lowering the depth; left as it was, the excess would
        // add up and make later entries hit the limit.
        context.depth = 1;
        LOG(lua, 2, "PERSISTENT: entry '%s' cannot be saved, skipped", KeyText(it.GetKey()).c_str());
    }
    WriteByte(buffer, LUA_TAG_NIL);
    WriteByte(buffer, LUA_TAG_NIL);
    out = buffer.GetBytes();
    return true;
}
