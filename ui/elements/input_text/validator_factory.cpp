/*
 * Keeps a map of prototype masks by name and hands out clones of them, so a caller that changes
 * its mask leaves the stored one as it was. The constructor fills the map through Register, and
 * GetCopy looks a name up and clones what it finds. Two free functions serve the step before that:
 * one splits a mask text into a name and two wide-character arguments, the other turns a mask
 * number into a name. The creator and the registration at the end offer the factory under its
 * interface name.
 */
#include "ui/elements/input_text/validator_factory.h"

#include "basic/implementation_registry.h"
#include "basic/text_types.h"

DEFINE_INTERFACE_NAME(IVALIDATOR_FACTORY)

VALIDATOR_TEXT SplitValidatorText(const char* text) {
    VALIDATOR_TEXT parts;
    // A null text is read as an empty one, which leaves all three parts empty.
    const std::string whole = text != nullptr ? text : "";
    const size_t colon = whole.find(':');
    // Without a colon the position is npos, and substr then takes the whole text as the name.
    parts.name = whole.substr(0, colon);
    if (colon == std::string::npos) return parts;
    const std::string rest = whole.substr(colon + 1);
    // Only the first two colons split: "a:b:c:d" gives name "a", first "b" and second "c:d".
    const size_t second = rest.find(':');
    parts.first = WidenLatin1(rest.substr(0, second).c_str());
    if (second != std::string::npos) parts.second = WidenLatin1(rest.substr(second + 1).c_str());
    return parts;
}

const char* ValidatorNameOfNumber(int32_t number) {
    static const char* const names[] = {"none",  "lat",       "lon",  "alnum5x4", "hex4x8",  "tmcfreq", "float",
                                        "base32_4x4", "date", "zone", "easting",  "northing", "hex3x4"};
    // Names such as "lat" (1) are not among those the constructor registers, so GetCopy answers
    // null for them until a mask is registered.
    return number >= 0 && number < 13 ? names[number] : nullptr;
}

VALIDATOR_FACTORY::VALIDATOR_FACTORY() {
    Register("none", std::make_unique<PLAIN_MASK>(), false);
    Register("alnum5x4", std::make_unique<RUNNING_GROUP_MASK>(true, 4), false);
    Register("hex4x8", std::make_unique<RUNNING_GROUP_MASK>(false, 8), false);
    Register("float", std::make_unique<FLOAT_MASK>(), false);
    Register("base32_4x4", std::make_unique<BASE32_GROUP_MASK>(std::vector<int32_t>{4, 4, 4, 4}), false);
    Register("base32_3_4", std::make_unique<BASE32_GROUP_MASK>(std::vector<int32_t>{3, 4}), false);
    Register("base32_4_4_4_3", std::make_unique<BASE32_GROUP_MASK>(std::vector<int32_t>{4, 4, 4, 3}), false);
    Register("date", std::make_unique<DATE_MASK>(), false);
    Register("hex3x4", std::make_unique<SEPARATED_HEX_MASK>(3, 4), false);
    Register("zipcode_japan", std::make_unique<TEMPLATE_MASK>("000-0000"), false);
}

bool VALIDATOR_FACTORY::Register(const char* name, std::unique_ptr<VALIDATOR> validator, bool replace) {
    // Indexing makes an empty slot for a new name. An empty slot counts as free, so a name that
    // was registered with a null mask can be filled without replace.
    std::unique_ptr<VALIDATOR>& slot = validators_[name];
    if (slot && !replace) return false;
    slot = std::move(validator);
    return true;
}

std::unique_ptr<VALIDATOR> VALIDATOR_FACTORY::GetCopy(const char* name) {
    const auto found = validators_.find(name);
    if (found == validators_.end() || !found->second) return nullptr;
    return found->second->Clone();
}

const VALIDATOR* VALIDATOR_FACTORY::Find(const char* name) const {
    const auto found = validators_.find(name);
    return found == validators_.end() ? nullptr : found->second.get();
}

namespace {

class VALIDATOR_FACTORY_CREATOR : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new VALIDATOR_FACTORY(); }
    int IsAvailable() override { return 1; }
};

VALIDATOR_FACTORY_CREATOR g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IVALIDATOR_FACTORY::NAME(), "VALIDATOR_FACTORY", 2);

}  // namespace
