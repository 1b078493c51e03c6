#pragma once

// The system cursor shapes a widget can show over itself.
enum class StandardCursor : int
{
	Arrow = 0,
	AppStarting = 1,
	Cross = 2,
	Hand = 3,
	IBeam = 4,
	No = 5,
	SizeAll = 6,
	SizeNESW = 7,
	SizeNS = 8,
	SizeNWSE = 9,
	SizeWE = 10,
	UpArrow = 11,
	Wait = 12
};
