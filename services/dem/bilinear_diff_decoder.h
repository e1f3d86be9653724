// BILINEARDIFFDECODER_IMP: the registered implementation of
// DBLIB::DEM::IBILINEARDIFFDECODER.
#pragma once

#include "services/dem/ibilineardiffdecoder.h"

// Adds no fields: what a decode needs comes in with the call, and the caller's grid is both input
// and output, so the differences are gone afterwards.
class BILINEARDIFFDECODER_IMP : public DBLIB::DEM::IBILINEARDIFFDECODER {
public:
    void DecodeBilinear(int16_t* samples, int32_t width, int32_t height) override;
    void DecodePlanar(int16_t* samples, int32_t columns, int32_t rows) override;
    void DecodeWeighted(int16_t* samples, int32_t width, int32_t height,
                        const DBLIB::DEM::PREDICTION_WEIGHTS& weights) override;
};
