// The atoms of the text input's and the key button's properties and
// methods. The key button's three have fixed ids; the others are
// interned on first use.
#pragma once

#include <cstdint>

constexpr uint32_t ATOM_KB_KEYBOARDELEMENT = 450;
constexpr uint32_t ATOM_KB_KEYBOARDELEMENTR2L = 452;
constexpr uint32_t ATOM_KB_KEYBOARDSPECELEMENT = 453;

struct INPUTTEXT_ATOMS {
    uint32_t valueNoOnChange;
    uint32_t highlightedHeight;
    uint32_t title;
    uint32_t emptyTitle;
    uint32_t valueFontSize;
    uint32_t valueFont;
    uint32_t maxLength;
    uint32_t cursorSprite;
    uint32_t allowCursorClick;
    uint32_t allowScroll;
    uint32_t password;
    uint32_t passwordSmartphone;
    uint32_t cursorVisible;
    uint32_t validator;
    uint32_t specCharsExtention;
    uint32_t capitalize;
    uint32_t noSpace;
    uint32_t hint;
    uint32_t constraint;
    uint32_t minMaxValue;
    uint32_t hintHighlight;
    uint32_t isEmpty;
    uint32_t backspace;
    uint32_t syncKeyboardPanel;
};

const INPUTTEXT_ATOMS& InputTextAtoms();
// Enters the names into the atom table, so that a UI file read before the
// first INPUTTEXT is made keeps these attributes.
void EnterInputTextAtoms();
