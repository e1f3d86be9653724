/*
 * Looks a content type up in a small fixed table and hands out its category's id or name, with a
 * catch-all entry for the rest.
 */
#include "ui/lists/content/content_category_map.h"

namespace {

struct CATEGORY {
    uint32_t contentType;
    int32_t id;
    const char16_t* name;
};

const CATEGORY CATEGORIES[] = {
    {CONTENT_TYPE_MAP, 1, u"Maps"},
    {CONTENT_TYPE_SKIN, 2, u"Themes"},
};

const CATEGORY OTHER = {0, 0, u"Other content"};

// Falls back to OTHER, so both getters always have an entry to read.
const CATEGORY& Find(uint32_t contentType) {
    for (const CATEGORY& category : CATEGORIES) {
        if (category.contentType == contentType) return category;
    }
    return OTHER;
}

}  // namespace

int32_t FIXED_CONTENT_CATEGORY_MAP::GetCategoryId(uint32_t contentType) const { return Find(contentType).id; }

WSTRING FIXED_CONTENT_CATEGORY_MAP::GetCategoryName(uint32_t contentType) const {
    return WSTRING::ConstructLiteral(Find(contentType).name);
}
