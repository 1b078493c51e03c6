#pragma once

#include <SDL.h>

// How SDL's keys map onto the key codes of widget events.

// The Windows virtual-key code of a key, or 0 when it has none. Letters and
// digits follow the keyboard layout; every other key its position on a US
// keyboard. Both shift keys give Shift, both control keys Ctrl and both Alt
// keys Alt, as key events do on Windows.
int VirtualKeyFromSDL(const SDL_Keysym& keysym);

// The scan-code key of raw keyboard input: the set-1 make code, with 0x80
// added for extended (E0) keys; Pause is 0xC5. 0 when the key has none.
int ScanCodeKeyFromSDL(SDL_Scancode scancode);

// The control character a press types besides its text (Backspace 8, Tab 9,
// Enter 13, Escape 27, Ctrl with a letter 1 to 26, ...), or 0.
int ControlCharFromSDL(const SDL_Keysym& keysym, int virtualKey);

// A system key goes to the window manager, not to the widgets: Alt itself,
// F10, and any key while Alt is held without Ctrl.
bool IsSystemKey(const SDL_Keysym& keysym);
