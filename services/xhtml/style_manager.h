// STYLE_MANAGER: the registered implementation of XHTML::STYLE_MANAGER.
#pragma once

#include <memory>
#include <vector>

#include "kvcore/interface/xhtml_style_manager.h"

// One tag's style: the i-th value belongs to the i-th name, in the order
// they were declared.
struct TAG_STYLE {
    WSTRING tag;
    std::vector<WSTRING> names;
    std::vector<WSTRING> values;
    int32_t kind = 0;
};

class STYLE_MANAGER : public XHTML::STYLE_MANAGER {
public:
    // Holds the default style of "a".
    STYLE_MANAGER();

    void AddStyle(const WSTRING& tag, const WSTRING& declarations, int32_t kind) override;

    // The style of `tag` (code units compared exactly), or null.
    const TAG_STYLE* FindStyle(const WSTRING& tag) const;

    // Appends the pairs of "name:value;" declarations to `style`. A token
    // runs from its first to its last non-blank character; a value after
    // ";" without a name of its own belongs to the previous name; a last
    // declaration without ";" is not stored; an empty name stops the
    // parsing.
    static void ParseDeclarations(const WSTRING& text, TAG_STYLE& style);

private:
    TAG_STYLE* FindStyleToChange(const WSTRING& tag);

    std::vector<std::unique_ptr<TAG_STYLE>> styles_;
};
