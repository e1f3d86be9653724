// ISPRITE_DRAWER: the drawing interface layers and sprites draw through,
// and the process-wide pointer to the one drawer. The drawer is made once
// for the process by the sprite drawing code; surfaces neither create nor
// destroy it, so it stays valid while any surface lives.
#pragma once

class KVBITMAP;

class ISPRITE_DRAWER {
public:
    virtual ~ISPRITE_DRAWER() = default;
    // A bitmap's pixels go away (destruction, TakeOver): drop anything kept
    // for it.
    virtual void ForgetBitmap(const KVBITMAP* bitmap) = 0;
};

// The drawer, null while none is installed. Main thread only. The pointer
// borrows: whoever installs a drawer keeps it alive until it installs null.
ISPRITE_DRAWER* GetSpriteDrawer();
void SetSpriteDrawer(ISPRITE_DRAWER* drawer);
