// CONTENT_ROW: one row of the content list's "list", a node with eleven
// value models built from a content item. The children enumerate in the
// order they are entered ("name", "description", "path", "error",
// "error_code", "icon_id", "timestamp", "size_kb", "copyright",
// "prov_icon_id", "content_id"); the models go in the reverse order of the
// members below.
#pragma once

#include <cstdint>
#include <string>

#include "databind/model_node.h"
#include "databind/value_models.h"
#include "kvcore/interface/icontentlist_manager.h"

class COPY_DB;

class CONTENT_ROW : public MODEL_NODE {
public:
    // Names the row from "copy.db" (db may be null), the header text or the
    // file name, and fills the status, size and ids.
    CONTENT_ROW(const CONTENT_ITEM& item, COPY_DB* db, int32_t iconId);
    ~CONTENT_ROW() override;

    MEMBER_ENUMERATOR* CreateMemberEnumerator() override;

    // Valid rows (error code 0) first, each group by name in the collation
    // order of the current language.
    static bool Less(CONTENT_ROW* a, CONTENT_ROW* b);

    // The rules that name a row, tried in order; each fills what it finds.
    void BuildDisplayName(const CONTENT_ITEM& item, COPY_DB* db);
    // Provider, name parts, copyright and description from a header text of
    // more than five lines whose fifth line holds "|"; false otherwise.
    bool ParseHeaderFields(const CONTENT_ITEM& item);
    // Name, description, copyright and provider from the first lines of the
    // header text, the code and "#COUNTRY#", for map content.
    void BuildFromHeaderText(const CONTENT_ITEM& item);

    WSTRING_VALUE_MODEL& Name() { return name_; }
    WSTRING_VALUE_MODEL& Description() { return description_; }
    WSTRING_VALUE_MODEL& Error() { return error_; }
    WSTRING_VALUE_MODEL& Path() { return path_; }
    WSTRING_VALUE_MODEL& Timestamp() { return timestamp_; }
    INT_VALUE_MODEL& SizeKb() { return sizeKb_; }
    INT_VALUE_MODEL& ErrorCode() { return errorCode_; }
    INT_VALUE_MODEL& IconId() { return iconId_; }
    INT_VALUE_MODEL& ProviderIcon() { return providerIcon_; }
    INT_VALUE_MODEL& ContentId() { return contentId_; }
    WSTRING_VALUE_MODEL& Copyright() { return copyright_; }

private:
    void SetText(WSTRING_VALUE_MODEL& model, const std::u16string& text);
    std::u16string Text(WSTRING_VALUE_MODEL& model);

    WSTRING_VALUE_MODEL name_;
    WSTRING_VALUE_MODEL description_;
    WSTRING_VALUE_MODEL error_;
    WSTRING_VALUE_MODEL path_;
    WSTRING_VALUE_MODEL timestamp_;
    INT_VALUE_MODEL sizeKb_;
    INT_VALUE_MODEL errorCode_;
    INT_VALUE_MODEL iconId_;
    INT_VALUE_MODEL providerIcon_;
    INT_VALUE_MODEL contentId_;
    WSTRING_VALUE_MODEL copyright_;
};

// "size_kb" of a size in bytes: 0 for 0, at least 1 otherwise, else whole
// KiB rounded down.
int32_t ContentSizeKb(uint32_t size);
// The key of the status text; null for status 0.
const char* ContentStatusKey(uint32_t status);
// "[YYMMDD]" of a time in seconds since 1970 (year counted from 2000);
// empty for 0.
std::u16string ContentDateText(uint32_t timestamp);
// The part of a path behind its last backslash, without the part from its
// last ".".
std::u16string ContentFileTitle(const std::u16string& path);
