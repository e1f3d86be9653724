/*
 * Parses short texts into the parser's node array and hands the resulting trees to a
 * TEMPLATE_NAMESPACE, then checks what can be found there by name. An accepted template leaves the
 * node array empty, while a refused one stays in it and has to be cleared by the caller. Read
 * returns a pointer into that array, so it must not be used once the array has been emptied.
 */
#include "tests/ui/description/markup/description_load_fixture.h"
#include "ui/description/markup/template_namespace.h"

#include <gtest/gtest.h>

#include <string>

namespace template_namespace_test {
namespace {

using description_load_test::DescriptionLoadFixture;

class TemplateNamespaceTest : public DescriptionLoadFixture {
protected:
    // The root of the next item of the text, in the parser's node array.
    PARSE_NODE* Read(const std::string& text) {
        text_ = text;
        parser_->UseText(text_.data(), int32_t(text_.size()));
        const TOP_LEVEL_RESULT result = parser_->ParseTopLevel();
        // Null stands for a failed read, for the end of the input and for text that holds no item
        // alike.
        return result.code == TOP_LEVEL_RESULT::NODE ? &parser_->GetNodes()[result.node] : nullptr;
    }
};

TEST_F(TemplateNamespaceTest, TemplatesAreKeptByNameWithTheirNamedNodes) {
    TEMPLATE_NAMESPACE* content = new TEMPLATE_NAMESPACE(*global_, Atom("content"), global_);
    global_->AddChild(content);
    EXPECT_EQ(content->GetDefiner(), global_);
    PARSE_NODE* row = Read("<LAYER row><T label VALUE=1/><T @hidden/></LAYER>");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(content->AddTemplate(Atom("row"), parser_->GetNodes(), row));
    EXPECT_EQ(parser_->GetNodes().GetCount(), 0);
    PARSE_NODE* again = Read("<LAYER row><T other/></LAYER>");
    ASSERT_NE(again, nullptr);
    // A second template of one name is refused and stays with the caller.
    EXPECT_FALSE(content->AddTemplate(Atom("row"), parser_->GetNodes(), again));
    // The refused tree is still here: the LAYER and its one T make 2 nodes.
    EXPECT_EQ(parser_->GetNodes().GetCount(), 2);
    parser_->GetNodes().Reset();

    PARSE_NODE* found = content->FindTemplate(Atom("row"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(ChildNames(found), "label,hidden");
    ASSERT_NE(content->FindNode(Atom("label")), nullptr);
    ASSERT_EQ(content->FindNode(Atom("label"))->cellCount, 1u);
    EXPECT_EQ(content->FindNode(Atom("label"))->cells[0].value.AsInt(), 1);
    // The private node @hidden is a child of the template, as ChildNames shows, but cannot be
    // found by name from the namespace.
    EXPECT_EQ(content->FindNode(Atom("hidden")), nullptr);
    EXPECT_EQ(content->FindNode(Atom("other")), nullptr);
    EXPECT_EQ(content->FindTemplate(Atom("other")), nullptr);
}

}  // namespace
}  // namespace template_namespace_test
