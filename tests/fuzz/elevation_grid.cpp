// fuzz-libs: services
// Elevation data through the codecs: the first bytes choose the sizes, the
// ratio, the margins and the weights, the rest fills the samples (16-bit
// little-endian, or floats made of them). Every call gets a grid whose
// storage holds what its sizes say.
#include "services/dem/bilinear_diff_decoder.h"
#include "services/dem/resampling_compressor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct INPUT {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int16_t Sample() { return int16_t(Byte() | (Byte() << 8)); }
};

const DEM_RATIO RATIOS[] = {{3, 4}, {1, 2}, {2, 3}, {0, 4}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    INPUT in{data, size};
    const int32_t width = in.Byte() % 41;
    const int32_t height = in.Byte() % 41;
    const DEM_RATIO ratio = RATIOS[in.Byte() % 4];
    const int32_t margin = in.Byte() % 12;
    const DBLIB::DEM::PREDICTION_WEIGHTS weights{in.Sample() * 1024, in.Sample() * 4096, in.Sample()};

    BILINEARDIFFDECODER_IMP decoder;
    std::vector<int16_t> samples(size_t(width) * size_t(height));
    for (int16_t& sample : samples) sample = in.Sample();
    std::vector<int16_t> copy = samples;
    decoder.DecodeBilinear(copy.data(), width, height);
    copy = samples;
    decoder.DecodeWeighted(copy.data(), width, height, weights);
    std::vector<int16_t> square(size_t(height) * size_t(height));
    for (int16_t& sample : square) sample = in.Sample();
    decoder.DecodePlanar(square.data(), width, height);

    RESAMPLINGCOMPRESSOR resampler;
    DEM_GRID_FLOAT source;
    if (!source.SetUp(width, height, width + 2 * margin, height + 2 * margin, margin, margin)) __builtin_trap();
    for (float& sample : source.samples) sample = float(in.Sample()) * 0.25f;
    DEM_GRID_FLOAT shrunk;
    shrunk.ratio = ratio;
    resampler.Shrink(source, shrunk);
    DEM_GRID_INT16 whole;
    resampler.ToInt16(source, whole);
    whole.ratio = ratio;
    DEM_GRID_INT16 enlarged;
    resampler.Enlarge(whole, enlarged);
    if (!enlarged.IsEmpty() && enlarged.samples.size() != size_t(enlarged.width) * size_t(enlarged.height)) {
        __builtin_trap();
    }
    int32_t leading = 0;
    int32_t trailing = 0;
    resampler.GetMargins(ratio, &leading, &trailing);
    return 0;
}
