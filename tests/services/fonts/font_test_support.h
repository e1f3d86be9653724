// The font tests' fixture: the font manager as the program gets it from
// the repository (with the object cache), the DejaVu fonts of the system
// copied under test names into the font folders of a temporary device.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kvcore/interface/icache.h"
#include "services/fonts/font_manager.h"
#include "services/fonts/freetype_font.h"
#include "tests/services/support/service_fixture.h"

namespace services_test {

constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/";

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class FontManagerTest : public ServiceTest {
protected:
    void Boot() override {
        ServiceTest::Boot();
        cache_ = repository_->GetService(ICACHE::NAME());
        ASSERT_NE(cache_, nullptr);
    }
    void Shutdown() override {
        if (manager_) repository_->ReleaseService(I_FONTMANAGER::NAME(), manager_);
        manager_ = nullptr;
        if (cache_) repository_->ReleaseService(ICACHE::NAME(), cache_);
        cache_ = nullptr;
        ServiceTest::Shutdown();
    }

    // The theme's font folder is "skin\fonts"; no device font folders.
    void Start(const std::string& extraConfig = "") {
        AddConfig("[folders]\nosfont=\nfont=skin\\fonts\n" + extraConfig);
        manager_ = static_cast<FONTMANAGER*>(repository_->GetService(I_FONTMANAGER::NAME()));
        ASSERT_NE(manager_, nullptr);
    }
    void CopyFont(const std::string& dejavu, const std::string& appPath) {
        WriteApp(appPath, ReadFile(std::string(DEJAVU) + dejavu));
    }
    FREETYPE_FONT* Font(const std::string& name) {
        return dynamic_cast<FREETYPE_FONT*>(manager_->GetFont(Wide(name)));
    }
    std::vector<std::string> CachedNames() {
        std::vector<std::string> names;
        for (size_t i = 0; i < manager_->GetCachedFontCount(); ++i) names.push_back(U8(manager_->GetCachedFontName(i)));
        return names;
    }

    SERVICE_OBJECT* cache_ = nullptr;
    FONTMANAGER* manager_ = nullptr;
};

}  // namespace services_test
