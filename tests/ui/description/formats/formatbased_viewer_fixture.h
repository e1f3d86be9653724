// A repository with the core services, the format store and a localization
// double whose language texts the test fills, plus models published under
// dotted paths, for the tests of the value viewers and combined texts.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basic/imodel.h"
#include "basic/kvstring.h"
#include "kvcore/interface/iformat_store.h"
#include "tests/config/core_services_test_support.h"
#include "ui/description/formats/combined_text.h"

class MODEL_NODE;

namespace viewer_test {

std::string Narrow(const WSTRING& text);
WSTRING Wide(const std::string& text);

// Counts the container's Updates and keeps the text of the last one.
class COUNTING_TEXT : public COMBINED_TEXT {
public:
    void Update() override {
        ++updates;
        lastText = Narrow(GetText());
    }
    int updates = 0;
    std::string lastText;
};

class ViewerFixture : public config_test::CORE_SERVICES_TEST {
protected:
    void SetUp() override;
    void TearDown() override;

    // Publishes a new model of type M under the dotted path (its nodes made
    // as needed); the fixture owns it.
    template <typename M>
    M* Publish(const std::string& path) {
        auto model = std::make_unique<M>();
        M* raw = model.get();
        Attach(raw, path);
        models_.push_back(std::move(model));
        return raw;
    }
    // A language text of the localization double (dictionary 0).
    void AddTranslation(const std::string& key, const std::string& text);
    // The keys whose miss the double was asked to report, in order.
    const std::vector<std::string>& ReportedMisses() const;
    // Gives the fixture's reference to the store back (the store goes with
    // its last reference).
    void ReleaseStore();
    // How many stores were destroyed since SetUp.
    int StoresDestroyed() const;

    IFORMAT_STORE* store_ = nullptr;

private:
    void Attach(IMODEL* model, const std::string& path);

    std::vector<std::unique_ptr<IMODEL>> models_;
    std::map<std::string, MODEL_NODE*> nodes_;
    std::vector<std::string> topNames_;
};

}  // namespace viewer_test
