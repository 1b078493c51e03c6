#pragma once

#include <cstdint>
#include <optional>
#include <string>

class UObject;

// The natives of script class Canvas: they read the Canvas object's script
// properties, hand text, tiles, lines and actors to the engine's renderer
// (RenderHost::Get().Renderer(); without one nothing is drawn but the cursor
// still moves as the script expects) and keep the drawing cursor (CurX, CurY,
// CurYL). Main thread only, while a frame is drawn.
class CanvasNatives
{
public:
	// Enters the Canvas natives of the running game into the native-function
	// table; an index that is already taken raises the table's error.
	static void RegisterFunctions();

	// Draws the text at the cursor in the canvas's font, colour and style and
	// moves the cursor after it; with the newline flag (true when absent) the
	// cursor then goes to the start of the next line.
	static void DrawText(UObject* canvas, const std::string& text, std::optional<bool> newLine);
	// The width and height of the text laid out in the canvas's font and
	// clip width; (0, 0) with Style 0. The cursor stays where it is.
	static void StrLen(UObject* canvas, const std::string& text, float& xl, float& yl);

	// The part of the text that the measure of the engines of version 219 and
	// below takes: at most count characters (none for a negative count) from
	// character start. A start beyond the text raises std::out_of_range.
	static std::string TextPart(const std::string& text, int32_t count, int32_t start);

	// The poly flags of the canvas's Style for text and for tiles (Style 0
	// draws nothing and has none).
	static uint32_t TextPolyFlags(uint8_t style);
	static uint32_t TilePolyFlags(uint8_t style, bool noSmooth);
};
