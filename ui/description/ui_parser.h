// UI_PARSER: the state of one load of a UI description, and the lexical
// primitives that the grammar, the expression tokenizer and the style-sheet
// readers stand on.
//
// The parser reads 8-bit text (UTF-8 where it matters); wide text is made
// only where a literal asks for it. Every primitive reads at, and advances,
// the current position; none skips white space unless it says so. The end
// of the text is the end pointer or the first 0 byte, whichever comes
// first, so no primitive reads beyond the text. Errors are logged as parse
// errors (parse_error.h) and reading goes on.
//
// Text views returned point into the current text or into the caller's
// scratch buffer; they are not 0-terminated and live as long as those.
//
// The grammar's names for some primitives: Expect is SkipToChar,
// MakeValueList AppendValueList, ReadRawTextUntilClose
// ReadRawUntilClosingTag.
#pragma once

#include "basic/kvstring.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "ui/description/growable_array.h"
#include "ui/description/loader_error.h"
#include "ui/description/parse_node.h"

#include <cstdint>
#include <vector>

class ICSSPARSER;
class KVUI_NAMESPACE;
class UI_PARSER;

// One file an import names: its path, the source to open it from (-1: the
// default) and whether a file that does not open is skipped quietly.
struct INCLUDE_ENTRY {
    CSTRING path;
    int32_t location;
    bool optional;
};

// What one top-level step of the grammar gave.
struct TOP_LEVEL_RESULT {
    static constexpr int32_t NOTHING = 0;          // skipped text, a style block, an import
    static constexpr int32_t END_OF_INCLUDE = 1;   // an included file ended; the one below resumes
    static constexpr int32_t NODE = 2;             // a finished tree, rooted at `node`
    static constexpr int32_t END_OF_INPUT = 3;
    static constexpr int32_t FAILED = 4;           // the loader stops reading this input

    int32_t code;
    int32_t node;   // index of the root in the node stack, for NODE; -1 otherwise
};

// A buffer suspended by an include: its positions and the parser's flags
// word, with bit 31 set when the parser owned the buffer.
struct INCLUDE_FRAME {
    const char* start;
    const char* current;
    const char* end;
    uint32_t flags;
};

struct EXPRESSION_HANDLER;

// The expression compiler's state inside the parser: its cell array (the
// output, and at its end the tokens read ahead), its way back to the
// parser, how many tokens at the end are read ahead (pushed back), and the
// operator or keyword that stopped the last expression (pending).
struct EXPRESSION_STATE {
    static constexpr int32_t NOTHING_PENDING = 0;
    static constexpr int32_t OPERATOR_PENDING = 1;
    static constexpr int32_t KEYWORD_PENDING = 2;

    VARIANT_ARRAY tokens;
    UI_PARSER* parser = nullptr;
    int32_t pushedBack = 0;
    int32_t pendingState = NOTHING_PENDING;
    uint32_t pendingCode = 0;   // operator word or keyword atom
    const EXPRESSION_HANDLER* pendingHandler = nullptr;
    bool ended = false;     // the text of the expression has ended
    bool tooLong = false;   // a count did not fit its 16 bits, or nesting went too deep
    int32_t depth = 0;      // nesting of the running compilation
};

// The scratch text of the quoted-text reader: it starts in its own
// 1,024-byte array and moves to the heap when a text does not fit.
class QUOTED_TEXT_SCRATCH {
public:
    static constexpr int32_t LOCAL_CAPACITY = 1024;

    QUOTED_TEXT_SCRATCH() = default;
    ~QUOTED_TEXT_SCRATCH();
    QUOTED_TEXT_SCRATCH(const QUOTED_TEXT_SCRATCH&) = delete;
    QUOTED_TEXT_SCRATCH& operator=(const QUOTED_TEXT_SCRATCH&) = delete;

    void Clear() { length_ = 0; }
    // False when the heap refused (the text then ends early).
    bool Append(const char* text, int32_t length);
    const char* GetText() const { return base_; }
    int32_t GetLength() const { return length_; }
    bool IsOnHeap() const { return base_ != local_; }

private:
    char local_[LOCAL_CAPACITY];
    char* base_ = local_;
    int32_t length_ = 0;
    int32_t capacity_ = LOCAL_CAPACITY;
};

class UI_PARSER {
public:
    // Flags word bits.
    static constexpr uint32_t KEEP_CASE = 0x01;          // names keep their case (data mode)
    static constexpr uint32_t OPEN_ATTRIBUTES = 0x02;    // unknown attribute names are interned
    static constexpr uint32_t LINE_COMMENTS = 0x04;      // ';' starts a comment to the line end
    static constexpr uint32_t OPTIONAL_INCLUDES = 0x08;  // every include is optional
    static constexpr uint32_t FROM_FILE = 0x10;          // the text comes from a file
    static constexpr uint32_t EXPRESSION_TEXT = 0x20;    // the end of the text keeps more-input
    static constexpr uint32_t NO_IMPORTS = 0x40;         // import statements are read and ignored
    static constexpr uint32_t OVERRIDE = 0x80;           // a redefinition replaces the earlier one
    static constexpr uint32_t INITIAL_FLAGS = LINE_COMMENTS | FROM_FILE;

    // For the namespace being loaded (borrowed; may be null): flags 0x14,
    // no text, empty stacks.
    explicit UI_PARSER(KVUI_NAMESPACE* owner);
    ~UI_PARSER() { Destruct(); }
    UI_PARSER(const UI_PARSER&) = delete;
    UI_PARSER& operator=(const UI_PARSER&) = delete;

    // Frees what the parser holds: an owned text, the value list, the
    // include stack's storage, every node's cells and the node array, the
    // tokens, the name stack and the attribute cells. Buffers still held by
    // include frames are the include machinery's to unwind first.
    void Destruct();

    // --- The current text ---
    // Makes `length` bytes at `text` the current text, borrowed (the caller
    // keeps it alive and frees it).
    void UseText(const char* text, int32_t length);
    const char* GetStart() const { return start_; }
    const char* GetCurrent() const { return current_; }
    const char* GetEnd() const { return end_; }
    bool AtEnd() const { return current_ >= end_ || *current_ == 0; }
    // The character at the position, 0 at the end.
    char Peek() const { return AtEnd() ? '\0' : *current_; }
    // Passes one character (nothing at the end).
    void Advance() {
        if (!AtEnd()) ++current_;
    }
    // The current text, its position and the flags, as SwapText saves them.
    struct SAVED_TEXT {
        const char* start;
        const char* current;
        const char* end;
        uint32_t flags;
        bool ownsBuffer;
        bool moreInput;
    };
    // Makes `length` bytes at `text` the current text (borrowed) and
    // returns the old one, which stays alive until RestoreText.
    SAVED_TEXT SwapText(const char* text, int32_t length);
    // Brings a saved text back; the text in between is only borrowed.
    void RestoreText(const SAVED_TEXT& saved);
    // Moves to a position inside the current text (clamped to it).
    void SetCurrent(const char* position);

    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    bool GetMoreInput() const { return moreInput_; }
    void SetMoreInput(bool more) { moreInput_ = more; }
    KVUI_NAMESPACE* GetOwner() const { return owner_; }
    // The namespace that compiled expressions belong to (borrowed).
    void SetOwner(KVUI_NAMESPACE* owner) { owner_ = owner; }

    // --- Lexical primitives ---
    // Skips blanks, tabs, CRs, line feeds, "/* */" comments and, with
    // LINE_COMMENTS, ';' comments to the line end. True when a line feed
    // outside a comment was passed or the end of the text was reached.
    bool SkipSpace();
    // Consumes the next occurrence of ch: at once when it is the current
    // character, else after white space and comments, else after any text.
    // False at the end of the text (the position is then there).
    bool SkipToChar(char ch);
    // Letters, digits, '_' and '$'; empty when none is at the position.
    CSTRING_REF ReadIdentifier();
    // As ReadIdentifier, and also '*', '.', ':' and '@' (model paths).
    CSTRING_REF ReadWord();
    // The text up to the next unescaped quote (the opening one already
    // consumed), which is consumed. "\n", "\f" and a backslash before the
    // quote are one character; any other backslash stays. A text copied
    // for escapes lands in `scratch`. Without the closing quote: reported,
    // the rest of the text, the position at the end.
    CSTRING_REF ReadQuotedText(char quote, QUOTED_TEXT_SCRATCH& scratch);
    // The raw text up to "</name>" (name compared without regard to case,
    // no blanks inside), which is consumed. Without it: "Unclosed tag"
    // reported, the rest of the text, the position at the end.
    CSTRING_REF ReadRawUntilClosingTag(const char* name);
    // A number literal into the live variant `cell`: a 32-bit int, a 64-bit
    // int (suffix "L" or `force64`) or a double ('.', a leading '_', '%').
    void ReadNumber(VARIANT& cell, bool force64);
    // At the "(" after the word "qword": "(digits)" gives a 64-bit int with
    // the ")" consumed; anything else gives the name atom `name` and leaves
    // the "(" for a call.
    void ReadQwordLiteral(VARIANT& cell, uint32_t name);

    // --- Expressions (expression_tokenizer.cpp; the compiler's tail in
    // expression_compiler.cpp) ---
    // With the first value in `cell` and the position on ",": every further
    // ", value" is read by the tokenizer in value mode, and `cell` becomes
    // one list of them all. The answer is the line-end result of the last
    // white-space skip (false when no ',' followed).
    bool AppendValueList(VARIANT& cell);
    // Reads one token at the position into `cell`: for the compiler when
    // `compiler` is given, else one value (value mode: a bracketed group is
    // compiled at once into one cell). Sets more-input at the start and
    // clears it when the expression's text has ended.
    void ReadExpressionToken(VARIANT& cell, EXPRESSION_STATE* compiler);
    // An operator token for `code`; a directly following "=" is consumed
    // and makes it the compound assignment code * 256 + 11.
    void MakeOperatorToken(VARIANT& cell, uint32_t code);
    // The compiler's token source: a pushed-back token again, else a new
    // token read in compiler mode at the end of the token array; once the
    // text has ended, the end-of-text token. The cell lives in the token
    // array until it changes.
    VARIANT* NextExpressionToken();
    // Compiles the rest of the current expression text (statements split
    // by ';') with the parser's own compiler into a new list; null when
    // the memory ran out.
    VARIANT_LIST* CompileExpressionTail();
    EXPRESSION_STATE& GetExpressionState() { return expression_; }

    // --- Errors ---
    // Logs "Parser error '<code>' reading '<message>'"; nothing is recorded.
    void ReportError(int32_t code, const char* message) const;
    LOAD_ERROR& GetLoadError() { return loadError_; }
    // Stops the load at the position: the record gets the "Parse error"
    // code and "<file> line <n>: <what>" as its detail, which is also
    // reported.
    void FailLoad(const char* what);
    // The file the current text was read from; empty for a text given as
    // it is.
    const CSTRING& GetFileName() const;
    // The line of the position, 1 for the first.
    int32_t GetLine() const;

    // --- Stacks and nodes ---
    GROWABLE_ARRAY<ATTRIBUTE_CELL>& GetAttributeStack() { return attributes_; }
    GROWABLE_ARRAY<uint32_t>& GetNameStack() { return names_; }
    GROWABLE_ARRAY<INCLUDE_FRAME>& GetIncludeStack() { return includes_; }
    PARSE_NODE_ARRAY& GetNodes() { return nodes_; }
    VARIANT_ARRAY& GetValueList() { return valueList_; }

    // --- The grammar (ui_grammar.cpp) ---
    // Reads one top-level item.
    TOP_LEVEL_RESULT ParseTopLevel();
    // Reads the head of the node at `index` after its tag keyword; true
    // when it was self-closed (or the text ended inside it).
    bool ParseTagHead(int32_t index, uint32_t tag);
    // Reads one attribute into the node at `index`; false when it was
    // dropped (unknown name, or no usable value).
    bool ParseAttribute(int32_t index);
    // Reads the children of the root at `index` up to its closing tag or
    // the end of the text, and closes every node still open. False when a
    // tag would nest deeper than a tree may (PARSE_NODE::MAX_DEPTH): the
    // load failed there.
    bool ParseChildren(int32_t index);
    // A "<style>" block: its rules go to the style sheets, up to "</style>".
    void ParseStyleBlock();
    // Skips white space, then consumes the keyword when the text goes on
    // with it (letter case ignored).
    bool MatchKeyword(const char* text, int32_t length);
    // Sets the subtree count of the node at `index` to the end of the
    // node stack and links its direct children to it.
    void CloseNode(int32_t index);
    // Where style blocks and ".css" files go (borrowed; may be null: they
    // are then read over and dropped).
    void SetStyleSheets(ICSSPARSER* styleSheets) { styleSheets_ = styleSheets; }
    ICSSPARSER* GetStyleSheets() const { return styleSheets_; }

    // --- Files and includes (ui_includes.cpp; the paths an import names in
    // description_files.cpp) ---
    // Reads the file of the "app" root, from source `location` (-1: the
    // default), into a new owned text that becomes current; the old text
    // is neither freed nor saved. A failure logs "Parser failed to open"
    // and, unless quiet or every include is optional, ends the program.
    bool OpenFile(const CSTRING& path, bool quiet, int32_t location);
    // Opens the entry's file: a ".lua" file runs in the owner's script
    // context and a ".css" file goes to the style sheets, both at once; any
    // other file suspends the current text and becomes the text read until
    // its end. A file that is open already further down is not read again
    // ("Recursive import"). False when the file did not open.
    bool IncludeFile(const INCLUDE_ENTRY& entry, bool quiet);
    // Leaves the current text and resumes the suspended one; false (and
    // the parser reset to no text, flags 0x14) when none is suspended.
    bool PopInclude();
    // Leaves every text; the parser has no text and flags 0x14.
    void UnwindIncludes();
    // One value read from `text` in value mode; the current text and its
    // position are kept.
    void CompileExpressionString(VARIANT& cell, const char* text);
    // The file path an import names: "if_exists:" makes it optional, "~/",
    // "~res/" and "+/" are resolved by the theme manager (kinds 0, 1, 7);
    // other paths stay as written.
    static CSTRING ResolveIncludePath(CSTRING_REF path, bool& optional);
    // After the keyword "import": 0, or 4 when a required file failed.
    int32_t ParseImport();
    // The files a path names ("all<:" and "all>:" every stored instance,
    // ascending or descending by source). True when there are any.
    static bool BuildIncludeList(CSTRING_REF path, std::vector<INCLUDE_ENTRY>& entries);
    // Includes every file that the resolved path with a '*' at `star`
    // matches, optional, in ascending order.
    void ImportWildcard(const CSTRING& path, int32_t star);
    // Passes the rest of a statement that is not read: up to a line end,
    // ';' or a brace block, and a ';' right after it.
    void SkipImportStatement();

private:
    // The file that became the current text at include depth `depth`.
    struct OPEN_INCLUDE {
        CSTRING path;
        int32_t location;
        int32_t depth;
    };
    bool IsFileOpen(const CSTRING& path, int32_t location) const;
    // OpenFile without naming the file as the one read.
    bool ReadFile(const CSTRING& path, bool quiet, int32_t location);
    // Which tag a top-level '<' starts (after it); code 4 results are
    // reported there.
    bool SelectTopLevelTag(uint32_t& tag, uint32_t& tagFlags, const char*& keyword);
    void ReadClassList(VARIANT& cell);

    ICSSPARSER* styleSheets_ = nullptr;
    std::vector<OPEN_INCLUDE> openFiles_;
    CSTRING filePath_;   // the file opened by OpenFile, below every include

    bool IsEnd(const char* position) const { return position >= end_ || *position == 0; }
    // The position of the text's end: the end pointer or the first 0 byte
    // from `from` on.
    const char* EndFrom(const char* from) const;
    CSTRING_REF ReadRun(bool word);
    // Value mode: a "(" or "{" group compiled at once into one cell.
    void ReadValueGroup(VARIANT& cell, bool brace);
    // After "%": a model path, a text literal or a path with a computed
    // part.
    void ReadModelReference(VARIANT& cell, EXPRESSION_STATE* compiler);
    void ClearAttributeStack();

    GROWABLE_ARRAY<ATTRIBUTE_CELL> attributes_;
    GROWABLE_ARRAY<uint32_t> names_;
    EXPRESSION_STATE expression_;
    PARSE_NODE_ARRAY nodes_;
    uint32_t flags_ = INITIAL_FLAGS;
    bool moreInput_ = false;
    bool ownsBuffer_ = false;
    const char* end_ = nullptr;
    const char* start_ = nullptr;
    const char* current_ = nullptr;
    KVUI_NAMESPACE* owner_;
    GROWABLE_ARRAY<INCLUDE_FRAME> includes_;
    LOAD_ERROR loadError_;
    VARIANT_ARRAY valueList_;
};
