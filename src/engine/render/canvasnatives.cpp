/*
 * Connects the script natives of the Canvas class to the renderer, turning script colours, styles
 * and optional arguments into what RenderSubsystem takes. The drawing natives share the state kept
 * on the canvas object: an origin, a cursor relative to it, the height of the current line, the
 * clip size, the font, the colour and the style. Tiles and text move that cursor, so the order of
 * script calls decides where things land, while clipped text and the measuring natives leave it
 * alone. RegisterFunctions binds each native to its name and number, and the running game's
 * version decides which ones exist.
 */
#include "render/canvasnatives.h"

#include "core/coords.h"
#include "core/logger.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "package/textures.h"
#include "render/renderclasses.h"
#include "render/renderdevice.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"
#include "vm/nativebinding.h"
#include "widgets/core/widget.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
	const char* const CanvasClass = "Canvas";

	// Looked up anew on each call and may be null, so a caller has to test the result before using
	// it.
	RenderSubsystem* CanvasRenderer() { return RenderHost::Get().Renderer(); }

	// A script colour as the renderer takes it: each byte over 255.
	vec4 CanvasColorOf(const Color& color)
	{
		return vec4(color.R / 255.0f, color.G / 255.0f, color.B / 255.0f, color.A / 255.0f);
	}

	// A float rounded to the nearest int, halves away from zero, held inside
	// the int range.
	int32_t CanvasRoundToInt(float value)
	{
		// The work is done in double because the largest int has no exact float value, so a range
		// check in float would compare against 2147483648 instead.
		double rounded = std::round(double(value));
		// The comparison is negated so that not-a-number, which fails every comparison, enters
		// this branch too and gives 0.
		if (!(rounded >= double(std::numeric_limits<int32_t>::min())))
			return std::isnan(rounded) ? 0 : std::numeric_limits<int32_t>::min();
		if (rounded > double(std::numeric_limits<int32_t>::max()))
			return std::numeric_limits<int32_t>::max();
		// By now the value is known to fit, which the cast needs: converting an out-of-range value
		// to int is undefined.
		return int32_t(rounded);
	}

	// The properties every text native may read, taken (and so checked
	// against the canvas's property block) before anything is drawn or moved.
	struct CanvasTextState
	{
		// Most members are references into the canvas object, so assigning to one, or passing it
		// on as an in-out argument, changes the script-visible property at once.
		explicit CanvasTextState(UCanvas* canvas)
			: OrgX(canvas->OrgX()), OrgY(canvas->OrgY()), CurX(canvas->CurX()), CurY(canvas->CurY()), ClipX(canvas->ClipX()), ClipY(canvas->ClipY()),
			  Font(canvas->Font()), DrawColor(canvas->DrawColor()), CurYL(canvas->CurYL()), Style(canvas->Style()), Center(canvas->bCenter()),
			  SpaceX(canvas->SpaceX()), SpaceY(canvas->SpaceY())
		{
		}

		float& OrgX;
		float& OrgY;
		float& CurX;
		float& CurY;
		float& ClipX;
		float& ClipY;
		UObject*& Font;
		Color& DrawColor;
		float& CurYL;
		uint8_t& Style;
		BitfieldBool Center;
		float& SpaceX;
		float& SpaceY;
	};

	// The properties of the tile natives, checked the same way; the clip size
	// only where the native clips.
	struct CanvasTileState
	{
		// With clipped false the two clip pointers stay null, so only a caller that passes true
		// may dereference them.
		CanvasTileState(UCanvas* canvas, bool clipped)
			: OrgX(canvas->OrgX()), OrgY(canvas->OrgY()), CurX(canvas->CurX()), CurY(canvas->CurY()), Z(canvas->Z()), Style(canvas->Style()),
			  DrawColor(canvas->DrawColor()), SpaceX(canvas->SpaceX()), SpaceY(canvas->SpaceY()), CurYL(canvas->CurYL()), NoSmooth(canvas->bNoSmooth()),
			  ClipX(clipped ? &canvas->ClipX() : nullptr), ClipY(clipped ? &canvas->ClipY() : nullptr)
		{
		}

		float& OrgX;
		float& OrgY;
		float& CurX;
		float& CurY;
		float& Z;
		uint8_t& Style;
		Color& DrawColor;
		float& SpaceX;
		float& SpaceY;
		float& CurYL;
		BitfieldBool NoSmooth;
		float* ClipX;
		float* ClipY;
	};

	// Draws text as one line cut to the clip area. The cursor is passed by value as an offset from
	// the origin, so unlike DrawText this leaves CurX and CurY where they were.
	void CanvasDrawTextClipped(UObject* self, const std::string& text, std::optional<bool> checkHotKey)
	{
		UCanvas* canvas = UObject::Cast<UCanvas>(self);
		float& orgX = canvas->OrgX();
		float& orgY = canvas->OrgY();
		float& curX = canvas->CurX();
		float& curY = canvas->CurY();
		float& clipX = canvas->ClipX();
		float& clipY = canvas->ClipY();
		UObject*& font = canvas->Font();
		Color& drawColor = canvas->DrawColor();
		uint8_t& style = canvas->Style();
		BitfieldBool center = canvas->bCenter();

		// Style 0 means invisible, and the return comes before the font is even cast.
		if (style == 0)
			return;
		UFont* textFont = UObject::Cast<UFont>(font);
		RenderSubsystem* renderer = CanvasRenderer();
		if (!renderer)
			return;
		// A local copy, because the renderer takes the colour by reference and sets its alpha to 1
		// for native fonts; DrawColor must not change with it.
		vec4 color = CanvasColorOf(drawColor);
		// The style's flags reach only a hot-key letter and its underscore; the renderer draws the
		// other glyphs with fixed flags of its own. A missing hot-key argument counts as false.
		renderer->DrawTextClipped(textFont, color, orgX, orgY, curX, curY, text, CanvasNatives::TextPolyFlags(style), checkHotKey.value_or(false), clipX, clipY, center);
	}

	void CanvasDrawTile(UObject* self, UObject* texture, float width, float height, float u, float v, float ul, float vl)
	{
		UCanvas* canvas = UObject::Cast<UCanvas>(self);
		CanvasTileState state(canvas, false);
		// An empty or negative size ends the call before the cursor moves, so such a tile adds no
		// spacing either.
		if (width <= 0.0f || height <= 0.0f)
			return;

		// Only the drawing depends on the style and the renderer. The cursor below advances
		// regardless, so a script's layout stays the same when its tiles are invisible.
		if (state.Style != 0)
		{
			UTexture* tileTexture = UObject::Cast<UTexture>(texture);
			if (RenderSubsystem* renderer = CanvasRenderer())
			{
				// The renderer's plain tile call takes one absolute position, so the origin is
				// added here. The clipped call takes origin and cursor apart, because its clip
				// rectangle starts at the origin.
				renderer->DrawTile(tileTexture, state.CurX + state.OrgX, state.CurY + state.OrgY, width, height, u, v, ul, vl, 1.0f, CanvasColorOf(state.DrawColor),
					vec4(0.0f), CanvasNatives::TilePolyFlags(state.Style, state.NoSmooth));
			}
		}

		// With CurX 10, width 32 and SpaceX 2 the cursor goes to 44. CurY stays, and CurYL keeps
		// the tallest item of the row so that a later line break can clear it.
		state.CurX = state.CurX + width + state.SpaceX;
		state.CurYL = std::max(state.CurYL, height + state.SpaceY);
	}

	void CanvasDrawTileClipped(UObject* self, UObject* texture, float width, float height, float u, float v, float ul, float vl)
	{
		UCanvas* canvas = UObject::Cast<UCanvas>(self);
		CanvasTileState state(canvas, true);
		if (width <= 0.0f || height <= 0.0f)
			return;

		const float clipX = *state.ClipX;
		const float clipY = *state.ClipY;
		if (state.Style != 0)
		{
			UTexture* tileTexture = UObject::Cast<UTexture>(texture);
			if (RenderSubsystem* renderer = CanvasRenderer())
			{
				renderer->DrawTileClipped(tileTexture, state.OrgX, state.OrgY, state.CurX, state.CurY, width, height, u, v, ul, vl, 1.0f, CanvasColorOf(state.DrawColor),
					vec4(0.0f), CanvasNatives::TilePolyFlags(state.Style, state.NoSmooth), clipX, clipY);
			}
		}

		// The cursor moves by the part of the tile inside the clip area.
		const float curX = state.CurX;
		const float curY = state.CurY;
		// Cursor and clip size are both relative to the origin, so OrgX plays no part. With clipX
		// 100, curX 90 and width 32, right is 100: the cursor moves by the 10 visible units, not
		// by 32.
		const float right = std::max(0.0f, std::min(clipX, curX + width));
		const float bottom = std::max(0.0f, std::min(clipY, curY + height));
		state.CurX = curX + (right - curX) + state.SpaceX;
		state.CurYL = std::max(state.CurYL, (bottom - curY) + state.SpaceY);
	}

	// The measure of the engines of version 219 and below: a part of the text,
	// in whole units.
	void CanvasStrLenPart(UObject* self, const std::string& text, int32_t count, int32_t start, int32_t& xl, int32_t& yl)
	{
		// The part is cut first and then measured by StrLen, so wrapping, spacing and the zero
		// result for style 0 apply here as well.
		std::string part = CanvasNatives::TextPart(text, count, start);
		float width = 0.0f;
		float height = 0.0f;
		CanvasNatives::StrLen(self, part, width, height);
		xl = CanvasRoundToInt(width);
		yl = CanvasRoundToInt(height);
	}

	// Measures the text as a single unwrapped line without extra spacing: the width is the sum of
	// the glyph widths, the height that of the tallest glyph. Unlike StrLen it ignores the clip
	// width and the style, so invisible text still has a size.
	void CanvasTextSize(UObject* self, const std::string& text, float& xl, float& yl)
	{
		UCanvas* canvas = UObject::Cast<UCanvas>(self);
		UObject*& font = canvas->Font();
		UFont* textFont = UObject::Cast<UFont>(font);
		RenderSubsystem* renderer = CanvasRenderer();
		if (!renderer)
		{
			// The out values are set even without a renderer, so the script does not go on with
			// whatever they held before.
			xl = 0.0f;
			yl = 0.0f;
			return;
		}
		std::pair<float, float> size = renderer->MeasureText(textFont, text, 0.0f, 0.0f);
		xl = size.first;
		yl = size.second;
	}

	// The renderer makes the actor visible for the drawing and leaves it hidden afterwards,
	// whatever its state was before. A missing clearZ keeps the depth buffer as it is.
	void CanvasDrawActor(UObject*, UObject* actor, bool wireFrame, std::optional<bool> clearZ)
	{
		UActor* drawn = UObject::Cast<UActor>(actor);
		if (RenderSubsystem* renderer = CanvasRenderer())
			renderer->DrawActor(drawn, wireFrame, clearZ.value_or(false));
	}

	// Despite their names, x and y are the width and height of the drawing area, and xb and yb its
	// left and top corner, as the renderer's parameter order shows. The values 64, 48, 10, 20 give
	// a 64 by 48 area at (10, 20), in canvas units.
	void CanvasDrawClippedActor(UObject*, UObject* actor, bool wireFrame, int32_t x, int32_t y, int32_t xb, int32_t yb, std::optional<bool> clearZ)
	{
		UActor* drawn = UObject::Cast<UActor>(actor);
		if (RenderSubsystem* renderer = CanvasRenderer())
			renderer->DrawClippedActor(drawn, wireFrame, x, y, xb, yb, clearZ.value_or(false));
	}

	// Portals are not drawn: the arguments are converted and left.
	void CanvasDrawPortal(UObject*, int32_t, int32_t, int32_t, int32_t, UObject*, const vec3&, const Rotator&, std::optional<int32_t>, std::optional<bool>)
	{
	}

	// The last argument asks the renderer to multiply both points by UIScale, so a script gives
	// them in canvas units. The 3D line has no such scaling.
	void CanvasDraw2DLine(UObject*, Color& color, vec3& start, vec3& end)
	{
		if (RenderSubsystem* renderer = CanvasRenderer())
			renderer->Draw2DLine(CanvasColorOf(color), 0, vec3(start), vec3(end), true);
	}

	void CanvasDraw3DLine(UObject*, Color& color, vec3& start, vec3& end)
	{
		if (RenderSubsystem* renderer = CanvasRenderer())
			renderer->Draw3DLine(CanvasColorOf(color), 0, vec3(start), vec3(end));
	}

	void CanvasWorldToScreen(UObject*, vec3&, float&, vec3& result)
	{
		LogUnimplemented("Canvas.WorldToScreen() [U227]");
		result = vec3(0.0f);
	}

	void CanvasScreenToWorld(UObject*, vec3&, vec3& result)
	{
		LogUnimplemented("Canvas.ScreenToWorld() [U227]");
		result = vec3(0.0f);
	}

	void CanvasDrawPathNetwork(UObject*, BitfieldBool&, std::optional<float>)
	{
		LogUnimplemented("Canvas.DrawPathNetwork() [U227]");
	}

	void CanvasDrawCircle(UObject*, Color&, int32_t, vec3&, float)
	{
		LogUnimplemented("Canvas.DrawCircle() [U227]");
	}

	void CanvasDrawBox(UObject*, Color&, int32_t, vec3&, vec3&)
	{
		LogUnimplemented("Canvas.DrawBox() [U227]");
	}

	// The camera's frame: the view rotation's three systems of the negated
	// angles, yaw first, at the view location.
	void CanvasGetCameraCoords(UObject*, Coords& result)
	{
		RenderHost& host = RenderHost::Get();
		const Rotator rotation = host.ViewRotation();
		const Coords roll = Coords::RollSystem(-Rotator::UnitsToRadians(rotation.Roll));
		const Coords pitch = Coords::PitchSystem(-Rotator::UnitsToRadians(rotation.Pitch));
		const Coords yaw = Coords::YawSystem(-Rotator::UnitsToRadians(rotation.Yaw));
		Coords camera = Coords::Transform(Coords::Transform(yaw, pitch), roll);
		// Set after the rotations are combined, so it replaces whatever origin the combination
		// produced.
		camera.Origin = host.ViewLocation();
		result = camera;
	}

	// Keeps three cases apart: a missing option stays missing, false becomes 0 and true becomes 1.
	std::optional<uint8_t> CanvasOptionByte(std::optional<bool> option)
	{
		return option ? std::optional<uint8_t>(uint8_t(*option ? 1 : 0)) : std::nullopt;
	}

	void CanvasSetTile3DOffsetPatch11(UObject*, bool enable, const std::optional<vec3>& offset, const std::optional<Rotator>& rotation, std::optional<bool> option1,
		std::optional<float> scale, std::optional<bool> option2)
	{
		if (RenderSubsystem* renderer = CanvasRenderer())
			renderer->SetTile3DOffset(enable, offset, rotation, CanvasOptionByte(option1), scale, CanvasOptionByte(option2));
	}

	// The form with one option fewer; it passes the last one on as missing, so both forms share
	// one path to the renderer.
	void CanvasSetTile3DOffset(UObject* self, bool enable, const std::optional<vec3>& offset, const std::optional<Rotator>& rotation, std::optional<bool> option1,
		std::optional<float> scale)
	{
		CanvasSetTile3DOffsetPatch11(self, enable, offset, rotation, option1, scale, std::nullopt);
	}

	void CanvasDrawRotatedTile(UObject*, UObject*&, float, float, float, float, float, float, float, float, float, std::optional<bool>, std::optional<int32_t>)
	{
		LogUnimplemented("Canvas.DrawRotatedTile() [U227]");
	}

	void CanvasPushClipPlane(UObject*, vec3&, float, std::optional<bool>, BitfieldBool&)
	{
		LogUnimplemented("Canvas.PushClipPlane() [U227]");
	}

	void CanvasPopClipPlane(UObject*)
	{
		LogUnimplemented("Canvas.PopClipPlane() [U227]");
	}

	void CanvasSetZTest(UObject*, uint8_t&, uint8_t& result)
	{
		LogUnimplemented("Canvas.SetZTest() [U227]");
		result = 5;
	}

	void CanvasPushCanvasScale(UObject*, float, std::optional<bool>)
	{
		LogUnimplemented("Canvas.PushCanvasScale() [U227]");
	}

	void CanvasPopCanvasScale(UObject*)
	{
		LogUnimplemented("Canvas.PopCanvasScale() [U227]");
	}

	void CanvasSetCustomLighting(UObject*, std::optional<bool>, const std::optional<vec3>&)
	{
		LogUnimplemented("Canvas.SetCustomLighting() [U227]");
	}

	void CanvasAddCustomLightSource(UObject*, vec3&, const std::optional<Rotator>&, std::optional<bool>)
	{
		LogUnimplemented("Canvas.AddCustomLightSource() [U227]");
	}

	void CanvasClearCustomLightSources(UObject*)
	{
		LogUnimplemented("Canvas.ClearCustomLightSources() [U227]");
	}

	void CanvasReset(UObject*)
	{
		LogUnimplemented("Canvas.Reset() [U227]");
	}

	void CanvasCreateFont(UObject*, uint8_t, int32_t, bool, bool, bool, bool, bool, UObject*& result)
	{
		LogUnimplemented("Canvas.CreateFont() [UT469]");
		result = nullptr;
	}

	// The game window's DPI scale (1 without a window) times 96, truncated.
	void CanvasGetDesktopDPI(UObject*, int32_t& result)
	{
		Widget* window = RenderHost::Get().GameWindowWidget();
		// A scale of 1.25 gives 120. The test that follows is negated so that not-a-number yields
		// 0 along with zero and negative values, and the upper bound keeps the int conversion
		// defined.
		const double dpi = (window ? window->GetDpiScale() : 1.0) * 96.0;
		if (!(dpi > 0.0))
			result = 0;
		else if (dpi >= double(std::numeric_limits<int32_t>::max()))
			result = std::numeric_limits<int32_t>::max();
		else
			result = int32_t(dpi);
	}
}

// Takes up to count bytes from start: "Hello" with count 3 and start 1 gives "ell". A negative
// count gives an empty string, and a count past the end stops at the end. A start equal to the
// length is allowed and gives an empty string, while one beyond it makes substr throw
// std::out_of_range, the same type as the check here.
std::string CanvasNatives::TextPart(const std::string& text, int32_t count, int32_t start)
{
	// A negative start is beyond any text too.
	if (start < 0)
		throw std::out_of_range("Canvas.StrLen: start " + std::to_string(start) + " is outside the text");
	return text.substr(size_t(start), size_t(std::max(count, 0)));
}

// Every visible style is masked and unsmoothed; styles 3 and 4 add their blending, and any style
// not listed is drawn as plain masked text. For a native font the renderer replaces these flags
// with alpha blending alone.
uint32_t CanvasNatives::TextPolyFlags(uint8_t style)
{
	switch (style)
	{
	case 0:
		return 0;
	case 3:
		return PolyFlags::NoSmooth | PolyFlags::Translucent | PolyFlags::Masked;
	case 4:
		return PolyFlags::NoSmooth | PolyFlags::Modulated | PolyFlags::Masked;
	default:
		return PolyFlags::NoSmooth | PolyFlags::Masked;
	}
}

// Visible tiles are all two-sided, and smoothing is the canvas's choice rather than fixed as it is
// for text. Style 0 returns 0 even when noSmooth is set.
uint32_t CanvasNatives::TilePolyFlags(uint8_t style, bool noSmooth)
{
	uint32_t flags = 0;
	switch (style)
	{
	case 0:
		return 0;
	// Style 2 forces masking. In the other styles a tile is still masked when its texture is,
	// because the renderer adds that bit itself.
	case 2:
		flags = PolyFlags::TwoSided | PolyFlags::Masked;
		break;
	case 3:
		flags = PolyFlags::TwoSided | PolyFlags::Translucent;
		break;
	case 4:
		flags = PolyFlags::TwoSided | PolyFlags::Modulated;
		break;
	default:
		flags = PolyFlags::TwoSided;
		break;
	}
	return noSmooth ? flags | PolyFlags::NoSmooth : flags;
}

void CanvasNatives::DrawText(UObject* self, const std::string& text, std::optional<bool> newLine)
{
	UCanvas* canvas = UObject::Cast<UCanvas>(self);
	CanvasTextState state(canvas);
	// A script that leaves the argument out gets a line break.
	const bool lineBreak = newLine.value_or(true);

	RenderSubsystem* renderer = state.Style != 0 ? CanvasRenderer() : nullptr;
	if (!renderer)
	{
		// Nothing is drawn; the script still expects the line to end.
		if (lineBreak)
		{
			// The order matters: CurY takes the line height before it is cleared. With CurY 20 and
			// CurYL 12 the next line starts at 32.
			state.CurX = 0.0f;
			state.CurY = state.CurY + state.CurYL;
			state.CurYL = 0.0f;
		}
		return;
	}

	UFont* font = UObject::Cast<UFont>(state.Font);
	vec4 color = CanvasColorOf(state.DrawColor);
	float width = 0.0f;
	// CurX, CurY and CurYL go in by reference, so the renderer's wrapping moves the canvas cursor
	// directly. ClipX is the width at which lines wrap; the text's width is not kept on the canvas
	// and is dropped here.
	renderer->DrawText(font, color, state.OrgX, state.OrgY, state.CurX, state.CurY, width, state.CurYL, lineBreak, text, TextPolyFlags(state.Style), state.Center,
		state.SpaceX, state.SpaceY, state.ClipX, false);
}

// Runs the same layout as DrawText in measuring mode, so the size includes wrapping at ClipX: xl
// is the widest line and yl the sum of the line heights. Words of 60 and 60 with a space of 5
// between them, at ClipX 100 and line height 12, break before the second word and give 65 by 24,
// as the space still fits on the first line.
void CanvasNatives::StrLen(UObject* self, const std::string& text, float& xl, float& yl)
{
	UCanvas* canvas = UObject::Cast<UCanvas>(self);
	float& orgX = canvas->OrgX();
	float& orgY = canvas->OrgY();
	float& clipX = canvas->ClipX();
	(void)canvas->ClipY();
	UObject*& font = canvas->Font();
	BitfieldBool center = canvas->bCenter();
	float& spaceX = canvas->SpaceX();
	float& spaceY = canvas->SpaceY();
	uint8_t& style = canvas->Style();

	// Invisible text measures as zero, matching DrawText, which draws nothing for style 0.
	RenderSubsystem* renderer = style != 0 ? CanvasRenderer() : nullptr;
	if (!renderer)
	{
		xl = 0.0f;
		yl = 0.0f;
		return;
	}

	UFont* textFont = UObject::Cast<UFont>(font);
	vec4 white(1.0f);
	// A cursor of its own, starting at zero, so measuring neither depends on the canvas cursor nor
	// moves it.
	float curX = 0.0f;
	float curY = 0.0f;
	float width = 0.0f;
	float lineHeight = 0.0f;
	// The line break must be false here: with true the renderer would reset width and lineHeight
	// to zero before returning, and the result would be lost. The flags can be 0 because measuring
	// draws nothing.
	renderer->DrawText(textFont, white, orgX, orgY, curX, curY, width, lineHeight, false, text, 0, center, spaceX, spaceY, clipX, true);
	xl = width;
	yl = lineHeight;
}

// Binds the natives for the running game, so RunningGame must already describe it. The number in
// each registering call's name is the count of the native's parameters after self, out values
// included, and has to change along with the signature.
void CanvasNatives::RegisterFunctions()
{
	const GameLaunchInfo& game = RunningGame();

	RegisterVMNativeFunc_7(CanvasClass, "DrawClippedActor", &CanvasDrawClippedActor, 471);
	RegisterVMNativeFunc_9(CanvasClass, "DrawPortal", &CanvasDrawPortal, 480);
	RegisterVMNativeFunc_2(CanvasClass, "DrawText", &CanvasNatives::DrawText, 465);
	RegisterVMNativeFunc_2(CanvasClass, "DrawTextClipped", &CanvasDrawTextClipped, 469);
	RegisterVMNativeFunc_7(CanvasClass, "DrawTile", &CanvasDrawTile, 466);
	RegisterVMNativeFunc_7(CanvasClass, "DrawTileClipped", &CanvasDrawTileClipped, 468);
	// Number 467 belongs to StrLen up to version 219 and to DrawActor after it, so the two sets
	// must stay exclusive. The older StrLen also has a different signature, with a part of the
	// text and whole-unit results.
	if (game.EngineVersion <= 219)
	{
		RegisterVMNativeFunc_5(CanvasClass, "StrLen", &CanvasStrLenPart, 467);
	}
	else
	{
		RegisterVMNativeFunc_3(CanvasClass, "DrawActor", &CanvasDrawActor, 467);
		RegisterVMNativeFunc_3(CanvasClass, "StrLen", &CanvasNatives::StrLen, 464);
	}
	RegisterVMNativeFunc_3(CanvasClass, "TextSize", &CanvasTextSize, 470);

	if (game.IsUnreal227())
	{
		RegisterVMNativeFunc_3(CanvasClass, "Draw2DLine", &CanvasDraw2DLine, 1750);
		RegisterVMNativeFunc_3(CanvasClass, "Draw3DLine", &CanvasDraw3DLine, 1751);
		RegisterVMNativeFunc_3(CanvasClass, "WorldToScreen", &CanvasWorldToScreen, 1752);
		RegisterVMNativeFunc_2(CanvasClass, "ScreenToWorld", &CanvasScreenToWorld, 1753);
		RegisterVMNativeFunc_2(CanvasClass, "DrawPathNetwork", &CanvasDrawPathNetwork, 1754);
		RegisterVMNativeFunc_4(CanvasClass, "DrawCircle", &CanvasDrawCircle, 1755);
		RegisterVMNativeFunc_4(CanvasClass, "DrawBox", &CanvasDrawBox, 1756);
		RegisterVMNativeFunc_1(CanvasClass, "GetCameraCoords", &CanvasGetCameraCoords, 1757);
		// Both forms use the same name and number, so exactly one may be registered, the one whose
		// parameter count fits the game's script declaration.
		if (game.IsUnreal227Patch11())
			RegisterVMNativeFunc_6(CanvasClass, "SetTile3DOffset", &CanvasSetTile3DOffsetPatch11, 1758);
		else
			RegisterVMNativeFunc_5(CanvasClass, "SetTile3DOffset", &CanvasSetTile3DOffset, 1758);
		RegisterVMNativeFunc_12(CanvasClass, "DrawRotatedTile", &CanvasDrawRotatedTile, 1747);
		RegisterVMNativeFunc_4(CanvasClass, "PushClipPlane", &CanvasPushClipPlane, 1748);
		RegisterVMNativeFunc_0(CanvasClass, "PopClipPlane", &CanvasPopClipPlane, 1749);
		RegisterVMNativeFunc_2(CanvasClass, "SetZTest", &CanvasSetZTest, 1759);
		RegisterVMNativeFunc_2(CanvasClass, "PushCanvasScale", &CanvasPushCanvasScale, 1762);
		RegisterVMNativeFunc_0(CanvasClass, "PopCanvasScale", &CanvasPopCanvasScale, 1763);
		RegisterVMNativeFunc_2(CanvasClass, "SetCustomLighting", &CanvasSetCustomLighting, 1774);
		RegisterVMNativeFunc_3(CanvasClass, "AddCustomLightSource", &CanvasAddCustomLightSource, 1775);
		RegisterVMNativeFunc_0(CanvasClass, "ClearCustomLightSources", &CanvasClearCustomLightSources, 1776);
		RegisterVMNativeFunc_0(CanvasClass, "Reset", &CanvasReset, 0);
	}

	if (game.IsUnrealTournament469())
	{
		RegisterVMNativeFunc_8(CanvasClass, "CreateFont", &CanvasCreateFont, 0);
		RegisterVMNativeFunc_1(CanvasClass, "GetDesktopDPI", &CanvasGetDesktopDPI, 0);
	}
}
