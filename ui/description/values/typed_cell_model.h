// TYPED_CELL_MODEL: the model of a "userdata" value, a cell written as
// "kind:value" ("int:5", "bool:1", ":text" for wide text). It wraps the
// model that the named kind makes from the value and lets scripts and
// expressions change the cell's kind and value:
//  - "type": a narrow text model holding the kind's name; setting it makes
//    the cell a cell of that kind made from the empty text;
//  - "set_type_and_value": a command (kind name, wide text value) that
//    makes the cell anew from the value;
//  - any other member is asked of the wrapped model.
// WriteText writes the cell back in the form it is read from. An unknown
// kind leaves the cell empty. Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "basic/untyped_model.h"
#include "ui/description/values/tagged_model.h"
#include "ui/description/values/typed_value_models.h"

#include <memory>

class CALL_MODEL;
class VALUE_KIND;
class VALUE_KIND_REGISTRY;
class WCHAR_RANGE;

class TYPED_CELL_MODEL : public UNTYPED_MODEL {
public:
    // Empty; kinds are looked up in the registry, which must outlive the
    // cell.
    explicit TYPED_CELL_MODEL(const VALUE_KIND_REGISTRY* registry);
    // The member models first, then an owned wrapped model.
    ~TYPED_CELL_MODEL() override;

    // Reads "kind:value" (no colon: the whole text names the kind; an
    // empty name means "wstr"); the previous wrapped model is dropped.
    void ReadText(const CSTRING_REF& text);
    // The kind's name, ":", and the wrapped model in the kind's text form;
    // nothing for an empty cell.
    void WriteText(WCHAR_RANGE& out);

    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override;
    // A wrapped model of a kind of its own as it is; an untyped one is asked
    // to stand for the kind.
    IMODEL* AsKind(int32_t kind) override;

    // The cell of that kind made from the value text.
    void Replace(const char* kindName, int32_t nameLength, const CSTRING_REF& value);
    // The wrapped model's kind is told, then the model is dropped (and
    // destroyed when owned); the cell keeps its kind.
    void ReleaseInner();

    VALUE_KIND* GetValueKind() const { return kind_; }
    IMODEL* GetInner() const { return inner_.Get(); }
    bool OwnsInner() const { return inner_.IsOwned(); }

    // The "type" member's getter and setter.
    CSTRING GetKindName();
    void SetKindName(const CSTRING& name);
    // The "set_type_and_value" command.
    void SetTypeAndValue(const CSTRING& kindName, const WSTRING& value);

private:
    const VALUE_KIND_REGISTRY* registry_;
    VALUE_KIND* kind_ = nullptr;
    TAGGED_MODEL inner_;
    std::unique_ptr<GETTER_SETTER_TEXT_MODEL<TYPED_CELL_MODEL>> typeMember_;
    std::unique_ptr<CALL_MODEL> setMember_;
};
