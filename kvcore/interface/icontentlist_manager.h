// ICONTENTLIST_MANAGER: the list of installed content by category. Services
// that find content hand it one CONTENT_ITEM per piece of content; the UI
// lists the categories and the items of one category.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

// One piece of installed content. Copying shares the texts.
struct CONTENT_ITEM {
    uint32_t contentType = 0;  // decides the category
    uint32_t contentId = 0;    // key of the content's record in "copy.db"
    CSTRING code;              // short key, translated for a fallback name
    WSTRING headerText;        // the content's own description lines
    WSTRING path;
    uint32_t status = 0;       // 0 valid, else an error code
    uint32_t timestamp = 0;    // seconds since 1970, 0 none
    uint32_t size = 0;         // bytes
    uint32_t spare = 0;        // carried along, not interpreted
};

using CONTENT_ITEMS = std::vector<std::unique_ptr<CONTENT_ITEM>>;

// What the theme manager reports of a skin that carries a content id.
struct CONTENT_RECORD {
    uint32_t kind = 0;  // the reporting service's content type
    int32_t contentId = 0;
    CSTRING name;        // display name, " " and the version when there is one
    WSTRING copyright;
    WSTRING fileName;
    int32_t incompatible = 0;
    int32_t timestamp = 0;
};

class ICONTENTLIST_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Files the item under the category of its content type.
    virtual void AddContent(std::unique_ptr<CONTENT_ITEM> item) = 0;
    // Deletes the category of the content type with all its items; an
    // unknown category is ignored.
    virtual void RemoveCategory(uint32_t contentType) = 0;
    // Copies of the items of every category (all) or of the content type's
    // category; null when there is no category to copy from.
    virtual std::unique_ptr<CONTENT_ITEMS> GetContents(uint32_t contentType, bool all) = 0;
    // The record as an item: name as code, copyright as header text, file
    // name as path, incompatible as status, then AddContent.
    virtual void ReportContent(const CONTENT_RECORD& record) = 0;
};
