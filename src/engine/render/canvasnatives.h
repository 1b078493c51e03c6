#pragma once

// The natives of script class Canvas.
class CanvasNatives
{
public:
	// Enters the Canvas natives into the native-function table; an index that
	// is already taken raises the table's error.
	static void RegisterFunctions();
};
