/*
 * Checks what debug output and message boxes write to stderr, and how a message box gets its
 * answer. An installed hook receives the text, caption and style and decides the result; without
 * one, the box is printed and the style's default button is returned. The hook is process-wide, so
 * the test that installs it also removes it.
 */
#include "platform/debug_output.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform;

TEST(DebugOutput, WritesUtf8LinesToStderr) {
    testing::internal::CaptureStderr();
    OutputDebugString(u"Gr\u00FC\u00DFe \u20AC \U0001F600");
    OutputDebugString(u"already ended\n");
    OutputDebugStringUtf8("narrow");
    // A high surrogate with no partner is not valid UTF-16. It comes out as U+FFFD, the bytes EF
    // BF BD, and the following b is kept.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    OutputDebugString(lone);
    // Null prints as an empty line, the last newline in the expected text.
    OutputDebugString(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80\n"
              "already ended\nnarrow\na\xEF\xBF\xBD" "b\n\n");
}

struct SEEN_BOX {
    std::u16string text;
    std::u16string caption;
    uint32_t style = 0;
};
SEEN_BOX seenBox;

int32_t RecordingHook(const char16_t* text, const char16_t* caption, uint32_t style) {
    seenBox = {text, caption, style};
    return IDRETRY;
}

TEST(DebugOutput, MessageBoxGoesToTheHook) {
    // The setter returns the hook it replaces; null shows that none was installed before.
    EXPECT_EQ(SetMessageBoxHook(RecordingHook), nullptr);
    EXPECT_EQ(MessageBox(u"Disk full", u"Error", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(seenBox.text, u"Disk full");
    EXPECT_EQ(seenBox.caption, u"Error");
    EXPECT_EQ(seenBox.style, MB_RETRYCANCEL);
    EXPECT_EQ(SetMessageBoxHook(nullptr), RecordingHook);
}

TEST(DebugOutput, WithoutAHookTheMessageBoxPrintsAndAnswersTheDefault) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(u"Stop the update?", u"Update", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Update: Stop the update?\n");

    struct Case {
        uint32_t style;
        int32_t answer;
    };
    // The default-button bits pick a position within the button set; a position the set does not
    // have falls back to the first button.
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON3, IDOK},  // no third button
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {0x10 | MB_YESNO, IDYES},  // icon bits do not matter
        {0xF, IDOK},               // unknown button set
    };
    for (const Case& c : cases) EXPECT_EQ(DefaultMessageBoxAnswer(c.style), c.answer) << c.style;
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, nullptr, MB_OK), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ": \n");
}

}  // namespace
