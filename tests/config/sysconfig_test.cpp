/*
 * Checks the settings server that merges several layers, each under a numeric id, into one tree of
 * sections. A read goes through the layers by ascending id until one gives a usable value, while a
 * write goes to the writable layers. Tests enter layers with AddLayer(), which hands them over to
 * the server, and reach merged nodes through the guard of LockTree() and the automatic layer
 * through the guard of LockAutoConfig(). The living server is also the process-wide one that
 * GetSysConfig() and the base library's reads use, so each test makes its own and lets it go.
 */
#include "config/sysconfig.h"

#include "basic/config_text_lookup.h"
#include "basic/string_list.h"
#include "config/autoconfig_store.h"
#include "config/config_file.h"
#include "config/config_getters.h"
#include "config/config_tree_node.h"
#include "kvcore/implementation/repository.h"
#include "tests/config/config_layer_support.h"
#include "tests/config/config_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace config_layers;

// Gives each test a new server, whose sole layer at first is the automatic one with id 1220.
class SysConfigTest : public testing::Test {
protected:
    // The merged node of a section, under the tree guard.
    CONFIG_TREE_NODE* Node(CONFIG_TREE_GUARD& guard, const char16_t* section) {
        // Passing true makes a missing node, so a section that no layer holds still gives a usable
        // result. The guard parameter means the caller holds the tree lock during the lookup.
        return static_cast<CONFIG_TREE_NODE*>(guard.GetRoot()->GetSubSection(W(section), true));
    }
    // The marker "<default>" comes back when no layer has the key, which keeps that case apart
    // from a stored empty text.
    std::u16string Text(const char16_t* section, const char16_t* key) {
        return S(config.GetString(W(section), W(key), W(u"<default>")));
    }

    SYSCONFIG config;
};

// --- Layers ---

TEST_F(SysConfigTest, TheLowestLayerThatHoldsTheKeyAnswers) {
    {
        // The inner block ends the guard, so the automatic layer is unlocked again before the
        // reads below.
        AUTOCONFIG_GUARD guard = config.LockAutoConfig();
        guard.GetStore()->SetValue(W(u"folders"), W(u"app"), W(u"/auto"));
    }
    EXPECT_EQ(Text(u"folders", u"app"), u"/auto");
    config.AddLayer(FileLayer({{u"folders", u"app", u"/sys"}}), ISYSCONFIG::LAYER_SYS_TXT);
    // Id 10 is below 1220, so the file's text hides the automatic one. Nothing is overwritten:
    // removing the layer brings "/auto" back.
    EXPECT_EQ(Text(u"folders", u"app"), u"/sys");
    config.RemoveLayer(ISYSCONFIG::LAYER_SYS_TXT);
    EXPECT_EQ(Text(u"folders", u"app"), u"/auto");
    EXPECT_EQ(config.GetLayer(ISYSCONFIG::LAYER_SYS_TXT), nullptr);
    config.RemoveLayer(ISYSCONFIG::LAYER_SYS_TXT);  // no layer: nothing happens
    EXPECT_EQ(Text(u"folders", u"app"), u"/auto");
}

TEST_F(SysConfigTest, ATextThatDoesNotConvertLeavesTheReadToTheNextLayer) {
    config.AddLayer(FileLayer({{u"debug", u"level", u"abc"}}), ISYSCONFIG::LAYER_SYS_TXT);
    config.AddLayer(FileLayer({{u"debug", u"level", u"5"}}), ISYSCONFIG::LAYER_SKINCFG_INI);
    // Layer 10 is asked first, but "abc" is no number, so the read goes on to layer 1059 and gets
    // 5 instead of falling back to -1.
    EXPECT_EQ(config.GetInt(W(u"debug"), W(u"level"), -1), 5);
    EXPECT_EQ(config.GetUInt(W(u"debug"), W(u"level"), 0u), 5u);
    // The default is false, so a true result shows that a layer answered.
    EXPECT_TRUE(config.GetBool(W(u"debug"), W(u"level"), false));
    // A text read needs no conversion, so the lowest layer's "abc" is good enough. One key can
    // thus be answered by different layers depending on the type asked for.
    EXPECT_EQ(Text(u"debug", u"level"), u"abc");

    // The base library reads through the same layered reads.
    EXPECT_EQ(ReadConfigInt(u"debug", u"level", -1), 5);
    EXPECT_TRUE(ReadConfigBool(u"debug", u"level", false));
    WSTRING text;
    ASSERT_TRUE(ReadConfigText(u"debug", u"level", &text));
    EXPECT_EQ(S(text), u"abc");
    EXPECT_EQ(ReadConfigInt(u"debug", u"missing", -1), -1);
}

TEST_F(SysConfigTest, AWriteReachesEveryFileLayerThatHoldsTheSection) {
    config.AddLayer(FileLayer({{u"debug", u"level", u"2"}}), ISYSCONFIG::LAYER_SYS_TXT);
    config.AddLayer(FileLayer({{u"debug", u"level", u"5"}}), ISYSCONFIG::LAYER_SKINCFG_INI);
    {
        CONFIG_TREE_GUARD guard = config.LockTree();
        // The write goes to both file layers and not just to the one that answers reads: 2 and 5
        // both become 7. Otherwise removing layer 10 would bring the old 5 back.
        Node(guard, u"debug")->SetInt(W(u"level"), 7);
    }
    EXPECT_EQ(LayerText(config.GetLayer(10), u"debug", u"level"), u"7");
    EXPECT_EQ(LayerText(config.GetLayer(1059), u"debug", u"level"), u"7");
    EXPECT_EQ(config.GetInt(W(u"debug"), W(u"level"), -1), 7);

    // Neither layer has the key "name" yet. Both take it, because a write is not limited to keys
    // that already exist.
    config.SetString(W(u"debug"), W(u"name"), W(u"x"));
    EXPECT_EQ(LayerText(config.GetLayer(10), u"debug", u"name"), u"x");
    EXPECT_EQ(LayerText(config.GetLayer(1059), u"debug", u"name"), u"x");
    EXPECT_EQ(Text(u"debug", u"name"), u"x");
}

TEST_F(SysConfigTest, ASectionReadBeforeItsLayerCameSeesTheLayerAfterwards) {
    // A read that finds nothing must not fix the default as the answer for later reads of the
    // section.
    EXPECT_EQ(config.GetInt(W(u"map"), W(u"zoom"), -1), -1);
    config.AddLayer(FileLayer({{u"map", u"zoom", u"3"}}), ISYSCONFIG::LAYER_SKINCFG_INI);
    EXPECT_EQ(config.GetInt(W(u"map"), W(u"zoom"), -1), 3);
    // A deeper node made earlier follows as well.
    {
        CONFIG_TREE_GUARD guard = config.LockTree();
        // Both nodes are made while no layer has these sections. A layer entered later has to be
        // connected to nodes already in the tree, at this depth as well.
        SETTINGS_STORE* deep = Node(guard, u"outer")->GetSubSection(W(u"inner"), true);
        WSTRING text;
        EXPECT_FALSE(deep->GetString(W(u"k"), text));
    }
    CONFIG_FILE* layer = FileLayer({});
    // The nested section is built by hand, since the lines given to FileLayer name one section
    // level.
    layer->GetSubSection(W(u"outer"), true)->GetSubSection(W(u"inner"), true)->SetString(W(u"k"), W(u"v"));
    config.AddLayer(layer, ISYSCONFIG::LAYER_SYS_TXT);
    CONFIG_TREE_GUARD guard = config.LockTree();
    WSTRING text;
    // Passing false makes no node for "inner", so this reads through the one made before the layer
    // came.
    EXPECT_TRUE(Node(guard, u"outer")->GetSubSection(W(u"inner"), false)->GetString(W(u"k"), text));
    EXPECT_EQ(S(text), u"v");
}

TEST_F(SysConfigTest, LayersAreListedByAscendingIdWithTheirTexts) {
    // The higher id is entered first, so the ascending lists below cannot come from the order of
    // entry.
    config.AddLayer(FileLayer({{u"s", u"k", u"skin"}}), ISYSCONFIG::LAYER_SKINCFG_INI);
    config.AddLayer(FileLayer({{u"s", u"k", u"sys"}}), ISYSCONFIG::LAYER_SYS_TXT);
    {
        AUTOCONFIG_GUARD guard = config.LockAutoConfig();
        guard.GetStore()->SetValue(W(u"s"), W(u"k"), W(u"auto"));
    }
    std::vector<int32_t> ids;
    config.GetLayerIds(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{10, 1059, 1220}));

    CONFIG_TREE_GUARD guard = config.LockTree();
    CONFIG_TREE_NODE* node = Node(guard, u"s");
    ids.clear();
    node->GetLayerIds(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{10, 1059, 1220}));
    // The node refers to the layer's own section object, not to a copy, so both views show the
    // same values.
    EXPECT_EQ(node->GetLayer(1059), config.GetLayer(1059)->GetSubSection(W(u"s"), false));
    EXPECT_EQ(node->GetLayer(20), nullptr);

    LAYER_TEXT_MAP texts;
    // This gives the text of each layer that has the key, including those that a normal read hides
    // behind the lowest id.
    ASSERT_TRUE(node->GetStringPerLayer(W(u"k"), texts));
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(S(texts[10]), u"sys");
    EXPECT_EQ(S(texts[1059]), u"skin");
    EXPECT_EQ(S(texts[1220]), u"auto");
    WSTRING text;
    int32_t layer = 0;
    ASSERT_TRUE(node->GetStringAndLayer(W(u"k"), text, layer));
    EXPECT_EQ(S(text), u"sys");
    EXPECT_EQ(layer, 10);

    texts.clear();
    // No layer has the id -5, so finding it unchanged after the failed read shows that the output
    // was left alone.
    layer = -5;
    EXPECT_FALSE(node->GetStringPerLayer(W(u"none"), texts));
    EXPECT_TRUE(texts.empty());
    EXPECT_FALSE(node->GetStringAndLayer(W(u"none"), text, layer));
    EXPECT_EQ(layer, -5);
}

TEST_F(SysConfigTest, ALayerEnteredUnderAnIdInUseReplacesTheOldOne) {
    config.AddLayer(FileLayer({{u"s", u"k", u"old"}}), ISYSCONFIG::LAYER_SYS_TXT);
    // AddLayer returns the id the layer was entered under, here the 10 that the old layer had.
    EXPECT_EQ(config.AddLayer(FileLayer({{u"s", u"k", u"new"}}), ISYSCONFIG::LAYER_SYS_TXT), 10);
    EXPECT_EQ(Text(u"s", u"k"), u"new");
    std::vector<int32_t> ids;
    config.GetLayerIds(ids);
    // Id 10 is listed once, so the old layer was replaced and not kept beside the new one.
    EXPECT_EQ(ids, (std::vector<int32_t>{10, 1220}));
}

// A file layer that counts its destructions.
class COUNTED_LAYER : public CONFIG_FILE {
public:
    // The counter must outlive the layer, because the destructor writes to it. The test declares
    // its counters outside the server's block for that reason.
    explicit COUNTED_LAYER(int* destroyed) : CONFIG_FILE(false), destroyed_(destroyed) {}
    ~COUNTED_LAYER() override { ++*destroyed_; }

private:
    int* destroyed_;
};

TEST(SysConfigLayerOwnership, EachLayerIsDestroyedOnceByWhatEndsItsPlace) {
    int replaced = 0;
    int removed = 0;
    int kept = 0;
    {
        SYSCONFIG config;
        config.AddLayer(new COUNTED_LAYER(&replaced), ISYSCONFIG::LAYER_SYS_TXT);
        config.AddLayer(new COUNTED_LAYER(&removed), ISYSCONFIG::LAYER_SYS_TXT);
        EXPECT_EQ(replaced, 1) << "replaced under its id";
        config.RemoveLayer(ISYSCONFIG::LAYER_SYS_TXT);
        EXPECT_EQ(removed, 1);

        COUNTED_LAYER* held = new COUNTED_LAYER(&kept);
        // The test keeps its own pointer to this layer but does not own it; the server still
        // destroys it.
        config.AddLayer(held, 500);
        // The temporary guard lives until the end of this statement, so the tree is unlocked again
        // when AddLayer is called.
        const uint8_t changes = config.LockTree().GetRoot()->GetChangeCount();
        // The layer replaces itself here. Treating that like any other replacement would destroy
        // the object being entered, so it has to stay alive, though the call still counts as one
        // change.
        config.AddLayer(held, 500);
        EXPECT_EQ(kept, 0) << "entered again under its own id, it stays";
        EXPECT_EQ(config.GetLayer(500), held);
        // The counter has eight bits. The cast makes the expected value wrap as well, so that 255
        // plus 1 compares as 0 and not as 256.
        EXPECT_EQ(config.LockTree().GetRoot()->GetChangeCount(), static_cast<uint8_t>(changes + 1));

        // Replacing the automatic layer leaves the server without one.
        config.AddLayer(new COUNTED_LAYER(&kept), ISYSCONFIG::LAYER_AUTOCONFIG);
        // The guard can still be taken, but its store is null, so code that may run after such a
        // replacement has to check GetStore() before using it.
        EXPECT_EQ(config.LockAutoConfig().GetStore(), nullptr);
    }
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(removed, 1);
    // Two layers share this counter: the one under id 500 and the one that took the automatic
    // layer's place.
    EXPECT_EQ(kept, 2) << "the server destroys the layers it still holds, once";
}

// --- Tree edge cases ---

TEST_F(SysConfigTest, ASectionThatNoLayerHasGivesAnEmptyNode) {
    CONFIG_TREE_GUARD guard = config.LockTree();
    CONFIG_TREE_NODE* node = Node(guard, u"nowhere");
    std::vector<int32_t> ids;
    node->GetLayerIds(ids);
    EXPECT_TRUE(ids.empty());
    // Both outputs start with values of their own, to show that a failed read leaves them as they
    // were.
    WSTRING text = W(u"kept");
    int32_t number = 9;
    EXPECT_FALSE(node->GetString(W(u"k"), text));
    EXPECT_FALSE(node->GetInt(W(u"k"), number));
    EXPECT_EQ(S(text), u"kept");
    EXPECT_EQ(number, 9);
    WSTRING_SET keys;
    node->ListValueNames(keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(guard.GetRoot()->GetSubSection(W(u"nowhere"), false), node) << "the same node every time";
}

TEST_F(SysConfigTest, AWriteToASectionNoWritableLayerHoldsChangesNothing) {
    config.AddLayer(ReadOnlyLayer({{u"held", u"k", u"1"}}), ISYSCONFIG::LAYER_SYS_TXT);
    config.AddLayer(ReadOnlyLayer({}), ISYSCONFIG::LAYER_SKINCFG_INI);
    // No layer has this section and the read-only ones do not make it, so the value is dropped
    // without an error. A caller that must know has to read the value back.
    config.SetString(W(u"unheld"), W(u"k"), W(u"v"));
    EXPECT_EQ(Text(u"unheld", u"k"), u"<default>");
    EXPECT_EQ(LayerText(config.GetLayer(10), u"unheld", u"k"), u"<none>");
    config.SetString(W(u"held"), W(u"k"), W(u"2"));
    EXPECT_EQ(Text(u"held", u"k"), u"1") << "read-only layers ignore writes";

    // An in-memory file layer makes the section and keeps the value.
    config.AddLayer(FileLayer({}), ISYSCONFIG::LAYER_PROJECT_CONFIG);
    // The node for "unheld" dates from the earlier calls, when no layer had the section. The same
    // write now makes the section in layer 1060, and the old node finds it.
    config.SetString(W(u"unheld"), W(u"k"), W(u"v"));
    EXPECT_EQ(Text(u"unheld", u"k"), u"v");
    EXPECT_EQ(LayerText(config.GetLayer(1060), u"unheld", u"k"), u"v");
}

TEST_F(SysConfigTest, NamesDifferingInCaseAreTwoNodesOverOneFileSection) {
    config.AddLayer(FileLayer({{u"debug", u"level", u"2"}}), ISYSCONFIG::LAYER_SYS_TXT);
    CONFIG_TREE_GUARD guard = config.LockTree();
    CONFIG_TREE_NODE* upper = Node(guard, u"Debug");
    CONFIG_TREE_NODE* lower = Node(guard, u"debug");
    EXPECT_NE(upper, lower);
    // The tree tells names apart by case but this file layer does not, so both nodes lead to one
    // section object. That is why a write through "Debug" is read through "debug" below.
    EXPECT_EQ(upper->GetLayer(10), lower->GetLayer(10));
    upper->SetString(W(u"level"), W(u"4"));
    int32_t level = 0;
    EXPECT_TRUE(lower->GetInt(W(u"level"), level));
    EXPECT_EQ(level, 4);
    WSTRING_SET names;
    guard.GetRoot()->ListSubSectionNames(names);
    // Section names are collected from the layers, not from the nodes, so asking for "Debug" has
    // not added a name.
    EXPECT_EQ(names.count(W(u"debug")), 1u);
    EXPECT_EQ(names.count(W(u"Debug")), 0u) << "the file holds one section";
}

TEST_F(SysConfigTest, TheChangeCounterIsTheRootsAndWrapsAfter256Changes) {
    config.AddLayer(FileLayer({}), ISYSCONFIG::LAYER_SYS_TXT);
    CONFIG_TREE_NODE* grandchild = nullptr;
    {
        CONFIG_TREE_GUARD guard = config.LockTree();
        grandchild = static_cast<CONFIG_TREE_NODE*>(Node(guard, u"a")->GetSubSection(W(u"b"), true));
        // The count is kept at the root, two steps up from this node, so a change anywhere is seen
        // from each node.
        EXPECT_EQ(grandchild->GetParent()->GetParent(), guard.GetRoot());
    }
    const uint8_t start = grandchild->GetChangeCount();
    config.AddLayer(FileLayer({}), 500);
    EXPECT_EQ(grandchild->GetChangeCount(), static_cast<uint8_t>(start + 1));
    config.RemoveLayer(500);
    EXPECT_EQ(grandchild->GetChangeCount(), static_cast<uint8_t>(start + 2));
    // Two changes are already made and each round adds two more: 127 rounds give 254, and 256 in
    // all. The eight-bit counter is then back at its start, so whoever compares counts cannot see
    // exactly 256 changes.
    for (int i = 2; i < 256; i += 2) {
        config.AddLayer(FileLayer({}), 500);
        config.RemoveLayer(500);
    }
    EXPECT_EQ(grandchild->GetChangeCount(), start);
    CONFIG_TREE_GUARD guard = config.LockTree();
    EXPECT_EQ(guard.GetRoot()->GetChangeCount(), start);
}

TEST_F(SysConfigTest, LayerNames) {
    struct Case {
        int32_t id;
        const char16_t* name;
    };
    // Ids 100 and 227 are the ends of the range named UI_EXTENSION_. Their neighbours 99 and 228,
    // like the negative id, fall back to the bare number.
    const Case cases[] = {
        {100, u"UI_EXTENSION_100"}, {227, u"UI_EXTENSION_227"}, {228, u"228"},       {99, u"99"},
        {1220, u"AUTOCONFIG"},      {10, u"SYS_TXT"},           {1080, u"REGISTRY_CONFIG"},
        {3, u"WRITABLE_SYS_TXT"},   {1059, u"SKINCFG_INI"},     {-4, u"-4"},
    };
    for (const Case& c : cases) EXPECT_EQ(S(config.GetLayerName(c.id)), c.name) << c.id;
}

// --- The automatic layer ---

TEST_F(SysConfigTest, TheAutomaticLayerTakesOnlyItsOwnWrites) {
    // A section read before the automatic layer had it.
    EXPECT_EQ(S(GetConfigString("device", "type")), u"");
    {
        AUTOCONFIG_GUARD guard = config.LockAutoConfig();
        guard.GetStore()->SetValue(W(u"device"), W(u"type"), W(u"pna"));
        guard.GetStore()->SetValue(W(u"device"), W(u"typeid"), W(u"0x10"));
        // A second SetValue for the same key replaces the first, so "pna" is gone and "car" is
        // read below.
        guard.GetStore()->SetValue(W(u"device"), W(u"type"), W(u"car"));
    }
    EXPECT_EQ(S(GetConfigString("device", "type")), u"car");
    // The stored text "0x10" is read as hexadecimal, which gives 16.
    EXPECT_EQ(GetConfigInt("device", "typeid", -1), 16);

    // The generic writes, flushing and section creation do nothing on it.
    config.SetString(W(u"device"), W(u"type"), W(u"other"));
    config.SetInt(W(u"device"), W(u"typeid"), 3);
    config.Flush();
    config.EnableAutoSave(true);
    EXPECT_EQ(S(GetConfigString("device", "type")), u"car");
    EXPECT_EQ(GetConfigInt("device", "typeid", -1), 16);
    SETTINGS_STORE* automatic = config.GetLayer(ISYSCONFIG::LAYER_AUTOCONFIG);
    ASSERT_NE(automatic, nullptr);
    // The result is null even though creation is asked for, so code that chains calls on a layer's
    // sections must check for it.
    EXPECT_EQ(automatic->GetSubSection(W(u"new"), true), nullptr);
    automatic->SetString(W(u"k"), W(u"v"));
    WSTRING text;
    EXPECT_FALSE(automatic->GetString(W(u"k"), text));
    WSTRING_SET names;
    automatic->ListValueNames(names);
    EXPECT_TRUE(names.empty());
    automatic->ListSubSectionNames(names);
    // The one section is "device", made by the SetValue calls; the refused section "new" has left
    // no trace.
    EXPECT_EQ(names.size(), 1u);
}

// --- File objects ---

TEST_F(SysConfigTest, NewFilesAreEmptyAndEnterNothing) {
    CONFIG_FILE* file = config.NewFile(true);
    ASSERT_NE(file, nullptr);
    WSTRING_SET names;
    file->ListSubSectionNames(names);
    EXPECT_TRUE(names.empty());
    file->GetSubSection(W(u"Sec"), true)->SetString(W(u"Key"), W(u"v"));
    EXPECT_EQ(LayerText(file, u"Sec", u"Key"), u"v") << "case-sensitive names kept";
    std::vector<int32_t> ids;
    config.GetLayerIds(ids);
    // The new file is not among the layers. It still belongs to the test, which has to delete it.
    EXPECT_EQ(ids, (std::vector<int32_t>{1220}));
    delete file;

    // Without a stream the result is an empty file, not null.
    CONFIG_FILE* unread = config.LoadStream(nullptr, nullptr, false);
    ASSERT_NE(unread, nullptr);
    unread->ListSubSectionNames(names);
    EXPECT_TRUE(names.empty());
    delete unread;
}

TEST_F(SysConfigTest, LoadedStreamsReadInEveryEncodingWithIncludes) {
    using config_test::ENCODING;
    const std::u16string text = u"[Debug]\nLevel = 3\nName = caf\u00E9\n!include:more.ini,1\n";
    for (ENCODING encoding : {ENCODING::LATIN1, ENCODING::UTF8_MARK, ENCODING::UTF16LE_MARK,
                              ENCODING::UTF16LE_PLAIN, ENCODING::UTF16BE_MARK}) {
        SCOPED_TRACE(static_cast<int>(encoding));
        config_test::MAP_OPENER opener;
        // The included file is Latin-1 in each round, whatever the encoding of the file that
        // includes it.
        opener.Add(u"more.ini", config_test::Encode(u"!version:1\nextra = 1\n", ENCODING::LATIN1));
        // The stream stays with the test; LoadStream gets a plain pointer and does not take it
        // over.
        std::unique_ptr<FILE_STREAM> stream(config_test::MakeStream(config_test::Encode(text, encoding)));
        CONFIG_FILE* file = config.LoadStream(stream.get(), &opener, false);
        ASSERT_NE(file, nullptr);
        config.AddLayer(file, ISYSCONFIG::LAYER_SYS_TXT);
        EXPECT_EQ(config.GetInt(W(u"debug"), W(u"level"), -1), 3);
        EXPECT_EQ(Text(u"debug", u"name"), u"caf\u00E9");
        EXPECT_EQ(config.GetInt(W(u"debug"), W(u"extra"), -1), 1) << "the include's keys join the section";
        // Removing the layer destroys the file, so the next encoding cannot pass on values left
        // from this one.
        config.RemoveLayer(ISYSCONFIG::LAYER_SYS_TXT);
    }
    // Case-sensitive files keep the names as written.
    std::unique_ptr<FILE_STREAM> stream(config_test::MakeStream(config_test::Encode(text, ENCODING::LATIN1)));
    // No opener is given, so the include cannot be followed, but the keys in the file itself are
    // still read.
    config.AddLayer(config.LoadStream(stream.get(), nullptr, true), ISYSCONFIG::LAYER_SYS_TXT);
    EXPECT_EQ(config.GetInt(W(u"Debug"), W(u"Level"), -1), 3);
    EXPECT_EQ(config.GetInt(W(u"debug"), W(u"level"), -1), -1);
}

TEST_F(SysConfigTest, NarrowReadsWidenTheNamesAndCutTheText) {
    config.AddLayer(FileLayer({{u"s", u"k", u"a\u0141b"}}), ISYSCONFIG::LAYER_SYS_TXT);
    // Narrowing keeps the low byte of each character: 0x0141 becomes 0x41, which is 'A'. The
    // arguments come as default, key and section, not in the section, key, default order of
    // GetString.
    EXPECT_STREQ(config.GetNarrowString("def", "k", "s").GetText(), "aAb");
    EXPECT_STREQ(config.GetNarrowString("def", "none", "s").GetText(), "def");
    EXPECT_EQ(S(config.GetStringW(u"s", u"none")), u"");
    EXPECT_EQ(S(config.GetStringW(u"s", u"k")), u"a\u0141b");
    EXPECT_EQ(config.ReservedFirst(), 0);
    EXPECT_EQ(config.ReservedSecond(), &config);
}

// --- Wiring into the system ---

TEST(SysConfigWiring, TheServerIsTheSlotTheLookupAndTheKeyListerWhileItLives) {
    EXPECT_EQ(GetSysConfig(), nullptr);
    EXPECT_EQ(GetConfigTextLookup(), nullptr);
    {
        SYSCONFIG config;
        EXPECT_EQ(GetSysConfig(), &config);
        EXPECT_NE(GetConfigTextLookup(), nullptr);

        // The repository chooses implementations by the "modules" section.
        MODULE_RECORD executable;
        executable.library = nullptr;
        executable.fileName = WSTRING::ConstructLiteral(u"NA");
        executable.configuration = WSTRING::ConstructLiteral(u"Executable");
        // Declared after the server, the repository is destroyed before it.
        REPOSITORY repository(&executable);
        static const INTERFACE_NAME holder("ISAMPLE::NAME()");
        const IMPL_ENTRY entries[] = {{nullptr, &holder, "FIRST", 2}, {nullptr, &holder, "SECOND", 2}};
        repository.RegisterImplementations(&executable, entries, 2);
        // The layer has to be in place before ApplyModulesSection() reads it. The key is
        // "isample", the interface name in lower case without its "::NAME()" end.
        config.AddLayer(FileLayer({{u"modules", u"isample", u"SECOND"}}), ISYSCONFIG::LAYER_SYS_TXT);
        repository.ApplyModulesSection();
        CSTRINGLIST* names = repository.ListImplementations(holder);
        ASSERT_NE(names, nullptr);
        ASSERT_EQ(names->GetCount(), 2);
        // SECOND was registered last and moves to the front because the setting names it.
        EXPECT_STREQ(names->GetAt(0).GetText(), "SECOND");
        // The list belongs to the caller.
        delete names;
    }
    EXPECT_EQ(GetSysConfig(), nullptr);
    EXPECT_EQ(GetConfigTextLookup(), nullptr);
    // With no server the base library's read gives the default, so it can be called before
    // start-up and after shut-down.
    EXPECT_EQ(ReadConfigInt(u"modules", u"isample", -1), -1);
}

TEST(SysConfigWiring, TheStartUpHookCreatesTheServerWhichLivesUntilShutDown) {
    MODULE_RECORD executable;
    executable.library = nullptr;
    executable.fileName = WSTRING::ConstructLiteral(u"NA");
    executable.configuration = WSTRING::ConstructLiteral(u"Executable");
    REPOSITORY* repository = new REPOSITORY(&executable);
    // Making the repository does not make the server; the hook below does.
    EXPECT_EQ(GetSysConfig(), nullptr);
    AcquireSysConfigEarly(repository);
    SYSCONFIG* server = GetSysConfig();
    ASSERT_NE(server, nullptr);
    SERVICE_OBJECT* service = repository->GetService(ISYSCONFIG::NAME());
    EXPECT_EQ(service, static_cast<SERVICE_OBJECT*>(server));
    repository->ReleaseService(ISYSCONFIG::NAME(), service);
    EXPECT_EQ(GetSysConfig(), server) << "kept after the last release";
    // The service is used after its release, which works because the repository keeps this server
    // until it is deleted itself.
    CSTRING name = repository->GetImplementationName(service);
    EXPECT_STREQ(name.GetText(), "SYSCONFIG");
    delete repository;
    EXPECT_EQ(GetSysConfig(), nullptr);
    EXPECT_EQ(GetConfigTextLookup(), nullptr);
}

}  // namespace
