// ISPRITE_PROVIDER: an object that draws the image a SPRITE shows (attached
// through SPRITE_PROVIDER or a command named by ATTACH_SPRITE_PROVIDER).
// The sprite asks it again at every placement while it has no bitmap of
// its own. A provider answers the pointer property SPRITE_PROVIDER_QUERY_ID
// with itself. Main thread only.
#pragma once

#include "basic/dynamic_object.h"

#include <cstdint>
#include <memory>

class LAYER_SPRITE;

class ISPRITE_PROVIDER : public DYNAMIC_OBJECT {
public:
    explicit ISPRITE_PROVIDER(uint32_t kind) : DYNAMIC_OBJECT(kind) {}

    // The image for a box of width x height (-1: not given), or null. The
    // sprite's present node comes in `current`: a provider that keeps that
    // node for itself moves it out and sets *keep, so the sprite does not
    // delete it. The sprite shows a copy of the returned image (drawn with
    // its flags) when it has no node left, and deletes the returned one.
    virtual std::unique_ptr<LAYER_SPRITE> GetImage(int32_t width, int32_t height,
                                                   std::unique_ptr<LAYER_SPRITE>& current, bool* keep) = 0;
    // Drops what the provider rendered.
    virtual void ReleaseImages() = 0;

    // SPRITE_PROVIDER_QUERY_ID: the provider as a raw pointer; others as the
    // base object.
    bool GetProperty(uint32_t member, VARIANT& out) override;
};

// The provider behind an object, through its answer to the query; null
// when it answers none.
ISPRITE_PROVIDER* QuerySpriteProvider(DYNAMIC_OBJECT* object);
