// fuzz-libs: ui_css
// Style text: read whole as a style sheet (rules, at-rules, declarations)
// or as selector lists one after another (upper-case and data mode); each
// record read is matched against a small node tree.
#include "basic/atom_table.h"
#include "ui/css/restyle_context.h"
#include "ui/description/styles/css_reader.h"
#include "ui/description/styles/css_selector.h"
#include "ui/description/ui_parser.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Owns the selectors it hands out, so they outlive the parsing and can be matched afterwards. Each
// is allocated on its own, which keeps the returned pointers valid while the vector grows.
class KEEPING_SINK : public CSS_RULE_SINK {
public:
    CSS_SELECTOR* CreateSelector(uint32_t) override {
        records.push_back(std::make_unique<CSS_SELECTOR>());
        return records.back().get();
    }
    std::vector<std::unique_ptr<CSS_SELECTOR>> records;
};

void BuildTree(PARSE_NODE_ARRAY& nodes) {
    const char* const tags[] = {"PANE", "BUTTON", "TEXT", "BUTTON"};
    // A parent's index must be lower than its child's, because the parent is looked up while the
    // tree grows. The last BUTTON hangs under TEXT, giving a chain three levels deep.
    const int32_t parents[] = {-1, 0, 0, 2};
    for (int32_t i = 0; i < 4; ++i) {
        PARSE_NODE* node = nodes.AppendChild(parents[i] < 0 ? nullptr : &nodes[parents[i]]);
        if (node == nullptr) return;
        node->tag = GetGlobalAtomTable()->GetId(tags[i], int32_t(std::strlen(tags[i])), true, false);
        node->state = uint16_t(i);
        if (ATTRIBUTE_CELL* cell = ParseNode_AddCell(*node, CssClassAtom())) cell->value.SetAtom(node->tag);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte holds the options and the rest is the text; without this test, size - 1 would
    // wrap around.
    if (size == 0) return 0;
    PARSE_NODE_ARRAY nodes;
    BuildTree(nodes);
    UI_PARSER parser(nullptr);
    parser.SetFlags((data[0] & 1) != 0 ? UI_PARSER::KEEP_CASE : 0);
    parser.UseText(reinterpret_cast<const char*>(data) + 1, int32_t(size - 1));
    // Bits 4 and 8 count only when bit 2 is set: 0x0B reads a style sheet with media conditions
    // and case kept, 0x06 a style block without them.
    if ((data[0] & 2) != 0) {
        CSS_RULE_GROUP group;
        uint32_t ruleNumber = 0;
        CSS_MEDIA_CONDITIONS media(nullptr);   // a fixed screen without GUI
        CSS_READER reader(parser, 0x20000000, ruleNumber, (data[0] & 8) != 0 ? &media : nullptr);
        reader.ReadRules(group, (data[0] & 4) != 0 ? CSS_READER::STYLE_BLOCK : CSS_READER::STYLE_SHEET);
        for (int32_t r = 0; r < group.GetRuleCount(); ++r) {
            for (int32_t i = 0; i < nodes.GetCount(); ++i) CssSelector_Match(group.GetRule(r).selector, nodes[i]);
        }
        // The rules of every merge kind, merged for each node of the tree.
        CSS_RULE_INDEX index;
        // The values repeat every four rules, so rule 5 gets 1, and a group of fewer than four
        // does not reach them all.
        for (int32_t r = 0; r < group.GetRuleCount(); ++r) group.GetRule(r).SetEvaluationBits(uint16_t(r % 4));
        index.AddGroup(group);
        RESTYLE_CONTEXT restyle(index);
        for (int32_t i = 0; i < nodes.GetCount(); ++i) restyle.MergeDeclarations(nodes[i]);
        return 0;
    }
    KEEPING_SINK sink;
    while (!parser.AtEnd()) {
        const char* before = parser.GetCurrent();
        if (ParseCssSelector(parser, sink)) CssSkipStatement(parser);
        // Forces progress when neither call consumed anything; otherwise the same character would
        // be tried forever.
        if (parser.GetCurrent() == before) parser.Advance();
    }
    for (const std::unique_ptr<CSS_SELECTOR>& record : sink.records) {
        for (int32_t i = 0; i < nodes.GetCount(); ++i) CssSelector_Match(*record, nodes[i]);
    }
    return 0;
}
