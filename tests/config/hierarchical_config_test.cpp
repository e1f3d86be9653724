/*
 * Checks the layered configuration tree and the server that keeps trees by name. Markup becomes
 * layers holding groups of keys; a lookup turns a dotted path into a handle with GetNode and then
 * searches for the key from that layer towards the root. Further Load calls merge into the same
 * tree, so the order of loads is part of what several tests check. The last tests create trees
 * through the server and watch its announcements, name list and log output.
 */
#include "config/hierarchical_config.h"

#include "basic/settings_store.h"
#include "config/hierarchical_config_events.h"
#include "config/hierarchical_config_server.h"
#include "kvcore/interface/ievent_server.h"
#include "tests/config/config_test_support.h"
#include "tests/config/hconfig_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_config.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using hconfig_test::C;
using hconfig_test::Load;

// The default -1 comes back both for a missing key and for text that is no number, so the test
// markup must not use -1 as a value.
int32_t Int(HIERARCHICAL_CONFIG& config, const char* path, const char* group, const char* key) {
    return config.GetInt(config.GetNode(C(path)), C(group), C(key), -1);
}

std::string Narrow(HIERARCHICAL_CONFIG& config, const char* path, const char* group, const char* key) {
    return config.GetNarrowString(config.GetNode(C(path)), C(group), C(key), C("<none>")).GetText();
}

// A overrides timeout but not queue_name, and B has no group of its own, so lookups at A.B climb
// one step for the first and two for the second.
const char* SPEECH =
    "<config>"
    "  <group name=\"speech\" timeout=\"5\" queue_name=\"root\"/>"
    "  <layer name=\"A\">"
    "    <group name=\"speech\" timeout=\"9\"/>"
    "    <layer name=\"B\"/>"
    "  </layer>"
    "</config>";

TEST(HierarchicalConfig, DeeperLayersOverrideTheirAncestors) {
    HIERARCHICAL_CONFIG config;
    Load(config, SPEECH);
    EXPECT_EQ(Int(config, "A.B", "speech", "timeout"), 9);
    EXPECT_EQ(Int(config, "A", "speech", "timeout"), 9);
    // Z does not exist, so the walk ends at the root and B is not looked for under A: the result
    // is 5, not 9.
    EXPECT_EQ(Int(config, "Z.B", "speech", "timeout"), 5) << "a missing first name falls back to the root";
    EXPECT_EQ(Int(config, "", "speech", "timeout"), 5);
    EXPECT_EQ(Int(config, "A.B", "speech", "missing"), -1);
    EXPECT_EQ(Int(config, "A.B", "Speech", "timeout"), -1) << "group names match exactly";
    EXPECT_EQ(Int(config, "A.B", "speech", "queue_name"), -1) << "a text that does not convert";
    EXPECT_EQ(Narrow(config, "A.B", "speech", "queue_name"), "root");
    EXPECT_EQ(Narrow(config, "A.B", "speech", "name"), "speech") << "the name attribute is a key too";
    EXPECT_EQ(std::u16string(config.GetString(config.GetNode(C("A")), C("speech"), C("timeout"),
                                              WSTRING::ConstructLiteral(u"x")).GetText()),
              u"9");
    // The stored number comes back as it is, 9, not reduced to 1.
    EXPECT_EQ(config.GetBool(config.GetNode(C("A")), C("speech"), C("timeout"), 0), 9);

    EXPECT_TRUE(config.Exists(C("A.B")));
    EXPECT_TRUE(config.Exists(C("")));
    EXPECT_FALSE(config.Exists(C("A.C")));
    // GetNode stops at the deepest layer that exists, here B, and the handle is still valid.
    // Exists is the call that tells a full match from a partial one.
    HCONFIG_HANDLE deep = config.GetNode(C("A.B.C"));
    EXPECT_TRUE(config.IsValid(deep));
    EXPECT_EQ(deep.layer, config.GetNode(C("A.B")).layer);
    // GetStore answers for the node's own layer and does not climb as the value getters do.
    EXPECT_EQ(config.GetStore(deep), nullptr) << "B has no group";
    std::vector<HCONFIG_CHILD> children;
    config.GetChildren(config.GetNode(C("")), children);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_STREQ(children[0].name.GetText(), "A");
}

TEST(HierarchicalConfig, LaterFilesMergeAndSealedDropsEarlierSubLayers) {
    HIERARCHICAL_CONFIG config;
    Load(config, SPEECH);
    // A is merged by name: timeout goes from 9 to 11, priority is added, and B, which this file
    // does not mention, stays.
    Load(config,
         "<config>"
         "  <layer name=\"A\">"
         "    <group name=\"speech\" priority=\"3\" timeout=\"11\"/>"
         "  </layer>"
         "</config>");
    EXPECT_EQ(Int(config, "A", "speech", "timeout"), 11) << "the second file's value wins";
    EXPECT_EQ(Int(config, "A", "speech", "priority"), 3);
    EXPECT_TRUE(config.Exists(C("A.B")));

    // Sealing clears the sub-layers A had before this file, so B goes, while N from the same
    // element is kept.
    Load(config,
         "<config>"
         "  <layer name=\"A\" sealed=\"true\">"
         "    <layer name=\"N\"/>"
         "  </layer>"
         "</config>");
    EXPECT_FALSE(config.Exists(C("A.B")));
    EXPECT_TRUE(config.Exists(C("A.N")));
    EXPECT_EQ(Int(config, "A", "speech", "timeout"), 11) << "the layer's own groups stay";
    EXPECT_EQ(Int(config, "", "speech", "timeout"), 5);
}

TEST(HierarchicalConfig, VirtualLayersAreKnownAfterTheirDeclarationOnly) {
    test_support::LOG_CAPTURE log("releasecheck");
    HIERARCHICAL_CONFIG config;
    // The elements are handled in reading order: early includes v before its declaration and gets
    // nothing, the second v is refused so k stays 1, and late gains v's group and sub-layer next
    // to its own old.
    Load(config,
         "<config>"
         "  <layer name=\"early\"><include_layer name=\"v\"/></layer>"
         "  <virtual_layer name=\"v\"><group name=\"g\" k=\"1\"/><layer name=\"sub\"/></virtual_layer>"
         "  <virtual_layer name=\"v\"><group name=\"g\" k=\"2\"/></virtual_layer>"
         "  <layer name=\"late\"><layer name=\"old\"/><include_layer name=\"v\"/></layer>"
         "  <group k=\"1\"/>"
         "  <layer/><virtual_layer/><include_layer/>"
         "  <unknown name=\"x\"/>"
         "</config>");
    EXPECT_EQ(log.Count("releasecheck", 1,
                        "hierarchical config parse error: include_layer referencing unknown virtual layer: \"v\""),
              1)
        << log.Dump();
    EXPECT_EQ(log.Count("releasecheck", 1, "hierarchical config parse error: duplicated virtual layer: v"), 1);
    for (const char* kind : {"group", "layer", "virtual_layer", "include_layer"}) {
        EXPECT_EQ(log.Count("releasecheck", 1,
                            std::string("hierarchical config parse error: ") + kind + " missing attribute 'name'"),
                  1)
            << kind;
    }
    EXPECT_EQ(Int(config, "early", "g", "k"), -1);
    EXPECT_EQ(Int(config, "late", "g", "k"), 1) << "the first declaration stays";
    EXPECT_TRUE(config.Exists(C("late.sub")));
    EXPECT_TRUE(config.Exists(C("late.old")));
    EXPECT_FALSE(config.Exists(C("v"))) << "a virtual layer is no layer";

    // Virtual layers are forgotten at the end of each file.
    log.Clear();
    Load(config, "<config><include_layer name=\"v\"/></config>");
    EXPECT_EQ(log.Count("unknown virtual layer: \"v\""), 1);
}

TEST(HierarchicalConfig, ASealedVirtualLayerSealsTheIncludingLayerAndSelfIncludesStop) {
    test_support::LOG_CAPTURE log("releasecheck");
    HIERARCHICAL_CONFIG config;
    Load(config, "<config><layer name=\"L\"><layer name=\"old\"/></layer></config>");
    // The layer old comes from an earlier file. Including clean, which is sealed, acts as if L
    // itself were sealed: old goes and fresh comes in.
    Load(config,
         "<config>"
         "  <virtual_layer name=\"clean\" sealed=\"true\"><layer name=\"fresh\"/></virtual_layer>"
         "  <virtual_layer name=\"loop\"><include_layer name=\"loop\"/><group name=\"g\" k=\"4\"/></virtual_layer>"
         "  <layer name=\"L\"><include_layer name=\"clean\"/><include_layer name=\"loop\"/></layer>"
         "</config>");
    EXPECT_FALSE(config.Exists(C("L.old")));
    EXPECT_TRUE(config.Exists(C("L.fresh")));
    // The include of loop inside itself is skipped with one log line, and the rest of loop still
    // applies, so k is 4.
    EXPECT_EQ(Int(config, "L", "g", "k"), 4);
    EXPECT_EQ(log.Count("releasecheck", 1, "include_layer includes itself: \"loop\""), 1) << log.Dump();
}

TEST(HierarchicalConfig, ShortStreamsAndRejectedDocumentsAddNothing) {
    HIERARCHICAL_CONFIG config;
    Load(config, SPEECH);
    // Two bytes are a bare byte order mark; the three bytes below add half of a UTF-16 unit.
    std::unique_ptr<FILE_STREAM> two(config_test::MakeStream(std::string("\xFF\xFE", 2)));
    config.Load(two.get());
    std::unique_ptr<FILE_STREAM> three(config_test::MakeStream(std::string("\xFF\xFE<", 3)));
    config.Load(three.get());
    // The end tag does not match, so the whole document is refused, even X, which was complete
    // before the error.
    Load(config, "<config><layer name=\"X\"/></other></config>");
    Load(config, "no markup at all");
    EXPECT_FALSE(config.Exists(C("X")));
    EXPECT_EQ(Int(config, "A.B", "speech", "timeout"), 9);
    config.Load(nullptr);
}

// --- The server ---

class HierarchicalConfigServerTest : public hconfig_test::SERVICES_FIXTURE {};

TEST_F(HierarchicalConfigServerTest, GetOrCreateAnnouncesEachNameOnce) {
    struct SEEN {
        std::vector<std::string> names;
        void On(const CSTRING* name) { names.push_back(name->GetText()); }
    } seen;
    CALLBACK_HOLDER holder;
    // Connecting comes before the first GetOrCreate, or the announcement of media would be missed.
    NEW_HIERARCHICAL_CONFIG_EVENT::Connect(GetGlobalEventServer(), &holder, NewCallback(&seen, &SEEN::On), nullptr,
                                           100);
    IHIERARCHICAL_CONFIG_SERVER* server = Server();
    EXPECT_EQ(server->Find(C("media")), nullptr);
    HIERARCHICAL_CONFIG* media = server->GetOrCreate(C("media"));
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(server->GetOrCreate(C("media")), media);
    EXPECT_EQ(server->Find(C("media")), media);
    EXPECT_EQ(server->Find(C("Media")), nullptr);
    server->GetOrCreate(C("Media"));
    server->GetOrCreate(C("alpha"));
    // Four GetOrCreate calls give three announcements, as the repeated media returns the existing
    // tree. Names match with case, so Media is a tree of its own.
    EXPECT_EQ(seen.names, (std::vector<std::string>{"media", "Media", "alpha"}));
    std::vector<CSTRING> names{C("stale")};
    // GetNames replaces what the vector held, so stale is gone. The names come in byte order, 'M'
    // (77), 'a' (97), 'm' (109), not in order of creation.
    server->GetNames(names);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[0].GetText(), "Media");
    EXPECT_STREQ(names[1].GetText(), "alpha");
    EXPECT_STREQ(names[2].GetText(), "media");
    holder.Reset(0);
}

TEST(HierarchicalConfigListing, LogsEveryLayerDepthFirstWhenAsked) {
    test_support::TEST_CONFIG settings;
    test_support::LOG_CAPTURE log("releasecheck");
    HIERARCHICAL_CONFIG_SERVER server;
    Load(*server.GetOrCreate(C("media")),
         "<config><layer name=\"b\"><layer name=\"x\"/></layer><layer name=\"a\"/></config>");
    server.LogTrees();
    EXPECT_EQ(log.Count("config: media"), 0) << "off by default";
    // The server already exists and has listed once, yet the new setting must take effect, so it
    // cannot be read just at construction.
    settings.Set("debug", "log_hierarchical_config_trees", "1");
    server.LogTrees();
    std::vector<std::string> texts;
    for (const auto& line : log.Lines()) {
        if (line.level == 3) texts.push_back(line.text);
    }
    // Siblings are listed by name, a before b although b is declared first, and x is indented one
    // step under its parent b.
    const std::vector<std::string> expected{"config: media", "  + a", "  + b", "  | + x"};
    ASSERT_EQ(texts.size(), expected.size()) << log.Dump();
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NE(texts[i].find(expected[i]), std::string::npos) << i;
}

}  // namespace
