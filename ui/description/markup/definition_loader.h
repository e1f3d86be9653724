// DEFINITION_LOADER: reads the items of a UI description into a namespace.
// Each finished tree is filed as a definition, a template or a user element
// (replaced only in override mode, and never once used), or edits an
// earlier definition (modify); HEADER, VAR and FONTTYPE take effect at
// once; "<!" instructions open and close conditional sections and switch
// the override mode. Main thread only.
#pragma once

#include "ui/description/ui_parser.h"

#include <cstdint>

class KVUI_NAMESPACE;
class UI_VARIABLE;
struct NAMESPACE_DEFINITIONS;

class DEFINITION_LOADER {
public:
    // Both borrowed; they outlive the loader.
    DEFINITION_LOADER(KVUI_NAMESPACE& space, UI_PARSER& parser) : space_(space), parser_(parser) {}

    // Reads items until the input ends (3) or fails (4), which is the
    // answer; the includes are then unwound. Unnamed observers that start
    // stay in the node stack for the end of loading.
    int32_t Run();

    // Files the top-level tree at `index`; it leaves the node stack unless
    // it is an unnamed observer that starts.
    void LoadNode(int32_t index);
    // Applies the modify tree at `index` to the definition it names; the
    // modify tree's index afterwards (the caller deletes it).
    int32_t ApplyModify(int32_t index);
    // Loads the children of the HEADER at `index`, then deletes it.
    void LoadHeader(int32_t index);
    // The "<!" instruction at `index`: deleted; what the reading goes on
    // with (code 0, or what stopped a skipped section).
    TOP_LEVEL_RESULT HandleProcessingInstruction(int32_t index);

    // How a false branch is skipped.
    enum SKIP_MODE { TO_NEXT_BRANCH, TO_END };
    // Reads and drops items up to the matching else, elsif (next branch
    // only) or end, which is returned; any other result than a node stops
    // the skip, clears the open sections and is returned.
    TOP_LEVEL_RESULT SkipConditionalSection(SKIP_MODE mode);

private:
    NAMESPACE_DEFINITIONS& Definitions();
    // The namespace whose start state is kept: the outermost one.
    NAMESPACE_DEFINITIONS& StartStateHolder();
    bool EvaluateCondition(const PARSE_NODE& node, bool& hasCondition);
    void DeleteTree(int32_t index);
    // The insert or remove child at `child` applied to the definition rooted
    // at `root`.
    void ApplyInsert(int32_t child, int32_t& root);
    void ApplyRemove(int32_t child, int32_t root);

    KVUI_NAMESPACE& space_;
    UI_PARSER& parser_;
};

// Merges a modify node's attributes into the node it names inside the
// tree at `root` (by the modify's name, or by a first "element" attribute,
// which is then taken out): an attribute set to the atom "remove" is
// deleted, others replace the target's value or are appended.
void MergeModifyAttributes(PARSE_NODE* root, PARSE_NODE& modifier);

// Makes the UI variable a VAR node defines and adds it to the namespace;
// a VALUE that is an atom holds what the atom resolves to. Borrowed; null
// for an unnamed node.
UI_VARIABLE* LoadVarDefinition(KVUI_NAMESPACE& space, const PARSE_NODE& node);

// An observer starts with a START attribute, or a STARTED attribute that
// is empty, an expression or true.
bool ShouldObserverStart(const PARSE_NODE& node);
