// BINDING2: the element of a tag that the UI description defines itself
// (DEFINE_ELEMENT). Its content is the group built from the definition.
// Properties and methods the element base does not know become user
// properties: value models that the template reaches through OWNER (a
// shared name such as "X" only when the definition declares it). A value
// the definition declares with a PROPERTY node answers its name.
// Main thread only.
#pragma once

#include "ui/lists/members/binding.h"

#include <cstdint>
#include <utility>
#include <vector>

class IMODEL;
class PROPERTY_VALUE;

class BINDING2 : public BINDING {
public:
    // The definition (borrowed) outlives the element.
    BINDING2(KVUI_LAYER* ownerLayer, const PARSE_NODE* definition);
    // Destroys the user value models.
    ~BINDING2() override;

    const PARSE_NODE* GetDefinition() const { return definition_; }
    // The user value model of the property, or null.
    PROPERTY_VALUE* FindUserProperty(uint32_t atom) const;
    int32_t GetUserPropertyCount() const { return int32_t(userProperties_.size()); }

    // User properties first, then the declared values, then the element.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // A user property is stored (its model made on first use); a new model
    // rebuilds a built group at once, so that the template sees it.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // A user method stores its arguments as the value of its model: one
    // argument as it is, any other number as one list.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

private:
    // The model of a user property: the existing one, or a new one holding
    // the value when the property may have one; null otherwise. *created
    // tells that it is new.
    PROPERTY_VALUE* UserModelFor(uint32_t atom, bool passToCommon, const VARIANT& value, bool* created);
    // The group's definition declares an attribute of that name.
    bool DefinitionDeclares(uint32_t atom) const;
    void RebuildForNewProperty();

    const PARSE_NODE* definition_;
    // Sorted by atom; the models are owned.
    std::vector<std::pair<uint32_t, IMODEL*>> userProperties_;
};
