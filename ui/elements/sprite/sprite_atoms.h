// The atoms of the sprite and vector sprite elements: the ones the UI
// language numbers, and the rest interned by name on first use.
#pragma once

#include <cstdint>

constexpr uint32_t ATOM_SP_BMPALIGN = 193;
constexpr uint32_t ATOM_SP_BMPVALIGN = 227;
constexpr uint32_t ATOM_SP_ICONINDEX = 535;
constexpr uint32_t ATOM_SP_ICONID = 536;
constexpr uint32_t ATOM_SP_BOOLMODEL = 582;
constexpr uint32_t ATOM_SP_ICONMODEL = 591;

// The pointer properties of the interface queries: the byte 0xC0, then
// "SPR" for the sprite itself and "SPP" for a sprite provider.
constexpr uint32_t SPRITE_QUERY_ID = 0xC0535052;
constexpr uint32_t SPRITE_PROVIDER_QUERY_ID = 0xC0535050;

struct SPRITE_ATOMS {
    uint32_t imageW;
    uint32_t imageH;
    uint32_t imageWModel;
    uint32_t imageHModel;
    uint32_t boolPhase;
    uint32_t zoom;
    uint32_t rotate;
    uint32_t rotation;
    uint32_t shrinkToSize;
    uint32_t zoomToSize;
    uint32_t opaque;
    uint32_t rotateModel;
    uint32_t zoomModel;
    uint32_t phaseModel;
    uint32_t bmpModel;
    uint32_t attachProvider;
    uint32_t provider;
    uint32_t sizeX;
    uint32_t sizeY;
    uint32_t stopAnim;
    uint32_t nextPhase;
    uint32_t prevPhase;
    uint32_t centerX;
    uint32_t centerY;
    uint32_t vec;
    uint32_t scale;
    uint32_t tilt;
    uint32_t scaleModel;
    uint32_t tiltModel;
    uint32_t oppositeRotate;
    uint32_t onAnimDone;
};

// The ids in the present global atom table (looked up again when the
// table is a new one).
const SPRITE_ATOMS& SpriteAtoms();
// Enters the sprites' names into the atom table, so that a UI file read
// afterwards knows them as attribute names.
void LinkSpriteAtoms();
