// The binary value stream: UI values, lists, atoms, models and objects as
// tagged byte-aligned items, for saved UI values and script channels.
//
// Every item is one tag byte and its payload; all fields go through
// BIT_STREAM::WriteBits (least significant bit first), so numbers are
// little-endian on any host. Addresses never enter the stream: models and
// objects that cannot be stored by value are written as 32-bit handles of
// the writer's object registry, or 0 without one.
#pragma once

#include "basic/bit_stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class DYNAMIC_OBJECT;
struct CALL_ARGS;
class MEMBER_ITERATOR;
class VARIANT;

enum VALUE_STREAM_TAG : uint8_t {
    VST_NIL = 0,
    VST_INT = 1,
    VST_INT64 = 2,
    VST_TEXT = 3,
    VST_WTEXT = 4,
    VST_DOUBLE = 5,
    VST_LIST = 6,
    VST_MAP = 7,
    VST_CODE = 8,
    VST_OPERATOR = 9,     // value type 10
    VST_IMMEDIATE = 10,   // value type 9
    VST_BUILTIN = 11,
    VST_NUMBER_ATOM = 12,
    VST_NAMED_ATOM = 13,
    VST_MODEL_PATH = 14,
    VST_UNSTORABLE = 15,
    VST_CLASS_OBJECT = 16,
    VST_SHARED_MODEL = 17,
    VST_KEYED_OBJECT = 18,
    VST_SKIPPABLE = 19,
    VST_HANDLE = 20,
    VST_BYTE_BLOCK = 21,
    VST_MARKED_ATOM = 140,
};

// The class codes after tag 16 (24 bits, first byte first).
constexpr uint32_t VALUE_STREAM_SCRIPT_FUNCTION_CODE = 0x4C4653;      // "SFL"
constexpr uint32_t VALUE_STREAM_EXPRESSION_FUNCTION_CODE = 0x455846;  // "FXE"

// Hands out and vouches for handles of objects and models that a stream
// names instead of writing them.
class VALUE_STREAM_REGISTRY {
public:
    virtual ~VALUE_STREAM_REGISTRY() = default;
    // The handle of a live object or model, 0 when unknown.
    virtual uint32_t HandleOf(const void* item) = 0;
    // The live object of a handle (no reference taken), null when unknown.
    virtual DYNAMIC_OBJECT* ObjectOf(uint32_t handle) = 0;
};

struct VALUE_STREAM_WRITER_MODES {
    bool utf8Texts = false;          // wide texts as UTF-8
    bool selfStoring = false;        // objects first asked to "__serialize"
    bool atomsById = false;          // atoms and built-ins as raw ids
    bool skippablePointers = false;  // unstorable models as tag 19, not 15
    bool registryMode = false;       // objects as registry handles (tag 20)
};

class VALUE_STREAM_WRITER {
public:
    // `registry` is borrowed and may be null.
    explicit VALUE_STREAM_WRITER(const VALUE_STREAM_WRITER_MODES& modes = {},
                                 VALUE_STREAM_REGISTRY* registry = nullptr);
    ~VALUE_STREAM_WRITER();
    VALUE_STREAM_WRITER(const VALUE_STREAM_WRITER&) = delete;
    VALUE_STREAM_WRITER& operator=(const VALUE_STREAM_WRITER&) = delete;

    // The writer behind a raw pointer value (type 17), or null when the
    // value is not one. `result` is -7 for anything but a pointer to a live
    // writer, -2 for a pointer to a live reader, else 0.
    static VALUE_STREAM_WRITER* FromPointerValue(const VARIANT& value, int32_t& result);
    // The same for the first argument of a call (-7 without one).
    static VALUE_STREAM_WRITER* FromCallArgument(const CALL_ARGS& frame, int32_t& result);

    // One tagged value; false for types without an encoding and for a
    // member reference (type 16), which is still written as tag 15.
    bool WriteValue(const VARIANT& value);
    // An object: by "__serialize" in self-storing mode, a variable by its
    // value outside registry mode, else as a list, a map or a handle.
    // False when the object has to be named but cannot be enumerated.
    bool WriteObject(DYNAMIC_OBJECT* object, bool keyed);
    // An entry list: the announced count, then per entry the key atom
    // (keyed) and the value; the count is fixed up when the iterator yields
    // a different number. Takes over the iterator; false without one.
    bool WriteAtomSequence(std::unique_ptr<MEMBER_ITERATOR> iterator, uint32_t announced, bool keyed);
    // Tag 21: the length in 7-bit groups, then the bytes.
    void WriteByteBlock(const uint8_t* bytes, size_t count);
    // An atom as tag 12, 13 or (marked, atoms by id) 140.
    void WriteAtom(uint32_t atom, bool marked);
    // The text's bytes up to `length` or its first 0 byte, then a 0 byte.
    static void WriteNarrowText(BIT_STREAM& stream, const char* text, size_t length);

    BIT_STREAM& GetStream() { return stream_; }
    const VALUE_STREAM_WRITER_MODES& GetModes() const { return modes_; }
    // True when objects are written as registry handles: registry mode
    // with a registry.
    bool WritesReferences() const { return modes_.registryMode && registry_ != nullptr; }

private:
    void WriteHandle(uint8_t tag, const void* item);
    void WriteModel(const VARIANT& value);
    void WriteBuiltin(const VARIANT& value);
    void WriteList(uint8_t tag, const VARIANT& value);

    BIT_STREAM stream_;
    VALUE_STREAM_WRITER_MODES modes_;
    VALUE_STREAM_REGISTRY* registry_;
};

// Registers a live reader, so a pointer to it is told from a writer's.
void RegisterValueStreamReader(const void* reader, bool live);

struct VALUE_STREAM_READER_MODES {
    bool utf8Texts = false;  // tag 4 holds UTF-8
    bool extended = false;   // tags 8, 9, 10, 11 and 17 accepted
};

class VALUE_STREAM_READER;
struct VARIANT_LIST;

// Reads the class objects (tag 16) of the class codes it knows: the body
// after the 24-bit code into `out`. Answers false for an unknown code.
class VALUE_STREAM_CLASS_READER {
public:
    virtual ~VALUE_STREAM_CLASS_READER() = default;
    virtual bool ReadClassObject(uint32_t code, VALUE_STREAM_READER& reader, VARIANT& out) = 0;
};

// A narrow text inside the reader's buffer: valid as long as the buffer.
struct VALUE_STREAM_TEXT_SPAN {
    const char* text;
    size_t length;      // bytes, without the terminator
    bool terminated;    // the 0 byte lay inside the buffer
};

// Reads tagged values from a byte range, never touching a byte outside it.
// The first failure sets the error code; from then on every read yields
// nil. Byte blocks (tag 21) become BYTE_BLOCK_OBJECTs; class objects (tag
// 16) are read by the class reader, and without one count as disabled tags.
class VALUE_STREAM_READER {
public:
    enum ERROR : int32_t {
        NO_ERROR = 0,
        BAD_TAG = 1,         // unknown or disabled tag
        NO_DATA = 2,         // nothing left for a tag, or a text without end
        SHORT_PAYLOAD = 3,   // a payload or count larger than the data left
        KEY_NOT_ATOM = 4,    // a map or entry key that is not an atom
    };

    // `data` must outlive the reader; `registry` is borrowed, may be null.
    VALUE_STREAM_READER(const uint8_t* data, size_t length, const VALUE_STREAM_READER_MODES& modes = {},
                        VALUE_STREAM_REGISTRY* registry = nullptr);
    ~VALUE_STREAM_READER();
    VALUE_STREAM_READER(const VALUE_STREAM_READER&) = delete;
    VALUE_STREAM_READER& operator=(const VALUE_STREAM_READER&) = delete;

    // Decodes one value into `out` (a live variant); nil on error. False
    // when the error code is set.
    bool Read(VARIANT& out);
    int32_t GetError() const { return error_; }
    void SetError(int32_t error) {
        if (error_ == NO_ERROR) error_ = error;
    }
    // An 8-bit length, then that many bytes, as a text; bytes missing at
    // the end set error 3 and give an empty text.
    bool ReadCountedText(std::string& out);
    BIT_STREAM& GetStream() { return stream_; }
    // Borrowed; null: class objects are refused.
    void SetClassReader(VALUE_STREAM_CLASS_READER* classes) { classes_ = classes; }

    // True while at least one unread bit is left.
    bool HasMore() const { return stream_.GetAvailableBits() > 0; }
    // A base-128 count: 7 bits a byte, lowest group first, bit 7 set while
    // more follow; at most five bytes (the fifth gives its low 4 bits).
    // False, leaving 0, when the data ends first or a fifth byte asks for
    // more.
    bool ReadVarint(uint32_t& value);
    // A narrow text up to and with its 0 byte, in place; without a 0 byte
    // before the end it ends there (not terminated).
    VALUE_STREAM_TEXT_SPAN ReadTextSpan();
    // Fills a block allocated for `count` values: its share count becomes
    // 1, its count `count`, then the values are read in order; after an
    // error the rest stay nil.
    void ReadValues(VARIANT_LIST* block, uint32_t count);
    // The largest count of a value list.
    static constexpr uint32_t MAX_LIST_COUNT = 0xFFFF;

private:
    bool ReadPayload(uint32_t tag, VARIANT& out);
    bool ReadTerminatedText(std::string& out);
    bool ReadWideText(VARIANT& out);
    bool ReadList(uint8_t type, VARIANT& out);
    bool ReadMap(VARIANT& out);
    bool ReadByteBlock(VARIANT& out);
    bool ReadClassObject(VARIANT& out);
    // Sets error 3 unless `bytes` are left.
    bool Need(size_t bytes);

    BIT_STREAM stream_;
    VALUE_STREAM_READER_MODES modes_;
    VALUE_STREAM_REGISTRY* registry_;
    VALUE_STREAM_CLASS_READER* classes_ = nullptr;
    int32_t error_ = NO_ERROR;
};

// Walks an entry list of a stream in place: a 32-bit count, then per entry
// an atom key value and a value. Reading the current value twice reads it
// again from its remembered position.
class VALUE_STREAM_ENTRY_READER {
public:
    // Reads the count and moves to the first entry; null (error 3 on the
    // reader) when the count cannot fit in the data left.
    static std::unique_ptr<VALUE_STREAM_ENTRY_READER> Open(VALUE_STREAM_READER& reader);

    bool HasItem() const { return valid_ && index_ < count_; }
    uint32_t Key() const { return key_; }
    // The current entry's value into `out` (a live variant).
    void Current(VARIANT& out);
    // Skips an untaken value, then reads the next key; a key that is not an
    // atom ends the walk and sets error 4. Answers HasItem.
    bool Next();
    // False once a key was not an atom.
    bool KeysWereAtoms() const { return keysWereAtoms_; }

private:
    VALUE_STREAM_ENTRY_READER(VALUE_STREAM_READER& reader, int64_t count) : reader_(reader), count_(count) {}

    VALUE_STREAM_READER& reader_;
    int64_t count_;
    int64_t index_ = -1;
    uint32_t key_ = 0;
    size_t valuePosition_ = 0;   // 0 while the value is not taken
    bool valid_ = true;
    bool keysWereAtoms_ = true;
};
