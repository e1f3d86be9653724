// DBLIB::DEM::IRESAMPLINGCOMPRESSOR: shrinks a float elevation grid by 3:4
// or 1:2 with polyphase filters, enlarges a 16-bit grid by the inverse
// ratios, and converts float grids to 16 bits. A size the ratio does not
// divide, an unsupported ratio or a source without the margins the ratio
// reads gives an empty result. Stateless: any thread, own grids.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"
#include "services/dem/dem_grid.h"

namespace DBLIB {
namespace DEM {

class IRESAMPLINGCOMPRESSOR : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // `result.ratio` says the ratio. The source must hold GetMargins of it
    // around its samples; the result gets margins 1.
    virtual void Shrink(const DEM_GRID_FLOAT& source, DEM_GRID_FLOAT& result) = 0;
    // `source.ratio` says the ratio; the source needs margins 1. The result
    // has no margins.
    virtual void Enlarge(const DEM_GRID_INT16& source, DEM_GRID_INT16& result) = 0;
    // Every stored sample rounded (floor of sample + 0.5), wrapped to 16 bits.
    virtual void ToInt16(const DEM_GRID_FLOAT& source, DEM_GRID_INT16& result) = 0;
    // The largest margins of the supported ratios.
    virtual void GetMaxMargins(int32_t* leading, int32_t* trailing) = 0;
    // The margins a shrink by `ratio` reads; 0 and 0 for an unsupported one.
    virtual void GetMargins(const DEM_RATIO& ratio, int32_t* leading, int32_t* trailing) = 0;
};

}  // namespace DEM
}  // namespace DBLIB
