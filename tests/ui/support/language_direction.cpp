/*
 * Supplies tests with a localization service that answers from a table of texts and reports a
 * chosen reading direction. The factory replaces the registered localization in a repository with
 * its own entry, and services it creates read the factory's texts by reference. LANGUAGE_DIRECTION
 * bundles a repository with such a factory for tests that need just the direction.
 */
#include "tests/ui/support/language_direction.h"

#include "kvcore/interface/ilocalization.h"
#include "tests/ui/description/formats/null_localization.h"

namespace ui_test {
namespace {

class TABLE_LOCALIZATION : public NULL_LOCALIZATION {
public:
    explicit TABLE_LOCALIZATION(const LOCALIZATION_TEXTS& texts) : texts_(texts) {}

    bool IsRightToLeft() override { return texts_.rightToLeft; }
    const char16_t* Translate(const char* key, int32_t type) override {
        // The lookup comes first, so echoUnknown affects only keys that the table lacks; with it
        // off they give null.
        const char16_t* text = TranslateOrReport(key, type, false);
        if (text != nullptr || !texts_.echoUnknown) return text;
        learned_.assign(key != nullptr ? key : "", key != nullptr ? key + std::char_traits<char>::length(key) : nullptr);
        // The echoed text lives in this object and is overwritten by the next unknown key.
        return learned_.c_str();
    }
    const char16_t* Translate(const WSTRING& key, int32_t type) override {
        return Translate(key.ToNarrow().GetText(), type);
    }
    const char16_t* TranslateOrReport(const char* key, int32_t, bool) override {
        auto it = texts_.table.find(key != nullptr ? key : "");
        return it != texts_.table.end() ? it->second.c_str() : nullptr;
    }
    const char16_t* TranslateOrReport(const WSTRING& key, int32_t type) override {
        return TranslateOrReport(key.ToNarrow().GetText(), type, true);
    }

private:
    const LOCALIZATION_TEXTS& texts_;
    std::u16string learned_;
};

}  // namespace

SERVICE_OBJECT* TABLE_LOCALIZATION_FACTORY::Create() { return new TABLE_LOCALIZATION(texts); }

// The entry points back to this factory, which therefore has to outlive its registration.
IMPL_ENTRY TABLE_LOCALIZATION_FACTORY::Entry() { return IMPL_ENTRY{this, &ILOCALIZATION::NAME(), NAME, 0}; }

void TABLE_LOCALIZATION_FACTORY::Install(REPOSITORY& repository, MODULE_RECORD& module) {
    // The existing implementation goes first, so that this one takes its place.
    repository.RemoveImplementation("ILOCALIZATION::NAME()", "LOCALIZATION");
    const IMPL_ENTRY entry = Entry();
    repository.RegisterImplementations(&module, &entry, 1);
    repository.RegisterFactories(&entry, 1);
}

LANGUAGE_DIRECTION::LANGUAGE_DIRECTION(bool rightToLeft)
    : executable_{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")},
      repository_(new REPOSITORY(&executable_)) {
    localization_.texts.rightToLeft = rightToLeft;
    localization_.Install(*repository_, executable_);
}

// Runs before the members are destroyed, so the factory and the module record still exist while
// the repository shuts down.
LANGUAGE_DIRECTION::~LANGUAGE_DIRECTION() { repository_->Destroy(); }

}  // namespace ui_test
