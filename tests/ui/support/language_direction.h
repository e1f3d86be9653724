// A localization stand-in for the UI's tests: it reads in the direction
// chosen and translates the narrow keys of its table (a wide key by its
// narrow form). A key not in the table gets no text, or, from Translate of
// a stand-in that echoes, the key itself. LANGUAGE_DIRECTION installs one
// that knows no text in a repository of its own.
#pragma once

#include "basic/implementation_registry.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/repository_records.h"

#include <map>
#include <string>

namespace ui_test {

// What the stand-ins of a factory answer, read at each call.
struct LOCALIZATION_TEXTS {
    bool rightToLeft = false;
    // Translate answers a key the table does not hold with the key itself.
    bool echoUnknown = false;
    std::map<std::string, std::u16string> table;
};

// Makes the stand-ins; the test keeps the factory for as long as the
// repository it is registered in.
class TABLE_LOCALIZATION_FACTORY : public IMPL_FACTORY {
public:
    static constexpr const char* NAME = "TABLE_LOCALIZATION";

    SERVICE_OBJECT* Create() override;
    // The entry of the stand-in as an ILOCALIZATION implementation.
    IMPL_ENTRY Entry();
    // Registers the stand-in in place of the program's localization.
    void Install(REPOSITORY& repository, MODULE_RECORD& module);

    LOCALIZATION_TEXTS texts;
};

class LANGUAGE_DIRECTION {
public:
    explicit LANGUAGE_DIRECTION(bool rightToLeft);
    ~LANGUAGE_DIRECTION();
    LANGUAGE_DIRECTION(const LANGUAGE_DIRECTION&) = delete;
    LANGUAGE_DIRECTION& operator=(const LANGUAGE_DIRECTION&) = delete;

private:
    TABLE_LOCALIZATION_FACTORY localization_;
    MODULE_RECORD executable_;
    REPOSITORY* repository_;
};

}  // namespace ui_test
