/*
 * Checks that the director's shutdown stays short of PHASE_NO_MORE_INPUT while a WAVEOUT_DEVICE
 * exists, and runs on once the last one is gone.
 */
#include "drivers/sound/waveout_null.h"

#include <gtest/gtest.h>

#include "tests/kvcore/director_test_support.h"

namespace {

class NO_OWNER : public WAVEOUT_DEVICE_OWNER {
public:
    void OnBufferDone(SOUND_BUFFER_OWNER) override {}
    const SOUND_FORMAT* GetDeviceFormat() const override { return nullptr; }
};

using WaveoutDeviceLockTest = director_test::DirectorTest;

TEST_F(WaveoutDeviceLockTest, ShutDownWaitsBeforeNoMoreInputWhileADeviceExists) {
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    NO_OWNER owner;
    WAVEOUT_DEVICE_HANDLE first(new WAVEOUT_NULL(&owner, nullptr));
    WAVEOUT_DEVICE_HANDLE second(new WAVEOUT_NULL(&owner, nullptr));
    director_->RequestClose(0, 1);
    ASSERT_TRUE(PumpToPhase(PHASE_CLOSE_SIGNAL));
    // Gives the director time to go too far, which an immediate check would miss.
    PumpFor(50);
    EXPECT_LT(Phase(), PHASE_NO_MORE_INPUT);
    first.reset();
    // With two devices, releasing one must not lift the hold.
    PumpFor(50);
    EXPECT_LT(Phase(), PHASE_NO_MORE_INPUT) << "every device holds it";
    second.reset();
    EXPECT_TRUE(PumpToPhase(PHASE_CAN_DESTROY));
}

}  // namespace
