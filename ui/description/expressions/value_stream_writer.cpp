/*
 * Encodes VARIANT values as a tag byte followed by a payload, and keeps the table by which a
 * pointer held in a VARIANT is recognised as a live stream. WriteValue picks the encoding by type;
 * lists and objects call back into it for their items. WriteObject tries the object's own
 * serialize method, then its variable value, then its container contents, and otherwise writes a
 * handle. The modes change how atoms, wide texts and objects are written, so the reading side has
 * to be set up to match.
 */
#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/dynamic_object.h"
#include "basic/kvstring.h"
#include "basic/text_types.h"
#include "basic/value_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "kvcore/interface/isysmodel.h"
#include "ui/description/expressions/builtin_functions.h"
#include "ui/description/expressions/value_stream.h"

#include <cstring>
#include <unordered_map>

namespace {

// Live streams by address: true for writers, false for readers. A pointer
// value is trusted as a stream only when it is listed here.
std::unordered_map<const void*, bool>& LiveStreams() {
    // Each thread has its own table, so a stream has to be created, looked up and destroyed on one
    // thread.
    thread_local std::unordered_map<const void*, bool> streams;
    return streams;
}

// The value of a variable object (a VAR, kind 3), or null for others.
const VARIANT* VariableValue(DYNAMIC_OBJECT* object) {
    if (object->GetKind() != 3) return nullptr;
    auto* variable = dynamic_cast<VALUE_OBJECT*>(object);
    return variable ? &variable->GetValue() : nullptr;
}

}  // namespace

void RegisterValueStreamReader(const void* reader, bool live) {
    if (live) {
        LiveStreams()[reader] = false;
    } else {
        LiveStreams().erase(reader);
    }
}

VALUE_STREAM_WRITER::VALUE_STREAM_WRITER(const VALUE_STREAM_WRITER_MODES& modes, VALUE_STREAM_REGISTRY* registry)
    : modes_(modes), registry_(registry) {
    LiveStreams()[this] = true;
}

// An address left in the table could match a later object at the same place, which would then be
// taken for a writer.
VALUE_STREAM_WRITER::~VALUE_STREAM_WRITER() { LiveStreams().erase(this); }

// The result is 0 for a live writer, -2 for a live reader and -7 for anything else. The pointer is
// only compared as an address and not dereferenced, so a stale one can be asked about.
VALUE_STREAM_WRITER* VALUE_STREAM_WRITER::FromPointerValue(const VARIANT& value, int32_t& result) {
    result = -7;
    if (value.GetType() != VT_RAW_POINTER || value.GetPayload() == 0) return nullptr;
    const void* pointer = reinterpret_cast<const void*>(value.GetPayload());
    const auto found = LiveStreams().find(pointer);
    if (found == LiveStreams().end()) return nullptr;
    if (!found->second) {
        result = -2;
        return nullptr;
    }
    result = 0;
    return static_cast<VALUE_STREAM_WRITER*>(const_cast<void*>(pointer));
}

VALUE_STREAM_WRITER* VALUE_STREAM_WRITER::FromCallArgument(const CALL_ARGS& frame, int32_t& result) {
    result = -7;
    if (frame.stack == nullptr || frame.count < 1 || frame.first < 0 || frame.first >= frame.stack->GetCount()) {
        return nullptr;
    }
    return FromPointerValue(frame.GetArg(0), result);
}

void VALUE_STREAM_WRITER::WriteNarrowText(BIT_STREAM& stream, const char* text, size_t length) {
    // Stops at length or at the first 0, whichever comes first: "ab", 0, "cd" with length 5 is
    // written as "ab" and one terminator. A null text writes the terminator alone.
    size_t used = 0;
    if (text) {
        while (used < length && text[used] != 0) ++used;
        stream.WriteBytes(text, used);
    }
    stream.WriteBits(0, 8);
}

// With atomsById the id goes out unchanged and the mark picks the tag. Otherwise the mark is not
// written, named atoms travel by name and number atoms by their number.
void VALUE_STREAM_WRITER::WriteAtom(uint32_t atom, bool marked) {
    if (modes_.atomsById) {
        stream_.WriteBits(marked ? VST_MARKED_ATOM : VST_NUMBER_ATOM, 8);
        stream_.WriteBits(atom, 32);
    } else if (atom < ATOM_TABLE::FIRST_NUMBER_ID || atom > ATOM_TABLE::LAST_NUMBER_ID) {
        stream_.WriteBits(VST_NAMED_ATOM, 8);
        stream_.WriteCString(GetGlobalAtomTable()->GetName(atom));
    } else {
        stream_.WriteBits(VST_NUMBER_ATOM, 8);
        // Unsigned wrap carries negative numbers: an atom one below NUMBER_BIAS goes out as
        // 0xFFFFFFFF, which the reader casts to -1.
        stream_.WriteBits(atom - ATOM_TABLE::NUMBER_BIAS, 32);
    }
}

void VALUE_STREAM_WRITER::WriteByteBlock(const uint8_t* bytes, size_t count) {
    stream_.WriteBits(VST_BYTE_BLOCK, 8);
    uint64_t length = count;
    // Seven bits per byte, lowest first, with 0x80 on all but the last: 300 becomes 0xAC 0x02. The
    // loop runs at least once, so an empty block still writes a length byte of 0.
    do {
        const uint32_t group = static_cast<uint32_t>(length & 0x7F);
        length >>= 7;
        stream_.WriteBits(group | (length ? 0x80u : 0u), 8);
    } while (length);
    if (count > 0) stream_.WriteBytes(bytes, count);
}

void VALUE_STREAM_WRITER::WriteHandle(uint8_t tag, const void* item) {
    stream_.WriteBits(tag, 8);
    // Without a registry the handle is 0; the four bytes are written all the same, since the
    // reader consumes them after the tag.
    stream_.WriteBits(registry_ ? registry_->HandleOf(item) : 0, 32);
}

void VALUE_STREAM_WRITER::WriteList(uint8_t tag, const VARIANT& value) {
    const VARIANT_LIST* list = value.GetList();
    const uint32_t count = list ? list->count : 0;
    stream_.WriteBits(tag, 8);
    stream_.WriteBits(count, 32);
    for (uint32_t i = 0; i < count; ++i) WriteValue(list->GetItems()[i]);
}

// The root model travels as a bare tag, which the reader resolves to the root model on its own
// side. Any other model is replaced by its current value, so what is read back is a snapshot with
// no link to the model.
void VALUE_STREAM_WRITER::WriteModel(const VARIANT& value) {
    IMODEL* model = reinterpret_cast<IMODEL*>(value.GetPayload());
    ISYSMODEL* registry = GetSysModel();
    if (model && registry && registry->GetRootModel() == model) {
        stream_.WriteBits(VST_SHARED_MODEL, 8);
        return;
    }
    VARIANT current;
    if (model) current.LoadFromValue(model, false);
    // A model whose loaded value is that same model would send WriteValue back here without end,
    // so it is written as a placeholder.
    if (!model || (current.GetType() == VT_MODEL && current.GetPayload() == value.GetPayload())) {
        WriteHandle(modes_.skippablePointers ? VST_SKIPPABLE : VST_UNSTORABLE, model);
    } else {
        WriteValue(current);
    }
    current.Clear();
}

void VALUE_STREAM_WRITER::WriteBuiltin(const VARIANT& value) {
    const auto* function = reinterpret_cast<const BUILTIN_FUNCTION*>(value.GetPayload());
    const BUILTIN_TABLE& table = BuildBuiltinFunctionTable();
    uint32_t atom = 0;
    // Functions are matched by address, but the stream carries the atom or its name, because an
    // address means nothing to another process. A null or unlisted function keeps atom 0.
    for (int32_t i = 0; i < table.GetCount() && function; ++i) {
        if (table.Get(i) == function) {
            atom = table.GetAtom(i);
            break;
        }
    }
    stream_.WriteBits(VST_BUILTIN, 8);
    if (modes_.atomsById) {
        stream_.WriteBits(atom, 32);
    } else {
        stream_.WriteCString(atom ? GetGlobalAtomTable()->GetName(atom) : "");
    }
}

// False means the value is not represented: member references and objects without an iterator
// leave a placeholder, and an unlisted type writes nothing.
bool VALUE_STREAM_WRITER::WriteValue(const VARIANT& value) {
    const uintptr_t payload = value.GetPayload();
    switch (value.GetType()) {
    case VT_NIL:
        stream_.WriteBits(VST_NIL, 8);
        return true;
    case VT_INT:
        stream_.WriteBits(VST_INT, 8);
        stream_.WriteBits(static_cast<uint32_t>(value.GetInt()), 32);
        return true;
    case VT_INT64: {
        const uint64_t bits = static_cast<uint64_t>(value.AsInt64());
        stream_.WriteBits(VST_INT64, 8);
        stream_.WriteBits(static_cast<uint32_t>(bits), 32);
        stream_.WriteBits(static_cast<uint32_t>(bits >> 32), 32);
        return true;
    }
    case VT_TEXT:
        stream_.WriteBits(VST_TEXT, 8);
        stream_.WriteCString(value.GetText());
        return true;
    case VT_WTEXT: {
        stream_.WriteBits(VST_WTEXT, 8);
        const char16_t* text = value.GetWText();
        if (modes_.utf8Texts) {
            const CSTRING utf8 = WideToUtf8(text ? text : u"");
            stream_.WriteCString(utf8.GetText());
        } else {
            for (const char16_t* unit = text; unit && *unit; ++unit) stream_.WriteBits(*unit, 16);
            stream_.WriteBits(0, 16);
        }
        return true;
    }
    case VT_DOUBLE: {
        const double number = value.AsDouble();
        uint64_t bits = 0;
        std::memcpy(&bits, &number, sizeof bits);
        stream_.WriteBits(VST_DOUBLE, 8);
        stream_.WriteBits(static_cast<uint32_t>(bits), 32);
        stream_.WriteBits(static_cast<uint32_t>(bits >> 32), 32);
        return true;
    }
    case VT_OBJECT:
    case VT_HOST_OBJECT:
        if (!value.GetObject()) {
            stream_.WriteBits(VST_NIL, 8);
            return true;
        }
        return WriteObject(value.GetObject(), value.GetType() == VT_HOST_OBJECT);
    case VT_ATOM:
        WriteAtom(value.GetAtom(), value.IsMarked());
        return true;
    case VT_INT_ARRAY: {
        // The first element is the count and the atoms follow: {2, a, b} becomes a list of two
        // atoms and is read back as a VT_LIST.
        const auto* block = reinterpret_cast<const int32_t*>(payload);
        const uint32_t count = block ? static_cast<uint32_t>(block[0]) : 0;
        stream_.WriteBits(VST_LIST, 8);
        stream_.WriteBits(count, 32);
        for (uint32_t i = 0; i < count; ++i) WriteAtom(static_cast<uint32_t>(block[1 + i]), false);
        return true;
    }
    case VT_IMMEDIATE:
        stream_.WriteBits(VST_IMMEDIATE, 8);
        stream_.WriteBits(static_cast<uint32_t>(payload), 32);
        return true;
    case VT_OPERATOR:
        stream_.WriteBits(VST_OPERATOR, 8);
        stream_.WriteBits(static_cast<uint32_t>(payload), 32);
        return true;
    case VT_LIST:
        WriteList(VST_LIST, value);
        return true;
    case VT_CODE:
        WriteList(VST_CODE, value);
        return true;
    case VT_MODEL_PATH:
        stream_.WriteBits(VST_MODEL_PATH, 8);
        stream_.WriteCString(value.GetText());
        return true;
    case VT_MODEL:
        WriteModel(value);
        return true;
    case VT_FUNCTION:
        WriteBuiltin(value);
        return true;
    case VT_MEMBER_REF:
        // Nothing a reader could use: a placeholder, reported as unwritten.
        WriteHandle(VST_UNSTORABLE, reinterpret_cast<const void*>(payload));
        return false;
    case VT_RAW_POINTER:
        WriteHandle(VST_UNSTORABLE, reinterpret_cast<const void*>(payload));
        return true;
    default:
        return false;
    }
}

bool VALUE_STREAM_WRITER::WriteObject(DYNAMIC_OBJECT* object, bool keyed) {
    if (modes_.selfStoring) {
        // The method gets this writer as a raw pointer in its one argument, which FromCallArgument
        // can turn back into a writer. A result of 0 or more means the object has written itself;
        // a negative one moves on to the steps below.
        VARIANT_ARRAY stack;
        stack.AddEmpty()->SetRawPointer(this);
        CALL_ARGS frame(&stack, 0, 1, -1);
        if (object->CallMethod(ATOM_META_SERIALIZE, frame) >= 0) return true;
    }
    if (!modes_.registryMode) {
        // A variable is written as the value it holds, so it does not come back as a variable.
        if (const VARIANT* value = VariableValue(object)) return WriteValue(*value);
    }
    uint8_t tag = VST_KEYED_OBJECT;
    if (!keyed) {
        // In registry mode an object that is not keyed goes out as a handle, even if it is a
        // container.
        const int32_t container = modes_.registryMode ? 0 : DYNAMIC_OBJECT::GetContainerTag(object);
        if (container == 1) {
            tag = VST_LIST;
        } else if (container == 2) {
            tag = VST_MAP;
            keyed = true;
        } else {
            const bool known = registry_ && registry_->HandleOf(object) != 0;
            WriteHandle(known ? VST_HANDLE : VST_UNSTORABLE, object);
            return true;
        }
    }
    // The iterator is obtained before the container's tag is written, so that a failure can still
    // leave a complete placeholder.
    std::unique_ptr<MEMBER_ITERATOR> iterator(object->CreateIterator());
    if (!iterator) {
        WriteHandle(VST_UNSTORABLE, object);
        return false;
    }
    uint32_t announced = 0xFFFFFFFF;
    VARIANT length;
    if (object->GetProperty(ATOM_META_LEN, length) && length.GetType() == VT_INT && length.GetInt() >= 0) {
        announced = static_cast<uint32_t>(length.GetInt());
    }
    length.Clear();
    stream_.WriteBits(tag, 8);
    return WriteAtomSequence(std::move(iterator), announced, keyed);
}

bool VALUE_STREAM_WRITER::WriteAtomSequence(std::unique_ptr<MEMBER_ITERATOR> iterator, uint32_t announced,
                                            bool keyed) {
    if (!iterator) return false;
    // The true count is known after the loop, so its place is noted for patching: with 0xFFFFFFFF
    // announced and three items written, the word is overwritten with 3. The position is a local,
    // so nested sequences each patch their own count.
    const size_t countPosition = stream_.GetBitPosition();
    stream_.WriteBits(announced, 32);
    uint32_t written = 0;
    for (bool more = iterator->HasItem(); more; more = iterator->Next()) {
        if (keyed) {
            uint32_t key = 0;
            iterator->Key(key);
            WriteAtom(key, false);
        }
        VARIANT item;
        iterator->Current(item);
        WriteValue(item);
        item.Clear();
        ++written;
    }
    if (written != announced) stream_.OverwriteWord(countPosition, written);
    return true;
}
