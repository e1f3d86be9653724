// STYLE_REAPPLIER: what an element that keeps descriptions of its own
// (besides its element node) needs of a restyling pass: the pass's merged
// style declarations of such a node, applied through an applier.
#pragma once

#include <cstdint>

class ATTRIBUTE_APPLIER;
class KVUI_NAMESPACE;
struct PARSE_NODE;

class STYLE_REAPPLIER {
public:
    // The matching declarations of the node applied to the applier's
    // target; the last apply result.
    virtual int32_t ApplyMerged(ATTRIBUTE_APPLIER& applier, PARSE_NODE* node) = 0;
    // The namespace the element's names resolve in.
    virtual KVUI_NAMESPACE* GetScope() = 0;

protected:
    ~STYLE_REAPPLIER() = default;
};
