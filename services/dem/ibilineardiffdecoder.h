// DBLIB::DEM::IBILINEARDIFFDECODER: rebuilds a 16-bit elevation grid, in
// place, from differences stored against a prediction from its decoded
// neighbours. The grid is `height` rows of `width` samples (DecodePlanar:
// `rows` rows of stride `rows`, of which the first `columns` are decoded).
// All arithmetic wraps at 16 bits. Stateless: any thread, own grids.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

namespace DBLIB {
namespace DEM {

// The weights of the three decoded neighbours, in 1/256.
struct PREDICTION_WEIGHTS {
    int32_t upLeft;
    int32_t up;
    int32_t left;
};

class IBILINEARDIFFDECODER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Prediction: the mean of the upper and the left neighbour.
    virtual void DecodeBilinear(int16_t* samples, int32_t width, int32_t height) = 0;
    // Prediction: left + up - up-left, the input read in the order corner,
    // first row, first column, then column by column. Nothing unless
    // 0 < columns <= rows.
    virtual void DecodePlanar(int16_t* samples, int32_t columns, int32_t rows) = 0;
    // Prediction: the weighted sum of the three neighbours, rounded.
    virtual void DecodeWeighted(int16_t* samples, int32_t width, int32_t height,
                                const PREDICTION_WEIGHTS& weights) = 0;
};

}  // namespace DEM
}  // namespace DBLIB
