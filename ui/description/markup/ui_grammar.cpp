// The grammar of UI description files: one top-level item per step, tag
// heads with their attributes, children, script blocks and style blocks.
#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "ui/description/expressions/script_function_object.h"
#include "ui/description/expressions/ui_script_context.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/markup/description_atoms.h"
#include "ui/description/parse_error.h"
#include "ui/description/styles/icss_parser.h"
#include "ui/description/ui_parser.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const char* const TAG_EXPECTED =
    "<state>, <layer>, <template>, <element_template>, <observer>, <script> or <lscript>tag expected";
const char* const IDENTIFIER_EXPECTED = "Identifier expected";
const char* const STYLE_TAG_EXPECTED = "<style> tag expected";

// Per-tag flags of the top-level table.
constexpr uint32_t TAG_OPEN_ATTRIBUTES = 0x01;
// Lets new attribute names in among the children, while TAG_OPEN_ATTRIBUTES covers the item's own
// head.
constexpr uint32_t TAG_OPEN_CHILDREN = 0x02;
constexpr uint32_t TAG_NO_CHILDREN = 0x04;
constexpr uint32_t TAG_KEEP_CASE = 0x08;

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsIdentifierChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// Returns 0 for an empty text. With `create` off, callers treat 0 as a name that is not known.
uint32_t AtomOf(const char* text, int32_t length, bool create, bool upper) {
    if (length <= 0) return 0;
    return GetGlobalAtomTable()->GetId(text, length, create, upper);
}

// A value the tokenizer gave nothing usable for.
bool IsRejectedValue(const VARIANT& cell, bool moreInput) {
    return cell.GetType() == VT_OPERATOR || (cell.GetType() == VT_NIL && !moreInput);
}

}  // namespace

// Compares without regard to letter case. On a mismatch only the leading space has been consumed,
// so the caller can try something else from there.
bool UI_PARSER::MatchKeyword(const char* text, int32_t length) {
    SkipSpace();
    const char* p = current_;
    for (int32_t i = 0; i < length; ++i, ++p) {
        if (IsEnd(p) || Upper(*p) != Upper(text[i])) return false;
    }
    current_ = p;
    return true;
}

// Guesses the tag from a few leading letters and moves nothing. ParseTopLevel then matches the
// whole keyword, so a wrong guess such as "dict" for "<DX" fails there.
bool UI_PARSER::SelectTopLevelTag(uint32_t& tag, uint32_t& tagFlags, const char*& keyword) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    // Looks ahead by `offset` characters, upper-cased. Each character on the way is tested for the
    // end of the text, so a short text gives '\0' instead of a read past it.
    auto at = [this](int32_t offset) -> char {
        for (int32_t i = 0; i <= offset; ++i) {
            if (IsEnd(current_ + i)) return '\0';
        }
        return Upper(current_[offset]);
    };
    auto pick = [&](uint32_t atom, uint32_t flags, const char* word) {
        tag = atom;
        tagFlags = flags;
        keyword = word;
        return true;
    };
    switch (at(0)) {
    case '!':
        // There is no keyword to match after '!'; the null tells the caller to step over that one
        // character.
        return pick(atoms.instruction, 0x1C, nullptr);
    case 'D':
        return at(1) == 'E' ? pick(atoms.defineElement, 0x01, "DEFINE_ELEMENT") : pick(atoms.dict, 0x0B, "dict");
    case 'E':
        return at(1) == 'V' ? pick(atoms.event, 0x04, "EVENT") : pick(atoms.elementTemplate, 0x01, "ELEMENT_TEMPLATE");
    case 'F':
        return pick(atoms.fontType, 0x04, "FONTTYPE");
    case 'H':
        return pick(atoms.header, 0x00, "HEADER");
    case 'L':
        if (at(1) == 'I') return pick(atoms.list, 0x0B, "list");
        // The sixth character separates "LAYER_TEMPLATE" from "LAYER"; "list" was settled by its
        // second letter above.
        if (at(6) != '\0' && at(5) == '_') return pick(atoms.layerTemplate, 0x01, "LAYER_TEMPLATE");
        return pick(atoms.layer, 0x00, "LAYER");
    case 'M':
        return pick(atoms.modify, 0x0B, "modify");
    case 'O':
        return pick(atoms.observer, 0x04, "OBSERVER");
    case 'S':
        // The third letter decides, because "style" and "state" share the first two.
        if (at(2) == 'Y') return pick(atoms.style, 0, "style");
        return pick(atoms.state, 0x0B, "state");
    case 'T':
        return pick(atoms.attributeTemplate, 0x04, "TEMPLATE");
    case 'U':
        return pick(atoms.userlist, 0x0B, "userlist");
    case 'V':
        return at(1) == 'I' ? pick(atoms.views, 0x08, "views") : pick(atoms.var, 0x04, "VAR");
    default:
        ReportError(PARSE_ERROR_CODE, TAG_EXPECTED);
        return false;
    }
}

// Reads one item and returns its node index, or -1 when the step made no node. The caller is
// expected to call again until END_OF_INPUT, because an include that ends only resumes the text
// that included it.
TOP_LEVEL_RESULT UI_PARSER::ParseTopLevel() {
    SkipSpace();
    if (AtEnd()) {
        return {PopInclude() ? TOP_LEVEL_RESULT::END_OF_INCLUDE : TOP_LEVEL_RESULT::END_OF_INPUT, -1};
    }
    // An import stands outside any tag, so it is tried before the text up to the next '<' is
    // skipped.
    if (*current_ != '<' && MatchKeyword("import", 6)) return {ParseImport(), -1};
    while (!AtEnd() && *current_ != '<') ++current_;
    if (AtEnd()) return {TOP_LEVEL_RESULT::NOTHING, -1};
    ++current_;

    uint32_t tag = 0;
    uint32_t tagFlags = 0;
    const char* keyword = nullptr;
    if (!SelectTopLevelTag(tag, tagFlags, keyword)) return {TOP_LEVEL_RESULT::FAILED, -1};
    if (tag == GetDescriptionAtoms().style) {
        if (!MatchKeyword(keyword, 5)) ReportError(PARSE_ERROR_CODE, STYLE_TAG_EXPECTED);
        ParseStyleBlock();
        return {TOP_LEVEL_RESULT::NOTHING, -1};
    }
    if (keyword == nullptr) {
        ++current_;   // the '!'
    } else if (!MatchKeyword(keyword, int32_t(std::strlen(keyword)))) {
        return {TOP_LEVEL_RESULT::FAILED, -1};
    }

    if (nodes_.Append() == nullptr) return {TOP_LEVEL_RESULT::FAILED, -1};
    const int32_t index = nodes_.GetCount() - 1;
    // The item's tag changes the parser's flags for its head and children only; they are put back
    // on both ways out below.
    const uint32_t saved = flags_;
    if ((tagFlags & TAG_KEEP_CASE) != 0) flags_ |= KEEP_CASE;
    if ((tagFlags & TAG_OPEN_ATTRIBUTES) != 0) flags_ |= OPEN_ATTRIBUTES;
    const bool selfClosed = ParseTagHead(index, tag);
    if (!selfClosed && (tagFlags & TAG_NO_CHILDREN) == 0) {
        // The children get their own rule. DEFINE_ELEMENT (0x01) accepts new attribute names in
        // its head, but its children do so only if the parser already did before the item; dict
        // (0x0B) accepts them in both.
        if ((tagFlags & TAG_OPEN_CHILDREN) != 0) {
            flags_ |= OPEN_ATTRIBUTES;
        } else if ((saved & OPEN_ATTRIBUTES) == 0) {
            flags_ &= ~OPEN_ATTRIBUTES;
        }
        if (!ParseChildren(index)) {
            // ParseChildren has closed the root before failing, so its descendant count covers
            // what was read and the partial tree goes as a whole.
            ParseNode_RemoveSubtree(nodes_, &nodes_[index]);
            flags_ = (saved & ~FROM_FILE) | (flags_ & FROM_FILE);
            return {TOP_LEVEL_RESULT::FAILED, -1};
        }
    }
    // FROM_FILE describes the text being read, not the item, so its present value is kept while
    // the other flags return to the saved ones.
    flags_ = (saved & ~FROM_FILE) | (flags_ & FROM_FILE);
    return {TOP_LEVEL_RESULT::NODE, index};
}

// Reads the name and attributes up to the end of the head. True means no children follow: the head
// ended in "/>" or the text ran out.
bool UI_PARSER::ParseTagHead(int32_t index, uint32_t tag) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    nodes_[index].tag = tag;
    SkipSpace();
    if (!AtEnd() && *current_ != '/' && *current_ != '>') {
        const char* before = current_;
        if (*current_ == '@') {
            nodes_[index].links = uint16_t(nodes_[index].links | PARSE_NODE::PRIVATE_NAME);
            ++current_;
        }
        const CSTRING_REF name = ReadIdentifier();
        if (name.length == 0) ReportError(PARSE_ERROR_CODE, IDENTIFIER_EXPECTED);
        SkipSpace();
        // For this tag a '=' after the name gives the variable's value; for other tags it shows
        // that the word was an attribute.
        if (tag == atoms.var) {
            nodes_[index].name = AtomOf(name.text, name.length, true, false);
            if (Peek() == '=') {
                ++current_;
                VARIANT value;
                ReadExpressionToken(value, nullptr);
                if (ATTRIBUTE_CELL* cell = ParseNode_AddCell(nodes_[index], atoms.value)) cell->value.MoveAssign(value);
                value.Clear();
            }
        } else if (Peek() == '=' && name.length > 0) {
            // The word was the first attribute's name.
            current_ = before;
            // The reading starts over at `before`, so the private mark taken from a '@' is
            // withdrawn too.
            nodes_[index].links = uint16_t(nodes_[index].links & ~PARSE_NODE::PRIVATE_NAME);
        } else if (!(name.length == 3 && std::memcmp(name.text, "xxx", 3) == 0)) {
            nodes_[index].name = AtomOf(name.text, name.length, true, false);
        }
    }

    bool afterAttribute = false;
    for (;;) {
        SkipSpace();
        if (AtEnd()) return true;
        const char c = *current_;
        if (c == '>') {
            ++current_;
            return false;
        }
        if (c == '/') {
            ++current_;
            if (Peek() == '>') {
                ++current_;
                return true;
            }
            afterAttribute = false;   // a stray '/' is passed over
            continue;
        }
        if (c == ',') {
            PARSE_NODE& node = nodes_[index];
            // A comma straight after an attribute continues its value as a list, as in a=1,2.
            // Elsewhere it is only a separator and is stepped over.
            if (afterAttribute && node.cellCount > 0) {
                AppendValueList(node.cells[node.cellCount - 1].value);
            } else {
                ++current_;
            }
            afterAttribute = false;
            continue;
        }
        const char* before = current_;
        afterAttribute = ParseAttribute(index);
        if (current_ == before) ++current_;   // never read the same place twice
    }
}

// Reads NAME or NAME=value into a new cell of the node. True only when the cell was stored, which
// lets a following comma extend its value.
bool UI_PARSER::ParseAttribute(int32_t index) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    if (Peek() == '%') ++current_;
    const char* first = current_;
    while (!IsEnd(current_) && *current_ != '=' && *current_ != '/' && *current_ != '>' && !IsBlank(*current_)) {
        ++current_;
    }
    const int32_t length = int32_t(current_ - first);
    SkipSpace();
    // Without OPEN_ATTRIBUTES an unknown name is looked up but not created. Its value is still
    // read below, so that parsing goes on after it, and is then dropped.
    const uint32_t atom =
        AtomOf(first, length, (flags_ & OPEN_ATTRIBUTES) != 0, (flags_ & KEEP_CASE) == 0);
    VARIANT value;
    bool usable = atom != 0;
    if (Peek() == '=') {
        ++current_;
        SkipSpace();
        const char c = Peek();
        if (c == '>' || c == '/' || c == '\0') {
            // "NAME=" at the end of the head: an empty value.
        } else if (atom != 0 && (atom == atoms.classList || atom == atoms.attributeTemplate)) {
            ReadClassList(value);
        } else {
            ReadExpressionToken(value, nullptr);
            if (IsRejectedValue(value, moreInput_)) usable = false;
        }
    }
    if (!usable) {
        value.Clear();
        return false;
    }
    // A bare name without '=' also gets here and stores a cell whose value was never set.
    ATTRIBUTE_CELL* cell = ParseNode_AddCell(nodes_[index], atom);
    if (cell == nullptr) {
        value.Clear();
        return false;
    }
    cell->value.MoveAssign(value);
    value.Clear();
    return true;
}

// Gives one atom for a single class and a sorted array for several; an empty list leaves the cell
// as it was.
void UI_PARSER::ReadClassList(VARIANT& cell) {
    const char quote = Peek();
    if (quote != '"' && quote != '\'') {
        const CSTRING_REF word = ReadIdentifier();
        if (word.length > 0) cell.SetAtom(AtomOf(word.text, word.length, true, false));
        return;
    }
    ++current_;
    QUOTED_TEXT_SCRATCH scratch;
    const CSTRING_REF text = ReadQuotedText(quote, scratch);
    std::vector<uint32_t> ids;
    // Every character that is not part of an identifier separates, so "red-box big" gives the
    // three words red, box and big.
    for (int32_t i = 0; i < text.length;) {
        while (i < text.length && !IsIdentifierChar(text.text[i])) ++i;
        const int32_t start = i;
        while (i < text.length && IsIdentifierChar(text.text[i])) ++i;
        if (i > start) ids.push_back(AtomOf(text.text + start, i - start, true, false));
    }
    if (ids.empty()) return;
    if (ids.size() == 1) {
        cell.SetAtom(ids[0]);
        return;
    }
    // Ordering by atom number makes the result independent of the order in the text: "a b" and "b
    // a" give equal arrays. Duplicates stay.
    std::sort(ids.begin(), ids.end());
    std::vector<int32_t> values(ids.begin(), ids.end());
    cell.SetIntArray(values.data(), values.data() + values.size());
}

// Reads everything below the root in one loop without recursion. `current` is the innermost open
// node, and it is kept as an index because the node array grows as children are appended.
bool UI_PARSER::ParseChildren(int32_t rootIndex) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    int32_t current = rootIndex;
    int32_t level = ParseNode_Level(&nodes_[rootIndex]);   // of `current`
    for (;;) {
        while (!AtEnd() && *current_ != '<') ++current_;
        if (AtEnd()) break;
        ++current_;
        const bool closing = Peek() == '/';
        if (closing) ++current_;
        SkipSpace();
        const CSTRING_REF name = ReadIdentifier();
        const uint32_t atom = AtomOf(name.text, name.length, true, (flags_ & KEEP_CASE) == 0);
        if (closing) {
            bool rootClosed = false;
            // Looks for the nearest open node with the closing tag's name, from `current` up to
            // the root. A closing tag that matches none of them changes nothing.
            for (int32_t n = current, above = 0;; ++above) {
                if (nodes_[n].tag == atom) {
                    CloseNode(n);
                    if (n == rootIndex) {
                        rootClosed = true;
                    } else {
                        current = n - int32_t(nodes_[n].ParentDistance());
                        // `above` counts the open nodes passed over. At level 4, a tag that closes
                        // the parent of `current` has `above` 1, so the level falls to 2, that of
                        // the grandparent.
                        level -= above + 1;
                    }
                    break;
                }
                if (n == rootIndex || nodes_[n].ParentDistance() == 0) break;
                n -= int32_t(nodes_[n].ParentDistance());
            }
            SkipToChar('>');
            if (rootClosed) return true;
            continue;
        }
        if (level >= PARSE_NODE::MAX_DEPTH) {
            CSTRING what;
            what.Format("tags nested more than %d levels deep", PARSE_NODE::MAX_DEPTH);
            FailLoad(what.GetText());
            // Sets the root's descendant count, which the caller needs to remove the whole
            // subtree.
            CloseNode(rootIndex);
            return false;
        }
        // When no node can be had the tag's head is skipped, and whatever stands inside it is
        // attached to `current`.
        if (nodes_.AppendChild(&nodes_[current]) == nullptr) {
            SkipToChar('>');
            continue;
        }
        const int32_t child = nodes_.GetCount() - 1;
        const bool selfClosed = ParseTagHead(child, atom);
        if ((flags_ & KEEP_CASE) != 0 && atom == atoms.lscript) {
            // The script becomes an on-create node whose `call` cell holds the compiled function.
            // Without a script context, or when no function comes back, the node stays but has no
            // such cell.
            nodes_[child].tag = atoms.onCreate;
            if (!selfClosed) {
                // The body is taken raw because a script may contain '<', which the loop would
                // read as a tag.
                const CSTRING_REF script = ReadRawUntilClosingTag("lscript");
                UI_SCRIPT_CONTEXT* context =
                    owner_ != nullptr ? dynamic_cast<UI_SCRIPT_CONTEXT*>(owner_->GetEnvironment()) : nullptr;
                SCRIPT_FUNCTION_OBJECT* function = context != nullptr ? context->MakeScriptFunction(script, true) : nullptr;
                if (function != nullptr) {
                    ATTRIBUTE_CELL* cell = ParseNode_AddCell(nodes_[child], atoms.call);
                    if (cell != nullptr) {
                        cell->value.Clear();
                        // The cell takes over the reference held here, so it is not released; only
                        // the branch without a cell has to do that.
                        cell->value.InitObjectNoAddRef(function);
                    } else {
                        function->Release();
                    }
                }
            }
            continue;
        }
        if (!selfClosed) {
            current = child;
            ++level;
        }
    }
    // The text ended before the root's closing tag; what was read is kept as if the tag had been
    // there.
    CloseNode(rootIndex);
    return true;
}

// Links the finished node to its children. Nodes lie in document order, so everything after
// `index` is inside it at this moment; the call must come before any later sibling is appended.
void UI_PARSER::CloseNode(int32_t index) {
    const int32_t last = nodes_.GetCount() - 1;
    PARSE_NODE& node = nodes_[index];
    node.descendants = uint16_t(last - index);
    for (int32_t child = index + 1; child <= last;) {
        PARSE_NODE& c = nodes_[child];
        // Steps over the child's own subtree. With index 2, last 6 and children at 3 and 5 holding
        // one descendant each, the distances are 1 and 3, and only the child at 3 has a next
        // sibling.
        const int32_t next = child + int32_t(c.descendants) + 1;
        c.SetParentDistance(uint32_t(child - index));
        c.SetNextSibling(next <= last);
        child = next;
    }
}

void UI_PARSER::ParseStyleBlock() {
    // The head's attributes mean nothing here.
    if (nodes_.Append() != nullptr) {
        // The node exists only so that ParseTagHead can read past the head; it is removed at once.
        const int32_t index = nodes_.GetCount() - 1;
        ParseTagHead(index, GetDescriptionAtoms().style);
        ParseNode_RemoveSubtree(nodes_, &nodes_[index]);
    } else {
        SkipToChar('>');
    }
    const char* end = current_;
    while (!IsEnd(end)) ++end;
    if (styleSheets_ != nullptr) {
        // The style parser gets all the remaining text and finds the end of the block itself; its
        // count of characters read moves this parser on.
        const int32_t read = styleSheets_->ReadStyleBlock(current_, int32_t(end - current_),
                                                          ICSSPARSER::DESCRIPTION_ORIGIN);
        SetCurrent(current_ + read);
    } else {
        while (!AtEnd() && *current_ != '<') ++current_;
    }
    SkipSpace();
    const char* before = current_;
    // A missing closing tag is accepted, and the position is put back for the next step.
    if (!MatchKeyword("</style>", 8)) current_ = before;
}
