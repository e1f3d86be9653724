/*
 * Reads a UI description node by node and files what it declares in the namespace. Run takes each
 * top-level node from the parser, lets processing instructions skip conditional sections or switch
 * overriding, and passes the rest to LoadNode, which loads it at once, files it in a definition
 * map, edits an earlier definition or deletes it. The methods share the parser's node array, whose
 * nodes shift when some are filed, moved or deleted, so they pass indices rather than pointers.
 * The namespace's conditions list records the open sections.
 */
#include "ui/description/markup/definition_loader.h"

#include "basic/memory.h"
#include "basic/variant.h"
#include "ui/description/definition_tables.h"
#include "ui/description/expressions/expression_interpreter.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/markup/attribute_applier.h"
#include "ui/description/markup/description_atoms.h"
#include "ui/description/markup/fonttype_object.h"
#include "ui/description/parse_error.h"
#include "ui/description/styles/css_selector.h"

#include <cstring>

namespace {

bool IsRemoveValue(const VARIANT& value) {
    return value.GetType() == VT_ATOM && value.GetAtom() == GetDescriptionAtoms().remove;
}

// Takes the cell out of the node; its value is cleared unless moved away.
void RemoveCell(PARSE_NODE& node, uint32_t index) {
    // The value must be cleared before the memmove writes over it. With four cells and index 1,
    // two cells move down and cellCount becomes 3.
    node.cells[index].value.Clear();
    std::memmove(static_cast<void*>(node.cells + index), node.cells + index + 1,
                 size_t(node.cellCount - index - 1) * sizeof(ATTRIBUTE_CELL));
    --node.cellCount;
}

}  // namespace

// A start cell is enough whatever its value; started counts when it is nil, code or true. Code is
// not evaluated here, and a false started lets the later cells decide.
bool ShouldObserverStart(const PARSE_NODE& node) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    for (uint32_t i = 0; i < node.cellCount; ++i) {
        const ATTRIBUTE_CELL& cell = node.cells[i];
        if (cell.atom == atoms.start) return true;
        if (cell.atom == atoms.started) {
            const uint8_t type = cell.value.GetType();
            if (type == VT_NIL || type == VT_CODE || cell.value.ToBool()) return true;
        }
    }
    return false;
}

// Merges in three passes: matching cells change or delete the target's, leftover remove cells are
// dropped, and the rest are added. A target of width 10 and color red with a modifier of width 20,
// color remove and height 5 ends as width 20 and height 5. After a merge the modifier has no cells
// left.
void MergeModifyAttributes(PARSE_NODE* root, PARSE_NODE& modifier) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    if (root == nullptr || modifier.cellCount == 0) return;
    // Only the first cell can name the target; an element cell further on is merged like any other
    // attribute.
    const bool byElement = modifier.cells[0].atom == atoms.element;
    if ((modifier.name != 0) == byElement) return;   // exactly one of the two names the target
    PARSE_NODE* target = nullptr;
    if (byElement) {
        target = ParseNode_FindNode(root, modifier.cells[0].value, 1);
        RemoveCell(modifier, 0);
    } else {
        target = ParseNode_FindByName(root, modifier.name);
    }
    if (target == nullptr) return;
    for (uint32_t t = 0; t < target->cellCount;) {
        uint32_t m = 0;
        while (m < modifier.cellCount && modifier.cells[m].atom != target->cells[t].atom) ++m;
        if (m == modifier.cellCount) {
            ++t;
            continue;
        }
        if (IsRemoveValue(modifier.cells[m].value)) {
            // t stays, because the next cell has moved into this index.
            RemoveCell(*target, t);
        } else {
            target->cells[t].value.MoveAssign(modifier.cells[m].value);
            ++t;
        }
        RemoveCell(modifier, m);
    }
    // Goes backward, so that a removal shifts only cells already checked.
    for (uint32_t m = modifier.cellCount; m-- > 0;) {
        if (IsRemoveValue(modifier.cells[m].value)) RemoveCell(modifier, m);
    }
    for (uint32_t m = 0; m < modifier.cellCount; ++m) {
        ATTRIBUTE_CELL* cell = ParseNode_AddCell(*target, modifier.cells[m].atom);
        if (cell != nullptr) cell->value.MoveAssign(modifier.cells[m].value);
    }
    while (modifier.cellCount > 0) RemoveCell(modifier, modifier.cellCount - 1);
}

UI_VARIABLE* LoadVarDefinition(KVUI_NAMESPACE& space, const PARSE_NODE& node) {
    if (node.name == 0) return nullptr;
    UI_VARIABLE* variable = UI_VARIABLE::Create(VARIANT());
    if (variable == nullptr) return nullptr;
    variable->SetNameAtom(node.name);
    space.AddChild(variable);
    const uint32_t valueAtom = GetDescriptionAtoms().value;
    ATTRIBUTE_APPLIER applier(&space, variable);
    for (uint32_t i = 0; i < node.cellCount; ++i) {
        const ATTRIBUTE_CELL& cell = node.cells[i];
        if (cell.atom != valueAtom) {
            applier.ApplyAttribute(cell);
            continue;
        }
        VARIANT value;
        if (cell.value.GetType() != VT_ATOM || !space.ResolveValue(cell.value.GetAtom(), value)) {
            value.Assign(cell.value);
        }
        // Set directly instead of through ApplyAttribute, which would turn code or a model path
        // into a binding.
        variable->SetProperty(valueAtom, value);
        value.Clear();
    }
    return variable;
}

NAMESPACE_DEFINITIONS& DEFINITION_LOADER::Definitions() { return space_.GetDefinitions(); }

// The outermost namespace keeps the start state, so nested namespaces share a single one.
NAMESPACE_DEFINITIONS& DEFINITION_LOADER::StartStateHolder() {
    KVUI_NAMESPACE* top = &space_;
    while (top->GetParent() != nullptr) top = top->GetParent();
    return top->GetDefinitions();
}

void DEFINITION_LOADER::DeleteTree(int32_t index) {
    PARSE_NODE_ARRAY& nodes = parser_.GetNodes();
    if (index >= 0 && index < nodes.GetCount()) ParseNode_RemoveSubtree(nodes, &nodes[index]);
}

int32_t DEFINITION_LOADER::Run() {
    // A flood of one error (a file of too many tags) is logged with a count.
    const PARSE_ERROR_BATCH errors;
    int32_t code = TOP_LEVEL_RESULT::NOTHING;
    for (;;) {
        TOP_LEVEL_RESULT result = parser_.ParseTopLevel();
        // The instruction's answer replaces the node's: skipping a section can itself meet the end
        // of the input, which the tests below must see.
        if (result.code == TOP_LEVEL_RESULT::NODE &&
            parser_.GetNodes()[result.node].tag == GetDescriptionAtoms().instruction) {
            result = HandleProcessingInstruction(result.node);
        }
        if (result.code == TOP_LEVEL_RESULT::NODE) {
            LoadNode(result.node);
        } else if (result.code == TOP_LEVEL_RESULT::END_OF_INCLUDE) {
            // Sections left open do not outlast the included file. A later end can then find the
            // list empty, which is why each pop tests for it.
            Definitions().conditions.clear();
        } else if (result.code == TOP_LEVEL_RESULT::END_OF_INPUT || result.code == TOP_LEVEL_RESULT::FAILED) {
            code = result.code;
            break;
        }
    }
    parser_.UnwindIncludes();
    Definitions().conditions.clear();
    return code;
}

// Sorts one top-level node by tag and name. The node leaves the array unless it is an unnamed
// observer that starts; LoadHeader relies on this to find the next child.
void DEFINITION_LOADER::LoadNode(int32_t index) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    PARSE_NODE_ARRAY& nodes = parser_.GetNodes();
    const uint32_t tag = nodes[index].tag;
    const uint32_t name = nodes[index].name;
    if (tag == atoms.header) {
        LoadHeader(index);
        return;
    }
    if (tag == atoms.modify) {
        DeleteTree(ApplyModify(index));
        return;
    }
    if (name != 0 && tag == atoms.fontType) {
        LoadFontTypeDefinition(space_, nodes[index]);
        DeleteTree(index);
        return;
    }
    if (name != 0 && tag == atoms.var) {
        LoadVarDefinition(space_, nodes[index]);
        DeleteTree(index);
        return;
    }
    if (name == 0) {
        if (tag != atoms.observer || !ShouldObserverStart(nodes[index])) DeleteTree(index);
        return;
    }
    if (tag == atoms.state) {
        NAMESPACE_DEFINITIONS& holder = StartStateHolder();
        if (holder.startState == 0) holder.startState = name;
    }
    NAMESPACE_DEFINITIONS& definitions = Definitions();
    DEFINITION_MAP* map = &definitions.definitions;
    if (tag == atoms.elementTemplate || tag == atoms.layerTemplate) {
        map = &definitions.tables.templates;
    } else if (tag == atoms.attributeTemplate) {
        map = &definitions.tables.attributeTemplates;
    } else if (tag == atoms.defineElement) {
        map = &definitions.tables.elements;
    }
    const std::pair<DEFINITION_MAP::ENTRY*, bool> inserted = map->Insert(name, nodes, &nodes[index]);
    DEFINITION_MAP::ENTRY* entry = inserted.first;
    if (entry == nullptr) {
        DeleteTree(index);
        return;
    }
    if (inserted.second) {
        if (tag == atoms.layer) definitions.IndexLayerNames(DEFINITION_MAP::Root(*entry));
        return;
    }
    PARSE_NODE* existing = DEFINITION_MAP::Root(*entry);
    // Replacing needs the same tag, the override switch and a definition not yet in use: for
    // ordinary definitions no own child of that name, for templates and elements no used mark.
    const bool replace = existing != nullptr && existing->tag == tag &&
                         (parser_.GetFlags() & UI_PARSER::OVERRIDE) != 0 &&
                         (map == &definitions.definitions ? space_.FindOwnChild(name) == nullptr
                                                           : !DEFINITION_MAP::IsUsed(*entry));
    if (!replace) {
        DeleteTree(index);
        return;
    }
    // The new block is made before the old one is touched, so a failure leaves the old definition
    // in force.
    const uintptr_t block = ParseNode_MoveToBlock(nodes, &nodes[index]);
    if (block == 0) {
        DeleteTree(index);
        return;
    }
    if (tag == atoms.layer) definitions.UnindexLayerNames(existing);
    uintptr_t old = entry->block;
    entry->block = block;
    ParseNode_FreeBlock(old);
    if (tag == atoms.layer) definitions.IndexLayerNames(DEFINITION_MAP::Root(*entry));
}

void DEFINITION_LOADER::LoadHeader(int32_t index) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    PARSE_NODE_ARRAY& nodes = parser_.GetNodes();
    int32_t position = index + 1;
    bool more = nodes[index].descendants != 0;
    while (more && position < nodes.GetCount()) {
        PARSE_NODE& child = nodes[position];
        // The sibling flag and the size are read now, because LoadNode can take the child out of
        // the array.
        more = child.HasNextSibling();
        const int32_t size = int32_t(child.descendants) + 1;
        if (child.tag == atoms.fontType) {
            LoadFontTypeDefinition(space_, child);
            position += size;
            continue;
        }
        // Drops the tree links and keeps the private-name bit, so that the child can be treated as
        // a top-level node.
        child.links = uint16_t(child.links & PARSE_NODE::PRIVATE_NAME);
        const int32_t before = nodes.GetCount();
        LoadNode(position);
        // When the child is gone the next one has moved to position: with children of 3 and 2
        // nodes after a header at 4, both load at 5.
        if (nodes.GetCount() == before) position += size;   // it stayed (an observer that starts)
    }
    for (int32_t i = index; i < position && i < nodes.GetCount(); ++i) ParseNode_ClearCells(nodes[i]);
    nodes.EraseRaw(&nodes[index], &nodes[0] + position);
}

// Edits a filed definition, looked up among the ordinary definitions, then the templates, then the
// elements. A used one is left alone, since objects may already rest on it. Attribute changes are
// made in place; inserts and removes need the tree back on the node array. The answer is always
// the modify's own index, for the caller to delete.
int32_t DEFINITION_LOADER::ApplyModify(int32_t index) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    PARSE_NODE_ARRAY& nodes = parser_.GetNodes();
    const uint32_t name = nodes[index].name;
    if (name == 0) return index;
    NAMESPACE_DEFINITIONS& definitions = Definitions();
    DEFINITION_MAP::ENTRY* entry = definitions.definitions.Find(name);
    if (entry == nullptr) entry = definitions.tables.templates.Find(name);
    if (entry == nullptr) entry = definitions.tables.elements.Find(name);
    if (entry == nullptr || DEFINITION_MAP::IsUsed(*entry) || DEFINITION_MAP::Root(*entry) == nullptr) return index;
    PARSE_NODE* definition = DEFINITION_MAP::Root(*entry);
    if (nodes[index].cellCount != 0) {
        // The modify's own attributes name the node by its name.
        MergeModifyAttributes(definition, nodes[index]);
    }
    bool structural = false;
    for (PARSE_NODE* child = nodes[index].FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child->tag == atoms.modify) {
            // Nested modifies are all merged here, before any insert or remove, whatever their
            // order in the file.
            MergeModifyAttributes(definition, *child);
        } else {
            structural = true;
        }
    }
    if (!structural) return index;

    const bool layer = definition->tag == atoms.layer;
    if (layer) definitions.UnindexLayerNames(definition);
    // The definition comes back to the end of the node stack to be edited.
    const int32_t count = int32_t(definition->descendants) + 1;
    int32_t root = nodes.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        PARSE_NODE* node = nodes.Append();
        if (node == nullptr) {
            // The heap refused: the definition stays as it was.
            nodes.EraseRaw(&nodes[root], nodes.End());
            if (layer) definitions.IndexLayerNames(definition);
            return index;
        }
        *node = definition[i];
    }
    // The copies on the array now own the cells, so only the nodes' memory is freed.
    FreeMemory(definition);
    entry->block &= DEFINITION_MAP::USED;

    int32_t child = nodes[index].descendants != 0 ? index + 1 : -1;
    while (child >= 0) {
        const bool more = nodes[child].HasNextSibling();
        if (nodes[child].tag == atoms.insert) {
            ApplyInsert(child, root);
        } else if (nodes[child].tag == atoms.remove) {
            ApplyRemove(child, root);
        }
        child = more ? child + int32_t(nodes[child].descendants) + 1 : -1;
    }
    entry->block |= ParseNode_MoveToBlock(nodes, &nodes[root]);
    if (layer) definitions.IndexLayerNames(DEFINITION_MAP::Root(*entry));
    return index;
}

// Moves the insert's children into the definition. The into attribute picks the container, before
// or after a node beside which they go; without either, the name firstChild puts them first and
// otherwise they go last. An attribute other than these cancels the insert, and of repeated ones
// the first counts.
void DEFINITION_LOADER::ApplyInsert(int32_t child, int32_t& root) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    PARSE_NODE_ARRAY& nodes = parser_.GetNodes();
    PARSE_NODE& insert = nodes[child];
    if (insert.descendants == 0) return;
    if (insert.name != 0 && insert.name != atoms.firstChild && insert.name != atoms.lastChild) return;
    const VARIANT* into = nullptr;
    const VARIANT* reference = nullptr;
    bool before = false;
    for (uint32_t i = 0; i < insert.cellCount; ++i) {
        const ATTRIBUTE_CELL& cell = insert.cells[i];
        if (cell.atom == atoms.into) {
            if (into == nullptr) into = &cell.value;
        } else if (cell.atom == atoms.before || cell.atom == atoms.after) {
            if (reference == nullptr) {
                reference = &cell.value;
                before = cell.atom == atoms.before;
            }
        } else {
            return;
        }
    }
    PARSE_NODE* container = &nodes[root];
    if (into != nullptr) {
        container = ParseNode_FindNode(&nodes[root], *into, 1);
        if (container == nullptr) return;
    }
    PARSE_NODE* position = nullptr;
    if (reference != nullptr) {
        PARSE_NODE* found = ParseNode_FindNode(into != nullptr ? container : &nodes[root], *reference, into != nullptr ? 2 : 1);
        if (found != nullptr && into == nullptr) {
            container = found->Parent();
            if (container == nullptr) return;   // the definition's root has no place beside it
        }
        if (found != nullptr) {
            position = before ? found : found->SubtreeEnd();
        } else if (into == nullptr) {
            // With into given, a reference that is not found falls back to the first or last
            // place.
            return;
        }
    }
    // Nodes lie parent first: for a container at 10 with 3 descendants the first place is 11 and
    // the last 14.
    if (position == nullptr) position = insert.name == atoms.firstChild ? container + 1 : container->SubtreeEnd();
    const int32_t moved = int32_t(insert.descendants);
    // The nodes come from before the root, so it moves down by their number: root 20 with 3 moved
    // becomes 17.
    if (ParseNode_MoveNodes(nodes, container, position, insert.FirstChild(), insert.SubtreeEnd())) root -= moved;
}

void DEFINITION_LOADER::ApplyRemove(int32_t child, int32_t root) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    PARSE_NODE_ARRAY& nodes = parser_.GetNodes();
    PARSE_NODE& remove = nodes[child];
    PARSE_NODE* target = nullptr;
    // Two forms are accepted: a bare name, or a single element attribute; any other mix finds no
    // target.
    if (remove.cellCount == 0 && remove.name != 0) {
        target = ParseNode_FindByName(&nodes[root], remove.name);
    } else if (remove.cellCount == 1 && remove.cells[0].atom == atoms.element) {
        target = ParseNode_FindNode(&nodes[root], remove.cells[0].value, 1);
    }
    // The root being edited stays: removing it would leave no definition.
    if (target == nullptr || target == &nodes[root]) return;
    ParseNode_DetachSubtree(nodes, target);
}

bool DEFINITION_LOADER::EvaluateCondition(const PARSE_NODE& node, bool& hasCondition) {
    // Requires exactly one attribute, the condition, holding compiled code. hasCondition tells a
    // false condition from a malformed one, after which no other branch is tried.
    hasCondition = node.cellCount == 1 && node.cells[0].atom == GetDescriptionAtoms().condition &&
                   node.cells[0].value.GetType() == VT_CODE;
    if (!hasCondition) return false;
    EVALUATION_STACK stack(nullptr, &space_);
    return EvaluateExpressionAsBool(node.cells[0].value.GetList(), stack);
}

// Handles if, elsif, else, end and the override switch. For if false, elsif true, else: the if
// skips to the elsif, whose condition holds and is pushed; its content loads normally until the
// else arrives, which pops it and skips to the end.
TOP_LEVEL_RESULT DEFINITION_LOADER::HandleProcessingInstruction(int32_t index) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    PARSE_NODE_ARRAY& nodes = parser_.GetNodes();
    std::vector<uint8_t>& conditions = Definitions().conditions;
    const uint32_t name = nodes[index].name;
    if (name == atoms.ifWord) {
        for (;;) {
            bool hasCondition = false;
            const bool holds = EvaluateCondition(nodes[index], hasCondition);
            DeleteTree(index);
            if (holds) {
                conditions.push_back(1);
                return {TOP_LEVEL_RESULT::NOTHING, -1};
            }
            const TOP_LEVEL_RESULT found = SkipConditionalSection(hasCondition ? TO_NEXT_BRANCH : TO_END);
            if (found.code != TOP_LEVEL_RESULT::NODE) return found;
            const uint32_t branch = nodes[found.node].name;
            if (branch == atoms.elsifWord) {
                index = found.node;
                continue;
            }
            DeleteTree(found.node);
            // An else opens a section that a later end closes; when end itself was found nothing
            // is open.
            if (branch == atoms.elseWord) conditions.push_back(0);
            return {TOP_LEVEL_RESULT::NOTHING, -1};
        }
    }
    if (name == atoms.elseWord || name == atoms.elsifWord) {
        DeleteTree(index);
        if (!conditions.empty()) conditions.pop_back();
        const TOP_LEVEL_RESULT found = SkipConditionalSection(TO_END);
        if (found.code != TOP_LEVEL_RESULT::NODE) return found;
        DeleteTree(found.node);
        return {TOP_LEVEL_RESULT::NOTHING, -1};
    }
    if (name == atoms.endWord) {
        if (!conditions.empty()) conditions.pop_back();
    } else if (name == atoms.enable || name == atoms.disable) {
        const PARSE_NODE& node = nodes[index];
        for (uint32_t i = 0; i < node.cellCount; ++i) {
            // Only an override attribute without a value switches the flag, which LoadNode reads
            // for the nodes that follow.
            if (node.cells[i].atom != atoms.override || node.cells[i].value.GetType() != VT_NIL) continue;
            const uint32_t flags = parser_.GetFlags();
            parser_.SetFlags(name == atoms.enable ? (flags | UI_PARSER::OVERRIDE) : (flags & ~UI_PARSER::OVERRIDE));
        }
    }
    DeleteTree(index);
    return {TOP_LEVEL_RESULT::NOTHING, -1};
}

// Reads and deletes nodes up to the instruction that ends the section, which is returned undeleted
// for the caller. Nested sections are followed so that their branches and ends are not taken for
// the outer one's: in if, if, else, end, else, the first else belongs to the inner if.
TOP_LEVEL_RESULT DEFINITION_LOADER::SkipConditionalSection(SKIP_MODE mode) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    PARSE_NODE_ARRAY& nodes = parser_.GetNodes();
    // The open nested sections: true once a nested one reached its else.
    std::vector<bool> nested;
    for (;;) {
        const TOP_LEVEL_RESULT result = parser_.ParseTopLevel();
        if (result.code != TOP_LEVEL_RESULT::NODE) {
            // Any result but a node ends the skip, so a section does not reach past the end of its
            // file.
            Definitions().conditions.clear();
            return result;
        }
        const PARSE_NODE& node = nodes[result.node];
        const uint32_t name = node.tag == atoms.instruction ? node.name : 0;
        const bool branch = name == atoms.elseWord || name == atoms.elsifWord;
        if (name == atoms.ifWord) {
            nested.push_back(false);
        } else if (!nested.empty() && branch) {
            if (!nested.back()) nested.back() = name == atoms.elseWord;
        } else if (!nested.empty() && name == atoms.endWord) {
            nested.pop_back();
        } else if ((branch && mode == TO_NEXT_BRANCH) || name == atoms.endWord) {
            return result;
        }
        DeleteTree(result.node);
    }
}
