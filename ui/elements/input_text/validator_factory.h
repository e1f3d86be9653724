// The validator factory: the input masks by name. A text input asks it
// for its own copy of a mask when its VALIDATOR is set.
#pragma once

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"
#include "ui/elements/input_text/input_validators.h"

#include <map>
#include <memory>
#include <string>

// A VALIDATOR text of a UI file: "mask", "mask:first" or
// "mask:first:second" (missing parts empty).
struct VALIDATOR_TEXT {
    std::string name;
    WSTRING first;
    WSTRING second;
};
VALIDATOR_TEXT SplitValidatorText(const char* text);

// The mask names a VALIDATOR number selects (0-12); null for others.
const char* ValidatorNameOfNumber(int32_t number);

class IVALIDATOR_FACTORY : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Stores the mask under the name. A taken name without replace keeps
    // its mask (the given one is dropped) and answers false.
    virtual bool Register(const char* name, std::unique_ptr<VALIDATOR> validator, bool replace) = 0;
    // A copy of the named mask, or null when none has the name.
    virtual std::unique_ptr<VALIDATOR> GetCopy(const char* name) = 0;
};

// "VALIDATOR_FACTORY": made holding "none", "alnum5x4", "hex4x8", "float",
// "base32_4x4", "base32_3_4", "base32_4_4_4_3", "date", "hex3x4" and
// "zipcode_japan", each with maximum length 32.
class VALIDATOR_FACTORY : public IVALIDATOR_FACTORY {
public:
    VALIDATOR_FACTORY();

    bool Register(const char* name, std::unique_ptr<VALIDATOR> validator, bool replace) override;
    std::unique_ptr<VALIDATOR> GetCopy(const char* name) override;

    // The stored mask (tests).
    const VALIDATOR* Find(const char* name) const;

private:
    std::map<std::string, std::unique_ptr<VALIDATOR>> validators_;
};
