#include "ui/lists/content/content_row.h"

#include <vector>

#include "basic/date_time.h"
#include "basic/member_enumerator.h"
#include "basic/text_types.h"
#include "regional/collator.h"
#include "ui/lists/content/content_category_map.h"
#include "ui/lists/content/content_header_text.h"
#include "ui/lists/content/content_texts.h"
#include "ui/lists/content/copy_db.h"

namespace {

// The children in the order they were entered.
class ENTERED_ORDER_ENUMERATOR : public MEMBER_ENUMERATOR {
public:
    struct MEMBER {
        const char* name;
        // The model still belongs to the row, so the enumerator is usable only while the row
        // lives.
        IMODEL* model;
    };
    explicit ENTERED_ORDER_ENUMERATOR(std::vector<MEMBER> members) : members_(std::move(members)) {}
    bool HasCurrent() override { return at_ < members_.size(); }
    void GetName(CSTRING& out) override {
        out = HasCurrent() ? CSTRING::ConstructLiteral(members_[at_].name) : CSTRING();
    }
    IMODEL* GetModel() override { return HasCurrent() ? members_[at_].model : nullptr; }
    void Next() override {
        if (HasCurrent()) ++at_;
    }

private:
    std::vector<MEMBER> members_;
    size_t at_ = 0;
};

// A separator at the very end yields a last empty part. "a||b" split at '|' gives three parts with
// keepEmpty and two without.
std::vector<std::u16string> SplitLines(const std::u16string& text, char16_t separator, bool keepEmpty) {
    std::vector<std::u16string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        const std::u16string part = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (keepEmpty || !part.empty()) parts.push_back(part);
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    return parts;
}

}  // namespace

int32_t ContentSizeKb(uint32_t size) {
    if (size == 0) return 0;
    if (size < 1024) return 1;
    // 2047 bytes give 1 and 2048 give 2. The largest 32-bit size becomes 4194303, which fits the
    // signed result.
    return static_cast<int32_t>(size >> 10);
}

const char* ContentStatusKey(uint32_t status) {
    switch (status) {
        case 0: return nullptr;
        case 1: return "Version Error";
        case 3: return "Invalid Content";
        case 4: return "The corresponding map coverage may be incomplete";
        case 5: return "Incompatible map";
        // Status 2 and everything above 5 end here.
        default: return "General Error";
    }
}

std::u16string ContentDateText(uint32_t timestamp) {
    if (timestamp == 0) return std::u16string();
    DATETYPE date;
    if (!date.SetFromUnixSeconds(timestamp)) return std::u16string();
    WSTRING text;
    // 14 November 2023 gives "[231114]"; each field is padded to two digits.
    text.Format(u"[%02d%02d%02d]", date.GetYear() - 2000, date.GetMonth(), date.GetDay());
    return ToStd(text);
}

std::u16string ContentFileTitle(const std::u16string& path) {
    const size_t slash = path.rfind(u'\\');
    std::u16string title = slash == std::u16string::npos ? path : path.substr(slash + 1);
    const size_t dot = title.rfind(u'.');
    // Only the last dot counts: "maps\a.b.c" gives "a.b". A file called ".x" comes out empty, and
    // BuildDisplayName then falls back to "Unknown".
    if (dot != std::u16string::npos) title.erase(dot);
    return title;
}

CONTENT_ROW::CONTENT_ROW(const CONTENT_ITEM& item, COPY_DB* db, int32_t iconId) {
    // BuildDisplayName and its helpers read -1 as no provider yet, so it must be in place before
    // they run.
    providerIcon_.Set(-1);
    SetChild(&name_, "name");
    SetChild(&description_, "description");
    SetChild(&path_, "path");
    SetChild(&error_, "error");
    SetChild(&errorCode_, "error_code");
    SetChild(&iconId_, "icon_id");
    SetChild(&timestamp_, "timestamp");
    SetChild(&sizeKb_, "size_kb");
    SetChild(&copyright_, "copyright");
    SetChild(&providerIcon_, "prov_icon_id");
    SetChild(&contentId_, "content_id");

    BuildDisplayName(item, db);
    errorCode_.Set(static_cast<int32_t>(item.status));
    path_.Set(item.path);
    sizeKb_.Set(ContentSizeKb(item.size));
    iconId_.Set(iconId);
    contentId_.Set(static_cast<int32_t>(item.contentId));
    const char* statusKey = ContentStatusKey(item.status);
    SetText(error_, statusKey ? TranslateContentKey(std::string(statusKey)) : std::u16string());
}

CONTENT_ROW::~CONTENT_ROW() = default;

MEMBER_ENUMERATOR* CONTENT_ROW::CreateMemberEnumerator() {
    return new ENTERED_ORDER_ENUMERATOR({{"name", &name_},
                                         {"description", &description_},
                                         {"path", &path_},
                                         {"error", &error_},
                                         {"error_code", &errorCode_},
                                         {"icon_id", &iconId_},
                                         {"timestamp", &timestamp_},
                                         {"size_kb", &sizeKb_},
                                         {"copyright", &copyright_},
                                         {"prov_icon_id", &providerIcon_},
                                         {"content_id", &contentId_}});
}

void CONTENT_ROW::SetText(WSTRING_VALUE_MODEL& model, const std::u16string& text) { model.Set(FromStd(text)); }

std::u16string CONTENT_ROW::Text(WSTRING_VALUE_MODEL& model) { return ToStd(model.Get()); }

// Validity is compared before names, so a valid "Z" goes ahead of a failed "A". Equal names give
// false both ways, as std::sort requires.
bool CONTENT_ROW::Less(CONTENT_ROW* a, CONTENT_ROW* b) {
    const bool aValid = a->errorCode_.Get() == 0;
    const bool bValid = b->errorCode_.Get() == 0;
    if (aValid != bValid) return aValid;
    const WSTRING aName = a->name_.Get();
    const WSTRING bName = b->name_.Get();
    return GetCollator().Compare(aName.GetText(), bName.GetText()) < 0;
}

void CONTENT_ROW::BuildDisplayName(const CONTENT_ITEM& item, COPY_DB* db) {
    // FillRow is handed this row, and the file title below is read from path_, so the path goes in
    // first.
    path_.Set(item.path);
    // The header fields are parsed only when there is no database or it does not fill the row.
    const bool named = (db && db->FillRow(item.contentId, *this)) || ParseHeaderFields(item);
    if (!named) {
        if (item.contentType == CONTENT_TYPE_MAP) {
            BuildFromHeaderText(item);
        } else {
            SetText(name_, TranslateContentKey(ToStd(item.code)));
            description_.Set(item.headerText);
            copyright_.Set(item.headerText);
        }
    }
    std::u16string copyright = Text(copyright_);
    ApplyContentAliases(copyright);
    SetText(copyright_, copyright);
    std::u16string description = Text(description_);
    ApplyContentAliases(description);
    SetText(description_, description);
    // Still -1 here also covers a provider that was named but has no icon.
    if (providerIcon_.Get() == -1) providerIcon_.Set(ProviderIconId(u"default"));
    if (item.timestamp != 0) SetText(timestamp_, ContentDateText(item.timestamp));
    if (Text(name_).empty()) {
        std::u16string title = ContentFileTitle(ToStd(path_.Get()));
        if (title.empty()) title = TranslateContentKey(std::string("Unknown"));
        SetText(name_, title);
    }
}

bool CONTENT_ROW::ParseHeaderFields(const CONTENT_ITEM& item) {
    std::u16string header = ToStd(item.headerText);
    // The form with two backslashes goes first; if the single one were replaced before it, a stray
    // backslash would remain in front of the break.
    ReplaceAll(header, u"\\\\n", u"\n");
    ReplaceAll(header, u"\\n", u"\n");
    ReplaceAll(header, u"[COPY]", std::u16string(1, COPYRIGHT_SIGN));
    const std::vector<std::u16string> lines = SplitLines(header, u'\n', true);
    // Both size checks come before any model is set, so a refused header leaves the row untouched
    // for the next rule.
    if (lines.size() <= 5) return false;
    const std::vector<std::u16string> parts = SplitLines(lines[4], u'|', true);
    if (parts.size() < 2) return false;
    const std::u16string& first = lines[0];
    const size_t close = first.empty() || first[0] != u'[' ? std::u16string::npos : first.find(u']', 1);
    if (close != std::u16string::npos) providerIcon_.Set(ProviderIconId(first.substr(1, close - 1)));
    CONTENT_NAME_PARTS name;
    std::u16string* fields[] = {&name.region, &name.version, &name.subregion, &name.package, &name.extra};
    // "EU|2024" fills region and version; parts not given stay empty and BuildContentName leaves
    // them out. Parts past the fifth are ignored.
    for (size_t i = 0; i < 5 && i < parts.size(); ++i) *fields[i] = parts[i];
    SetText(name_, BuildContentName(name));
    std::u16string copyright = lines[1];
    if (!lines[2].empty()) copyright += u"\n" + lines[2];
    SetText(copyright_, copyright);
    SetText(description_, lines[1]);
    return true;
}

void CONTENT_ROW::BuildFromHeaderText(const CONTENT_ITEM& item) {
    const CONTENT_HEADER_TEXT header = CONTENT_HEADER_TEXT::Parse(ToStd(item.headerText));
    std::u16string name;
    std::u16string description;
    if (!header.text.empty()) {
        // Empty lines are dropped, so the name is the first line with characters left, even when a
        // bracketed part took up a whole line.
        const std::vector<std::u16string> lines = SplitLines(header.text, u'\n', false);
        if (!lines.empty()) name = lines[0];
        if (lines.size() > 1) description = lines[1];
        std::u16string copyright = description;
        if (!header.rest.empty()) copyright += u"\n" + header.rest;
        SetText(copyright_, copyright);
    }
    if (!header.tag.empty()) providerIcon_.Set(ProviderIconId(header.tag));
    if (!header.holder.empty() && providerIcon_.Get() == -1) providerIcon_.Set(ProviderIconId(header.holder));
    const std::string code = ToStd(item.code);
    if (name.empty()) {
        SetText(name_, WidenLatin1(code));
    } else {
        std::u16string country;
        // A code whose second character is a lowercase letter and whose third is not '*' is named
        // below its group: "Xa1" becomes the translation of "Xa**", then " - ", then that of
        // "Xa1". "Xa*" and "X**" are translated alone.
        const bool region = code.size() >= 2 && (code.size() < 3 || code[2] != '*') && code[1] >= 'a' && code[1] <= 'z';
        if (region) {
            country = TranslateContentKey(code.substr(0, 2) + "**") + u" - " + TranslateContentKey(code);
        } else {
            country = TranslateContentKey(code);
        }
        ReplaceAll(name, u"#COUNTRY#", country);
        SetText(name_, name);
    }
    SetText(description_, description);
}
