/*
 * Maps a virtual key and the modifier states to the character it types, trying the control keys,
 * the letters, the keypad digits and then a table. It keeps no state between calls, so the caller
 * supplies the modifiers.
 */
#include "platform/keyboard_layout.h"

#include "platform/virtual_keys.h"

namespace platform {

namespace {

struct PUNCTUATION {
    uint32_t key;
    char16_t plain;
    char16_t shifted;
};

// Caps Lock does not affect these keys; where Shift changes nothing either, the same character
// stands twice.
const PUNCTUATION PUNCTUATION_KEYS[] = {
    {'0', u'0', u')'},           {'1', u'1', u'!'},          {'2', u'2', u'@'},         {'3', u'3', u'#'},
    {'4', u'4', u'$'},           {'5', u'5', u'%'},          {'6', u'6', u'^'},         {'7', u'7', u'&'},
    {'8', u'8', u'*'},           {'9', u'9', u'('},          {VK_SPACE, u' ', u' '},    {VK_OEM_1, u';', u':'},
    {VK_OEM_PLUS, u'=', u'+'},   {VK_OEM_COMMA, u',', u'<'}, {VK_OEM_MINUS, u'-', u'_'}, {VK_OEM_PERIOD, u'.', u'>'},
    {VK_OEM_2, u'/', u'?'},      {VK_OEM_3, u'`', u'~'},     {VK_OEM_4, u'[', u'{'},    {VK_OEM_5, u'\\', u'|'},
    {VK_OEM_6, u']', u'}'},      {VK_OEM_7, u'\'', u'"'},    {VK_MULTIPLY, u'*', u'*'}, {VK_ADD, u'+', u'+'},
    {VK_SUBTRACT, u'-', u'-'},   {VK_DECIMAL, u'.', u'.'},   {VK_DIVIDE, u'/', u'/'},
};

}  // namespace

char16_t CharacterForKey(uint32_t virtualKey, bool shift, bool capsLock, bool control) {
    switch (virtualKey) {
    case VK_RETURN: return 13;
    case VK_BACK: return 8;
    case VK_TAB: return control ? 0 : 9;
    case VK_ESCAPE: return 27;
    default: break;
    }
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        // Ctrl with 'C' gives 'C' - 'A' + 1 = 3, whatever Shift and Caps Lock say.
        if (control) return static_cast<char16_t>(virtualKey - 'A' + 1);
        // Shift and Caps Lock cancel each other: both on type a lower-case letter.
        const bool upper = shift != capsLock;
        return static_cast<char16_t>(upper ? virtualKey : virtualKey - 'A' + 'a');
    }
    // From here on no case needs to look at Ctrl.
    if (control) return 0;
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9) {
        return static_cast<char16_t>(u'0' + (virtualKey - VK_NUMPAD0));
    }
    for (const PUNCTUATION& p : PUNCTUATION_KEYS) {
        if (p.key == virtualKey) return shift ? p.shifted : p.plain;
    }
    return 0;
}

}  // namespace platform
