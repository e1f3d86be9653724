// CONTENT_CATEGORY_MAP: which category a content type belongs to and what
// the category is called. FIXED_CONTENT_CATEGORY_MAP is the program's own
// table; tests hand the manager a map of their own.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

class CONTENT_CATEGORY_MAP {
public:
    virtual ~CONTENT_CATEGORY_MAP() = default;
    // The category id of the content type, also the icon id of its rows.
    // The same type always gives the same id.
    virtual int32_t GetCategoryId(uint32_t contentType) const = 0;
    // The display name of the content type's category.
    virtual WSTRING GetCategoryName(uint32_t contentType) const = 0;
};

// Content types the program knows.
constexpr uint32_t CONTENT_TYPE_SKIN = 0x61CB7118u;
constexpr uint32_t CONTENT_TYPE_MAP = 0x3826B47Cu;

// Skins in "Themes" (id 2), maps in "Maps" (id 1), every other type in
// "Other content" (id 0).
class FIXED_CONTENT_CATEGORY_MAP : public CONTENT_CATEGORY_MAP {
public:
    int32_t GetCategoryId(uint32_t contentType) const override;
    WSTRING GetCategoryName(uint32_t contentType) const override;
};
