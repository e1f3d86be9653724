/*
 * Holds one file-local pointer, null at start, that SetElementScreen swaps and GetElementScreen
 * reads without ownership.
 */
#include "ui/elements/slots.h"

namespace {

ELEMENT_SCREEN* g_elementScreen = nullptr;

}  // namespace

ELEMENT_SCREEN* GetElementScreen() { return g_elementScreen; }

ELEMENT_SCREEN* SetElementScreen(ELEMENT_SCREEN* screen) {
    ELEMENT_SCREEN* previous = g_elementScreen;
    g_elementScreen = screen;
    return previous;
}
