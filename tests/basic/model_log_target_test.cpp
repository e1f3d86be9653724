/*
 * Tests the log target that shows its latest lines in a text model. A recording publisher stands
 * in for the user interface: it hands each new target a model and notes every text set on it, so
 * the tests can read back what would be shown. Targets are published when created but drop lines
 * until they are activated, so the tests activate a target before expecting text.
 */
#include "basic/model_log_target.h"

#include "basic/debug_logger.h"
#include "basic/log_target_kinds.h"
#include "basic/text_convert.h"
#include "log_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A text model that records what it was set to.
class RECORDING_MODEL : public WIDE_TEXT_MODEL {
public:
    // The list belongs to the publisher, not to the model, so the recorded texts can still be read
    // when the model is gone.
    explicit RECORDING_MODEL(std::vector<std::string>* sets) : sets_(sets) {}
    bool Set(const WSTRING& text) override {
        // An unchanged text is neither recorded nor reported as a change, so the length of the
        // list counts real changes.
        if (text.Equals(held_)) return false;
        held_ = text;
        sets_->push_back(WideToUtf8(text.GetText()).GetText());
        return true;
    }

private:
    std::vector<std::string>* sets_;
    WSTRING held_;
};

class RECORDING_PUBLISHER : public MODEL_LOG_PUBLISHER {
public:
    WIDE_TEXT_MODEL* Publish(MODEL_LOG_TARGET* target) override {
        published.push_back(target);
        // The publisher keeps no pointer to the model it hands out, only the list the model writes
        // to.
        return new RECORDING_MODEL(&sets);
    }
    void Withdraw(MODEL_LOG_TARGET* target) override { withdrawn.push_back(target); }

    std::vector<MODEL_LOG_TARGET*> published;
    std::vector<MODEL_LOG_TARGET*> withdrawn;
    std::vector<std::string> sets;
};

class ModelLogTargetTest : public ::testing::Test {
protected:
    // The publisher is a process-wide setting. The one found here is kept and put back in
    // TearDown, before publisher_ is destroyed.
    void SetUp() override { previous_ = SetModelLogPublisher(&publisher_); }
    void TearDown() override { SetModelLogPublisher(previous_); }

    static void Write(LOG_TARGET& target, const char* text) { target.Write(LOG_LINE{4, "main", text, ""}); }

    // The published text with every line's prefix removed.
    std::string LastTextWithoutPrefixes() const {
        // Problems come back as marker texts instead of assertions, so the caller's comparison
        // fails and prints them.
        if (publisher_.sets.empty()) return "<nothing>";
        const std::string& text = publisher_.sets.back();
        std::string out;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            // The newline stays part of its line; a last line without one runs to the end of the
            // text.
            end = end == std::string::npos ? text.size() : end + 1;
            const std::string line = text.substr(start, end - start);
            // The prefix is 30 characters long: 14 for the bracket and time, 7 each for channel
            // and level, then the closing bracket and a space.
            const std::string prefix = line.substr(0, 30);
            if (!log_test::MatchesShape(prefix, "[##:##:##(###)   main   info] ")) return "<bad prefix> " + line;
            out += line.substr(30);
            start = end;
        }
        return out;
    }

    RECORDING_PUBLISHER publisher_;
    MODEL_LOG_PUBLISHER* previous_ = nullptr;
};

TEST_F(ModelLogTargetTest, ShowsTheNewestLineFirstThenTheOthersOldestFirst) {
    const std::unique_ptr<LOG_TARGET> target(CreateLogTarget("model,3", 5, ""));
    ASSERT_NE(target, nullptr);
    auto* model = dynamic_cast<MODEL_LOG_TARGET*>(target.get());
    ASSERT_NE(model, nullptr);
    // Publishing happens on creation, before any activation.
    EXPECT_EQ(publisher_.published, std::vector<MODEL_LOG_TARGET*>{model});

    Write(*target, "dropped before activation");
    EXPECT_TRUE(publisher_.sets.empty());
    ModelLogTargetActivate(model);

    Write(*target, "A");
    EXPECT_EQ(LastTextWithoutPrefixes(), "A\n");
    Write(*target, "B");
    Write(*target, "C");
    EXPECT_EQ(LastTextWithoutPrefixes(), "C\nA\nB\n");
    Write(*target, "D");
    // With three lines kept, D pushes out A. D comes first, then B and C in the order they were
    // written.
    EXPECT_EQ(LastTextWithoutPrefixes(), "D\nB\nC\n");
    // One text for each of A to D; neither the dropped line nor the activation set one.
    EXPECT_EQ(publisher_.sets.size(), 4u);
}

TEST_F(ModelLogTargetTest, LineCountComesFromTheOption) {
    struct Case {
        const char* spec;
        // A count that is not wholly a number, such as 3x, falls back to 10, while 0 and negative
        // numbers are raised to 1.
        int32_t lines;
    } cases[] = {{"model", 10}, {"model,3", 3}, {"model,abc", 10}, {"model,3x", 10}, {"model,0", 1}, {"model,-4", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const std::unique_ptr<LOG_TARGET> target(CreateLogTarget(c.spec, 5, ""));
        auto* model = dynamic_cast<MODEL_LOG_TARGET*>(target.get());
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->GetLineCount(), c.lines);
    }
}

TEST_F(ModelLogTargetTest, SingleLineRingShowsTheNewestLine) {
    // A count of 0 passed straight to the constructor also gives room for one line, so each write
    // replaces the one before.
    MODEL_LOG_TARGET target(5, "", 0);
    ModelLogTargetActivate(&target);
    Write(target, "one");
    Write(target, "two");
    EXPECT_EQ(LastTextWithoutPrefixes(), "two\n");
}

TEST_F(ModelLogTargetTest, DestroyingWithdrawsTheModel) {
    {
        MODEL_LOG_TARGET target(5, "", 2);
        EXPECT_TRUE(publisher_.withdrawn.empty());
    }
    ASSERT_EQ(publisher_.published.size(), 1u);
    // The target is gone by now; only its address is compared, never followed.
    EXPECT_EQ(publisher_.withdrawn, publisher_.published);
}

TEST_F(ModelLogTargetTest, WithoutPublisherLinesAreDropped) {
    // Cleared before the target is created, because that is when a target looks for its publisher.
    SetModelLogPublisher(nullptr);
    MODEL_LOG_TARGET target(5, "", 2);
    ModelLogTargetActivate(&target);
    Write(target, "nowhere to show");
    EXPECT_TRUE(publisher_.sets.empty());
    EXPECT_TRUE(publisher_.published.empty());
}

TEST_F(ModelLogTargetTest, ConfiguredThroughTheLogger) {
    // Clears whatever logger setup was active, so that the only target published is the one
    // configured here.
    DEBUG_LOGGER::Shutdown();
    log_test::MAP_CONFIG config({{"log_1", "model,2:main:5"}});
    DEBUG_LOGGER::Configure(config);
    // The logger owns this target, so the published list is the test's way to reach it for
    // activation.
    ASSERT_EQ(publisher_.published.size(), 1u);
    LOG(main, 4, "before activation");
    ModelLogTargetActivate(publisher_.published[0]);
    LOG(main, 4, "shown");
    EXPECT_EQ(LastTextWithoutPrefixes(), "shown\n");
    // Shut down while publisher_ still exists, since destroying the target calls Withdraw on it.
    DEBUG_LOGGER::Shutdown();
    EXPECT_EQ(publisher_.withdrawn.size(), 1u);
}

}  // namespace
