/*
 * Keeps one style per tag as two parallel lists of names and values, and registers a factory
 * through which the manager is created. AddStyle is the way in: it parses the declaration text and
 * either stores a new entry or merges the pairs into the entry the tag already has. The
 * constructor takes the same path to seed the style of "a", so a later AddStyle for "a" changes
 * that default and does not add a second entry.
 */
#include "services/xhtml/style_manager.h"

#include <cstring>

#include "basic/implementation_registry.h"

DEFINE_INTERFACE_NAME(XHTML::STYLE_MANAGER)

namespace {

class STYLE_MANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new ::STYLE_MANAGER(); }
    int IsAvailable() override { return 1; }
};

STYLE_MANAGER_FACTORY g_factory;
// Destroyed when its last reference goes.
IMPL_REGISTRATION g_registration(&g_factory, &XHTML::STYLE_MANAGER::NAME(), "STYLE_MANAGER",
                                 2 | IMPL_RELEASE_UNREFERENCED);

// The length test comes first, so memcmp is reached with equal lengths, and two empty strings
// match without their text pointers being used.
bool SameText(const WSTRING& a, const WSTRING& b) {
    const int32_t length = a.GetLength();
    return length == b.GetLength() &&
           (length == 0 || std::memcmp(a.GetText(), b.GetText(), sizeof(char16_t) * size_t(length)) == 0);
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The characters from `begin` to `end` without blanks at either end.
WSTRING Token(const char16_t* text, int32_t begin, int32_t end) {
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return WSTRING::ConstructFromChars(text + begin, end - begin);
}

}  // namespace

STYLE_MANAGER::STYLE_MANAGER() {
    AddStyle(WSTRING::ConstructLiteral(u"a"),
             WSTRING::ConstructLiteral(u"text-decoration:underline; font-color:cornflowerblue; border:3;"),
             KIND_DEFAULT);
}

void STYLE_MANAGER::ParseDeclarations(const WSTRING& declarations, TAG_STYLE& style) {
    const char16_t* text = declarations.GetText();
    const int32_t length = declarations.GetLength();
    WSTRING name;
    int32_t start = 0;
    for (int32_t at = 0; at < length; ++at) {
        if (text[at] == u':') {
            name = Token(text, start, at);
            start = at + 1;
        } else if (text[at] == u';') {
            WSTRING value = Token(text, start, at);
            start = at + 1;
            // Pairs stored before the empty name stay in the style; the rest of the text is
            // dropped.
            if (name.IsEmpty()) return;
            style.names.push_back(name);
            style.values.push_back(value);
        }
    }
}

const TAG_STYLE* STYLE_MANAGER::FindStyle(const WSTRING& tag) const {
    for (const auto& style : styles_) {
        if (SameText(style->tag, tag)) return style.get();
    }
    return nullptr;
}

TAG_STYLE* STYLE_MANAGER::FindStyleToChange(const WSTRING& tag) {
    for (const auto& style : styles_) {
        if (SameText(style->tag, tag)) return style.get();
    }
    return nullptr;
}

void STYLE_MANAGER::AddStyle(const WSTRING& tag, const WSTRING& declarations, int32_t kind) {
    TAG_STYLE* existing = FindStyleToChange(tag);
    if (existing == nullptr) {
        std::unique_ptr<TAG_STYLE> style(new TAG_STYLE);
        style->tag = tag;
        style->kind = kind;
        ParseDeclarations(declarations, *style);
        styles_.push_back(std::move(style));
        return;
    }
    // Parsed into a temporary so that each new pair can be matched by name. The temporary's kind
    // is dropped with it: the existing entry keeps the kind it was first added with.
    TAG_STYLE merging;
    merging.tag = tag;
    merging.kind = KIND_MERGING;
    ParseDeclarations(declarations, merging);
    for (size_t i = 0; i < merging.names.size(); ++i) {
        bool replaced = false;
        // A known name keeps its position and gets the new value: with "border:3;" stored,
        // "border:0; color:red;" gives border 0, then color red. Names appended by this merge are
        // searched too, so in "x:1; x:2;" the second value overwrites the first, whereas a new tag
        // would store both pairs.
        for (size_t j = 0; j < existing->names.size() && !replaced; ++j) {
            if (SameText(existing->names[j], merging.names[i])) {
                existing->values[j] = merging.values[i];
                replaced = true;
            }
        }
        if (!replaced) {
            existing->names.push_back(merging.names[i]);
            existing->values.push_back(merging.values[i]);
        }
    }
}
