// The list's own child tags: "LISTMODEL" adds a row group (with the
// separators of its "SEPARATOR" children), "CONTENT" sets the content top
// once and builds its elements in the row sub-layer.
#include "ui/lists/rows/list2.h"

#include "basic/atom_table.h"
#include "ui/description/markup/definition_chain.h"
#include "ui/elements/style_reapplier.h"
#include "ui/lists/factory/element_factory.h"
#include "ui/lists/rows/list_row_group.h"
#include "ui/lists/rows/row_group_applier.h"
#include "ui/screen/layers/vector_layer.h"

namespace {

struct DEFINITION_ATOMS {
    uint32_t content;
    uint32_t listModel;
    uint32_t separator;
    uint32_t height;
};

const DEFINITION_ATOMS& DefinitionAtoms() {
    // The names are interned on the first call only; later calls compare tags with the cached
    // atoms.
    static const DEFINITION_ATOMS atoms = [] {
        ATOM_TABLE* table = GetGlobalAtomTable();
        return DEFINITION_ATOMS{table->Intern("CONTENT", false), table->Intern("LISTMODEL", false),
                                table->Intern("SEPARATOR", false), table->Intern("H", false)};
    }();
    return atoms;
}

// Applies the node's attributes to the row group, each once.
void ApplyToRowGroup(KVUI_NAMESPACE* space, LIST_ROW_GROUP& group, PARSE_NODE& node) {
    ROW_GROUP_DEF_ATTRIBUTE_APPLIER applier(space, group);
    KVUI_SCREEN* screen = GetCurrentScreen();
    // The scratch area belongs to the screen, so without a current screen the node's own cells are
    // applied directly instead of through a chain.
    if (screen == nullptr) {
        ApplyAttributeList(applier, node.cells, int32_t(node.cellCount));
        return;
    }
    DEFINITION_CHAIN chain;
    chain.SetOwn(node.cells, node.cellCount);
    applier.ApplyAttributeSet(chain, screen->GetApplyScratch());
}

}  // namespace

bool LIST2::ConsumeChildNode(ELEMENT_BUILD_CONTEXT& context, PARSE_NODE& node) {
    // The inner build below runs on the sub-layer, so a "CONTENT" or "LISTMODEL" node offered from
    // there fails this test and is not taken as the list's own.
    if (&context.GetLayer() != GetOwnerLayer()) return false;
    const DEFINITION_ATOMS& atoms = DefinitionAtoms();
    if (node.tag == atoms.content) {
        // The flag guards the content top alone: a further "CONTENT" node still gets its children
        // built.
        if (!contentApplied_) {
            ApplyContent(node);
            contentApplied_ = true;
        }
        // ReapplyStyles reads "H" from this node again, so the description must outlive the list's
        // last restyling.
        contentNode_ = &node;
        ELEMENT_BUILD_CONTEXT inner(context.GetNamespace(), *layer_);
        inner.SetSelf(this);
        inner.BuildChildren(layer_.get(), node);
        return true;
    }
    if (node.tag == atoms.listModel) {
        AddRowGroupDefinition(&context.GetNamespace(), node);
        return true;
    }
    return false;
}

void LIST2::ApplyContent(PARSE_NODE& node) {
    const ATTRIBUTE_CELL* height = AttributeList_Find(node.cells, int32_t(node.cellCount), DefinitionAtoms().height);
    // A node without "H" leaves the content top as it was.
    if (height != nullptr) SetContentTopAttribute(height->value);
}

void LIST2::AddRowGroupDefinition(KVUI_NAMESPACE* space, PARSE_NODE& node) {
    // The old count is the new group's index: with two groups present, room is reserved for three
    // and GetGroup(2) is filled in.
    const int32_t index = cursor_.GetGroupCount();
    cursor_.ReserveGroups(index + 1);
    LIST_ROW_GROUP* group = cursor_.GetGroup(index);
    group->SetDescription(&node);
    ApplyToRowGroup(space, *group, node);
    for (PARSE_NODE* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child->tag != DefinitionAtoms().separator) continue;
        if (LIST_SEPARATOR_GROUP* separators = group->GetSeparatorGroup()) {
            separators->SetDescription(child);
            ApplyToRowGroup(space, *separators, *child);
        }
    }
    cursor_.MarkDirty();
    // An inactive list stops here, since Activate attaches the groups later. An active one must
    // attach the new group now, before the content change is handled.
    if (active_) {
        cursor_.AttachGroups(false);
        OnModelItemsChanged(-1, -1);
    }
}

void LIST2::ReapplyStyles(STYLE_REAPPLIER& styles) {
    // Calling ApplyContent directly bypasses the once-only test in ConsumeChildNode, so a restyled
    // "H" takes effect.
    if (contentApplied_ && contentNode_ != nullptr) ApplyContent(*contentNode_);
    for (int32_t i = 0; i < cursor_.GetGroupCount(); ++i) {
        LIST_ROW_GROUP* group = cursor_.GetGroup(i);
        LIST_ROW_GROUP* const defined[] = {group, group->FindSeparatorGroup()};
        for (LIST_ROW_GROUP* each : defined) {
            // A group may have no separators, and one not defined by a node has no description to
            // take a style from; both are skipped.
            if (each == nullptr || each->GetDescription() == nullptr) continue;
            ROW_GROUP_DEF_ATTRIBUTE_APPLIER applier(styles.GetScope(), *each);
            // The merge keeps the node's style state in it; the node stays
            // the description's.
            styles.ApplyMerged(applier, const_cast<PARSE_NODE*>(each->GetDescription()));
        }
    }
}
