/*
 * Checks the texts for loader error codes and the report that shows an error in a message box. The
 * fixture replaces the box with a hook that records each text and answers Ignore, and it runs in a
 * temporary folder. A report reads the code, detail and object from a LOAD_ERROR, shows them, and
 * then lets the object go. The hook can start a second report while the first is still showing,
 * which must be logged and dropped.
 */
#include "ui/description/loader_error.h"

#include "basic/platform_helpers.h"
#include "basic/slots.h"
#include "kvcore/implementation/ui_error_log.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace loader_error_test {
namespace {

// Copies by the stored length, so the view's text needs no terminator.
std::u16string Text(const WSTRING_REF& view) { return std::u16string(view.text, size_t(view.length)); }

TEST(LoaderErrorTest, EveryCodeHasItsTextAndUnknownCodesAreUndefined) {
    struct CASE {
        int32_t code;
        const char16_t* text;
    };
    // Gaps inside the range, such as 10 and 13, and codes outside it, such as -1 and 99, get the
    // same fallback text.
    const CASE cases[] = {
        {0, u"OK"},
        {1, u"Unknown attribute"},
        {2, u"Unknown command"},
        {3, u"Unknown object"},
        {4, u"Unknown Layer"},
        {5, u"Unknown Layer type"},
        {6, u"Unknown object type"},
        {7, u"Attribute value type error"},
        {8, u"Parse error"},
        {9, u"Duplicate object id"},
        {10, u"UNDEFINED_ERROR"},
        {11, u"UNDEFINED_ERROR"},
        {12, u"Unknown script local variable referenced"},
        {13, u"UNDEFINED_ERROR"},
        {14, u"UNDEFINED_ERROR"},
        {15, u"Parameter list references an unknown object"},
        {16, u"UNDEFINED_ERROR"},
        {99, u"UNDEFINED_ERROR"},
        {-1, u"UNDEFINED_ERROR"},
    };
    for (const CASE& c : cases) EXPECT_EQ(Text(LoaderErrorText(c.code)), c.text) << c.code;
}

// The boxes the UI error report showed; a second report may be started from
// inside the box.
struct BOXES {
    std::vector<std::u16string> texts;
    LOAD_ERROR* reportFromBox = nullptr;
};
// The hook is a plain function without a context argument, so it reaches the fixture's record
// through this pointer, which is set only while a test runs.
BOXES* g_boxes = nullptr;

int32_t RecordBox(const char16_t* text, const char16_t* /*caption*/, uint32_t /*style*/) {
    g_boxes->texts.push_back(text);
    // The text is recorded first, so a nested report that got as far as a box would show up as a
    // second entry.
    if (g_boxes->reportFromBox != nullptr) ReportLoaderError(*g_boxes->reportFromBox);
    return 5;   // Ignore
}

// Reports run in a temporary current folder (the report appends to its
// log there) with the boxes recorded.
class LoaderErrorReportTest : public testing::Test {
protected:
    void SetUp() override {
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
        g_boxes = &boxes_;
        previousHook_ = SetMessageBoxFullHook(&RecordBox);
    }
    void TearDown() override {
        // The hook goes before the pointer it uses is cleared, and the old folder is restored
        // before the temporary one is destroyed with the fixture.
        SetMessageBoxFullHook(previousHook_);
        g_boxes = nullptr;
        std::filesystem::current_path(previousFolder_);
    }

    testing_support::TempDir folder_;
    std::filesystem::path previousFolder_;
    MESSAGE_BOX_FULL_HOOK previousHook_ = nullptr;
    BOXES boxes_;
};

const char16_t* const PRESS = u"\n\nPress Abort to exit, Retry to debug or Ignore to continue.";

TEST_F(LoaderErrorReportTest, TheReportNamesTheObjectAndLetsItGo) {
    struct CASE {
        int32_t code;
        const char* objectName;   // null: no object
        const char* detail;
        std::u16string shown;
    };
    // Without an object its line is left out and the detail moves up, as in the last row. An empty
    // name shows as [Unnamed], and an empty detail as <NULL>.
    const CASE cases[] = {
        {9, "ok_button", "layer main", u"In Duplicate object id\nObject \"ok_button\"\nlayer main\n<NULL>"},
        {9, "", "", u"In Duplicate object id\nObject \"[Unnamed]\"\n<NULL>\n<NULL>"},
        {12, nullptr, "", u"In Unknown script local variable referenced\n<NULL>\n<NULL>"},
        {10, nullptr, "ui/main.ui", u"In UNDEFINED_ERROR\nui/main.ui\n<NULL>"},
    };
    for (const CASE& c : cases) {
        boxes_.texts.clear();
        const int32_t reportsBefore = GetUIErrorCount();
        DYNAMIC_OBJECT* object = c.objectName != nullptr ? new DYNAMIC_OBJECT(0) : nullptr;
        if (object != nullptr) object->SetName(c.objectName);
        LOAD_ERROR error;
        error.code = c.code;
        error.detail = CSTRING::ConstructCopy(c.detail);
        error.object.Assign(object);

        ReportLoaderError(error);

        // Line -1 is the report without a source position.
        ASSERT_EQ(boxes_.texts.size(), 1u) << c.code;
        EXPECT_EQ(boxes_.texts[0], c.shown + PRESS) << c.code;
        EXPECT_EQ(GetUIErrorCount(), reportsBefore + 1);
        // The report clears the error's object but keeps its code and detail. The count of 1 below
        // is the test's own reference, so the one taken by Assign was given back.
        EXPECT_EQ(error.object.Get(), nullptr);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(std::string(error.detail.GetText()), c.detail);
        if (object != nullptr) {
            EXPECT_EQ(object->GetRefCount(), 1u);
            object->Release();
        }
    }
}

TEST_F(LoaderErrorReportTest, AReportStartedDuringAnotherIsLoggedAndDropped) {
    test_support::LOG_CAPTURE log("main");
    DYNAMIC_OBJECT* inner = new DYNAMIC_OBJECT(0);
    LOAD_ERROR second;
    second.code = 15;
    second.object.Assign(inner);
    boxes_.reportFromBox = &second;
    LOAD_ERROR first;
    first.code = 8;

    ReportLoaderError(first);
    ASSERT_EQ(boxes_.texts.size(), 1u);
    EXPECT_EQ(boxes_.texts[0], std::u16string(u"In Parse error\n<NULL>\n<NULL>") + PRESS);
    // A dropped report leaves its error untouched, object included, so the same error can be
    // reported again below.
    EXPECT_EQ(second.object.Get(), inner);
    EXPECT_EQ(log.Count("main", 1, "in progress"), 1) << log.Dump();

    // Once the first is over, the next report goes through.
    boxes_.reportFromBox = nullptr;
    ReportLoaderError(second);
    ASSERT_EQ(boxes_.texts.size(), 2u);
    EXPECT_EQ(boxes_.texts[1],
              std::u16string(u"In Parameter list references an unknown object\nObject \"[Unnamed]\"\n<NULL>\n<NULL>") +
                  PRESS);
    inner->Release();
}

}  // namespace
}  // namespace loader_error_test
