// The theme manager's test fixture: fakes of the GUI (screen size, half
// size, orientation mode), the graphics caches and the content list,
// registered in the repository; theme packages written as zip archives
// into "/content/skin"; the model "screen.nightmode".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "databind/value_models.h"
#include "kvcore/interface/icontentlist_manager.h"
#include "services/theme/theme_manager.h"
#include "tests/services/support/service_fixture.h"

namespace services_test {

struct THEME_WORLD {
    int32_t width = 800;
    int32_t height = 480;
    bool halfSize = false;
    int32_t mode = 0;
    std::vector<std::string> calls;  // caches and events, in order
    std::vector<CONTENT_RECORD> reports;
};

class ThemeTest : public ServiceTest {
protected:
    void SetUp() override;
    void Boot() override;
    void Shutdown() override;

    // A package "/content/skin/<file>" holding "info.ini" (section "theme"
    // with the lines given) and the other files; with a header block, the
    // block comes in front of the archive.
    void WritePackage(const std::string& file, const std::string& infoLines,
                      const std::map<std::string, std::string>& files = {}, const std::string& headerBlock = "");
    THEME_MANAGER* Themes();
    // The text of a file of root "app", or "<none>".
    std::string ReadApp(const std::string& path);
    void SetNight(bool night);

    THEME_WORLD world_;
    BOOL_VALUE_MODEL nightModel_;
    THEME_MANAGER* themes_ = nullptr;
    CALLBACK_HOLDER themeChanged_;
    CALLBACK_HOLDER shutdown_;
};

}  // namespace services_test
