// TEXT: the element that shows a text. Its lines are laid out in a font
// (TEXT_FONT_STATE) and drawn into a text sprite of the owner layer's
// sprite layer, with alignment, paddings, colours, an optional glow, solid
// background and texture fill, and a marquee (SCROLL_STATE) for a text
// wider than its declared width. The base of the buttons, inputs and
// sliders. UNKNOWN_ELEMENT stands in for a tag that names no element type
// and shows an error text. Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "ui/elements/common.h"

#include <cstdint>
#include <memory>

class INT_VALUE_MODEL;
class I_FONT;
class TEXT_FONT_STATE;
template <class KIND>
class PROPERTY_TABLE;

// The marquee of one element: the window of a too-wide text moves by step
// pixels at most once every 100 ms.
struct SCROLL_STATE {
    // Mode byte.
    static constexpr uint8_t MODE_MASK = 0x07;
    static constexpr uint8_t BACK_AND_FORTH = 1;
    static constexpr uint8_t ENDLESS_LOOP = 2;
    static constexpr uint8_t MOVING_BACK = 0x38;
    static constexpr uint8_t ACTIVE = 0x40;
    static constexpr uint32_t STEP_INTERVAL_MS = 100;

    int16_t position = 0;
    int16_t space = 50;
    int32_t speed = 10;
    uint32_t lastStep = 0;
    uint8_t mode = 0;
    float step = 0.0f;

    bool IsActive() const { return (mode & ACTIVE) != 0; }
    // Cuts the sprite's bitmap to the visible width at the position (the
    // text repeats after the space in the endless loop) and works out the
    // step; false (inactive) when the sprite fits.
    bool Fit(LAYER_SPRITE& sprite, int32_t visibleWidth);
    // Moves the position by the step when more than 100 ms (wrap-safe
    // 32-bit ticks) passed since the last step; true when it moved.
    bool Step(uint32_t now);
};

// The form feeds of a text with a letter after them become one marker
// each: B 0x0C42, I/i 0x0C49, N/n 0x0C6E, U/u 0x0C75, b 0x0C62, and e
// 0x0C62 with a 0x0C6E put before the next line feed. A form feed with any
// other character after it becomes one U+000C; one at the end is kept.
WSTRING ConvertFormatEscapes(const WSTRING& text);

class TEXT : public COMMON {
public:
    // Text flags.
    static constexpr uint8_t GLOWTYPE_MASK = 0x3F;
    static constexpr uint8_t LINE_LIMIT_MASK = 0x7F;
    static constexpr uint8_t L2R_MASK = 0x3;
    static constexpr uint8_t BREAK_HARD = 1;
    static constexpr uint8_t BREAK_AUTO = 2;
    static constexpr uint8_t BREAK_BOTH = 3;
    // The text options' flag of FORCEBASELINE.
    static constexpr uint16_t FORCED_BASELINE = 0x400;
    static constexpr uint8_t DEFAULT_GLOW_ALPHA = 32;

    explicit TEXT(KVUI_LAYER* ownerLayer);
    ~TEXT() override;

    // "value", TEXT and textW; the others as COMMON.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // The text element's properties, then the text viewers'; the others
    // go to COMMON.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    static const PROPERTY_TABLE<TEXT>& Properties();
    // REDRAW; the others go to COMMON.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

    void Animate(int32_t steps) override;
    void GetContentBox(int32_t box[4]) override;
    // result: {width, height, line height, baseline, text height}.
    void Measure(int16_t result[5], int32_t availableW, int32_t availableH, int32_t preferredW,
                 int32_t preferredH) override;
    const char* GetClassName() override;
    void ReleaseResources() override;
    void DropRendered() override;
    // Renders the text again.
    void UpdateFocusHighlight() override;
    void SyncGraphicNode() override;
    // Records the element as the owner of its text, glow and background
    // sprites.
    void RegisterForAnimation() override;
    void CollectGraphicNodes(PTRARRAY& nodes) override;

    // Upper-cased with UPPER; a different text marks the element layout
    // dirty and dirty.
    virtual void SetText(const WSTRING& text);
    const WSTRING& GetText() const { return text_; }

    // Renders the text into the text sprite (the buttons render their
    // labels through it too).
    void RenderText();
    // Renders and sizes the element, with the glow and background.
    bool RebuildText();
    void DropRenderedText();

    // The text translated through the language dictionary.
    void SetTranslatedText(const char* text);
    // Stores the value; a change marks the element dirty.
    void SetShortIfChanged(int16_t& field, int32_t value);

    // The inherited colours: own, the style's, the owner layer's, else 0.
    uint16_t GetTextColor();
    uint16_t GetColor3();
    bool HasColor3();
    // GLOWCOLOR when given, else the chain of COLOR2.
    uint16_t GetGlowColor();
    void SetColor(uint16_t value);
    void SetColor2(uint16_t value);
    // A narrow attribute text translated, a wide one as it is; else empty
    // (answered false).
    bool GetAttributeText(uint32_t atom, WSTRING& out);

    // Rendered state (tests and the classes built on TEXT).
    LAYER_SPRITE* GetTextSprite() const { return textSprite_.get(); }
    LAYER_SPRITE* GetGlowSprite() const { return glowSprite_.get(); }
    LAYER_SPRITE* GetBackgroundSprite() const { return backgroundSprite_.get(); }
    SCROLL_STATE* GetScrollState() const { return scroll_.get(); }
    int16_t GetTextX() const { return textX_; }
    int16_t GetTextY() const { return textY_; }

    int16_t clickedDx = 0;
    int16_t clickedDy = 0;
    int16_t glowSize = 0;
    uint8_t glowAlpha = DEFAULT_GLOW_ALPHA;
    uint8_t glowType = 0;
    bool useColor3AsBackground = false;
    uint8_t l2r = 0;
    uint8_t lineLimit = 0;
    bool upper = false;
    uint8_t lineBreakMethod = BREAK_BOTH;
    bool noHighlightWhenPressed = false;
    int16_t alignOffset = 0;
    int16_t valignOffset = 0;
    int16_t twoLineOffset = 0;
    int16_t paddingLeft = 0;
    int16_t paddingRight = 0;
    int16_t forcedBaseline = 0;

protected:
    // Lets a subclass change the font the element's text is laid out and
    // drawn in (after the state was filled from the element).
    virtual void ChooseFont(TEXT_FONT_STATE& state) { (void)state; }
    // Fills the state from the element and lays the text copy out in lines
    // (rendering steps 3-7); the wrap width for the lines.
    void PrepareLayout(TEXT_FONT_STATE& state, WSTRING& text, int32_t wrapWidth, bool secondLineSize);
    // The glow sprite of the text sprite, when the glow size is not 0.
    void MakeGlow();
    // Deletes the text, glow and background sprites.
    void DeleteTextSprites() { DeleteRenderedSprites(true); }

private:
    void SetAlignment(uint32_t member, const VARIANT& value);
    void SetPadding(uint32_t member, const VARIANT& value);
    void SetForcedBaseline(const VARIANT& value);
    void SetLineBreakMethod(const VARIANT& value);
    void SetTexture(const VARIANT& value);
    bool HasForcedBaseline() const;
    // The horizontal alignment code.
    int32_t HorizontalCode() const;
    int32_t VerticalCode() const;
    // The second colour of this rendering.
    uint16_t SecondColourForPhase();
    void AddSprite(LAYER_SPRITE* sprite, int32_t x, int32_t y, int32_t level);
    void DeleteRenderedSprites(bool withText);
    void ApplyTexture();
    void SetTextWidthModel(int32_t width);

    std::unique_ptr<SCROLL_STATE> scroll_;
    WSTRING text_;
    std::unique_ptr<LAYER_SPRITE> textSprite_;
    std::unique_ptr<LAYER_SPRITE> glowSprite_;
    std::unique_ptr<LAYER_SPRITE> backgroundSprite_;
    std::unique_ptr<LAYER_SPRITE> textureSprite_;
    int16_t textX_ = 0;
    int16_t textY_ = 0;
    std::unique_ptr<INT_VALUE_MODEL> textWidthModel_;
};

// A tag that names no element type: a TEXT showing "Unknown object type:
// <tag>" that accepts every attribute and answers unknown methods with 0.
class UNKNOWN_ELEMENT : public TEXT {
public:
    // The tag's name as the text (widened byte by byte).
    UNKNOWN_ELEMENT(KVUI_LAYER* ownerLayer, const char* tagName);

    bool SetProperty(uint32_t member, const VARIANT& value) override;
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
};

// The creators of the element factory (ELEMENT_CREATOR): a new element in
// the layer with one reference, the caller's. The unknown element's type
// is the atom of the tag nothing makes.
DYNAMIC_OBJECT* CreateTextElement(KVUI_LAYER& layer, uint32_t type);
DYNAMIC_OBJECT* CreateUnknownElement(KVUI_LAYER& layer, uint32_t tagAtom);

// The font of that name from the font manager, or null.
I_FONT* GetFontByAtom(uint32_t atom);
// The owner layer's FONTSIZE, else the default font's size.
int32_t GetLayerDefaultFontSize(KVUI_LAYER* layer);
// The owner layer's style bits, else the default font's shifted into
// FONTITALIC 0x100 and FONTBOLD 0x200.
uint32_t GetLayerDefaultFontStyle(KVUI_LAYER* layer);
// Fills a text font state from the element: box and alignments, the
// inherited colours, size, aspect and font, its text options (or the
// defaults) with the style's or the layer's style bits.
void ConstructForElement(TEXT_FONT_STATE& state, COMMON& element);
