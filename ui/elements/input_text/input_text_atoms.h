// The atoms of the text input's and the key button's names that are not
// found through INPUTTEXT's property table: the key button's three fixed
// ids and the input's methods. The input's properties are named by its
// table (INPUTTEXT::Properties()).
#pragma once

#include <cstdint>

constexpr uint32_t ATOM_KB_KEYBOARDELEMENT = 450;
constexpr uint32_t ATOM_KB_KEYBOARDELEMENTR2L = 452;
constexpr uint32_t ATOM_KB_KEYBOARDSPECELEMENT = 453;

// The methods that delete the character before the cursor and that
// hand the keyboard the input's panel.
uint32_t BackspaceMethodAtom();
uint32_t SyncKeyboardPanelMethodAtom();

// Enters the names into the atom table, so that a UI file read before the
// first INPUTTEXT is made keeps these attributes.
void EnterInputTextAtoms();
