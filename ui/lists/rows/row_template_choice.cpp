// The template a row is built from, chosen by a value of its item.
#include "ui/lists/rows/list_row_group.h"

#include "basic/atom_table.h"
#include "basic/imodel.h"
#include "basic/kvstring.h"
#include "basic/some_model.h"
#include "databind/localization/localization.h"

#include <string>

namespace {

std::string TextOf(const CSTRING& text) { return text.GetText() != nullptr ? text.GetText() : ""; }

// The narrow text of the member's value; false for a kind that names no
// template.
// The member as a model of the kind: itself, or what an untyped model
// answers for the kind; null when it is of another kind.
IMODEL* OfKind(IMODEL& member, int32_t kind) {
    if (member.GetKind() == kind) return &member;
    if (member.GetKind() != MODEL_KIND_GENERIC) return nullptr;
    IMODEL* typed = member.AsKind(kind);
    return typed != nullptr && typed->GetKind() == kind ? typed : nullptr;
}

bool ReadTypeText(IMODEL& member, std::string& out) {
    if (IMODEL* narrow = OfKind(member, MODEL_KIND_CSTRING)) {
        const CSTRING key = static_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(narrow)->Get();
        if (key.GetLength() == 0) return false;
        // A text id: its translation names the template.
        const std::u16string translated = TranslateKey(key.GetText());
        out = TextOf(WSTRING::ConstructFromChars(translated.data(), int32_t(translated.size())).ToNarrow());
        // A text no dictionary knows names the template itself.
        if (out.empty()) out = TextOf(key);
        return true;
    }
    if (IMODEL* wide = OfKind(member, MODEL_KIND_WSTRING)) {
        out = TextOf(static_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(wide)->Get().ToNarrow());
        return true;
    }
    return false;
}

}  // namespace

uint32_t LIST_ROW_GROUP::ChooseTemplate(IMODEL* item, const std::function<bool(uint32_t)>& exists) const {
    if (item == nullptr || templateType_.GetLength() == 0) return template_;
    const std::string path = TextOf(templateType_.ToNarrow());
    IMODEL* member = item->GetMember(0, path.c_str(), int32_t(path.size()));
    std::string text;
    if (member == nullptr || !ReadTypeText(*member, text) || text.empty()) return template_;
    ATOM_TABLE* atoms = GetGlobalAtomTable();
    if (text.find_first_of(";*") == std::string::npos) return atoms->Intern(text.c_str(), true);
    size_t from = 0;
    while (from <= text.size()) {
        size_t end = text.find(';', from);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(from, end - from);
        if (!part.empty()) {
            const uint32_t atom = atoms->Intern(part.c_str(), true);
            if (exists && exists(atom)) return atom;
        }
        from = end + 1;
    }
    return template_;
}
