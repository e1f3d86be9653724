/*
 * Makes text from plain int, bool and string models and gives the chunk viewers their type names.
 * Each MakeText empties its output before it looks at the model, so a missing model leaves the
 * empty text. The translating viewers acquire the localization service anew on each call and hold
 * it only until the text is made.
 */
#include "ui/description/formats/text_viewers.h"

#include "basic/string_format.h"
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/service_ref.h"

namespace {

// Copies a translation answered by the localization service; null (no
// translation, or no service) gives the empty text.
void CopyTranslation(const char16_t* translation, WSTRING& out) {
    if (translation != nullptr) {
        out.AssignCStr(translation);
    } else {
        out.Clear();
    }
}

}  // namespace

void TEXT_INT_VIEWER::MakeText(WSTRING& out) {
    out.Clear();
    if (INT_MODEL* model = GetTypedModel()) out = IntToWString(model->Get());
}

void TEXT_BOOL_VIEWER::MakeText(WSTRING& out) {
    out.Clear();
    if (BOOL_MODEL* model = GetTypedModel()) out = WSTRING::ConstructLiteral(model->Get() ? u"1" : u"0");
}

void TEXT_CSTRING_VIEWER::MakeText(WSTRING& out) {
    out.Clear();
    CSTRING_MODEL* model = GetTypedModel();
    if (model == nullptr) return;
    const CSTRING key = model->Get();
    SERVICE_REF<ILOCALIZATION> localization;
    // When the service cannot be acquired, the text stays empty from the Clear above.
    if (localization.Acquire()) CopyTranslation(localization->Translate(key.GetText(), ILOCALIZATION::TYPE_LANGUAGE), out);
}

void TEXT_WSTRING_VIEWER::MakeText(WSTRING& out) {
    out.Clear();
    if (WSTRING_MODEL* model = GetTypedModel()) out = model->Get();
}

void TEXT_WSTRING_VIEWER_I18N::MakeText(WSTRING& out) {
    out.Clear();
    WSTRING_MODEL* model = GetTypedModel();
    if (model == nullptr) return;
    const WSTRING key = model->Get();
    SERVICE_REF<ILOCALIZATION> localization;
    if (localization.Acquire()) CopyTranslation(localization->Translate(key, ILOCALIZATION::TYPE_LANGUAGE), out);
}

// Accepts its own name or one the base accepts, so a cast to the plain wide string viewer works on
// this one too.
bool TEXT_WSTRING_VIEWER_I18N::IsA(const TYPE_NAME& name) const {
    return name.Equals(GetStaticTypeName()) || VIEWER_FOR<WSTRING_MODEL>::IsA(name);
}

const TYPE_NAME& TEXT_WSTRING_VIEWER_I18N::GetStaticTypeName() {
    static const TYPE_NAME name = TYPE_NAME::Make(POLICY_NAME);
    return name;
}

template <bool TRANSLATED>
void TEXT_DEFAULTED_WSTRING_VIEWER<TRANSLATED>::MakeText(WSTRING& out) {
    out.Clear();
    WSTRING_MODEL* model = GetTypedModel();
    if (model == nullptr) return;
    out = model->Get();
    if (TRANSLATED) {
        SERVICE_REF<ILOCALIZATION> localization;
        const char16_t* translation =
            localization.Acquire() ? localization->TranslateOrReport(out, ILOCALIZATION::TYPE_LANGUAGE) : nullptr;
        // At this point the text is both the key and the fallback: a null translation leaves the
        // value as it was.
        if (translation != nullptr) out.AssignCStr(translation);
    }
    // Tested after the lookup, so an empty translation gives the default text just as an empty
    // value does.
    if (out.IsEmpty()) out = defaultText_;
}

template <bool TRANSLATED>
bool TEXT_DEFAULTED_WSTRING_VIEWER<TRANSLATED>::IsA(const TYPE_NAME& name) const {
    return name.Equals(GetStaticTypeName()) || VIEWER_FOR<WSTRING_MODEL>::IsA(name);
}

template <bool TRANSLATED>
const TYPE_NAME& TEXT_DEFAULTED_WSTRING_VIEWER<TRANSLATED>::GetStaticTypeName() {
    // Each instantiation has its own static, made on the first call from its own POLICY_NAME, so
    // the two variants never share a name.
    static const TYPE_NAME name = TYPE_NAME::Make(POLICY_NAME);
    return name;
}

template class TEXT_DEFAULTED_WSTRING_VIEWER<false>;
template class TEXT_DEFAULTED_WSTRING_VIEWER<true>;

namespace {

// The chunk classes with a name of their own.
template <typename P>
const char* ChunkClassName() {
    // Null tells GetStaticTypeName to compose a name from the policy's. The specializations below
    // must stand before the code that instantiates them.
    return nullptr;
}
template <>
const char* ChunkClassName<TIME_OF_DAY_VIEWER>() {
    return "COMBINED_TIME_CHUNK";
}
template <>
const char* ChunkClassName<GCOOR_VIEWER>() {
    return "COMBINED_GCOOR_CHUNK";
}
template <>
const char* ChunkClassName<SPEED_VIEWER>() {
    return "COMBINED_SPEED_CHUNK";
}
template <>
const char* ChunkClassName<DISTANCE_VIEWER>() {
    return "COMBINED_DISTANCE_CHUNK";
}

}  // namespace

template <typename P>
const TYPE_NAME& COMBINED_CHUNK_VIEWER<P>::GetStaticTypeName() {
    // Built once, on the first call, so the returned reference stays valid. SPEED_VIEWER gives its
    // own name "COMBINED_SPEED_CHUNK", while TEXT_INT_VIEWER gives the composed
    // "COMBINED_CHUNK_VIEWER<TEXT_INT_VIEWER>".
    static const TYPE_NAME name = [] {
        if (const char* own = ChunkClassName<P>()) return TYPE_NAME::Make(own);
        TYPE_NAME composed = TYPE_NAME::Make("COMBINED_CHUNK_VIEWER<");
        composed.Append(P::POLICY_NAME);
        composed.Append(">");
        return composed;
    }();
    return name;
}

// The body of GetStaticTypeName is only in this file, and the header declares these instantiations
// extern. A new policy therefore needs a line here and one in the header, or its users will not
// link.
template class COMBINED_CHUNK_VIEWER<TEXT_INT_VIEWER>;
template class COMBINED_CHUNK_VIEWER<TEXT_BOOL_VIEWER>;
template class COMBINED_CHUNK_VIEWER<TEXT_CSTRING_VIEWER>;
template class COMBINED_CHUNK_VIEWER<TEXT_WSTRING_VIEWER>;
template class COMBINED_CHUNK_VIEWER<TEXT_WSTRING_VIEWER_I18N>;
template class COMBINED_CHUNK_VIEWER<TEXT_DEFAULTED_WSTRING_VIEWER<false>>;
template class COMBINED_CHUNK_VIEWER<TEXT_DEFAULTED_WSTRING_VIEWER<true>>;
template class COMBINED_CHUNK_VIEWER<FORMATTED_DATE_VIEWER>;
template class COMBINED_CHUNK_VIEWER<FORMATTED_TIMESPAN_VIEWER>;
template class COMBINED_CHUNK_VIEWER<FORMATED_DOUBLE_VIEWER>;
template class COMBINED_CHUNK_VIEWER<TIME_OF_DAY_VIEWER>;
template class COMBINED_CHUNK_VIEWER<GCOOR_VIEWER>;
template class COMBINED_CHUNK_VIEWER<SPEED_VIEWER>;
template class COMBINED_CHUNK_VIEWER<DISTANCE_VIEWER>;
