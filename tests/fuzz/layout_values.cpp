// fuzz-libs: ui_lists
// The values a description gives the layout containers: a grid's track
// sizes and spacing (integers, fractions, anything else) over a track
// count and a length, and a box's children with their desired sizes,
// limits and flex weights over the box's width. The layouts stay in their
// ranges whatever the values.
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "ui/elements/element_atoms.h"
#include "ui/lists/containers/box.h"
#include "ui/lists/containers/grid_tracks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct READER {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    template <typename T>
    T Read() {
        T value{};
        uint8_t bytes[sizeof(T)] = {};
        for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = Byte();
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
};

VARIANT ToList(VARIANT_ARRAY& items) {
    VARIANT list;
    list.Reset(VT_LIST);
    list.SetPayload(reinterpret_cast<uintptr_t>(items.ToList()));
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    READER reader{data, size};
    const int32_t count = reader.Read<uint16_t>() % 2000;
    const int32_t length = reader.Read<int16_t>();
    const uint8_t flags = reader.Byte();
    VARIANT_ARRAY lists[2];
    int32_t which = 0;
    while (reader.More()) {
        const uint8_t tag = reader.Byte() % 4;
        if (tag == 0) lists[which].AddEmpty()->SetInt(reader.Read<int32_t>());
        if (tag == 1) lists[which].AddEmpty()->SetDouble(reader.Read<double>());
        if (tag == 2) lists[which].AddEmpty()->SetString("wide");
        if (tag == 3) which = 1 - which;
    }
    VARIANT sizes = ToList(lists[0]);
    VARIANT gaps = ToList(lists[1]);

    GRID_TRACKS tracks;
    tracks.SetCount(count);
    tracks.SetSpecs(sizes, false);
    tracks.SetSpecs(gaps, true);
    VARIANT reversed;
    reversed.SetInt(flags & 1);
    tracks.SetReversed(&reversed);
    if (tracks.GetSpecCount() > GRID_TRACKS::MAX_SPECS) std::abort();
    for (int32_t i = 0; i < count && i < 300; ++i) {
        int32_t position = 0;
        int32_t extent = 0;
        tracks.TrackPosition(i, length, (flags >> 1) % 3, &position, &extent);
    }

    // A box over the same values: children of the integers' desired widths
    // with the doubles as flex weights.
    BOX* box = new BOX(nullptr, (flags & 8) != 0 ? BOX::VERTICAL : BOX::HORIZONTAL);
    box->Show();
    box->SetSize(length, length / 2);
    std::vector<COMMON*> children;
    const VARIANT_LIST* items = sizes.GetList();
    for (uint32_t i = 0; items != nullptr && i < items->count && i < 16; ++i) {
        COMMON* child = new COMMON(nullptr);
        child->Show();
        box->OnChildAdded(child);
        children.push_back(child);
        const VARIANT& item = items->GetItems()[i];
        const uint32_t property = item.GetType() == VT_DOUBLE ? ATOM_EL_FLEX : ATOM_EL_DESIRED_W + (i % 6);
        box->SetChildProperty(child, property, item);
        box->SetChildProperty(child, ATOM_EL_CAN_SHRINK, item);
    }
    box->Layout();
    int16_t measured[5];
    box->Measure(measured, length, -1, -1, -1);
    if (length >= 0 && measured[0] > length) std::abort();
    for (COMMON* child : children) child->Release();
    box->Release();

    sizes.Clear();
    gaps.Clear();
    reversed.Clear();
    return 0;
}
