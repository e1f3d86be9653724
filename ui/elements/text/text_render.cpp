// TEXT's drawing: the format escapes, rendering the text into its sprite,
// rebuilding with glow and background, placing the sprites, dropping and
// releasing them, measuring for containers and the marquee's frame step.
#include "ui/elements/text/text_element.h"

#include "basic/ptr_array.h"
#include "databind/value_models.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_layer.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/interface/ifont.h"
#include "kvcore/interface/ifontmanager.h"
#include "services/textdraw/text_bitmap.h"
#include "services/textdraw/text_font_state.h"
#include "services/textlayout/bidi_layout.h"
#include "ui/elements/disabled_effect.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/pixel_scale.h"

#include <cstdlib>
#include <string>

namespace {

constexpr char16_t FORM_FEED = 0x000C;
constexpr char16_t STYLE_BOLD = 0x0C42;
constexpr char16_t STYLE_ITALIC = 0x0C49;
constexpr char16_t STYLE_NORMAL = 0x0C6E;
constexpr char16_t STYLE_UNDERLINE = 0x0C75;
constexpr char16_t STYLE_EMPHASIS = 0x0C62;
// Level offsets added to the element's z. SyncGraphicNode puts the background at z, the glow at z
// + 2 and the text at z + 3, so the three keep a fixed order.
constexpr int16_t GLOW_Z = 2;
constexpr int16_t TEXT_Z = 3;
// Full alpha on a scale of 0 to 32, used both for the alpha plane in ApplyTexture and for the
// glow's alpha arithmetic.
constexpr uint8_t OPAQUE = 32;

// An unknown letter answers a plain form feed, and as the caller has already stepped past that
// letter, it does not reach the output. Only 'e' sets closesLine.
char16_t EscapeMarker(char16_t letter, bool* closesLine) {
    *closesLine = false;
    switch (letter) {
    case u'B': return STYLE_BOLD;
    case u'I':
    case u'i': return STYLE_ITALIC;
    case u'N':
    case u'n': return STYLE_NORMAL;
    case u'U':
    case u'u': return STYLE_UNDERLINE;
    case u'b': return STYLE_EMPHASIS;
    case u'e': *closesLine = true; return STYLE_EMPHASIS;
    default: return FORM_FEED;
    }
}

}  // namespace

// One pass over the text. A form feed, 'e', "Ab", a line feed and "C" come out as 0x0C62, "Ab",
// 0x0C6E, the line feed and "C". The output is never longer than the input: each escape shrinks
// two characters to one, and an added 0x0C6E needs an 'e' escape before it.
WSTRING ConvertFormatEscapes(const WSTRING& text) {
    const char16_t* in = text.GetText();
    const int32_t length = text.GetLength();
    std::u16string out;
    out.reserve(size_t(length) + 4);
    bool closeAtLineEnd = false;
    for (int32_t i = 0; i < length; ++i) {
        const char16_t ch = in[i];
        // The bound check keeps in[++i] inside the text. A form feed in the last position falls
        // through and is copied like any other character.
        if (ch == FORM_FEED && i + 1 < length) {
            bool closes = false;
            out.push_back(EscapeMarker(in[++i], &closes));
            // The pending close is sticky: later escapes on the same line do not cancel it, and
            // several 'e' escapes in one line still give one closing marker. Without a following
            // line feed no closing marker is written.
            closeAtLineEnd = closeAtLineEnd || closes;
            continue;
        }
        if (ch == u'\n' && closeAtLineEnd) {
            out.push_back(STYLE_NORMAL);
            closeAtLineEnd = false;
        }
        out.push_back(ch);
    }
    return WSTRING::ConstructFromChars(out.data(), int32_t(out.size()));
}

// --- Rendering ---

int32_t TEXT::HorizontalCode() const { return int32_t((GetState() & ALIGN_MASK) >> ALIGN_SHIFT); }

int32_t TEXT::VerticalCode() const { return int32_t((GetState() & VALIGN_MASK) >> VALIGN_SHIFT); }

uint16_t TEXT::SecondColourForPhase() {
    if (noHighlightWhenPressed) {
        // With DEFPHASEUSEDEFCOLOR only phase 1 counts as pressed; without it every phase but 0
        // does. Pressed makes the second colour equal to the normal one, so the text shows no
        // highlight.
        const bool pressed = (GetState() & DEFPHASEUSEDEFCOLOR) != 0 ? phase == 1 : phase != 0;
        if (pressed) return GetEffectiveColor();
    }
    return GetColor3();
}

// The order matters: the state is filled from the element, ChooseFont may then replace its font,
// and that font gets its size and scale before LayoutTextRun uses it. The text is replaced by the
// laid-out lines; with no font it stays as it came and only the alignment is settled.
void TEXT::PrepareLayout(TEXT_FONT_STATE& state, WSTRING& text, int32_t wrapWidth, bool secondLineSize) {
    ConstructForElement(state, *this);
    ChooseFont(state);
    if (HasForcedBaseline()) state.lineAdvance = forcedBaseline;
    const bool rightToLeft = IsRightToLeftLanguage();
    if (I_FONT* font = state.font) {
        if (state.manager != nullptr) state.manager->SetCurrentFont(font);
        font->SetSize(secondLineSize ? state.SecondLineSize() : state.fontSize);
        font->SetScale(state.scale);
        font->SetAngle(0.0);
        BIDI_PARAMS params;
        params.Init();
        // A non-zero l2r forces left-to-right even in a right-to-left language, and also switches
        // off the alignment swap below.
        params.direction = (l2r != 0 || !rightToLeft) ? 1 : -1;
        params.flags = uint8_t(lineBreakMethod | BIDI_PARAMS::SHAPE_ARABIC);
        params.font = font;
        std::u16string lines;
        LayoutTextRun(text, lines, params, wrapWidth, lineLimit, nullptr);
        text = WSTRING::ConstructFromChars(lines.data(), int32_t(lines.size()));
    }
    // In a right-to-left language alignment 0 becomes 2 and an overflowing line is cut at its
    // start. Alignment 2 becomes 0 only with R2L_INVERT. The else keeps a value just turned into 2
    // from being turned back.
    if (l2r == 0 && rightToLeft) {
        if (state.alignment == 0) {
            state.alignment = 2;
            state.flags = (state.flags & ~TEXT_FONT_STATE::OVERFLOW_MASK) | TEXT_FONT_STATE::CUT_START;
        } else if (state.alignment == 2 && (GetDisplay() & R2L_INVERT) != 0) {
            state.alignment = 0;
        }
    }
}

void TEXT::SetTextWidthModel(int32_t width) {
    if (textWidthModel_ != nullptr) textWidthModel_->Set(width);
}

// A sprite not yet in the owner's sprite layer is added to it; one already there is only moved, so
// this can be called again on each placing. Without a sprite layer the position is still stored in
// the sprite.
void TEXT::AddSprite(LAYER_SPRITE* sprite, int32_t px, int32_t py, int32_t level) {
    SPRITE_LAYER* layer = GetOwnerLayer() != nullptr ? GetOwnerLayer()->GetSpriteLayer() : nullptr;
    if (sprite == nullptr) return;
    if (layer != nullptr && sprite->GetLayer() != layer) {
        layer->AddSprite(sprite, int16_t(px), int16_t(py), int16_t(level), 0, 0, 0);
    } else {
        sprite->SetPosition(int16_t(px), int16_t(py), int16_t(level));
    }
}

// Without withText the text sprite survives, which lets RebuildText leave a hidden element's text
// sprite in place.
void TEXT::DeleteRenderedSprites(bool withText) {
    // A sprite's destructor takes it out of its sprite layer.
    if (withText) textSprite_.reset();
    glowSprite_.reset();
    backgroundSprite_.reset();
}

// Needs both the text and the texture sprite; RenderText checks them first. A missing bitmap on
// either side leaves the text in its plain colours.
void TEXT::ApplyTexture() {
    KVBITMAP* textBitmap = textSprite_->GetBitmap();
    if (textBitmap == nullptr || textureSprite_->GetBitmap() == nullptr) return;
    // The alpha plane is read and written directly below, so the bitmap has to be uncompressed
    // first.
    if (textBitmap->IsCompressed()) textBitmap->Decompress();
    // The texture takes the glyphs' coverage: drawn over a copy whose
    // alpha is then cut back to the text's.
    const int32_t count = int32_t(textBitmap->GetPitch() > 0 ? textBitmap->GetPitch() : textBitmap->GetWidth()) *
                          textBitmap->GetHeight();
    uint8_t* alpha = textBitmap->GetAlphaPlane();
    if (alpha == nullptr || count <= 0) return;
    std::vector<uint8_t> coverage(alpha, alpha + count);
    std::fill(alpha, alpha + count, OPAQUE);
    textSprite_->BlendSprite(*textureSprite_, 0, 0, 1, nullptr);
    for (int32_t i = 0; i < count; ++i) alpha[i] = coverage[size_t(i)];
    textSprite_->Invalidate();
}

// Works on contentW and contentH, which RebuildText sets from w and h beforehand; -1 in contentW
// means an automatic width. An empty text ends with no sprites and a width model of 0.
void TEXT::RenderText() {
    DeleteRenderedSprites(true);
    if (textureSprite_ != nullptr && (GetState() & DROPPED) != 0) textureSprite_->LoadBitmap();
    if (text_.IsEmpty()) {
        SetTextWidthModel(0);
        return;
    }
    WSTRING text = ConvertFormatEscapes(text_);
    const bool rightToLeft = IsRightToLeftLanguage();
    TEXT_FONT_STATE state(rightToLeft);
    // The offset takes room whichever way it points: a contentW of 200 with alignOffset -5 and
    // paddings of 10 and 10 leaves 175. Only a positive offset also moves the text, further down.
    const int32_t available = contentW - std::abs(alignOffset) - paddingRight - paddingLeft;
    // A declared width that differs from the content width and is narrower than the room left
    // wins: contentW 200 with 20 of insets gives 180, but w 120 wraps at 120.
    int32_t wrap = (w != -1 && w != contentW && w < available) ? w : available;
    const ELEMENT_TEXT_OPTIONS* options = GetTextOptions();
    const bool firstSmall = options != nullptr && (options->flags & TEXT_FONT_STATE::FIRST_LINE_SMALL) != 0;
    PrepareLayout(state, text, wrap, firstSmall);

    state.MeasureText(text);
    state.penX = -state.leftExtent;
    state.penY = -state.topExtent;
    state.normalColour = GetEffectiveColor();
    state.highlightColour = SecondColourForPhase();
    state.boxHeight = state.totalHeight;
    const bool forced = HasForcedBaseline();
    if (forced) state.lineAdvance = forcedBaseline;
    if (contentH < 0) {
        // An automatic height takes the text height; the ink below the
        // last baseline still belongs to the sprite.
        contentH = int16_t(state.textHeight);
    } else if (contentH < state.topExtent + state.totalHeight) {
        state.boxHeight = contentH - state.topExtent;
    }

    // The marquee needs the whole line in the bitmap, so overflow cutting and the line limit are
    // lifted and the box grows to the widest line. Fit then cuts the result to w. Alignment 0 also
    // keeps the shift below from moving it.
    if (scroll_ != nullptr && w != -1 && wrap < state.widestLine) {
        state.flags &= ~TEXT_FONT_STATE::OVERFLOW_MASK;
        state.maxLineWidth = -1;
        state.boxWidth = state.widestLine;
        state.alignment = 0;
        textSprite_ = state.ResetAndApply(text, 0);
        if (textSprite_ != nullptr) scroll_->Fit(*textSprite_, w);
    } else {
        // The box is the widest line, capped by the wrap width and by w. With an automatic width,
        // wrap becomes the widest line too, leaving no spare room to align in.
        state.boxWidth = state.widestLine;
        if (contentW != -1 && wrap < state.boxWidth) state.boxWidth = wrap;
        if (contentW == -1) wrap = state.widestLine;
        if (w != -1 && w < state.boxWidth) state.boxWidth = w;
        const uint32_t flag = (textureSprite_ == nullptr && glowSize == 0) ? TEXT_FONT_STATE::COMPRESS : 0;
        textSprite_ = state.ResetAndApply(text, flag);
    }
    SetTextWidthModel(ToLogicalPixels(state.boxWidth));
    if (textSprite_ == nullptr) return;

    textX_ = textSprite_->GetX();
    textY_ = textSprite_->GetY();
    const bool mirrorPadding = (GetDisplay() & R2L_INVERT) != 0 && rightToLeft;
    if (contentW != -1) {
        if (alignOffset > 0) textX_ = int16_t(textX_ + alignOffset);
        textX_ = int16_t(textX_ + (mirrorPadding ? paddingRight : paddingLeft));
    }
    // Spare room goes by alignment: with wrap 180 and a box of 100, alignment 1 adds 40 and
    // alignment 2 adds 80. It uses the state's alignment, which PrepareLayout may have swapped,
    // not the element's own code.
    if (textSprite_->GetDrawnWidth() < contentW && wrap != state.boxWidth) {
        if (state.alignment == 1) textX_ = int16_t(textX_ + (wrap - state.boxWidth) / 2);
        if (state.alignment == 2) textX_ = int16_t(textX_ + wrap - state.boxWidth);
    }
    // A content height of 40 with a text height of 20 adds 10 for code 1 and 20 for code 2, on top
    // of valignOffset. A forced baseline skips all of this, as does an automatic height, which was
    // set to the text height above.
    if (state.textHeight < contentH && !forced) {
        textY_ = int16_t(textY_ + valignOffset);
        if (VerticalCode() == 1) textY_ = int16_t(textY_ + (contentH - state.textHeight) / 2);
        if (VerticalCode() == 2) textY_ = int16_t(textY_ + contentH - state.textHeight);
    }
    if (textureSprite_ != nullptr) ApplyTexture();
    if (state.lineCount > 1) textY_ = int16_t(textY_ + twoLineOffset);
    textSprite_->SetHue(hueShift);
    AddSprite(textSprite_.get(), textX_, textY_, z);
}

// Answers false only for a hidden element. The content size is set from w and h before rendering,
// because RenderText wraps and aligns by it; negative sizes are then replaced by what was drawn.
bool TEXT::RebuildText() {
    DeleteRenderedSprites(false);
    if (!IsVisible()) return false;
    if (text_.IsEmpty()) {
        textSprite_.reset();
        SetTextWidthModel(0);
        contentW = 0;
        contentH = 0;
    } else {
        contentW = w;
        contentH = h;
        RenderText();
        if (textSprite_ != nullptr) {
            if (h < 0) contentH = int16_t(textY_ + textSprite_->GetDrawnHeight());
            // With w at -1 RenderText adds no padding to textX_, so both paddings are counted
            // here.
            if (w < 0) contentW = int16_t(textX_ + textSprite_->GetDrawnWidth() + paddingLeft + paddingRight);
            UpdateDrawPosition();
        }
    }
    MakeGlow();
    if (HasColor3() && useColor3AsBackground && textSprite_ != nullptr) {
        auto bitmap = std::make_unique<KVBITMAP>();
        bitmap->CreateColor(int16_t(paddingLeft + paddingRight + textSprite_->GetDrawnWidth()),
                            textSprite_->GetDrawnHeight(), GetColor3());
        backgroundSprite_ = std::make_unique<LAYER_SPRITE>(true);
        backgroundSprite_->SetBitmap(bitmap.release(), false, true);
        backgroundSprite_->SetHue(hueShift);
        AddSprite(backgroundSprite_.get(), textX_ - paddingLeft, textY_, z);
    }
    if ((GetState() & DROPPED) != 0) COMMON::Rebuild();
    return true;
}

// The glow starts glowSize above and to the left of the text: size 3 with the text at 10, 5 puts
// it at 7, 2. With no text sprite there is no glow, so an empty text gets none.
void TEXT::MakeGlow() {
    if (glowSize == 0 || textSprite_ == nullptr) return;
    glowSprite_ = BuildTextGlow(*textSprite_, glowSize, glowType, GetGlowColor());
    if (glowSprite_ == nullptr) return;
    glowSprite_->SetHue(hueShift);
    AddSprite(glowSprite_.get(), textX_ - glowSize, textY_ - glowSize, z + GLOW_Z);
}

void TEXT::UpdateFocusHighlight() { RebuildText(); }

// --- Placing ---

void TEXT::SyncGraphicNode() {
    // Hiding keeps the sprites, so showing the element again needs no new rendering for them.
    if (!IsVisible()) {
        for (LAYER_SPRITE* sprite : {textSprite_.get(), glowSprite_.get(), backgroundSprite_.get()}) {
            if (sprite != nullptr) sprite->SetVisible(false);
        }
        COMMON::SyncGraphicNode();
        return;
    }
    if (textSprite_ != nullptr) {
        // A phase beyond the sprite's frames leaves the current frame showing.
        if (phase < textSprite_->GetFrameCount()) textSprite_->SetFrame(phase);
        ApplyScaleAndAlphaToNode(*textSprite_);
        if (!IsEnabled()) BuildElementBitmapNode(*this, *textSprite_);
    }
    const uint32_t level = GetInheritedAlpha();
    if (glowSprite_ != nullptr) {
        glowSprite_->SetVisible(true);
        if (glowAlpha != OPAQUE || level != OPAQUE) glowSprite_->SetFlags(LAYER_SPRITE::FLAG_TRANSLUCENT);
        // Both alphas run to 32, so a glow alpha of 16 under an inherited 16 gives 16 * 16 / 32 =
        // 8.
        glowSprite_->SetAlpha(uint8_t(glowAlpha * level / OPAQUE));
    }
    // Phases 1 and 4 move text, glow and background together by the clicked offset: textX_ 10,
    // drawX 100 and clickedDx 1 give 111.
    const bool pressed = phase == 1 || phase == 4;
    const int32_t baseX = textX_ + drawX + (pressed ? clickedDx : 0);
    const int32_t baseY = textY_ + drawY + (pressed ? clickedDy : 0);
    if (glowSprite_ != nullptr) AddSprite(glowSprite_.get(), baseX - glowSize, baseY - glowSize, z + GLOW_Z);
    if (backgroundSprite_ != nullptr) {
        const bool mirrorPadding = (GetDisplay() & R2L_INVERT) != 0 && IsRightToLeftLanguage();
        backgroundSprite_->SetVisible(true);
        AddSprite(backgroundSprite_.get(), baseX - (mirrorPadding ? paddingRight : paddingLeft), baseY, z);
    }
    if (textSprite_ != nullptr) {
        AddSprite(textSprite_.get(), baseX, baseY, z + TEXT_Z);
        textSprite_->SetVisible(true);
    }
    COMMON::SyncGraphicNode();
}

// --- Dropping and releasing ---

void TEXT::DropRenderedText() {
    // Only the texture's bitmap goes; its sprite stays so that RenderText can load it again while
    // DROPPED is set. ReleaseResources deletes the sprite itself.
    if (textureSprite_ != nullptr) textureSprite_->UnloadBitmap();
    DeleteRenderedSprites(true);
    COMMON::DropRendered();
}

void TEXT::DropRendered() { DropRenderedText(); }

void TEXT::ReleaseResources() {
    DeleteRenderedSprites(true);
    textureSprite_.reset();
    COMMON::ReleaseResources();
}

void TEXT::GetContentBox(int32_t box[4]) {
    if (textSprite_ == nullptr) {
        COMMON::GetContentBox(box);
        return;
    }
    box[0] = textSprite_->GetX();
    box[1] = textSprite_->GetY();
    box[2] = textSprite_->GetDrawnWidth();
    box[3] = textSprite_->GetDrawnHeight();
}

void TEXT::RegisterForAnimation() {
    COMMON::RegisterForAnimation();
    for (LAYER_SPRITE* sprite : {textSprite_.get(), glowSprite_.get(), backgroundSprite_.get()}) {
        if (sprite != nullptr) sprite->SetAttachedData(this);
    }
}

void TEXT::CollectGraphicNodes(PTRARRAY& nodes) {
    for (LAYER_SPRITE* sprite : {textSprite_.get(), glowSprite_.get(), backgroundSprite_.get(), textureSprite_.get()}) {
        if (sprite != nullptr) nodes.Add(sprite);
    }
    if (GetMainSprite() != nullptr) nodes.Add(GetMainSprite());
    if (GetFocusSprite() != nullptr) nodes.Add(GetFocusSprite());
}

// --- Measuring ---

void TEXT::Measure(int16_t result[5], int32_t availableW, int32_t availableH, int32_t preferredW,
                   int32_t preferredH) {
    // A preferred width counts when it is -1 (automatic) or not negative as a 16-bit value;
    // anything else becomes -0x8000, which stays negative through the steps below, so the width
    // comes from the text.
    const bool hasPreferredW = int16_t(preferredW) >= 0 || preferredW == -1;
    const int32_t preferred = hasPreferredW ? int16_t(preferredW) : -0x8000;
    const int32_t outer = (availableW < 0 || availableW >= preferred) ? preferred : availableW;
    const int32_t insets = std::abs(alignOffset) + paddingLeft + paddingRight;
    int32_t limit = outer - insets;
    // An automatic width still wraps at the room offered: 300 available with 20 of insets gives a
    // limit of 280.
    if (outer == -1 && availableW != -1) limit = availableW - insets;

    WSTRING text = ConvertFormatEscapes(text_);
    TEXT_FONT_STATE state(IsRightToLeftLanguage());
    if (limit == -1) {
        ConstructForElement(state, *this);
    } else {
        PrepareLayout(state, text, limit < 0 ? -1 : limit, false);
    }
    state.MeasureText(text);

    int32_t width = outer >= 0 ? outer : paddingLeft + paddingRight + state.widestLine;
    if (availableW >= 0 && width > availableW) width = availableW;
    // Without a preferred height the element is at least one font line high, whatever the text
    // measures.
    int32_t height = int16_t(preferredH) >= 0 ? int16_t(preferredH) : std::max(state.totalHeight, state.fontLineHeight);
    if (availableH >= 0 && height > availableH) height = availableH;
    // Follows RenderText's vertical placing: height 40 and text height 20 with no offset give a
    // baseline of 30 for code 1 and 40 for code 2.
    int32_t baseline = state.textHeight;
    if (height > state.textHeight && !HasForcedBaseline()) {
        baseline = state.textHeight + valignOffset;
        if (VerticalCode() == 1) baseline += (height - state.textHeight) / 2;
        if (VerticalCode() == 2) baseline += height - state.textHeight;
    }
    result[0] = int16_t(width);
    result[1] = int16_t(height);
    result[2] = int16_t(state.fontLineHeight);
    result[3] = int16_t(baseline);
    result[4] = int16_t(state.textHeight);
}

// --- The marquee ---

void TEXT::Animate(int32_t steps) {
    // Step changes the position, so it has to come last, after the checks for a marquee, a
    // declared width and an active state. The tick count is cut to 32 bits, which Step's wrap-safe
    // comparison allows.
    if (scroll_ != nullptr && w != -1 && scroll_->IsActive() && scroll_->Step(uint32_t(KernelTickCount64()))) {
        Invalidate();
    }
    COMMON::Animate(steps);
}
