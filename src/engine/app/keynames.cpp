/*
 * Supplies the fixed table that turns a key code into its name. LoadKeyBindings reads one ini
 * entry for each name and stores it under that name; InputEvent goes from code to name to binding
 * text the same way. The table is constant, so it needs no setup before use.
 */
#include "app/keynames.h"

// The position is the key code, so an entry can't be added, removed or moved without shifting the
// names after it. The ranges at the row ends help to check: "Escape" is the fourth in the row from
// 24, hence 27, the code the movie check uses; "MouseX" is the fifth from 224, hence 228. Names
// must stay distinct, as two codes with one name would share a binding. A missing entry at the end
// would become a null pointer, which can't be made into a string.
const char* const KeyNames[256] = {
	"None", "LeftMouse", "RightMouse", "Cancel", "MiddleMouse", "Unknown05", "Unknown06", "Unknown07", // 0-7
	"Backspace", "Tab", "Unknown0A", "Unknown0B", "Unknown0C", "Enter", "Unknown0E", "Unknown0F", // 8-15
	"Shift", "Ctrl", "Alt", "Pause", "CapsLock", "Unknown15", "Unknown16", "Unknown17", // 16-23
	"Unknown18", "Unknown19", "Unknown1A", "Escape", "Unknown1C", "Unknown1D", "Unknown1E", "Unknown1F", // 24-31
	"Space", "PageUp", "PageDown", "End", "Home", "Left", "Up", "Right", // 32-39
	"Down", "Select", "Print", "Execute", "PrintScrn", "Insert", "Delete", "Help", // 40-47
	"0", "1", "2", "3", "4", "5", "6", "7", // 48-55
	"8", "9", "Unknown3A", "Unknown3B", "Unknown3C", "Unknown3D", "Unknown3E", "Unknown3F", // 56-63
	"Unknown40", "A", "B", "C", "D", "E", "F", "G", // 64-71
	"H", "I", "J", "K", "L", "M", "N", "O", // 72-79
	"P", "Q", "R", "S", "T", "U", "V", "W", // 80-87
	"X", "Y", "Z", "Unknown5B", "Unknown5C", "Unknown5D", "Unknown5E", "Unknown5F", // 88-95
	"NumPad0", "NumPad1", "NumPad2", "NumPad3", "NumPad4", "NumPad5", "NumPad6", "NumPad7", // 96-103
	"NumPad8", "NumPad9", "GreyStar", "GreyPlus", "Separator", "GreyMinus", "NumPadPeriod", "GreySlash", // 104-111
	"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", // 112-119
	"F9", "F10", "F11", "F12", "F13", "F14", "F15", "F16", // 120-127
	"F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24", // 128-135
	"Unknown88", "Unknown89", "Unknown8A", "Unknown8B", "Unknown8C", "Unknown8D", "Unknown8E", "Unknown8F", // 136-143
	"NumLock", "ScrollLock", "Unknown92", "Unknown93", "Unknown94", "Unknown95", "Unknown96", "Unknown97", // 144-151
	"Unknown98", "Unknown99", "Unknown9A", "Unknown9B", "Unknown9C", "Unknown9D", "Unknown9E", "Unknown9F", // 152-159
	"LShift", "RShift", "LControl", "RControl", "UnknownA4", "UnknownA5", "UnknownA6", "UnknownA7", // 160-167
	"UnknownA8", "UnknownA9", "UnknownAA", "UnknownAB", "UnknownAC", "UnknownAD", "UnknownAE", "UnknownAF", // 168-175
	"UnknownB0", "UnknownB1", "UnknownB2", "UnknownB3", "UnknownB4", "UnknownB5", "UnknownB6", "UnknownB7", // 176-183
	"UnknownB8", "UnknownB9", "Semicolon", "Equals", "Comma", "Minus", "Period", "Slash", // 184-191
	"Tilde", "UnknownC1", "UnknownC2", "UnknownC3", "UnknownC4", "UnknownC5", "UnknownC6", "UnknownC7", // 192-199
	"Joy1", "Joy2", "Joy3", "Joy4", "Joy5", "Joy6", "Joy7", "Joy8", // 200-207
	"Joy9", "Joy10", "Joy11", "Joy12", "Joy13", "Joy14", "Joy15", "Joy16", // 208-215
	"UnknownD8", "UnknownD9", "UnknownDA", "LeftBracket", "Backslash", "RightBracket", "SingleQuote", "UnknownDF", // 216-223
	"JoyX", "JoyY", "JoyZ", "JoyR", "MouseX", "MouseY", "MouseZ", "MouseW", // 224-231
	"JoyU", "JoyV", "UnknownEA", "UnknownEB", "MouseWheelUp", "MouseWheelDown", "Unknown10E", "Unknown10F", // 232-239
	"JoyPovUp", "JoyPovDown", "JoyPovLeft", "JoyPovRight", "UnknownF4", "UnknownF5", "Attn", "CrSel", // 240-247
	"ExSel", "ErEof", "Play", "Zoom", "NoName", "PA1", "OEMClear", "", // 248-255
};
