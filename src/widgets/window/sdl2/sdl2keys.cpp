/*
 * Translates SDL key events into the numbers the widgets use: a virtual key, a hardware scan code,
 * a control character and whether the key counts as a system key. The virtual key follows the
 * keyboard layout for letters and digits and the physical position for the rest, while the scan
 * code depends on position alone. ControlCharFromSDL works on a virtual key, so that one is found
 * first. The functions keep no state, and the three that return a number use 0 for "nothing".
 */
#include "widgets/window/sdl2/sdl2keys.h"
#include "widgets/core/inputkey.h"

namespace
{
	int Code(InputKey key)
	{
		return static_cast<int>(key);
	}

	// Keypad keys type digits with Num Lock on and move the caret without it.
	int KeypadKey(SDL_Scancode scancode, bool numLock)
	{
		switch (scancode)
		{
		case SDL_SCANCODE_KP_0: return Code(numLock ? InputKey::NumPad0 : InputKey::Insert);
		case SDL_SCANCODE_KP_1: return Code(numLock ? InputKey::NumPad1 : InputKey::End);
		case SDL_SCANCODE_KP_2: return Code(numLock ? InputKey::NumPad2 : InputKey::Down);
		case SDL_SCANCODE_KP_3: return Code(numLock ? InputKey::NumPad3 : InputKey::PageDown);
		case SDL_SCANCODE_KP_4: return Code(numLock ? InputKey::NumPad4 : InputKey::Left);
		case SDL_SCANCODE_KP_5: return Code(numLock ? InputKey::NumPad5 : InputKey::Clear);
		case SDL_SCANCODE_KP_6: return Code(numLock ? InputKey::NumPad6 : InputKey::Right);
		case SDL_SCANCODE_KP_7: return Code(numLock ? InputKey::NumPad7 : InputKey::Home);
		case SDL_SCANCODE_KP_8: return Code(numLock ? InputKey::NumPad8 : InputKey::Up);
		case SDL_SCANCODE_KP_9: return Code(numLock ? InputKey::NumPad9 : InputKey::PageUp);
		case SDL_SCANCODE_KP_PERIOD: return Code(numLock ? InputKey::NumPadPeriod : InputKey::Delete);
		// Not one of the keys that change with Num Lock; VirtualKeyFromSDL then goes on to
		// PositionalKey.
		default: return 0;
		}
	}

	// Finds the virtual key from where the key sits, whatever the layout prints on it. The range
	// tests add an offset to the first key of a run, so they need InputKey to number the letters,
	// the digits 1 to 9 and both groups of function keys without gaps, as SDL does. For example,
	// SDL_SCANCODE_C is 2 past SDL_SCANCODE_A and gives InputKey::A + 2. Returns 0 for a key
	// without a counterpart.
	int PositionalKey(SDL_Scancode scancode)
	{
		if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
			return Code(InputKey::A) + (scancode - SDL_SCANCODE_A);
		if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
			return Code(InputKey::_1) + (scancode - SDL_SCANCODE_1);
		if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
			return Code(InputKey::F1) + (scancode - SDL_SCANCODE_F1);
		// A range of its own, because SDL's scancode for F13 does not follow the one for F12.
		if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
			return Code(InputKey::F13) + (scancode - SDL_SCANCODE_F13);

		switch (scancode)
		{
		// SDL places 0 after 9, while VirtualKeyFromSDL counts up from InputKey::_0, so 0 cannot
		// join the range of 1 to 9 above.
		case SDL_SCANCODE_0: return Code(InputKey::_0);
		case SDL_SCANCODE_RETURN: return Code(InputKey::Enter);
		case SDL_SCANCODE_RETURN2: return Code(InputKey::Enter);
		// Keypad Enter is the same virtual key as the main one; only ScanCodeKeyFromSDL tells them
		// apart, with 0x9C against 0x1C.
		case SDL_SCANCODE_KP_ENTER: return Code(InputKey::Enter);
		case SDL_SCANCODE_ESCAPE: return Code(InputKey::Escape);
		case SDL_SCANCODE_BACKSPACE: return Code(InputKey::Backspace);
		case SDL_SCANCODE_TAB: return Code(InputKey::Tab);
		case SDL_SCANCODE_SPACE: return Code(InputKey::Space);
		case SDL_SCANCODE_MINUS: return Code(InputKey::Minus);
		case SDL_SCANCODE_EQUALS: return Code(InputKey::Equals);
		case SDL_SCANCODE_LEFTBRACKET: return Code(InputKey::LeftBracket);
		case SDL_SCANCODE_RIGHTBRACKET: return Code(InputKey::RightBracket);
		case SDL_SCANCODE_BACKSLASH: return Code(InputKey::Backslash);
		case SDL_SCANCODE_NONUSHASH: return Code(InputKey::Backslash);
		case SDL_SCANCODE_SEMICOLON: return Code(InputKey::Semicolon);
		case SDL_SCANCODE_APOSTROPHE: return Code(InputKey::SingleQuote);
		case SDL_SCANCODE_GRAVE: return Code(InputKey::Tilde);
		case SDL_SCANCODE_COMMA: return Code(InputKey::Comma);
		case SDL_SCANCODE_PERIOD: return Code(InputKey::Period);
		case SDL_SCANCODE_SLASH: return Code(InputKey::Slash);
		case SDL_SCANCODE_NONUSBACKSLASH: return Code(InputKey::Oem102);
		case SDL_SCANCODE_CAPSLOCK: return Code(InputKey::CapsLock);
		case SDL_SCANCODE_PRINTSCREEN: return Code(InputKey::PrintScrn);
		case SDL_SCANCODE_SCROLLLOCK: return Code(InputKey::ScrollLock);
		case SDL_SCANCODE_PAUSE: return Code(InputKey::Pause);
		case SDL_SCANCODE_INSERT: return Code(InputKey::Insert);
		case SDL_SCANCODE_HOME: return Code(InputKey::Home);
		case SDL_SCANCODE_PAGEUP: return Code(InputKey::PageUp);
		case SDL_SCANCODE_DELETE: return Code(InputKey::Delete);
		case SDL_SCANCODE_END: return Code(InputKey::End);
		case SDL_SCANCODE_PAGEDOWN: return Code(InputKey::PageDown);
		case SDL_SCANCODE_RIGHT: return Code(InputKey::Right);
		case SDL_SCANCODE_LEFT: return Code(InputKey::Left);
		case SDL_SCANCODE_DOWN: return Code(InputKey::Down);
		case SDL_SCANCODE_UP: return Code(InputKey::Up);
		case SDL_SCANCODE_NUMLOCKCLEAR: return Code(InputKey::NumLock);
		case SDL_SCANCODE_KP_DIVIDE: return Code(InputKey::GreySlash);
		case SDL_SCANCODE_KP_MULTIPLY: return Code(InputKey::GreyStar);
		case SDL_SCANCODE_KP_MINUS: return Code(InputKey::GreyMinus);
		case SDL_SCANCODE_KP_PLUS: return Code(InputKey::GreyPlus);
		case SDL_SCANCODE_KP_COMMA: return Code(InputKey::Separator);
		case SDL_SCANCODE_APPLICATION: return Code(InputKey::Apps);
		case SDL_SCANCODE_MENU: return Code(InputKey::Apps);
		case SDL_SCANCODE_HELP: return Code(InputKey::Help);
		case SDL_SCANCODE_SELECT: return Code(InputKey::Select);
		case SDL_SCANCODE_EXECUTE: return Code(InputKey::Execute);
		case SDL_SCANCODE_CANCEL: return Code(InputKey::Cancel);
		case SDL_SCANCODE_CLEAR: return Code(InputKey::Clear);
		case SDL_SCANCODE_SLEEP: return Code(InputKey::Sleep);
		// Left and right Ctrl, Shift and Alt each merge into one virtual key, unlike the two GUI
		// keys below. Code that needs the side has to look at the scan code.
		case SDL_SCANCODE_LCTRL: return Code(InputKey::Ctrl);
		case SDL_SCANCODE_RCTRL: return Code(InputKey::Ctrl);
		case SDL_SCANCODE_LSHIFT: return Code(InputKey::Shift);
		case SDL_SCANCODE_RSHIFT: return Code(InputKey::Shift);
		case SDL_SCANCODE_LALT: return Code(InputKey::Alt);
		case SDL_SCANCODE_RALT: return Code(InputKey::Alt);
		case SDL_SCANCODE_LGUI: return Code(InputKey::LWin);
		case SDL_SCANCODE_RGUI: return Code(InputKey::RWin);
		case SDL_SCANCODE_AC_BACK: return Code(InputKey::BrowserBack);
		case SDL_SCANCODE_AC_FORWARD: return Code(InputKey::BrowserForward);
		case SDL_SCANCODE_AC_REFRESH: return Code(InputKey::BrowserRefresh);
		case SDL_SCANCODE_AC_STOP: return Code(InputKey::BrowserStop);
		case SDL_SCANCODE_AC_SEARCH: return Code(InputKey::BrowserSearch);
		case SDL_SCANCODE_AC_BOOKMARKS: return Code(InputKey::BrowserFavorites);
		case SDL_SCANCODE_AC_HOME: return Code(InputKey::BrowserHome);
		case SDL_SCANCODE_MUTE: return Code(InputKey::VolumeMute);
		case SDL_SCANCODE_AUDIOMUTE: return Code(InputKey::VolumeMute);
		case SDL_SCANCODE_VOLUMEDOWN: return Code(InputKey::VolumeDown);
		case SDL_SCANCODE_VOLUMEUP: return Code(InputKey::VolumeUp);
		case SDL_SCANCODE_AUDIONEXT: return Code(InputKey::MediaNextTrack);
		case SDL_SCANCODE_AUDIOPREV: return Code(InputKey::MediaPrevTrack);
		case SDL_SCANCODE_AUDIOSTOP: return Code(InputKey::MediaStop);
		case SDL_SCANCODE_AUDIOPLAY: return Code(InputKey::MediaPlayPause);
		case SDL_SCANCODE_MAIL: return Code(InputKey::LaunchMail);
		case SDL_SCANCODE_MEDIASELECT: return Code(InputKey::LaunchMediaSelect);
		case SDL_SCANCODE_COMPUTER: return Code(InputKey::LaunchApp1);
		case SDL_SCANCODE_CALCULATOR: return Code(InputKey::LaunchApp2);
		default: return 0;
		}
	}
}

// Tries three sources in order: the layout's letter or digit, the keypad with its Num Lock state,
// then the position. On a French layout the key at SDL_SCANCODE_Q has the sym SDLK_a and so gives
// A, not Q. Returns 0 when none of them knows the key.
int VirtualKeyFromSDL(const SDL_Keysym& keysym)
{
	// Letters and digits as the layout places them.
	SDL_Keycode sym = keysym.sym;
	if (sym >= SDLK_a && sym <= SDLK_z)
		return Code(InputKey::A) + (sym - SDLK_a);
	// Keypad digits are kept out by scancode, so that a digit sym on one of them cannot skip the
	// Num Lock choice in KeypadKey. A top row key whose sym is no digit, such as '&' on a French
	// layout, falls through to PositionalKey and still gives its digit.
	if (sym >= SDLK_0 && sym <= SDLK_9 && !(keysym.scancode >= SDL_SCANCODE_KP_1 && keysym.scancode <= SDL_SCANCODE_KP_0))
		return Code(InputKey::_0) + (sym - SDLK_0);

	// Keypad keys outside KeypadKey's list, such as Enter and the operators, return 0 here and get
	// their key from PositionalKey.
	if (int key = KeypadKey(keysym.scancode, (keysym.mod & KMOD_NUM) != 0))
		return key;
	return PositionalKey(keysym.scancode);
}

// Gives the PC scan code (set 1) of the physical key in a single number. An extended key, which
// the hardware marks with a prefix, has 0x80 added instead: left Ctrl is 0x1D and right Ctrl 0x9D.
// Layout and Num Lock play no part. Returns 0 for a key that is not listed.
int ScanCodeKeyFromSDL(SDL_Scancode scancode)
{
	// Indexed by distance from A. The codes follow the keyboard's rows and not the alphabet, so
	// they cannot be computed as the digits and function keys below are.
	static const unsigned char letters[26] = {
		0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, // A to M
		0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C  // N to Z
	};
	if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
		return letters[scancode - SDL_SCANCODE_A];
	// Here 0 belongs to the range, as both SDL and the scan codes place it after 9: 1 gives 0x02
	// and 0 gives 0x0B.
	if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0)
		return 0x02 + (scancode - SDL_SCANCODE_1);
	// Stops at F10, which gives 0x44. The next code, 0x45, is Num Lock, so F11 and F12 have their
	// own cases in the switch.
	if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10)
		return 0x3B + (scancode - SDL_SCANCODE_F1);
	// F13 to F15 give 0x64 to 0x66; F16 and above end in the default and return 0.
	if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F15)
		return 0x64 + (scancode - SDL_SCANCODE_F13);

	switch (scancode)
	{
	case SDL_SCANCODE_ESCAPE: return 0x01;
	case SDL_SCANCODE_MINUS: return 0x0C;
	case SDL_SCANCODE_EQUALS: return 0x0D;
	case SDL_SCANCODE_BACKSPACE: return 0x0E;
	case SDL_SCANCODE_TAB: return 0x0F;
	case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
	case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
	case SDL_SCANCODE_RETURN: return 0x1C;
	case SDL_SCANCODE_LCTRL: return 0x1D;
	case SDL_SCANCODE_SEMICOLON: return 0x27;
	case SDL_SCANCODE_APOSTROPHE: return 0x28;
	case SDL_SCANCODE_GRAVE: return 0x29;
	case SDL_SCANCODE_LSHIFT: return 0x2A;
	case SDL_SCANCODE_BACKSLASH: return 0x2B;
	case SDL_SCANCODE_NONUSHASH: return 0x2B;
	case SDL_SCANCODE_COMMA: return 0x33;
	case SDL_SCANCODE_PERIOD: return 0x34;
	case SDL_SCANCODE_SLASH: return 0x35;
	case SDL_SCANCODE_RSHIFT: return 0x36;
	case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
	case SDL_SCANCODE_LALT: return 0x38;
	case SDL_SCANCODE_SPACE: return 0x39;
	case SDL_SCANCODE_CAPSLOCK: return 0x3A;
	// Num Lock and Pause differ only by the 0x80: 0x45 here, 0xC5 for Pause.
	case SDL_SCANCODE_NUMLOCKCLEAR: return 0x45;
	case SDL_SCANCODE_SCROLLLOCK: return 0x46;
	// The keypad digits share their low seven bits with the separate navigation keys: keypad 7 is
	// 0x47 and Home 0xC7, keypad 8 is 0x48 and Up 0xC8. Dropping the 0x80 would make the two
	// blocks the same.
	case SDL_SCANCODE_KP_7: return 0x47;
	case SDL_SCANCODE_KP_8: return 0x48;
	case SDL_SCANCODE_KP_9: return 0x49;
	case SDL_SCANCODE_KP_MINUS: return 0x4A;
	case SDL_SCANCODE_KP_4: return 0x4B;
	case SDL_SCANCODE_KP_5: return 0x4C;
	case SDL_SCANCODE_KP_6: return 0x4D;
	case SDL_SCANCODE_KP_PLUS: return 0x4E;
	case SDL_SCANCODE_KP_1: return 0x4F;
	case SDL_SCANCODE_KP_2: return 0x50;
	case SDL_SCANCODE_KP_3: return 0x51;
	case SDL_SCANCODE_KP_0: return 0x52;
	case SDL_SCANCODE_KP_PERIOD: return 0x53;
	case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
	case SDL_SCANCODE_F11: return 0x57;
	case SDL_SCANCODE_F12: return 0x58;
	case SDL_SCANCODE_KP_EQUALS: return 0x8D;
	// Extended keys.
	case SDL_SCANCODE_AUDIOPREV: return 0x90;
	case SDL_SCANCODE_AUDIONEXT: return 0x99;
	case SDL_SCANCODE_KP_ENTER: return 0x9C;
	case SDL_SCANCODE_RCTRL: return 0x9D;
	// SDL has two scancodes for mute; both give one code, as they give one virtual key in
	// PositionalKey.
	case SDL_SCANCODE_AUDIOMUTE: return 0xA0;
	case SDL_SCANCODE_MUTE: return 0xA0;
	case SDL_SCANCODE_CALCULATOR: return 0xA1;
	case SDL_SCANCODE_AUDIOPLAY: return 0xA2;
	case SDL_SCANCODE_AUDIOSTOP: return 0xA4;
	case SDL_SCANCODE_VOLUMEDOWN: return 0xAE;
	case SDL_SCANCODE_VOLUMEUP: return 0xB0;
	case SDL_SCANCODE_AC_HOME: return 0xB2;
	case SDL_SCANCODE_KP_DIVIDE: return 0xB5;
	case SDL_SCANCODE_PRINTSCREEN: return 0xB7;
	case SDL_SCANCODE_RALT: return 0xB8;
	case SDL_SCANCODE_PAUSE: return 0xC5;
	case SDL_SCANCODE_HOME: return 0xC7;
	case SDL_SCANCODE_UP: return 0xC8;
	case SDL_SCANCODE_PAGEUP: return 0xC9;
	case SDL_SCANCODE_LEFT: return 0xCB;
	case SDL_SCANCODE_RIGHT: return 0xCD;
	case SDL_SCANCODE_END: return 0xCF;
	case SDL_SCANCODE_DOWN: return 0xD0;
	case SDL_SCANCODE_PAGEDOWN: return 0xD1;
	case SDL_SCANCODE_INSERT: return 0xD2;
	case SDL_SCANCODE_DELETE: return 0xD3;
	case SDL_SCANCODE_LGUI: return 0xDB;
	case SDL_SCANCODE_RGUI: return 0xDC;
	case SDL_SCANCODE_APPLICATION: return 0xDD;
	case SDL_SCANCODE_AC_SEARCH: return 0xE5;
	case SDL_SCANCODE_AC_BOOKMARKS: return 0xE6;
	case SDL_SCANCODE_AC_REFRESH: return 0xE7;
	case SDL_SCANCODE_AC_STOP: return 0xE8;
	case SDL_SCANCODE_AC_FORWARD: return 0xE9;
	case SDL_SCANCODE_AC_BACK: return 0xEA;
	case SDL_SCANCODE_COMPUTER: return 0xEB;
	case SDL_SCANCODE_MAIL: return 0xEC;
	case SDL_SCANCODE_MEDIASELECT: return 0xED;
	default: return 0;
	}
}

// Gives the control character a key press types, or 0 for none. The virtualKey is an InputKey
// number as VirtualKeyFromSDL returns it, so Ctrl with a letter follows the layout.
int ControlCharFromSDL(const SDL_Keysym& keysym, int virtualKey)
{
	// Alt or AltGr with a key types what the layout gives it, if anything,
	// never a control character.
	if (keysym.mod & (KMOD_ALT | KMOD_MODE))
		return 0;
	bool ctrl = (keysym.mod & KMOD_CTRL) != 0;
	switch (static_cast<InputKey>(virtualKey))
	{
	// These four keys are settled before the test for Ctrl because they type a character without
	// it too. Ctrl changes Backspace from 0x08 to 0x7F and Enter from carriage return to line
	// feed, silences Tab and leaves Escape alone.
	case InputKey::Backspace: return ctrl ? 0x7F : 0x08;
	case InputKey::Tab: return ctrl ? 0 : 0x09;
	case InputKey::Enter: return ctrl ? 0x0A : 0x0D;
	case InputKey::Escape: return 0x1B;
	default: break;
	}
	if (!ctrl)
		return 0;
	// Ctrl+A gives 1 and Ctrl+Z gives 26. Some match a key of their own: Ctrl+M is 13, the same as
	// Enter.
	if (virtualKey >= Code(InputKey::A) && virtualKey <= Code(InputKey::Z))
		return virtualKey - Code(InputKey::A) + 1;
	// Continues after Ctrl+Z in ASCII order, with Ctrl+[ giving the same 0x1B as Escape.
	switch (static_cast<InputKey>(virtualKey))
	{
	case InputKey::LeftBracket: return 0x1B;
	case InputKey::Backslash: return 0x1C;
	case InputKey::RightBracket: return 0x1D;
	default: return 0;
	}
}

// True for a key pressed with Alt, for the Alt keys themselves and for F10, as long as Ctrl is not
// held.
bool IsSystemKey(const SDL_Keysym& keysym)
{
	// Ctrl is tested first and overrides the rest, so Ctrl+Alt combinations, which is how AltGr
	// can be reported, and Ctrl+F10 are ordinary keys.
	if (keysym.mod & KMOD_CTRL)
		return false;
	// The Alt keys are also matched by scancode, because the modifier is already cleared when the
	// last of them is released.
	return (keysym.mod & KMOD_ALT) != 0 || keysym.scancode == SDL_SCANCODE_LALT || keysym.scancode == SDL_SCANCODE_RALT || keysym.scancode == SDL_SCANCODE_F10;
}
