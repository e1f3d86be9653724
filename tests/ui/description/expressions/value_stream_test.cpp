// The binary value stream: the bytes each value kind is written as, models
// and objects, the functions that store themselves, and the reader with
// its modes and error codes.
#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/dynamic_object.h"
#include "basic/kvstring.h"
#include "basic/memory.h"
#include "basic/property_object.h"
#include "basic/text_types.h"
#include "basic/untyped_model.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "databind/value_models.h"
#include "kvcore/interface/isysmodel.h"
#include "script/bindings/lua_imp.h"
#include "script/bindings/lua_object.h"
#include "tests/config/core_services_test_support.h"
#include "ui/description/expressions/expression_object.h"
#include "ui/description/expressions/script_function_object.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/description/expressions/value_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace value_stream_test {
namespace {

using BYTES = std::vector<uint8_t>;

// Copies the bytes out, so the result stays valid after the writer is gone. A writer that has
// stored nothing may have no buffer, and that case becomes an empty vector instead of a range
// built on null.
BYTES Written(VALUE_STREAM_WRITER& writer) {
    const BIT_STREAM& stream = writer.GetStream();
    return stream.GetData() ? BYTES(stream.GetData(), stream.GetData() + stream.GetByteLength()) : BYTES();
}

// Expected and actual bytes are compared as text, so a failing row prints both sequences legibly.
// Each cell holds two hex digits, a space and the terminator, which is exactly the four chars of
// the buffer; byte 10 becomes "0A ".
std::string Hex(const BYTES& bytes) {
    std::string text;
    char cell[4];
    for (uint8_t byte : bytes) {
        std::snprintf(cell, sizeof cell, "%02X ", byte);
        text += cell;
    }
    return text;
}

// Interning the same name again gives the same id, so a test can compare a key read from a stream
// with Atom("a") directly.
uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

// A readable form of a value, for comparing what a reader produced.
std::string Describe(const VARIANT& value) {
    switch (value.GetType()) {
    case VT_NIL:
        return "nil";
    case VT_INT:
        return "int:" + std::to_string(value.GetInt());
    case VT_INT64:
        return "int64:" + std::to_string(value.AsInt64());
    case VT_TEXT:
        return std::string("text:") + value.GetText();
    case VT_MODEL_PATH:
        return std::string("path:") + value.GetText();
    case VT_WTEXT:
        return std::string("wtext:") + WideToUtf8(value.GetWText()).GetText();
    case VT_DOUBLE:
        return "double:" + std::to_string(value.AsDouble());
    case VT_ATOM:
        // Number atoms occupy an id range of their own and are shown by their number, so
        // NumberToAtom(-5) reads "atom#-5". Only ids outside that range are looked up by name.
        if (value.GetAtom() >= ATOM_TABLE::FIRST_NUMBER_ID && value.GetAtom() <= ATOM_TABLE::LAST_NUMBER_ID) {
            return "atom#" + std::to_string(ATOM_TABLE::AtomToNumber(value.GetAtom()));
        }
        return std::string("atom:") + GetGlobalAtomTable()->GetName(value.GetAtom());
    case VT_OPERATOR:
        return "op:" + std::to_string(value.GetPayload());
    case VT_IMMEDIATE:
        return "imm:" + std::to_string(value.GetPayload());
    case VT_LIST:
    case VT_CODE: {
        std::string text = value.GetType() == VT_LIST ? "list[" : "code[";
        const VARIANT_LIST* list = value.GetList();
        // Elements go through Describe again, so nested lists show their full structure, as in
        // "list[nil,list[path:p]]". A count of zero leaves just the brackets, as in "code[]".
        for (uint32_t i = 0; i < list->count; ++i) text += (i ? "," : "") + Describe(list->GetItems()[i]);
        return text + "]";
    }
    case VT_OBJECT: {
        std::string text = "map{";
        std::unique_ptr<MEMBER_ITERATOR> items(value.GetObject()->CreateIterator());
        // HasItem decides whether there is a first entry and Next both advances and reports
        // whether another follows. A null iterator is treated like an empty map.
        for (bool more = items && items->HasItem(); more; more = items->Next()) {
            uint32_t key = 0;
            items->Key(key);
            VARIANT item;
            items->Current(item);
            VARIANT name;
            // The raw key id is wrapped in a variant so that it takes the VT_ATOM branch above and
            // number keys and named keys print in the same form as atom values.
            name.SetAtom(key);
            text += Describe(name) + "=" + Describe(item) + ";";
            item.Clear();
        }
        return text + "}";
    }
    case VT_MODEL:
        return "model";
    case VT_FUNCTION:
        return "function";
    default:
        // A type without a branch still gets a distinct text, so an unexpected type shows up as a
        // mismatch that names its number.
        return "type:" + std::to_string(value.GetType());
    }
}

// Hands out fixed handles for the items it was given.
class TEST_REGISTRY : public VALUE_STREAM_REGISTRY {
public:
    // An item that was not registered gets handle 0, which is the handle the tests expect in
    // placeholders for unknown pointers.
    uint32_t HandleOf(const void* item) override {
        const auto found = handles.find(item);
        return found == handles.end() ? 0 : found->second;
    }
    // Searches the map backwards, from handle to address. The keys are untyped, so the cast is
    // only right for a handle whose key is the address of a DYNAMIC_OBJECT.
    DYNAMIC_OBJECT* ObjectOf(uint32_t handle) override {
        for (const auto& entry : handles) {
            if (entry.second == handle) return static_cast<DYNAMIC_OBJECT*>(const_cast<void*>(entry.first));
        }
        return nullptr;
    }
    // Tests fill this map directly. The pointers are only borrowed, and the registry neither
    // shares nor releases what they point to.
    std::map<const void*, uint32_t> handles;
};

// An object that announces a length of its own and yields a fixed list of
// ints keyed by the number atoms 0, 1, ...
class COUNTED_OBJECT : public DYNAMIC_OBJECT {
public:
    // The announced length is kept apart from the items so that the two can disagree. A container
    // value of 0 means that the object does not answer for a container tag at all.
    COUNTED_OBJECT(int32_t container, int32_t announced, std::vector<int32_t> items)
        : DYNAMIC_OBJECT(6), container_(container), announced_(announced), items_(std::move(items)) {}
    // The length is answered for every instance, the container tag only when it is non-zero. For
    // other members the result is false and out is left as it was.
    bool GetProperty(uint32_t member, VARIANT& out) override {
        if (member == ATOM_META_LEN) {
            out.SetInt(announced_);
            return true;
        }
        if (member != ATOM_PRIVATE_CONTAINER_TAG || container_ == 0) return false;
        out.SetInt(container_);
        return true;
    }
    // Clearing enumerable makes the object hand out no iterator while it still reports its
    // container tag, which is how the "no iterator" row gets a container that cannot be walked.
    MEMBER_ITERATOR* CreateIterator() override { return enumerable ? new ITEMS(items_) : nullptr; }
    bool enumerable = true;

private:
    // Walks the owner's vector through a reference, so the object has to outlive any iterator it
    // creates. The keys are derived from the position and are not stored.
    class ITEMS : public MEMBER_ITERATOR {
    public:
        explicit ITEMS(const std::vector<int32_t>& items) : items_(items) {}
        bool HasItem() override { return index_ < items_.size(); }
        void Key(uint32_t& atom) override { atom = ATOM_TABLE::NumberToAtom(int32_t(index_)); }
        void Current(VARIANT& out) override {
            // Past the end out is left untouched, so no element outside the vector is read.
            if (HasItem()) out.SetInt(items_[index_]);
        }
        bool Next() override {
            ++index_;
            return HasItem();
        }

    private:
        const std::vector<int32_t>& items_;
        size_t index_ = 0;
    };
    int32_t container_;
    int32_t announced_;
    std::vector<int32_t> items_;
};

// A generic model whose value is itself.
class SELF_MODEL : public UNTYPED_MODEL {
public:
    bool HoldsValue() override { return true; }
    // Following the value leads straight back to this model, so there is no plain value to reach.
    // A writer has to notice this and fall back to a handle.
    void GetValue(VARIANT& out) override { out.SetPointer(this); }
};

// Every row gets a fresh writer, so the expected bytes start with the tag. Numbers follow with
// their lowest byte first: -2 is FE FF FF FF after tag 01, and 1.0, whose bits are
// 3FF0000000000000, ends in F0 3F.
TEST(ValueStreamWriter, EachValueKindHasItsBytes) {
    struct CASE {
        const char* name;
        VALUE_STREAM_WRITER_MODES modes;
        std::function<void(VARIANT&)> make;
        BYTES bytes;
    };
    // Each of these two mode sets changes one switch only, so a row that uses it shows the effect
    // of that switch alone.
    VALUE_STREAM_WRITER_MODES utf8;
    utf8.utf8Texts = true;
    VALUE_STREAM_WRITER_MODES byId;
    byId.atomsById = true;
    const uint32_t named = Atom("streamName");
    const std::vector<CASE> cases = {
        {"nil", {}, [](VARIANT&) {}, {0x00}},
        {"int -2", {}, [](VARIANT& v) { v.SetInt(-2); }, {0x01, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"int64 1", {}, [](VARIANT& v) { v.SetInt64(1); }, {0x02, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"text ab", {}, [](VARIANT& v) { v.SetString("ab"); }, {0x03, 0x61, 0x62, 0x00}},
        {"empty text", {}, [](VARIANT& v) { v.SetString(""); }, {0x03, 0x00}},
        {"wide a", {}, [](VARIANT& v) { v.SetWString(u"a"); }, {0x04, 0x61, 0x00, 0x00, 0x00}},
        {"wide e-acute as UTF-8", utf8, [](VARIANT& v) { v.SetWString(u"\u00E9"); }, {0x04, 0xC3, 0xA9, 0x00}},
        {"double 1.0", {}, [](VARIANT& v) { v.SetDouble(1.0); }, {0x05, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"number atom 5", {}, [](VARIANT& v) { v.SetAtom(ATOM_TABLE::NumberToAtom(5)); }, {0x0C, 5, 0, 0, 0}},
        {"named atom", {}, [&](VARIANT& v) { v.SetAtom(named); },
         {0x0D, 's', 't', 'r', 'e', 'a', 'm', 'N', 'a', 'm', 'e', 0x00}},
        {"marked atom by id", byId,
         [](VARIANT& v) {
             // The mark is stored as the top bit of the tag: 0x0C becomes 0x8C. With atomsById the
             // id itself follows, so 0x12345 is written as 45 23 01 00 and no name is looked up.
             v.SetAtom(0x12345);
             v.SetMark(true);
         },
         {0x8C, 0x45, 0x23, 0x01, 0x00}},
        {"type 9 gets tag 10",
         {},
         [](VARIANT& v) {
             // Immediates and operators swap numbers between type and tag. Both rows use the
             // payload 7, so only the tag byte tells them apart, and a writer that used the type
             // as the tag would fail both.
             v.Reset(VT_IMMEDIATE);
             v.SetPayload(7);
         },
         {0x0A, 7, 0, 0, 0}},
        {"type 10 gets tag 9", {}, [](VARIANT& v) { v.SetOperator(7); }, {0x09, 7, 0, 0, 0}},
        {"model path", {}, [](VARIANT& v) { v.SetString("a.b", VT_MODEL_PATH); }, {0x0E, 'a', '.', 'b', 0x00}},
        {"atom array",
         {},
         [](VARIANT& v) {
             // The range is half open, so ids + 1 gives one element. The array is written like an
             // ordinary list, with tag 06 and a count of 1, and its int comes out as a number atom
             // with tag 0C.
             const int32_t ids[] = {int32_t(ATOM_TABLE::NumberToAtom(3))};
             v.SetIntArray(ids, ids + 1);
         },
         {0x06, 1, 0, 0, 0, 0x0C, 3, 0, 0, 0}},
        {"list",
         {},
         [](VARIANT& v) {
             // The list is built by hand and its address stored as the payload after Reset has set
             // the type. It is not released here; the value carries it until the Clear at the end
             // of the loop.
             VARIANT_LIST* list = VARIANT_LIST::Allocate(2);
             list->GetItems()[0].SetInt(1);
             list->GetItems()[1].SetString("x");
             v.Reset(VT_LIST);
             v.SetPayload(reinterpret_cast<uintptr_t>(list));
         },
         {0x06, 2, 0, 0, 0, 0x01, 1, 0, 0, 0, 0x03, 'x', 0x00}},
    };
    for (const CASE& c : cases) {
        VALUE_STREAM_WRITER writer(c.modes);
        VARIANT value;
        c.make(value);
        EXPECT_TRUE(writer.WriteValue(value)) << c.name;
        EXPECT_EQ(Hex(Written(writer)), Hex(c.bytes)) << c.name;
        value.Clear();
    }
}

// Each length byte carries seven bits, lowest group first, and its top bit says that another byte
// follows. 127 is the largest length that fits one byte; 130 is 1 * 128 + 2 and gives 82 01; 300
// is 2 * 128 + 44 and gives AC 02.
TEST(ValueStreamWriter, ByteBlocksCountTheirLengthInSevenBitGroups) {
    for (const auto& c : std::vector<std::pair<size_t, BYTES>>{{0, {0x15, 0x00}},
                                                                {127, {0x15, 0x7F}},
                                                                {130, {0x15, 0x82, 0x01}},
                                                                {300, {0x15, 0xAC, 0x02}}}) {
        BYTES block(c.first);
        // Neighbouring bytes differ with this pattern, so a dropped, doubled or shifted byte in
        // the block shows in the comparison.
        for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7);
        VALUE_STREAM_WRITER writer;
        writer.WriteByteBlock(block.data(), block.size());
        BYTES expected = c.second;
        expected.insert(expected.end(), block.begin(), block.end());
        EXPECT_EQ(Written(writer), expected) << c.first;
    }
}

TEST(ValueStreamWriter, MemberReferencesAreWrittenAsPlaceholdersButReportedUnwritten) {
    TEST_REGISTRY registry;
    int target = 0;
    VARIANT pointer;
    pointer.SetRawPointer(&target);
    VALUE_STREAM_WRITER writer({}, &registry);
    // A raw pointer the registry does not know still counts as written, as tag 0F with handle 0.
    EXPECT_TRUE(writer.WriteValue(pointer));
    // The cell comes from AllocMemory and not from the stack because the variant takes it over;
    // member.Clear() at the end gives it up.
    auto* cell = static_cast<MEMBER_REFERENCE*>(AllocMemory(sizeof(MEMBER_REFERENCE)));
    cell->object = nullptr;
    cell->member = 0;
    VARIANT member;
    member.Reset(VT_MEMBER_REF);
    member.SetPayload(reinterpret_cast<uintptr_t>(cell));
    // The result is false, yet five placeholder bytes are in the stream. A caller must not take
    // false to mean that nothing was written.
    EXPECT_FALSE(writer.WriteValue(member));
    // Never an address: the registry knows neither, so handle 0 twice.
    EXPECT_EQ(Hex(Written(writer)), Hex({0x0F, 0, 0, 0, 0, 0x0F, 0, 0, 0, 0}));
    member.Clear();
}

// A model that holds a plain value is replaced by that value, so the number model gives the same
// bytes as the int 7. Only the self-referring model falls back to a handle, 0x1234 written as 34
// 12 00 00, or 0 without a registry. The skippable mode changes the tag from 0F to 13 and leaves
// the payload alone.
TEST(ValueStreamWriter, ModelsWriteTheirValueAndNeverAnAddress) {
    INT_VALUE_MODEL number;
    number.Set(7);
    SELF_MODEL self;
    TEST_REGISTRY registry;
    registry.handles[&self] = 0x1234;
    VALUE_STREAM_WRITER_MODES skippable;
    skippable.skippablePointers = true;
    struct CASE {
        const char* name;
        IMODEL* model;
        VALUE_STREAM_WRITER_MODES modes;
        VALUE_STREAM_REGISTRY* registry;
        BYTES bytes;
    };
    const std::vector<CASE> cases = {
        {"current value", &number, {}, nullptr, {0x01, 7, 0, 0, 0}},
        {"own value with a handle", &self, {}, &registry, {0x0F, 0x34, 0x12, 0, 0}},
        {"own value, skippable", &self, skippable, &registry, {0x13, 0x34, 0x12, 0, 0}},
        {"own value without a registry", &self, {}, nullptr, {0x0F, 0, 0, 0, 0}},
    };
    for (const CASE& c : cases) {
        VALUE_STREAM_WRITER writer(c.modes, c.registry);
        VARIANT value;
        value.SetPointer(c.model);
        EXPECT_TRUE(writer.WriteValue(value)) << c.name;
        EXPECT_EQ(Hex(Written(writer)), Hex(c.bytes)) << c.name;
    }
}

// Gives each test its own repository and core services. The repository is created first and the
// services are acquired after it.
class ValueStreamSharedModel : public config_test::CORE_SERVICES_TEST {
protected:
    void SetUp() override {
        CreateRepository();
        AcquireCoreServices();
    }
    void TearDown() override { DestroyRepository(); }
};

TEST_F(ValueStreamSharedModel, TheRegistrysModelIsWrittenAloneAndReadBackWhenExtended) {
    // Stops the test here if the service is missing, because sysModel_ is dereferenced right
    // below.
    ASSERT_NE(sysModel_, nullptr);
    VALUE_STREAM_WRITER writer;
    VARIANT value;
    value.SetPointer(sysModel_->GetRootModel());
    EXPECT_TRUE(writer.WriteValue(value));
    const BYTES bytes = Written(writer);
    // The braces make a vector with the single element 0x11; with parentheses it would be 17 zero
    // bytes. The shared root model needs no handle or payload because its tag alone identifies it.
    EXPECT_EQ(bytes, BYTES{0x11});

    VALUE_STREAM_READER_MODES extended;
    // The tag for the root model is read with the extended mode switched on. The test then expects
    // the very same model pointer, not a copy.
    extended.extended = true;
    VALUE_STREAM_READER reader(bytes.data(), bytes.size(), extended);
    VARIANT read;
    EXPECT_TRUE(reader.Read(read));
    EXPECT_EQ(read.GetType(), VT_MODEL);
    EXPECT_EQ(read.GetModel(), sysModel_->GetRootModel());
}

// Covers the forms an object can take in the stream. The container tag decides between list and
// handle, a dictionary writes its keys, and a variable is replaced by its value unless registry
// mode asks for its handle.
TEST(ValueStreamWriter, ObjectsAsListsMapsValuesOrHandles) {
    TEST_REGISTRY registry;
    VALUE_STREAM_WRITER_MODES registryMode;
    registryMode.registryMode = true;

    // Announces three items but yields two. The count in the stream has to be 2, or a reader would
    // take whatever follows the list as its third element.
    auto* shortList = new COUNTED_OBJECT(1, 3, {4, 5});
    auto* keyed = new PROPERTY_OBJECT();
    VARIANT item;
    item.SetInt(9);
    keyed->SetProp(Atom("k"), item, nullptr);
    // Container 0 makes GetProperty refuse the container tag, so the writer cannot classify the
    // object and uses its handle if the registry knows one.
    auto* opaque = new COUNTED_OBJECT(0, 0, {});
    auto* unenumerable = new COUNTED_OBJECT(1, 0, {});
    // Claims to be a container but cannot be walked. The writer then reports false and still
    // leaves a five byte placeholder.
    unenumerable->enumerable = false;
    VARIANT nine;
    nine.SetInt(9);
    UI_VARIABLE* variable = UI_VARIABLE::Create(nine);
    // The variable is registered even for the row that expects its value, which shows that a known
    // handle alone does not make the writer prefer it. Registry mode does, with tag 14.
    registry.handles[variable] = 0x55;
    registry.handles[opaque] = 0x66;

    struct CASE {
        const char* name;
        DYNAMIC_OBJECT* object;
        VALUE_STREAM_WRITER_MODES modes;
        VALUE_STREAM_REGISTRY* registry;
        bool written;
        BYTES bytes;
    };
    const std::vector<CASE> cases = {
        {"announced 3, yields 2", shortList, {}, nullptr, true, {0x06, 2, 0, 0, 0, 0x01, 4, 0, 0, 0, 0x01, 5, 0, 0, 0}},
        {"dictionary", keyed, {}, nullptr, true, {0x07, 1, 0, 0, 0, 0x0D, 'k', 0x00, 0x01, 9, 0, 0, 0}},
        {"variable by value", variable, {}, &registry, true, {0x01, 9, 0, 0, 0}},
        {"variable in registry mode", variable, registryMode, &registry, true, {0x14, 0x55, 0, 0, 0}},
        {"unknown kind, known handle", opaque, {}, &registry, true, {0x14, 0x66, 0, 0, 0}},
        {"unknown kind, no registry", opaque, {}, nullptr, true, {0x0F, 0, 0, 0, 0}},
        {"no iterator", unenumerable, {}, nullptr, false, {0x0F, 0, 0, 0, 0}},
    };
    for (const CASE& c : cases) {
        VALUE_STREAM_WRITER writer(c.modes, c.registry);
        VARIANT value;
        value.SetObject(c.object);
        EXPECT_EQ(writer.WriteValue(value), c.written) << c.name;
        EXPECT_EQ(Hex(Written(writer)), Hex(c.bytes)) << c.name;
        // Gives back what SetObject took for this row. The reference from creation stays with the
        // test, so the same object can serve several rows and the keyed write below.
        value.Clear();
    }
    // Keyed (host objects): tag 18 and the keys.
    VALUE_STREAM_WRITER writer;
    // The same object as in the first row, now with each value preceded by its key: number atom 0
    // before the 4 and number atom 1 before the 5. The count is still the number of entries, not
    // of values written.
    EXPECT_TRUE(writer.WriteObject(shortList, true));
    EXPECT_EQ(Hex(Written(writer)),
              Hex({0x12, 2, 0, 0, 0, 0x0C, 0, 0, 0, 0, 0x01, 4, 0, 0, 0, 0x0C, 1, 0, 0, 0, 0x01, 5, 0, 0, 0}));

    for (DYNAMIC_OBJECT* object : std::vector<DYNAMIC_OBJECT*>{shortList, keyed, opaque, unenumerable, variable}) {
        object->Release();
    }
}

// The refusal comes before the first bit is written, so no tag or count is left without its
// elements.
TEST(ValueStreamWriter, ASequenceWithoutIteratorIsRefused) {
    VALUE_STREAM_WRITER writer;
    EXPECT_FALSE(writer.WriteAtomSequence(nullptr, 3, true));
    EXPECT_EQ(writer.GetStream().GetBitPosition(), 0u);
}

// Writes bare characters and a terminator, with no tag. "abc" with length 2 gives a, b, 0; "x\0y"
// stops at the inner zero and gives x, 0; null gives just the terminator whatever length is
// passed. That makes six bytes in all.
TEST(ValueStreamWriter, NarrowTextStopsAtItsLengthOrItsFirstZero) {
    BIT_STREAM stream;
    VALUE_STREAM_WRITER::WriteNarrowText(stream, "abc", 2);
    VALUE_STREAM_WRITER::WriteNarrowText(stream, "x\0y", 3);
    VALUE_STREAM_WRITER::WriteNarrowText(stream, nullptr, 4);
    EXPECT_EQ(BYTES(stream.GetData(), stream.GetData() + stream.GetByteLength()),
              (BYTES{'a', 'b', 0, 'x', 0, 0}));
}

// Each test gets a host of its own. Script functions are built from a raw pointer to it, so the
// tests release them in their bodies, before TearDown destroys the host.
class ValueStreamFunctions : public ::testing::Test {
protected:
    void SetUp() override { host_ = std::make_unique<LUA_IMP>(); }
    void TearDown() override { host_.reset(); }

    // Calls "__serialize" with one argument; the answer.
    static int32_t Serialize(DYNAMIC_OBJECT* object, const std::function<void(VARIANT&)>& argument) {
        VARIANT_ARRAY stack;
        // The argument is filled in place in its slot, and the frame then covers that one slot.
        // The slot has to exist before the frame is built.
        argument(*stack.AddEmpty());
        CALL_ARGS frame(&stack, 0, 1, -1);
        return object->CallMethod(ATOM_META_SERIALIZE, frame);
    }

    std::unique_ptr<LUA_IMP> host_;
};

TEST_F(ValueStreamFunctions, ScriptFunctionsStoreTheirSourceOnly) {
    const LuaObject globals = LuaObject::Globals(host_->GetState());
    SCRIPT_FUNCTION_OBJECT* function = SCRIPT_FUNCTION_OBJECT::FromSource(host_.get(), globals, "return 1", -1);
    VALUE_STREAM_WRITER writer;
    // The writer travels to the object as a raw pointer, and the answer 0 means that the function
    // stored itself.
    EXPECT_EQ(Serialize(function, [&](VARIANT& v) { v.SetRawPointer(&writer); }), 0);
    EXPECT_EQ(Hex(Written(writer)),
              Hex({0x10, 0x53, 0x46, 0x4C, 0x03, 'r', 'e', 't', 'u', 'r', 'n', ' ', '1', 0x00}));

    // Anything but a live writer writes nothing.
    VALUE_STREAM_WRITER untouched;
    const uint8_t byte = 0;
    VALUE_STREAM_READER reader(&byte, 1);
    int local = 0;
    struct CASE {
        const char* name;
        std::function<void(VARIANT&)> argument;
        int32_t answer;
    };
    // The first three arguments are turned away as no stream at all, with -7. The reader is a live
    // stream but of the wrong direction, which has its own answer, -2.
    for (const CASE& c : std::vector<CASE>{{"int", [](VARIANT& v) { v.SetInt(1); }, -7},
                                           {"other pointer", [&](VARIANT& v) { v.SetRawPointer(&local); }, -7},
                                           {"null pointer", [](VARIANT& v) { v.SetRawPointer(nullptr); }, -7},
                                           {"reader", [&](VARIANT& v) { v.SetRawPointer(&reader); }, -2}}) {
        EXPECT_EQ(Serialize(function, c.argument), c.answer) << c.name;
    }
    EXPECT_EQ(untouched.GetStream().GetBitPosition(), 0u);
    // Still the 14 bytes of the first call: four of header, the text tag, eight characters and the
    // terminator. None of the refused calls appended anything.
    EXPECT_EQ(Written(writer).size(), 14u);

    // Once compiled it keeps no source: the writer stores a placeholder, so
    // a list around it keeps its count.
    ASSERT_TRUE(function->EnsureCompiled());
    VALUE_STREAM_WRITER_MODES selfStoring;
    selfStoring.selfStoring = true;
    VALUE_STREAM_WRITER compiled(selfStoring);
    VARIANT value;
    value.SetObject(function);
    // The write counts as successful although only a placeholder with handle 0 is stored, so code
    // that wraps this value goes on as usual.
    EXPECT_TRUE(compiled.WriteValue(value));
    EXPECT_EQ(Hex(Written(compiled)), Hex({0x0F, 0, 0, 0, 0}));
    value.Clear();
    function->Release();
}

TEST_F(ValueStreamFunctions, ExpressionFunctionsStoreTheirCells) {
    // The list starts with one share, which the function object takes over below; the test does
    // not release it itself.
    VARIANT_LIST* code = VARIANT_LIST::Allocate(2);
    code->GetItems()[0].SetInt(3);
    code->GetItems()[1].SetOperator(2);
    auto* function = new EXPRESSION_OBJECT(code, nullptr);
    VALUE_STREAM_WRITER_MODES selfStoring;
    selfStoring.selfStoring = true;
    VALUE_STREAM_WRITER writer(selfStoring);
    VARIANT value;
    value.SetObject(function);
    EXPECT_TRUE(writer.WriteValue(value));
    // After the four header bytes the cells follow as a code list: tag 08, the count 2, then the
    // int 3 and the operator 2 in their usual form.
    EXPECT_EQ(Hex(Written(writer)),
              Hex({0x10, 0x46, 0x58, 0x45, 0x08, 2, 0, 0, 0, 0x01, 3, 0, 0, 0, 0x09, 2, 0, 0, 0}));
    EXPECT_EQ(Serialize(function, [](VARIANT& v) { v.SetInt(4); }), -7);

    // New code replaces the old, whose share is given back.
    VARIANT_LIST* kept = code->Share();
    EXPECT_EQ(kept->shares, 2u);
    function->SetCode(VARIANT_LIST::Allocate(1));
    EXPECT_EQ(kept->shares, 1u);
    EXPECT_EQ(function->GetCode()->count, 1u);
    kept->Release();
    value.Clear();
    function->Release();
}

struct READ_CASE {
    const char* name;
    BYTES bytes;
    VALUE_STREAM_READER_MODES modes;
    std::vector<std::string> values;   // one per read
    // Checked once, after the last read of the row, so it also shows whether an earlier error
    // persists.
    int32_t error;
};

// The result of Read is ignored on purpose of the table form: a failed read appears as "nil" and
// the error code tells it apart from a stored nil. The reader works on the bytes of the row, which
// outlive it.
void CheckReads(const std::vector<READ_CASE>& cases) {
    for (const READ_CASE& c : cases) {
        VALUE_STREAM_READER reader(c.bytes.data(), c.bytes.size(), c.modes);
        for (const std::string& expected : c.values) {
            VARIANT value;
            reader.Read(value);
            EXPECT_EQ(Describe(value), expected) << c.name;
            value.Clear();
        }
        EXPECT_EQ(reader.GetError(), c.error) << c.name;
    }
}

TEST(ValueStreamReader, ValuesErrorsAndModes) {
    VALUE_STREAM_READER_MODES extended;
    extended.extended = true;
    // Despite its name this is the code for no error; rows that end in it expect every read to
    // succeed.
    const int32_t error = VALUE_STREAM_READER::NO_ERROR;
    // Placeholders read as nil and skip their four handle bytes, so the int behind them is still
    // found. One key that is not an atom discards the whole map, including the good first entry.
    // After the bad tag 09 the second read gives nil as well, so the int 5 never surfaces. A count
    // of 0x7FFFFFFF with ten bytes left is refused as a short payload. A number that is cut off
    // gives SHORT_PAYLOAD, while a text without its terminator gives NO_DATA.
    CheckReads({
        {"placeholder, then int", {0x0F, 1, 2, 3, 4, 0x01, 7, 0, 0, 0}, {}, {"nil", "int:7"}, error},
        {"skippable placeholder", {0x13, 1, 2, 3, 4}, {}, {"nil"}, error},
        {"map whose second key is an int",
         {0x07, 2, 0, 0, 0, 0x0D, 'a', 0, 0x03, 'x', 'y', 0, 0x01, 5, 0, 0, 0, 0x01, 6, 0, 0, 0},
         {},
         {"nil"},
         VALUE_STREAM_READER::KEY_NOT_ATOM},
        {"map", {0x07, 1, 0, 0, 0, 0x0C, 2, 0, 0, 0, 0x03, 'v', 0}, {}, {"map{atom#2=text:v;}"}, error},
        {"tag 9 without extended mode",
         {0x09, 1, 0, 0, 0, 0x01, 5, 0, 0, 0},
         {},
         {"nil", "nil"},
         VALUE_STREAM_READER::BAD_TAG},
        {"extended tags", {0x09, 1, 0, 0, 0, 0x0A, 2, 0, 0, 0, 0x08, 0, 0, 0, 0}, extended,
         {"op:1", "imm:2", "code[]"}, error},
        {"huge list count", {0x06, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, {"nil"},
         VALUE_STREAM_READER::SHORT_PAYLOAD},
        {"huge map count", {0x07, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, {"nil"},
         VALUE_STREAM_READER::SHORT_PAYLOAD},
        {"short int", {0x01, 7, 0}, {}, {"nil"}, VALUE_STREAM_READER::SHORT_PAYLOAD},
        {"text without terminator", {0x03, 'a', 'b'}, {}, {"nil"}, VALUE_STREAM_READER::NO_DATA},
        {"wide text without terminator", {0x04, 'a', 0, 'b'}, {}, {"nil"}, VALUE_STREAM_READER::NO_DATA},
        {"nothing left", {}, {}, {"nil"}, VALUE_STREAM_READER::NO_DATA},
        {"keyed object", {0x12, 0, 0, 0, 0}, {}, {"nil"}, VALUE_STREAM_READER::BAD_TAG},
        {"class object", {0x10, 0x54, 0x44, 0x50, 0, 0, 0, 0}, {}, {"nil"}, VALUE_STREAM_READER::BAD_TAG},
        {"unknown tag", {0xC8}, {}, {"nil"}, VALUE_STREAM_READER::BAD_TAG},
        {"list in a list", {0x06, 2, 0, 0, 0, 0x00, 0x06, 1, 0, 0, 0, 0x0E, 'p', 0}, {}, {"list[nil,list[path:p]]"},
         error},
        {"number and named atoms", {0x0C, 0xFB, 0xFF, 0xFF, 0xFF, 0x0D, 'q', 'z', 0}, {}, {"atom#-5", "atom:qz"},
         error},
    });
}

// Wide text has the same tag in both encodings, so the stream does not say which one was used.
// Writer and reader therefore get the same utf8Texts setting in each row.
TEST(ValueStreamReader, WrittenValuesReadBackUnchanged) {
    struct CASE {
        const char* name;
        bool utf8;
        std::function<void(VARIANT&)> make;
    };
    // The wide texts hold characters that take two and three bytes in UTF-8, and the int64 needs
    // more than 32 bits, so a conversion that cuts values short would show.
    const std::vector<CASE> cases = {
        {"wide text as UTF-8", true, [](VARIANT& v) { v.SetWString(u"\u00E9t\u00E9 \u20AC"); }},
        {"wide text as units", false, [](VARIANT& v) { v.SetWString(u"\u00E9t\u00E9 \u20AC"); }},
        {"int64", false, [](VARIANT& v) { v.SetInt64(-0x123456789LL); }},
        {"double", false, [](VARIANT& v) { v.SetDouble(-2.5); }},
        {"text", false, [](VARIANT& v) { v.SetString("hello"); }},
    };
    for (const CASE& c : cases) {
        VALUE_STREAM_WRITER_MODES writeModes;
        writeModes.utf8Texts = c.utf8;
        VALUE_STREAM_WRITER writer(writeModes);
        VARIANT value;
        c.make(value);
        ASSERT_TRUE(writer.WriteValue(value)) << c.name;
        // The reader is given a pointer into this copy, which therefore has to live as long as the
        // reader does.
        const BYTES bytes = Written(writer);
        VALUE_STREAM_READER_MODES readModes;
        readModes.utf8Texts = c.utf8;
        VALUE_STREAM_READER reader(bytes.data(), bytes.size(), readModes);
        VARIANT read;
        EXPECT_TRUE(reader.Read(read)) << c.name;
        EXPECT_EQ(read.GetType(), value.GetType()) << c.name;
        EXPECT_EQ(VARIANT::Compare(read, value), 0) << c.name << ": " << Describe(read);
        EXPECT_EQ(reader.GetError(), 0) << c.name;
        read.Clear();
        value.Clear();
    }
}

TEST(ValueStreamReader, TheRangeBoundsEveryRead) {
    // The bytes around the range would complete the values if they were
    // read: the terminator after it, and a word before it.
    const BYTES buffer = {0x01, 0x00, 0x00, 0x03, 'a', 'b', 0x00, 0x01, 0x02};
    // Moves the text through four successive start offsets, so that a reader which fetches whole
    // words is tried at each position within a four byte word.
    for (size_t start = 0; start < 4; ++start) {
        BYTES shifted(start, 0xFF);
        // Skips the first three bytes of the buffer, so the text tag lands exactly at index start,
        // behind the 0xFF filler.
        shifted.insert(shifted.end(), buffer.begin() + 3, buffer.end());
        // Three bytes cover the tag, a and b. The terminator lies just outside the range, so the
        // read has to fail even though the memory holds it.
        VALUE_STREAM_READER reader(shifted.data() + start, 3);
        VARIANT value;
        EXPECT_FALSE(reader.Read(value)) << start;
        EXPECT_EQ(reader.GetError(), VALUE_STREAM_READER::NO_DATA) << start;

        // One byte more takes in the terminator, and the same text now reads completely.
        VALUE_STREAM_READER whole(shifted.data() + start, 4);
        EXPECT_TRUE(whole.Read(value)) << start;
        EXPECT_EQ(Describe(value), "text:ab") << start;
        value.Clear();
    }
}

TEST(ValueStreamReader, CountedTextsAndEntryLists) {
    // The first text has its length 3 and all its characters. The second announces 5 with a single
    // byte left, so it fails and also empties the string that still held "abc".
    const BYTES counted = {3, 'a', 'b', 'c', 5, 'x'};
    VALUE_STREAM_READER texts(counted.data(), counted.size());
    std::string text;
    EXPECT_TRUE(texts.ReadCountedText(text));
    EXPECT_EQ(text, "abc");
    EXPECT_FALSE(texts.ReadCountedText(text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(texts.GetError(), VALUE_STREAM_READER::SHORT_PAYLOAD);

    // Two entries; the first value is read twice, the second skipped.
    const BYTES entries = {2, 0, 0, 0, 0x0D, 'a', 0, 0x01, 1, 0, 0, 0, 0x0D, 'b', 0, 0x03, 'z', 0};
    VALUE_STREAM_READER reader(entries.data(), entries.size());
    std::unique_ptr<VALUE_STREAM_ENTRY_READER> walk = VALUE_STREAM_ENTRY_READER::Open(reader);
    ASSERT_NE(walk, nullptr);
    ASSERT_TRUE(walk->HasItem());
    EXPECT_EQ(walk->Key(), Atom("a"));
    for (int i = 0; i < 2; ++i) {
        VARIANT value;
        // Current does not move the walk on, which is why a second call gives the same value.
        walk->Current(value);
        EXPECT_EQ(Describe(value), "int:1");
    }
    // Next has to pass over the value of the entry it leaves. The last entry's text is never asked
    // for, and the walk still ends without an error.
    EXPECT_TRUE(walk->Next());
    EXPECT_EQ(walk->Key(), Atom("b"));
    EXPECT_FALSE(walk->Next());
    EXPECT_FALSE(walk->HasItem());
    EXPECT_TRUE(walk->KeysWereAtoms());
    EXPECT_EQ(reader.GetError(), 0);

    // Nine entries cannot fit into the three bytes after the count, so Open refuses at once and
    // the cause is left in the reader.
    const BYTES tooMany = {9, 0, 0, 0, 0x0D, 'a', 0};
    VALUE_STREAM_READER shortReader(tooMany.data(), tooMany.size());
    EXPECT_EQ(VALUE_STREAM_ENTRY_READER::Open(shortReader), nullptr);
    EXPECT_EQ(shortReader.GetError(), VALUE_STREAM_READER::SHORT_PAYLOAD);
}

}  // namespace
}  // namespace value_stream_test
