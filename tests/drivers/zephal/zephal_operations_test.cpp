/*
 * Checks a ZEPHAL client against a test library whose control object sets the status of each
 * export and the value it hands out, and keeps the arguments an export last received. Status 0
 * stands for success and a nonzero one for failure. The library object is built before the client,
 * because its constructor sets the file name for the clients that follow. Return values, out
 * parameters and captured log lines together show how a library result reaches the caller.
 */
#include <string>
#include <vector>

#include "drivers/zephal/zephal.h"
#include "tests/drivers/zephal/zephal_test_support.h"
#include "tests/support/log_capture.h"

using namespace zephal;

namespace {

TEST(ZephalOperations, WithoutLibraryNothingIsWritten) {
    // The default name is put back right after the constructor, so the absent one covers this
    // client's construction and does not carry over into later tests.
    ZEPHAL::SetLibraryName("zephal_absent.so");
    ZEPHAL client;
    ZEPHAL::SetLibraryName("zephal.so");
    intptr_t value = 77;
    EXPECT_FALSE(client.GetBacklightValue(1, &value));
    EXPECT_EQ(value, 77);
    EXPECT_EQ(client.GetPhoneStatus(), 0);
    // Unlike the getter above, this call writes even when it fails: the 5 becomes -1 through the
    // cell.
    int32_t stored = 5;
    int32_t* cell = &stored;
    EXPECT_FALSE(client.CallVendorFunction(5, WSTRING::ConstructLiteral(u"x"), &cell));
    EXPECT_EQ(stored, -1);
    EXPECT_EQ(client.TMC_InitTuner(), 0);
}

TEST(ZephalOperations, ArgumentsReachTheLibrary) {
    TEST_ZEPHAL_LIBRARY library("v15");
    ZEPHAL client;
    ZEPTEST_CONTROL& control = library.Control();
    // Each row pairs a client call with the arguments its export must see. Some flags are reduced
    // to 0 or 1, so 5 and -3 arrive as 1, while SetFMTXEnabled passes its 5 on unchanged. Texts
    // appear here by their lengths: "12" and "abc" are recorded as {2, 3}.
    const struct {
        const char* exportName;
        bool (*call)(ZEPHAL&);
        std::vector<intptr_t> args;
    } cases[] = {
        {"ZEP_SetMasterVolumeMuted", [](ZEPHAL& c) { return c.SetMasterVolumeMuted(5); }, {1}},
        {"ZEP_SetMicMuted", [](ZEPHAL& c) { return c.SetMicMuted(0); }, {0}},
        {"ZEP_SetFMTXEnabled", [](ZEPHAL& c) { return c.SetFMTXEnabled(5); }, {5}},
        {"ZEP_SuspendDevice", [](ZEPHAL& c) { return c.SuspendDevice(-3); }, {1}},
        {"ZEP_SetBacklightValue", [](ZEPHAL& c) { return c.SetBacklightValue(2, 90); }, {2, 90}},
        {"ZEP_FMTXTune", [](ZEPHAL& c) { intptr_t f = 0; return c.FMTXTune3(&f); }, {0, 1}},
        {"ZEP_FMTXSearch", [](ZEPHAL& c) { intptr_t f = 0; return c.FMTXSearchUp(&f); }, {1}},
        {"ZEP_TMC_AutoTmc", [](ZEPHAL& c) { return c.TMC_AutoTmc(9); }, {1}},
        {"ZEP_TMC_WriteToDevice", [](ZEPHAL& c) { return c.TMC_WriteToDevice(3, 4); }, {3, 4}},
        {"ZEP_Call", [](ZEPHAL& c) { return c.Call(WSTRING::ConstructLiteral(u"12345")); }, {5}},
        {"ZEP_SendSMS",
         [](ZEPHAL& c) { return c.SendSMS(WSTRING::ConstructLiteral(u"12"), WSTRING::ConstructLiteral(u"abc")); },
         {2, 3}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.exportName);
        EXPECT_TRUE(entry.call(client));
        EXPECT_EQ(control.Last(entry.exportName), entry.args);
        // The same call runs again with a failing status, which must turn its result to false.
        // Clearing the map lets the next row start with success.
        control.statuses[entry.exportName] = 1;
        EXPECT_FALSE(entry.call(client)) << "a failing status";
        control.statuses.clear();
    }
    // Void operations with their own failure line.
    test_support::LOG_CAPTURE log("zephal");
    control.statuses["ZEP_EnableBacklightTimeout"] = 1;
    client.EnableBacklightTimeout(7);
    EXPECT_EQ(control.Last("ZEP_EnableBacklightTimeout"), std::vector<intptr_t>{1});
    EXPECT_EQ(log.Count("zephal", 3, "ZEPHAL_EnableBacklightTimeout() failure"), 1) << log.Dump();
}

TEST(ZephalOperations, OutValuesOnlyOnSuccess) {
    TEST_ZEPHAL_LIBRARY library("v15");
    ZEPHAL client;
    ZEPTEST_CONTROL& control = library.Control();
    control.outValue = 1234;
    intptr_t value = 0;
    EXPECT_TRUE(client.GetBacklightValue(3, &value));
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(control.Last("ZEP_GetBacklightValue").at(0), 3);
    test_support::LOG_CAPTURE log("zephal");
    control.statuses["ZEP_GetBacklightValue"] = 1;
    // The 8 differs from the library's 1234, so a write by the failed call would show.
    value = 8;
    EXPECT_FALSE(client.GetBacklightValue(3, &value));
    EXPECT_EQ(value, 8);
    EXPECT_EQ(log.Count("zephal", 3, "ZEPHAL_GetBacklightValue(3) failure"), 1) << log.Dump();
    // The status is returned directly, without a success flag, so a failure can only be seen as 0.
    EXPECT_EQ(client.GetPhoneStatus(), 1234);
    control.statuses["ZEP_GetPhoneStatus"] = 1;
    EXPECT_EQ(client.GetPhoneStatus(), 0);
    control.statuses["ZEP_TMC_InitTuner"] = 1;
    EXPECT_EQ(client.TMC_InitTuner(), 0) << "the library wrote nothing";
}

TEST(ZephalOperations, TextsAreCutAtTheBuffer) {
    TEST_ZEPHAL_LIBRARY library("v15");
    ZEPHAL client;
    // One character more than comes back: of 260 characters both the wide name and the narrow
    // message keep 259.
    library.Control().deviceType = std::u16string(260, u'd');
    WSTRING name;
    ASSERT_TRUE(client.GetDeviceName(&name));
    EXPECT_EQ(name.GetLength(), 259);
    CSTRING message;
    ASSERT_TRUE(client.GetPhoneStatusMessage(&message));
    EXPECT_EQ(message.GetLength(), 259);
}

TEST(ZephalOperations, TuningReportsTheFrequencyWhenItCan) {
    TEST_ZEPHAL_LIBRARY library("v15");
    ZEPHAL client;
    ZEPTEST_CONTROL& control = library.Control();
    control.outValue = 1011;
    intptr_t frequency = 0;
    EXPECT_TRUE(client.FMTXTune1(&frequency));
    EXPECT_EQ(frequency, 1011);
    EXPECT_EQ(control.Last("ZEP_FMTXTune"), (std::vector<intptr_t>{1, 1}));
    // Tuning and reading the frequency back are two library calls. When only the second fails, the
    // tune still counts as done and the caller's 5 stays.
    control.statuses["ZEP_GetFMTXFreq"] = 1;
    frequency = 5;
    EXPECT_TRUE(client.FMTXTune1(&frequency));
    EXPECT_EQ(frequency, 5);
    control.statuses["ZEP_FMTXTune"] = 1;
    EXPECT_FALSE(client.FMTXTune1(&frequency));
}

TEST(ZephalOperations, VendorFunction) {
    TEST_ZEPHAL_LIBRARY library("v15");
    ZEPHAL client;
    int32_t stored = 9;
    int32_t* cell = &stored;
    test_support::LOG_CAPTURE log("zephal");
    // The cell receives 1 for status 0 and 0 for another status, not the status itself; the call
    // returns true in both cases.
    library.Control().statuses["ZEP_CallVendorFunction"] = 7;
    EXPECT_TRUE(client.CallVendorFunction(12, WSTRING::ConstructLiteral(u"re\u0141q"), &cell));
    EXPECT_EQ(stored, 0);
    // The log line is narrow: U+0141 keeps just its low byte 0x41, which prints as "A".
    EXPECT_EQ(log.Count("zephal", 3, "ZEPHAL::CallVendorFunction 12 reAq result=0"), 1) << log.Dump();
    library.Control().statuses.clear();
    EXPECT_TRUE(client.CallVendorFunction(12, WSTRING::ConstructLiteral(u"abc"), &cell));
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(library.Control().Last("ZEP_CallVendorFunction"), (std::vector<intptr_t>{12, 3}));
}

}  // namespace
