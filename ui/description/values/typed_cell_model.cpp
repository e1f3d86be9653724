/*
 * Splits a cell's text into kind name and value, has the registry find the kind and keeps the
 * model which that kind makes. Loading, the "type" setter and the "set_type_and_value" command all
 * end in Replace, so the kind and the wrapped model change together. Member requests are tried
 * against the cell's own two names before they go to the wrapped model.
 */
#include "ui/description/values/typed_cell_model.h"

#include "basic/field_text.h"
#include "basic/text_types.h"
#include "databind/call_model.h"
#include "ui/description/typed_call_adapter.h"
#include "ui/description/values/value_kind.h"

#include <cstring>
#include <new>

namespace {

bool NameIs(const char* name, int32_t length, const char* expected) {
    return name != nullptr && length == int32_t(std::strlen(expected)) && std::memcmp(name, expected, size_t(length)) == 0;
}

}  // namespace

TYPED_CELL_MODEL::TYPED_CELL_MODEL(const VALUE_KIND_REGISTRY* registry) : registry_(registry) {}

TYPED_CELL_MODEL::~TYPED_CELL_MODEL() {
    typeMember_.reset();
    setMember_.reset();
    inner_.Reset();
}

// Only the first colon splits: "int:5" gives name length 3 and value "5", while "wstr:a:b" keeps
// "a:b" as its value. Null text is read as "", which ends as an empty "wstr" cell.
void TYPED_CELL_MODEL::ReadText(const CSTRING_REF& text) {
    const char* start = text.text != nullptr ? text.text : "";
    const int32_t length = text.text != nullptr ? text.length : 0;
    const void* colon = std::memchr(start, ':', size_t(length));
    const int32_t nameLength = colon != nullptr ? int32_t(static_cast<const char*>(colon) - start) : length;
    const int32_t valueStart = colon != nullptr ? nameLength + 1 : length;
    Replace(start, nameLength, CSTRING_REF(start + valueStart, length - valueStart));
}

// The old model goes first, while kind_ still names the kind that made it, so `value` must not
// point into text that model owns. An unknown name leaves both the kind and the model empty.
void TYPED_CELL_MODEL::Replace(const char* kindName, int32_t nameLength, const CSTRING_REF& value) {
    ReleaseInner();
    kind_ = nullptr;
    if (nameLength == 0) {
        kindName = "wstr";
        nameLength = 4;
    }
    VALUE_KIND* kind = registry_ != nullptr ? registry_->Find(kindName, nameLength) : nullptr;
    if (kind == nullptr) return;
    kind_ = kind;
    inner_ = kind->CreateFromText(value);
}

void TYPED_CELL_MODEL::ReleaseInner() {
    if (kind_ != nullptr && inner_.Get() != nullptr) kind_->ReleaseModel(inner_.Get());
    inner_.Reset();
}

// A kind without a model still writes its name and the colon, such as "int:", which reads back as
// that kind with an empty value.
void TYPED_CELL_MODEL::WriteText(WCHAR_RANGE& out) {
    if (kind_ == nullptr) return;
    const char* name = kind_->GetTypeName();
    out.AppendBytes(name, name + std::strlen(name));
    static constexpr char COLON[] = ":";
    out.AppendBytes(COLON, COLON + 1);
    if (inner_.Get() != nullptr) kind_->FormatValue(inner_.Get(), out);
}

// The two names here hide members of the same name in the wrapped model. Their models are made on
// first request, stay with the cell across Replace, and are tried again on the next request if
// allocation failed.
IMODEL* TYPED_CELL_MODEL::GetMember(int32_t kind, const char* name, int32_t length) {
    if (NameIs(name, length, "type")) {
        if (!typeMember_) {
            typeMember_.reset(new (std::nothrow) GETTER_SETTER_TEXT_MODEL<TYPED_CELL_MODEL>(
                this, &TYPED_CELL_MODEL::GetKindName, &TYPED_CELL_MODEL::SetKindName));
        }
        return typeMember_.get();
    }
    if (NameIs(name, length, "set_type_and_value")) {
        if (!setMember_) {
            using ADAPTER = MEMBER_CALL_ADAPTER<TYPED_CELL_MODEL, NO_RESULT, CSTRING, WSTRING>;
            std::unique_ptr<CALL_FUNCTOR> adapter(new (std::nothrow)
                                                      ADAPTER(this, &TYPED_CELL_MODEL::SetTypeAndValue));
            if (adapter) setMember_.reset(new (std::nothrow) CALL_MODEL(std::move(adapter)));
        }
        return setMember_.get();
    }
    IMODEL* inner = inner_.Get();
    return inner != nullptr ? inner->GetMember(kind, name, length) : nullptr;
}

IMODEL* TYPED_CELL_MODEL::AsKind(int32_t kind) {
    IMODEL* inner = inner_.Get();
    if (inner == nullptr) return nullptr;
    // A typed model is returned even when its kind differs from the one asked for, so the caller
    // has to check the kind.
    return inner->GetKind() != MODEL_KIND_GENERIC ? inner : inner->AsKind(kind);
}

CSTRING TYPED_CELL_MODEL::GetKindName() {
    return kind_ != nullptr ? CSTRING::ConstructCopy(kind_->GetTypeName()) : CSTRING();
}

// Reached through the "type" model only when the name differs from the present one, so naming the
// same kind again keeps the value.
void TYPED_CELL_MODEL::SetKindName(const CSTRING& name) { Replace(name.GetText(), name.GetLength(), CSTRING_REF("", 0)); }

void TYPED_CELL_MODEL::SetTypeAndValue(const CSTRING& kindName, const WSTRING& value) {
    const CSTRING text = WideToLatin1(value);
    Replace(kindName.GetText(), kindName.GetLength(), CSTRING_REF(text.GetText(), text.GetLength()));
}
