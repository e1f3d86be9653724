// The process-wide slots of the graphics core: what the layers above (or a
// test's double) install here, and the instances reached without the
// service repository. Each pointer borrows: whoever installs one keeps it
// alive until it installs null. Main thread only. New collaborators are
// repository services, not new slots.
//
// Kept in their class: SPRITE_IMAGE_CACHE::GetInstance() (sprite_image_cache.h),
// the sprite image cache of this run, made by a hook at First.
#pragma once

class IBITMAP_PROVIDER;
class ISPRITE_DESCRIPTION_LOADER;
class ISPRITE_DRAWER;
class ISPRITE_IMAGE_OPENER;
struct FRAME_TIMING_STATS;

// Where the bitmap cache gets a bitmap it does not hold: the upper graphics
// library's provider service installs itself (bitmap_provider.h).
IBITMAP_PROVIDER* GetBitmapProvider();
void SetBitmapProvider(IBITMAP_PROVIDER* provider);

// Who reads sprite descriptions for the sprite image cache; the bitmap
// provider service (sprite_image_cache.h).
ISPRITE_DESCRIPTION_LOADER* GetSpriteDescriptionLoader();
void SetSpriteDescriptionLoader(ISPRITE_DESCRIPTION_LOADER* loader);

// Who opens named images into layer sprites; the bitmap provider service
// (sprite_image_opener.h).
ISPRITE_IMAGE_OPENER* GetSpriteImageOpener();
void SetSpriteImageOpener(ISPRITE_IMAGE_OPENER* opener);

// The drawer of layer sprites; the core's SPRITE_DRAWER installs itself on
// first use (sprite_drawing.h).
ISPRITE_DRAWER* GetSpriteDrawer();
void SetSpriteDrawer(ISPRITE_DRAWER* drawer);

// The frame timing record, null while there is none: no statistics
// (frame_statistics.h). Only tests install one.
FRAME_TIMING_STATS* GetFrameTimingStats();
void SetFrameTimingStats(FRAME_TIMING_STATS* stats);
