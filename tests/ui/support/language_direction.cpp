#include "tests/ui/support/language_direction.h"

#include "basic/implementation_registry.h"
#include "kvcore/interface/ilocalization.h"
#include "tests/ui/description/formats/null_localization.h"

namespace ui_test {
namespace {

class DIRECTION_LOCALIZATION : public NULL_LOCALIZATION {
public:
    bool IsRightToLeft() override { return rightToLeft; }

    static bool rightToLeft;
};

bool DIRECTION_LOCALIZATION::rightToLeft = false;

class DIRECTION_LOCALIZATION_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new DIRECTION_LOCALIZATION(); }
};

DIRECTION_LOCALIZATION_FACTORY g_directionFactory;

}  // namespace

LANGUAGE_DIRECTION::LANGUAGE_DIRECTION(bool rightToLeft)
    : executable_{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")},
      repository_(new REPOSITORY(&executable_)) {
    DIRECTION_LOCALIZATION::rightToLeft = rightToLeft;
    repository_->RemoveImplementation("ILOCALIZATION::NAME()", "LOCALIZATION");
    const IMPL_ENTRY entry{&g_directionFactory, &ILOCALIZATION::NAME(), "DIRECTION_LOCALIZATION", 0};
    repository_->RegisterImplementations(&executable_, &entry, 1);
    repository_->RegisterFactories(&entry, 1);
}

LANGUAGE_DIRECTION::~LANGUAGE_DIRECTION() { repository_->Destroy(); }

}  // namespace ui_test
