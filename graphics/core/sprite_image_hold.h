// SPRITE_IMAGE_HOLD: how a layer sprite holds its image record, one of:
// - counted: a record of the sprite-image cache whose use is counted for
//   the sprite; letting go is one use less (SPRITE_IMAGE_CACHE::Release);
// - own: the sprite's own record, whose bitmap goes back to the bitmap
//   cache with it (destroyed when there is no bitmap cache);
// - own over a borrowed bitmap: the sprite's own record over a bitmap that
//   somebody else frees;
// or nothing. Letting go of the present hold happens before a new one is
// taken and when the holder is destroyed.
#pragma once

#include "graphics/core/sprite_image.h"

#include <memory>
#include <variant>

class SPRITE_IMAGE_HOLD {
public:
    struct COUNTED_RELEASE {
        void operator()(SPRITE_IMAGE* record) const;
    };
    struct BORROWED_BITMAP_RELEASE {
        void operator()(SPRITE_IMAGE* record) const;
    };
    using COUNTED = std::unique_ptr<SPRITE_IMAGE, COUNTED_RELEASE>;
    using OWN = SPRITE_IMAGE_PTR;
    using OWN_OVER_BORROWED_BITMAP = std::unique_ptr<SPRITE_IMAGE, BORROWED_BITMAP_RELEASE>;

    SPRITE_IMAGE_HOLD() = default;
    SPRITE_IMAGE_HOLD(const SPRITE_IMAGE_HOLD&) = delete;
    SPRITE_IMAGE_HOLD& operator=(const SPRITE_IMAGE_HOLD&) = delete;
    ~SPRITE_IMAGE_HOLD() { Reset(); }

    // Each lets go of the present hold first.
    void HoldCounted(SPRITE_IMAGE* counted) { Replace(COUNTED(counted)); }
    void HoldOwn(std::unique_ptr<SPRITE_IMAGE> record) { Replace(OWN(record.release())); }
    void HoldOverBorrowedBitmap(std::unique_ptr<SPRITE_IMAGE> record) {
        Replace(OWN_OVER_BORROWED_BITMAP(record.release()));
    }
    void Reset() { Replace(std::monostate{}); }

    SPRITE_IMAGE* Get() const;
    SPRITE_IMAGE* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsCounted() const { return std::holds_alternative<COUNTED>(hold_); }
    bool IsOwn() const { return std::holds_alternative<OWN>(hold_); }
    bool IsOverBorrowedBitmap() const { return std::holds_alternative<OWN_OVER_BORROWED_BITMAP>(hold_); }

private:
    using HOLD = std::variant<std::monostate, COUNTED, OWN, OWN_OVER_BORROWED_BITMAP>;

    // The old hold is let go after the holder shows the new one.
    void Replace(HOLD next) {
        HOLD old = std::move(hold_);
        hold_ = std::move(next);
    }

    HOLD hold_;
};
