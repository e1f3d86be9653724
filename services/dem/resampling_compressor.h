// RESAMPLINGCOMPRESSOR: the registered implementation of
// DBLIB::DEM::IRESAMPLINGCOMPRESSOR.
#pragma once

#include "services/dem/iresamplingcompressor.h"

// Declares a compressor without data members of its own: Shrink works on float grids, Enlarge on
// 16-bit ones, and ToInt16 converts a float grid into the 16-bit type that Enlarge takes.
class RESAMPLINGCOMPRESSOR : public DBLIB::DEM::IRESAMPLINGCOMPRESSOR {
public:
    void Shrink(const DEM_GRID_FLOAT& source, DEM_GRID_FLOAT& result) override;
    void Enlarge(const DEM_GRID_INT16& source, DEM_GRID_INT16& result) override;
    void ToInt16(const DEM_GRID_FLOAT& source, DEM_GRID_INT16& result) override;
    void GetMaxMargins(int32_t* leading, int32_t* trailing) override;
    void GetMargins(const DEM_RATIO& ratio, int32_t* leading, int32_t* trailing) override;
};
