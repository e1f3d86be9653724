// INPUTTEXT: the cursor stops, the cursor's place among them by keys and
// by touch, the sideways scroll that keeps it in view, drag scrolling and
// the blinking cursor sprite.
#include "ui/elements/input_text/input_text.h"

#include "basic/config_text_lookup.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_image.h"
#include "kvcore/interface/ifont.h"
#include "services/textdraw/text_font_state.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Characters that take no cursor stop.
bool TakesNoStop(char16_t ch) {
    // MeasureStops skips these characters without consuming an advance, so the list must match the
    // characters for which the font reports none; a mismatch would pair every later character with
    // its neighbour's advance.
    switch (ch) {
    case INPUTTEXT::HIGHLIGHT_MARKER:
    case 0x109F: case 0x00AD: case 0x000A: case 0x000D: case 0x000C:
    case 0x0C49: case 0x0C62: case 0x0C42: case 0x0C75: case 0x0C6E: case 0x00A4:
    case 0x200E: case 0x200F: case 0x202A: case 0x202B: case 0x202C: case 0x202D: case 0x202E:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::vector<int32_t> INPUTTEXT::MeasureStops(const std::u16string& laidOut, const std::vector<int32_t>& advances,
                                             int32_t count) {
    // Stop 0 stands before the first character, so the result has one more entry than there are
    // characters that take a stop, and is never empty.
    std::vector<int32_t> stops{0};
    int32_t sum = 0;
    size_t next = 0;
    for (int32_t i = 0; i < count && size_t(i) < laidOut.size(); ++i) {
        if (TakesNoStop(laidOut[size_t(i)])) continue;
        // A missing advance counts as zero and repeats the previous stop.
        const int32_t advance = next < advances.size() ? int32_t(int16_t(advances[next])) : 0;
        ++next;
        // The absolute value keeps the stops in ascending order, which the search in MoveCursor
        // relies on.
        sum += std::abs(advance);
        // The running sum is rounded, not each advance, so errors don't pile up: advances 400 and
        // 400 give 400/64 = 6 and 800/64 = 12.5, rounded to 13, where rounding each would end at
        // 12.
        stops.push_back(sum / 64 + (sum % 64 >= 32 ? 1 : 0));
    }
    return stops;
}

void INPUTTEXT::MeasureCursorStops(const std::u16string& laidOut) {
    // Stops are limited to the length of the typed value, so characters laid out beyond it get
    // none, while textWidth_ below still measures the whole laid-out text.
    const int32_t count = std::min(int32_t(laidOut.size()), value_.GetLength());
    TEXT_FONT_STATE state(IsRightToLeftLanguage());
    ConstructForElement(state, *this);
    ChooseFont(state);
    std::vector<int32_t> advances;
    FONT_SIZE size{0, 0};
    if (state.font != nullptr) {
        state.font->SetSize(state.fontSize);
        state.font->MeasureString(size, WSTRING::ConstructFromChars(laidOut.data(), int32_t(laidOut.size())), nullptr,
                                  &advances, 0);
    }
    stops_ = MeasureStops(laidOut, advances, count);
    characterCount_ = count;
    textWidth_ = size.width;
}

// --- Placing the cursor ---

void INPUTTEXT::MoveCursor(int32_t px, int32_t direction) {
    if (stops_.empty()) {
        cursorIndex_ = 0;
        cursorX_ = 0;
        return;
    }
    const size_t count = stops_.size();
    size_t place = count;
    // Stepping looks for a stop exactly at px. An x that matches none ends at the last stop in
    // either direction, and a step past either end stays on the end stop.
    if (direction != 0) {
        const size_t found = size_t(std::find(stops_.begin(), stops_.end(), px) - stops_.begin());
        place = found;
        if (direction > 0 && found < count) place = found + 1;
        if (direction < 0) place = found == 0 ? 0 : found - 1;
    } else {
        const bool rightToLeft = IsRightToLeft();
        for (size_t i = 0; i < count; ++i) {
            // With stops 0, 6, 13 and px 5 both directions choose 6. At px 6 left-to-right text
            // takes 13 and right-to-left text takes 6. If no stop qualifies, the last one is used.
            if (rightToLeft ? stops_[i] >= px : stops_[i] > px) {
                place = i;
                break;
            }
        }
    }
    cursorIndex_ = int32_t(std::min(place, count - 1));
    cursorX_ = place >= count ? stops_.back() : stops_[place];
}

bool INPUTTEXT::MoveCursorByKey(char16_t key) {
    if (key != u'%' && key != u'\'') return false;
    const int32_t before = cursorIndex_;
    const int32_t beforeX = cursorX_;
    MoveCursor(cursorX_, key == u'%' ? -1 : 1);
    PlaceCursor();
    // The index is compared as well as x because MoveCursor replaces END_MARKER with a real index,
    // which counts as a change even where x stays the same.
    return before != cursorIndex_ || beforeX != cursorX_;
}

void INPUTTEXT::SetCursorIndex(int32_t index) {
    if (index >= 0 && size_t(index) < stops_.size()) cursorX_ = stops_[size_t(index)];
    else if (stops_.empty()) cursorX_ = 0;
    else cursorX_ = IsRightToLeft() ? stops_.front() : stops_.back();
    // The index is stored as given, so END_MARKER survives here and cursorIndex_ can't be used to
    // index stops_ without a range check.
    cursorIndex_ = index;
    PlaceCursor();
}

int32_t INPUTTEXT::HorizontalAlignment() const { return int32_t((GetState() & ALIGN_MASK) >> ALIGN_SHIFT); }

int32_t INPUTTEXT::GetAlignment() const {
    const bool rightToLeft = IsRightToLeft();
    // Compares the last measured width, so the answer is only current after MeasureCursorStops has
    // run for the displayed text.
    if (textWidth_ > w) return rightToLeft ? 2 : 0;
    const int32_t alignment = HorizontalAlignment();
    return rightToLeft && alignment != 1 ? 2 - alignment : alignment;
}

void INPUTTEXT::PlaceCursor() {
    if (cursor_ == nullptr || !cursor_->IsLoaded() || cursor_->IsHidden()) return;
    const int32_t width = w;
    int32_t p = cursorX_ + scrollOffset_;
    int32_t textWidth = textWidth_;
    // With nothing typed, the measured width may be that of the title, so it is ignored and any
    // scroll left over is cancelled.
    if (value_.IsEmpty()) {
        p = scrollOffset_;
        cursorX_ = 0;
        textWidth = 0;
    }
    int32_t pending = 0;
    if (p > width) {
        // Past the right edge, scroll just enough to bring the cursor to it: width 100 and p 130
        // give -30.
        pending = width - p;
    } else if (p < 0) {
        // Past the left edge, the cursor lands a third of the way in, without scrolling beyond the
        // text's start. Width 90, cursorX_ 50 and scroll -80 give p -30; the new scroll is min(30
        // - 50, 0) = -20, so pending is 60 and p becomes 30.
        pending = std::min(width / 3 - cursorX_, 0) - scrollOffset_;
    } else if (textWidth > width && scrollOffset_ + textWidth < width) {
        // The text's end has come away from the right edge, so it is pulled back: width 100, text
        // 120 and scroll -40 give 20.
        pending = width - scrollOffset_ - textWidth;
    }
    pendingScroll_ = pending;
    // The sprite is placed where it belongs once the pending scroll is applied; scrollOffset_
    // itself is not changed here, hence the Invalidate below.
    p = value_.IsEmpty() ? 0 : p + pending;
    if (IsRightToLeft()) p -= cursor_->GetDrawnWidth();
    if (width != textWidth) {
        const int32_t alignment = HorizontalAlignment();
        if (alignment == 1) p += (width - textWidth) / 2;
        if (alignment == 2) p += width - textWidth;
    }
    int32_t py = textOffsetY;
    const int32_t spriteHeight = cursor_->GetDrawnHeight();
    if (highlightedHeight > 0 && highlightedHeight != spriteHeight) py += (highlightedHeight - spriteHeight) / 2;
    cursor_->SetPosition(int16_t(x + p), int16_t(y + py), int16_t(z + 4));
    if (pending != 0) Invalidate();
}

void INPUTTEXT::PlaceCursorAtX(int32_t px) {
    // Converts the pointer's x to a distance from the text's start by undoing the element's
    // position, the scroll and the alignment shift. With x 10, w 100, centred text 40 wide and no
    // scroll, px 60 becomes 50 - 30 = 20.
    int32_t textX = px - x - scrollOffset_;
    const int32_t alignment = GetAlignment();
    if (alignment == 1) textX += (textWidth_ - w) / 2;
    if (alignment == 2) textX += textWidth_ - w;
    MoveCursor(std::clamp(textX, 0, std::max(textWidth_, 0)), 0);
    PlaceCursor();
}

// --- Scrolling ---

int32_t INPUTTEXT::OnPointerMove(int32_t px, int32_t) {
    if (!IsEnabled() || !IsVisible()) return 0;
    const int32_t dx = px - lastPointerX_;
    // Stored before the tests below, so dx is the step since the previous event even when that one
    // did not scroll.
    lastPointerX_ = px;
    if ((inputFlags & ALLOWSCROLL) == 0) return 1;
    if (std::abs(dx) > 1 && (textWidth_ > w || scrollOffset_ != 0)) {
        pendingScroll_ = dx;
        const int32_t moved = scrollOffset_ + dx;
        // Keeps a long text from leaving a gap at either edge: w 100, text 150, scroll -40 and dx
        // -20 would reach -60, so the step is cut to -10 and the scroll ends at -50.
        if (moved > 0) pendingScroll_ = -scrollOffset_;
        else if (moved < w - textWidth_) pendingScroll_ = w - scrollOffset_ - textWidth_;
        Invalidate();
    }
    return 1;
}

void INPUTTEXT::OnResized(int32_t dw, int32_t dh) {
    if (w > 0) {
        if (const ELEMENT_TEXT_OPTIONS* options = GetTextOptions()) {
            // Any clip style bit resets the scroll; otherwise the text's end is set at the right
            // edge, so w 100 and text 150 give -50.
            scrollOffset_ = (options->flags & ELEMENT_TEXT_OPTIONS::CLIPSTYLE_MASK) != 0 ? 0 : w - textWidth_;
        }
    }
    TEXT::OnResized(dw, dh);
    PlaceCursor();
}

bool INPUTTEXT::HitTest(int32_t px, int32_t py) {
    const int32_t left = x + imageOffsetX;
    const int32_t top = y + imageOffsetY;
    // The right and bottom edges are exclusive, so a point on the border between two adjoining
    // boxes belongs to one of them.
    return px >= left && px < left + w && py >= top && py < top + h;
}

// --- The cursor sprite ---

void INPUTTEXT::ShowCursor(bool wanted) {
    if (cursor_ == nullptr) return;
    // A named cursor made before the resources were loaded gets its bitmap here. If loading fails,
    // the cursor stays as it was.
    if (!cursor_->IsLoaded()) cursor_->LoadBitmap();
    if (!cursor_->IsLoaded()) return;
    if (wanted && cursorVisible) {
        // PlaceCursor ignores a hidden sprite, so after showing it the position must be set by a
        // later PlaceCursor call.
        if (cursor_->IsHidden()) cursor_->SetVisible(true);
        cursor_->StartAnimation("cursor");
    } else {
        if (!cursor_->IsHidden()) cursor_->SetVisible(false);
        cursor_->StopAnimation();
    }
}

void INPUTTEXT::CreateCursor(const char* name) {
    const std::string wanted = name != nullptr ? name : "";
    // A sprite that already has the wanted name is kept; a null name counts as the empty one,
    // which selects the generated cursor.
    if (cursor_ != nullptr && std::string(cursor_->GetName().GetText()) != wanted) cursor_.reset();
    if (cursor_ != nullptr) return;
    if (!wanted.empty()) {
        cursorGenerated_ = false;
        cursor_ = std::make_unique<LAYER_SPRITE>(wanted.c_str());
        if (resourcesLoaded_) {
            cursor_->LoadBitmap();
            // A bitmap that can't be loaded leaves no cursor at all, a state that ShowCursor and
            // PlaceCursor accept.
            if (cursor_->GetBitmap() == nullptr) cursor_.reset();
        }
        return;
    }
    const char16_t first = char16_t(ReadConfigInt(u"interface", u"inputtext_cursor_char1", 9642));
    const char16_t second = char16_t(ReadConfigInt(u"interface", u"inputtext_cursor_char2", 9643));
    // The two characters are drawn on separate lines of one image, which is later split into two
    // frames stacked vertically.
    const char16_t units[] = {first, u'\n', second};
    const WSTRING text = WSTRING::ConstructFromChars(units, 3);
    TEXT_FONT_STATE state(IsRightToLeftLanguage());
    ConstructForElement(state, *this);
    if (state.font == nullptr) return;
    state.font->SetSize(state.fontSize);
    state.alignment = TEXT_FONT_STATE::ALIGN_CENTRE;
    state.maxLineWidth = CURSOR_BOX_WIDTH;
    state.MeasureText(text);
    // The pen and box depend on the extents that MeasureText has just filled in, so the measuring
    // must come first.
    state.penX = -state.leftExtent;
    state.penY = -state.topExtent;
    state.boxWidth = CURSOR_BOX_WIDTH;
    state.boxHeight = state.totalHeight;
    state.normalColour = GetColor(1);
    std::unique_ptr<LAYER_SPRITE> sprite = state.ResetAndApply(text, 0);
    if (sprite == nullptr || sprite->GetImage() == nullptr) return;
    // Half the drawn height is one line, thus one frame; the minimum of 1 avoids a zero frame
    // height.
    const int32_t frameHeight = std::max(sprite->GetDrawnHeight() / 2, 1);
    sprite->SetFrameHeight(uint16_t(frameHeight));
    SPRITE_ANIMATION blink;
    // The name must match the one ShowCursor passes to StartAnimation.
    blink.name = CSTRING::ConstructCopy("cursor");
    blink.speed = 10;
    for (CSTRING& part : blink.texts) part = CSTRING::ConstructCopy("AB");
    sprite->GetImage()->animations.push_back(blink);
    // Starts hidden, so it appears only when ShowCursor is asked for it.
    sprite->SetVisible(false);
    cursor_ = std::move(sprite);
    cursorGenerated_ = true;
}
