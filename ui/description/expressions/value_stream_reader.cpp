/*
 * Decodes a byte stream of tagged values into VARIANTs. Read takes one tag byte and ReadPayload
 * picks the decoder for it; lists and maps come back to Read for their contents. All decoders
 * share one stream position and one error: once error_ is set, Read yields nil without touching
 * the stream, so a failure deep inside a nested value ends the whole decode.
 * VALUE_STREAM_ENTRY_READER walks a map's entries on that same stream and reports its failures
 * through the same reader.
 */
#include "basic/atom_table.h"
#include "basic/byte_block_object.h"
#include "basic/dynamic_object.h"
#include "basic/kvstring.h"
#include "basic/property_object.h"
#include "basic/text_types.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "kvcore/interface/isysmodel.h"
#include "ui/description/expressions/builtin_functions.h"
#include "ui/description/expressions/value_stream.h"

#include <cstring>

VALUE_STREAM_READER::VALUE_STREAM_READER(const uint8_t* data, size_t length, const VALUE_STREAM_READER_MODES& modes,
                                         VALUE_STREAM_REGISTRY* registry)
    : stream_(data, length), modes_(modes), registry_(registry) {
    // Listing the address lets the writer's pointer lookup tell a live reader from an unknown
    // pointer. The table is per thread, so the destructor has to run on the constructing thread.
    RegisterValueStreamReader(this, true);
}

VALUE_STREAM_READER::~VALUE_STREAM_READER() { RegisterValueStreamReader(this, false); }

bool VALUE_STREAM_READER::Need(size_t bytes) {
    if (stream_.HasBytes(bytes)) return true;
    SetError(SHORT_PAYLOAD);
    return false;
}

// Takes seven bits per byte, lowest group first, until a byte without the 0x80 bit: 0xAC 0x02
// gives 44 + (2 << 7) = 300. The last shift is 28, so a fifth byte that still asks for more fails.
// Failure leaves 0 and sets no error; the caller does that.
bool VALUE_STREAM_READER::ReadVarint(uint32_t& value) {
    value = 0;
    uint32_t accumulator = 0;
    for (uint32_t shift = 0; shift < 32; shift += 7) {
        if (!stream_.HasBytes(1)) return false;
        const uint32_t byte = stream_.ReadByte();
        accumulator |= (byte & 0x7Fu) << shift;
        if ((byte & 0x80u) == 0) {
            value = accumulator;
            return true;
        }
    }
    return false;
}

VALUE_STREAM_TEXT_SPAN VALUE_STREAM_READER::ReadTextSpan() {
    // Taken before the loop moves the read position; the span points into the stream's buffer and
    // owns nothing. The 0 byte is consumed but not counted, and without one the loop runs to the
    // end of the data.
    VALUE_STREAM_TEXT_SPAN span{reinterpret_cast<const char*>(stream_.GetReadPointer()), 0, false};
    while (stream_.HasBytes(1)) {
        if (stream_.ReadByte() == 0) {
            span.terminated = true;
            return span;
        }
        ++span.length;
    }
    return span;
}

// Every item is assigned even after a failure, because Read sets its target to nil before it looks
// at error_. ReadList can therefore release a half-decoded list like a complete one.
void VALUE_STREAM_READER::ReadValues(VARIANT_LIST* block, uint32_t count) {
    block->shares = 1;
    block->count = count;
    for (uint32_t i = 0; i < count; ++i) Read(block->GetItems()[i]);
}

bool VALUE_STREAM_READER::ReadTerminatedText(std::string& out) {
    if (!Need(1)) return false;
    const VALUE_STREAM_TEXT_SPAN span = ReadTextSpan();
    out.assign(span.text, span.length);
    if (span.terminated) return true;
    SetError(NO_DATA);
    return false;
}

// All counted bytes are consumed even when an inner 0 cuts the text: length 5 with "ab", 0, "cd"
// moves the stream five bytes past the length and yields "ab".
bool VALUE_STREAM_READER::ReadCountedText(std::string& out) {
    out.clear();
    if (!Need(1)) return false;
    const uint32_t length = stream_.ReadByte();
    if (!Need(length)) return false;
    out.resize(length);
    if (length > 0) stream_.ReadBytes(&out[0], length);
    // Texts end at their first 0 byte.
    out.resize(std::strlen(out.c_str()));
    return true;
}

bool VALUE_STREAM_READER::ReadWideText(VARIANT& out) {
    // Both encodings come under the same tag, so this mode has to match the one the writer used;
    // nothing in the stream tells them apart.
    if (modes_.utf8Texts) {
        std::string utf8;
        if (!ReadTerminatedText(utf8)) return false;
        const WSTRING wide = Utf8ToWString(utf8.data(), static_cast<int32_t>(utf8.size()));
        out.SetWString(wide.GetText());
        return true;
    }
    if (!Need(2)) return false;
    WSTRING text;
    bool terminated = false;
    stream_.ReadWString(text, &terminated);
    if (!terminated) {
        SetError(NO_DATA);
        return false;
    }
    out.SetWString(text.GetText());
    return true;
}

bool VALUE_STREAM_READER::ReadList(uint8_t type, VARIANT& out) {
    if (!Need(4)) return false;
    const uint32_t count = stream_.ReadWord();
    // Every item takes at least its tag byte; nothing is allocated for a
    // count that cannot be.
    if (count > MAX_LIST_COUNT) {
        SetError(SHORT_PAYLOAD);
        return false;
    }
    if (!Need(count)) return false;
    VARIANT_LIST* list = VARIANT_LIST::Allocate(count);
    if (count > 0) ReadValues(list, count);
    if (error_ != NO_ERROR) {
        list->Release();
        return false;
    }
    // No Release follows on success: the reference held here passes to out with the payload.
    out.Reset(type);
    out.SetPayload(reinterpret_cast<uintptr_t>(list));
    return true;
}

bool VALUE_STREAM_READER::ReadMap(VARIANT& out) {
    std::unique_ptr<VALUE_STREAM_ENTRY_READER> entries = VALUE_STREAM_ENTRY_READER::Open(*this);
    if (!entries) return false;
    auto* object = new PROPERTY_OBJECT();
    // A failed value does not break the loop directly: the next key read comes back nil, and Next
    // then clears valid_ and returns false. Success is judged by error_ afterwards.
    for (; entries->HasItem(); entries->Next()) {
        VARIANT value;
        entries->Current(value);
        if (entries->Key() != 0) object->SetProp(entries->Key(), value, nullptr);
        value.Clear();
    }
    if (error_ != NO_ERROR) {
        object->Release();
        return false;
    }
    out.SetObject(object);
    object->Release();
    return true;
}

bool VALUE_STREAM_READER::ReadByteBlock(VARIANT& out) {
    uint32_t length = 0;
    if (!ReadVarint(length)) {
        SetError(SHORT_PAYLOAD);
        return false;
    }
    if (!Need(length)) return false;
    auto* block = new BYTE_BLOCK_OBJECT();
    uint8_t* bytes = block->AllocateData(length);
    if (bytes == nullptr) {
        block->Release();
        SetError(SHORT_PAYLOAD);
        return false;
    }
    stream_.ReadBytes(bytes, length);
    out.SetObject(block);
    block->Release();
    return true;
}

bool VALUE_STREAM_READER::ReadClassObject(VARIANT& out) {
    if (!Need(3)) return false;
    const uint32_t code = stream_.ReadBits(24);
    if (classes_ == nullptr || !classes_->ReadClassObject(code, *this, out)) {
        SetError(BAD_TAG);
        return false;
    }
    return error_ == NO_ERROR;
}

bool VALUE_STREAM_READER::Read(VARIANT& out) {
    out.SetNil();
    if (error_ != NO_ERROR) return false;
    if (!stream_.HasBytes(1)) {
        SetError(NO_DATA);
        return false;
    }
    const uint32_t tag = stream_.ReadByte();
    if (!ReadPayload(tag, out) || error_ != NO_ERROR) {
        out.SetNil();
        return false;
    }
    return true;
}

bool VALUE_STREAM_READER::ReadPayload(uint32_t tag, VARIANT& out) {
    // These kinds are refused before their payload is consumed or looked up, unless the reader is
    // in extended mode.
    const bool extendedTag = tag == VST_CODE || tag == VST_OPERATOR || tag == VST_IMMEDIATE ||
                             tag == VST_BUILTIN || tag == VST_SHARED_MODEL;
    if (extendedTag && !modes_.extended) {
        SetError(BAD_TAG);
        return false;
    }
    std::string text;
    switch (tag) {
    case VST_NIL:
        return true;
    case VST_INT:
        if (!Need(4)) return false;
        out.SetInt(static_cast<int32_t>(stream_.ReadWord()));
        return true;
    case VST_INT64:
    case VST_DOUBLE: {
        if (!Need(8)) return false;
        // The low word comes first and needs its own statement, since two reads in one expression
        // would have no fixed order. Words 1 and 2 give 0x0000000200000001.
        const uint64_t low = stream_.ReadWord();
        const uint64_t bits = low | static_cast<uint64_t>(stream_.ReadWord()) << 32;
        if (tag == VST_INT64) {
            out.SetInt64(static_cast<int64_t>(bits));
        } else {
            double number = 0;
            std::memcpy(&number, &bits, sizeof number);
            out.SetDouble(number);
        }
        return true;
    }
    case VST_TEXT:
    case VST_MODEL_PATH:
        if (!ReadTerminatedText(text)) return false;
        out.SetString(text.c_str(), tag == VST_TEXT ? VT_TEXT : VT_MODEL_PATH);
        return true;
    case VST_WTEXT:
        return ReadWideText(out);
    case VST_LIST:
        return ReadList(VT_LIST, out);
    case VST_CODE:
        return ReadList(VT_CODE, out);
    case VST_MAP:
        return ReadMap(out);
    case VST_OPERATOR:
    case VST_IMMEDIATE: {
        if (!Need(4)) return false;
        const uint32_t word = stream_.ReadWord();
        if (tag == VST_OPERATOR) {
            out.SetOperator(word);
        } else {
            out.Reset(VT_IMMEDIATE);
            out.SetPayload(word);
        }
        return true;
    }
    case VST_BUILTIN: {
        if (!ReadTerminatedText(text)) return false;
        // A name without an atom or without a function leaves out nil and still counts as success,
        // so one unknown builtin does not end the decode.
        const uint32_t atom = GetGlobalAtomTable()->Find(text.c_str());
        if (BUILTIN_FUNCTION* function = atom ? BuildBuiltinFunctionTable().FindFunction(atom) : nullptr) {
            out.Reset(VT_FUNCTION);
            out.SetPayload(reinterpret_cast<uintptr_t>(function));
        }
        return true;
    }
    case VST_NUMBER_ATOM:
        if (!Need(4)) return false;
        out.SetAtom(ATOM_TABLE::NumberToAtom(static_cast<int32_t>(stream_.ReadWord())));
        return true;
    case VST_NAMED_ATOM:
        if (!ReadTerminatedText(text)) return false;
        out.SetAtom(GetGlobalAtomTable()->Intern(text.c_str(), true));
        return true;
    case VST_UNSTORABLE:
    case VST_SKIPPABLE:
        // The handle is read and discarded so that the next tag is looked for in the right place;
        // the value becomes nil.
        if (!Need(4)) return false;
        stream_.ReadWord();
        return true;
    case VST_SHARED_MODEL:
        if (ISYSMODEL* registry = GetSysModel()) out.SetPointer(registry->GetRootModel());
        return true;
    case VST_HANDLE: {
        if (!Need(4)) return false;
        const uint32_t handle = stream_.ReadWord();
        if (DYNAMIC_OBJECT* object = registry_ ? registry_->ObjectOf(handle) : nullptr) out.SetObject(object);
        return true;
    }
    case VST_BYTE_BLOCK:
        return ReadByteBlock(out);
    case VST_CLASS_OBJECT:
        return ReadClassObject(out);
    default:
        // Including keyed objects, which are never read back.
        SetError(BAD_TAG);
        return false;
    }
}

std::unique_ptr<VALUE_STREAM_ENTRY_READER> VALUE_STREAM_ENTRY_READER::Open(VALUE_STREAM_READER& reader) {
    if (reader.GetError() != VALUE_STREAM_READER::NO_ERROR) return nullptr;
    BIT_STREAM& stream = reader.GetStream();
    if (!stream.HasBytes(4)) {
        reader.SetError(VALUE_STREAM_READER::SHORT_PAYLOAD);
        return nullptr;
    }
    const int64_t count = stream.ReadWord();
    // Every entry takes at least a key tag byte and a value tag byte.
    if (!stream.HasBytes(static_cast<size_t>(count) * 2)) {
        reader.SetError(VALUE_STREAM_READER::SHORT_PAYLOAD);
        return nullptr;
    }
    std::unique_ptr<VALUE_STREAM_ENTRY_READER> entries(new VALUE_STREAM_ENTRY_READER(reader, count));
    // Loads the first key, so the caller starts on an entry and calls Next after each one. A bad
    // first key still returns the object; the failure shows in the reader's error.
    entries->Next();
    return entries;
}

void VALUE_STREAM_ENTRY_READER::Current(VARIANT& out) {
    if (!HasItem()) {
        out.SetNil();
        return;
    }
    BIT_STREAM& stream = reader_.GetStream();
    // 0 means this entry's value has not been read yet; no value can start there, because the
    // count word precedes it. The first call notes the position and later calls seek back to it,
    // so the same value can be decoded again.
    if (valuePosition_ == 0) {
        valuePosition_ = stream.GetReadPosition();
    } else {
        stream.SeekRead(valuePosition_);
    }
    reader_.Read(out);
}

bool VALUE_STREAM_ENTRY_READER::Next() {
    // Values carry no length, so an unread one is skipped by decoding it; otherwise the next key
    // would be read from the value's bytes.
    if (index_ >= 0 && HasItem() && valuePosition_ == 0) {
        VARIANT skipped;
        Current(skipped);
        skipped.Clear();
    }
    ++index_;
    if (!HasItem()) return false;
    VARIANT key;
    reader_.Read(key);
    if (key.GetType() != VT_ATOM) {
        valid_ = false;
        keysWereAtoms_ = false;
        reader_.SetError(VALUE_STREAM_READER::KEY_NOT_ATOM);
        key.Clear();
        return false;
    }
    key_ = key.GetAtom();
    valuePosition_ = 0;
    return reader_.GetStream().HasBytes(1);
}
