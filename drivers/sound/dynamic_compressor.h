// DYNAMIC_COMPRESSOR ("dyncompressor"): makes speech and guidance prompts
// easier to follow in a noisy car. Works in place on mono 16-bit audio:
// a moving average of the magnitude gives the level (log10 domain, fixed
// point), levels above the threshold are pulled towards it by the ratio,
// and a makeup gain lifts the whole signal. An optional high-pass stage
// runs first. Other formats pass unchanged; a disabled compressor or one
// without window changes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "drivers/sound/biquad_filter.h"
#include "drivers/sound/dynamic_compressor_settings.h"
#include "drivers/sound/sound_node.h"

class SOUND_FORMAT;

namespace compressor_tables {

// L[k]: round(8192 × log10(32 × k)), L[0] = 0; k below 1024.
uint16_t Level(int32_t k);
// G[r]: round(128 × 10^(−r ÷ 512)); r below 1024 (128 = ×1).
uint8_t Gain(int32_t r);
// The high-pass coefficients of a table frequency (50 to 500 Hz in steps
// of 50), or null.
const BIQUAD_COEFFICIENTS* HighPass(int32_t frequency);

}  // namespace compressor_tables

class DYNAMIC_COMPRESSOR : public SOUND_NODE {
public:
    // The longest window; longer ones are held at it.
    static constexpr int32_t MAX_WINDOW = 32767;

    DYNAMIC_COMPRESSOR();

    void ProcessPushed(SOUND_BUFFER_OWNER in) override;
    int32_t ProcessPulled(SOUND_BUFFER_OWNER in, SOUND_BUFFER_OWNER* out) override;

    // Takes the settings and starts over: an empty window, the high-pass
    // stage of the frequency (its own state) or none. A window length
    // below 1 gives no window; a ratio below 1 counts as 1.
    void ApplySettings(const DYNAMIC_COMPRESSOR_SETTINGS& settings);
    // Empties the window and clears the high-pass state.
    void ClearState();
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool IsEnabled() const { return enabled_; }
    bool HasHighPass() const { return highPass_ != nullptr; }

    // Compresses a mono 16-bit buffer in place.
    void Compress(SOUND_BUFFER& buffer);

private:
    const SOUND_FORMAT* accepted_ = nullptr;
    std::unique_ptr<BIQUAD_FILTER> highPass_;
    bool enabled_ = false;
    std::vector<int16_t> window_;
    int32_t sum_ = 0;
    int32_t index_ = 0;
    int32_t threshold_ = 0;
    int32_t gain_ = 16;
    int32_t ratio_ = 1;
};
