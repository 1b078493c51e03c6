// The natives of script class Canvas without game data, called as the script
// machine calls them (the native's values, out parameters as values of their
// own) on a canvas whose properties lie in a small block of the test's own:
// which natives each game gets, the cursor the scripts rely on, the check of
// every property a native may read, the poly flags of each Style, the stubs
// and the answers taken from the engine (camera frame, desktop DPI).

#include "core/coords.h"
#include "core/gc.h"
#include "core/logger.h"
#include "core/runninggame.h"
#include "render/canvasnatives.h"
#include "render/renderclasses.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"
#include "widgets/core/widget.h"

#include "errorcapture.h"
#include "logcapture.h"
#include "memorybackend.h"
#include "recordingrenderdevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using EV = ExpressionValue;

namespace
{
	// Where the test's canvas keeps each property; the two bools share the
	// word at 48.
	struct CanvasSlot
	{
		const char* Name;
		PropertyOffset PropertyOffsets_Canvas::*Member;
		PropertyOffset Offset;
	};

	const CanvasSlot CanvasSlots[] = {
		{ "OrgX", &PropertyOffsets_Canvas::OrgX, { 0, 1 } },
		{ "OrgY", &PropertyOffsets_Canvas::OrgY, { 4, 1 } },
		{ "ClipX", &PropertyOffsets_Canvas::ClipX, { 8, 1 } },
		{ "ClipY", &PropertyOffsets_Canvas::ClipY, { 12, 1 } },
		{ "CurX", &PropertyOffsets_Canvas::CurX, { 16, 1 } },
		{ "CurY", &PropertyOffsets_Canvas::CurY, { 20, 1 } },
		{ "CurYL", &PropertyOffsets_Canvas::CurYL, { 24, 1 } },
		{ "SpaceX", &PropertyOffsets_Canvas::SpaceX, { 28, 1 } },
		{ "SpaceY", &PropertyOffsets_Canvas::SpaceY, { 32, 1 } },
		{ "Z", &PropertyOffsets_Canvas::Z, { 36, 1 } },
		{ "DrawColor", &PropertyOffsets_Canvas::DrawColor, { 40, 1 } },
		{ "Style", &PropertyOffsets_Canvas::Style, { 44, 1 } },
		{ "bCenter", &PropertyOffsets_Canvas::bCenter, { 48, 1 } },
		{ "bNoSmooth", &PropertyOffsets_Canvas::bNoSmooth, { 48, 2 } },
		{ "Font", &PropertyOffsets_Canvas::Font, { 56, 1 } },
	};
	constexpr uint64_t CanvasBlockSize = 64;

	// The engine as the natives see it: its renderer, game window and view.
	class CanvasNativesHost : public RenderHost
	{
	public:
		RenderSubsystem* Renderer() override { return renderer; }
		Widget* GameWindowWidget() override { return window; }
		vec3 ViewLocation() override { return location; }
		Rotator ViewRotation() override { return rotation; }

		RenderSubsystem* renderer = nullptr;
		Widget* window = nullptr;
		vec3 location = vec3(0.0f);
		Rotator rotation;
	};

	struct CanvasLaunch
	{
		const char* Label;
		const char* GameId;
		int32_t EngineVersion;
		int32_t MajorPatch;
		int32_t MinorPatch;
	};

	const CanvasLaunch CanvasLaunches[] = {
		{ "Unreal Tournament 469d", "UnrealTournament", 469, 469, 4 },
		{ "Unreal Tournament 469 on Linux", "ut-bin-x64", 469, 469, 3 },
		{ "Unreal Tournament 436", "UnrealTournament", 436, 436, 0 },
		{ "Unreal 226b", "Unreal", 226, 226, 2 },
		{ "Unreal 227i", "Unreal", 227, 227, 9 },
		{ "Unreal 227k", "Unreal", 227, 227, 11 },
		{ "another letter case of Unreal 227", "unreal", 227, 227, 11 },
		{ "Deus Ex", "DeusEx", 500, 1112, 0 },
		{ "Harry Potter 1", "HP", 500, 433, 0 },
		{ "Klingon Honor Guard (engine 219)", "Khg", 219, 219, 0 },
		{ "Nerf Arena Blast", "Nerf", 300, 300, 0 },
	};

	GameLaunchInfo CanvasLaunchOf(const CanvasLaunch& launch)
	{
		GameLaunchInfo info;
		info.GameExecutableName = launch.GameId;
		info.EngineVersion = launch.EngineVersion;
		info.MajorPatch = launch.MajorPatch;
		info.MinorPatch = launch.MinorPatch;
		return info;
	}

	struct CanvasRegistration
	{
		std::string ClassName;
		std::string FunctionName;
		int32_t Index = 0;
	};

	class CanvasNativesTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			savedOffsets = PropOffsets_Canvas;
			for (const CanvasSlot& slot : CanvasSlots)
				PropOffsets_Canvas.*slot.Member = slot.Offset;
			Canvas = GC::New<UCanvas>(NameString("NativesCanvas"), nullptr, ObjectFlags(0));
			Canvas->PropertyData.Data = std::calloc(1, CanvasBlockSize);
			Canvas->PropertyData.Size = CanvasBlockSize;

			NativeFunctions::ClearNativeTables();
			NativeFunctions::SetRegistrationObserver([this](const NameString& className, const NameString& funcName, int32_t index) {
				Registrations.push_back({ className.ToString(), funcName.ToString(), index });
			});
			RenderHost::Install(&Host);
			RegisterFor(CanvasLaunches[0]);
		}

		void TearDown() override
		{
			RenderHost::Install(nullptr);
			SetRunningGame(nullptr);
			NativeFunctions::SetRegistrationObserver({});
			NativeFunctions::ClearNativeTables();
			Canvas->PropertyData.FreeBuffer();
			PropOffsets_Canvas = savedOffsets;
		}

		// Runs the registrar with the launch as the running game.
		void RegisterFor(const CanvasLaunch& launch)
		{
			NativeFunctions::ClearNativeTables();
			Registrations.clear();
			Game = CanvasLaunchOf(launch);
			SetRunningGame(&Game);
			CanvasNatives::RegisterFunctions();
		}

		// The installed renderer over the recording device.
		void UseRenderer() { Host.renderer = &Renderer; }

		// Calls a Canvas native by index, or by name for index 0, as a script
		// call does: one value per declared parameter.
		void Call(int32_t index, const char* name, std::vector<EV>& values, UObject* self = nullptr)
		{
			const NativeFunc* body = index > 0 ? NativeFunctions::FindNative(index) : NativeFunctions::FindNative(NameString(name), NameString("Canvas"));
			ASSERT_TRUE(body && *body) << name;
			(*body)(self ? self : Canvas, values.data());
		}

		// The error text of the call, "(no error)" when none.
		std::string CallError(int32_t index, const char* name, std::vector<EV>& values, UObject* self = nullptr)
		{
			return qetest::ErrorMessage([&] { Call(index, name, values, self); });
		}

		// Raw reads and writes of the block, also for a property the binding lost.
		float& Float(uint64_t offset) { return *reinterpret_cast<float*>(static_cast<uint8_t*>(Canvas->PropertyData.Data) + offset); }
		float& CurX() { return Float(16); }
		float& CurY() { return Float(20); }
		float& CurYL() { return Float(24); }
		void SetStyle(uint8_t style) { static_cast<uint8_t*>(Canvas->PropertyData.Data)[44] = style; }

		// The cursor and the spacing the drawing natives read.
		void SetCursor(float curX, float curY, float curYL, float spaceX = 0.0f, float spaceY = 0.0f)
		{
			CurX() = curX;
			CurY() = curY;
			CurYL() = curYL;
			Float(28) = spaceX;
			Float(32) = spaceY;
		}

		UCanvas* Canvas = nullptr;
		CanvasNativesHost Host;
		qetest::RecordingRenderDevice Device;
		RenderSubsystem Renderer{ &Device };
		GameLaunchInfo Game;
		std::vector<CanvasRegistration> Registrations;

	private:
		PropertyOffsets_Canvas savedOffsets;
	};

	constexpr int32_t CanvasDrawTextIndex = 465;
	constexpr int32_t CanvasDrawTextClippedIndex = 469;
	constexpr int32_t CanvasDrawTileIndex = 466;
	constexpr int32_t CanvasDrawTileClippedIndex = 468;
	constexpr int32_t CanvasStrLenIndex = 464;
	constexpr int32_t CanvasOldStrLenIndex = 467;
	constexpr int32_t CanvasTextSizeIndex = 470;
	constexpr int32_t CanvasDrawActorIndex = 467;

	std::vector<EV> CanvasTileValues(float width, float height)
	{
		return { EV::FromObject(nullptr), EV::FromFloat(width), EV::FromFloat(height), EV::FromFloat(0.0f), EV::FromFloat(0.0f), EV::FromFloat(8.0f), EV::FromFloat(8.0f) };
	}
}

// Which natives each game gets: the common ones always, the two StrLen forms
// by engine version, Unreal 227's indexed ones only there (none of the
// indices 1747 to 1776 otherwise), the 469 by-name ones only in 469.
TEST_F(CanvasNativesTest, RegistrationFollowsTheGame)
{
	const std::set<int32_t> u227Indices = { 1747, 1748, 1749, 1750, 1751, 1752, 1753, 1754, 1755, 1756, 1757, 1758, 1759, 1762, 1763, 1774, 1775, 1776 };
	for (const CanvasLaunch& launch : CanvasLaunches)
	{
		SCOPED_TRACE(launch.Label);
		RegisterFor(launch);

		std::set<int32_t> indices;
		std::set<int32_t> in227Range;
		std::set<std::string> byName;
		for (const CanvasRegistration& r : Registrations)
		{
			EXPECT_EQ(r.ClassName, "Canvas") << r.FunctionName;
			indices.insert(r.Index);
			if (r.Index >= 1747 && r.Index <= 1776)
				in227Range.insert(r.Index);
			if (r.Index == 0)
				byName.insert(r.FunctionName);
		}

		for (int32_t index : { 471, 480, 465, 469, 466, 468, 467, 470 })
			EXPECT_TRUE(indices.count(index)) << index;

		const bool old = launch.EngineVersion <= 219;
		ASSERT_NE(NativeFunctions::FindThunk(CanvasOldStrLenIndex), nullptr);
		EXPECT_EQ(NativeFunctions::FindThunk(CanvasOldStrLenIndex)->ValueCount, old ? 5u : 3u);
		EXPECT_EQ(indices.count(CanvasStrLenIndex) != 0, !old);

		EXPECT_EQ(in227Range, Game.IsUnreal227() ? u227Indices : std::set<int32_t>{});
		std::set<std::string> expectedByName;
		if (Game.IsUnreal227())
			expectedByName.insert("Reset");
		if (Game.IsUnrealTournament469())
			expectedByName.insert({ "CreateFont", "GetDesktopDPI" });
		EXPECT_EQ(byName, expectedByName);

		if (Game.IsUnreal227())
		{
			EXPECT_EQ(NativeFunctions::FindThunk(1758)->ValueCount, Game.IsUnreal227Patch11() ? 6u : 5u);
		}
	}
}

// Style 0 draws no text; the newline flag (true when absent) still ends the
// line. Nothing reaches the device.
TEST_F(CanvasNativesTest, DrawTextWithStyleZeroOnlyEndsTheLine)
{
	UseRenderer();
	struct Case
	{
		const char* Label;
		EV Flag;
		float CurX, CurY, CurYL;
	};
	const Case cases[] = {
		{ "flag absent", EV(), 0.0f, 22.0f, 0.0f },
		{ "flag true", EV::FromBool(true), 0.0f, 22.0f, 0.0f },
		{ "flag false", EV::FromBool(false), 30.0f, 10.0f, 12.0f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Label);
		SetStyle(0);
		SetCursor(30.0f, 10.0f, 12.0f);
		std::vector<EV> values = { EV::FromString("Hello"), c.Flag };
		EXPECT_EQ(CallError(CanvasDrawTextIndex, "DrawText", values), "(no error)");
		EXPECT_EQ(CurX(), c.CurX);
		EXPECT_EQ(CurY(), c.CurY);
		EXPECT_EQ(CurYL(), c.CurYL);
	}
	// The engine's own text takes the same road.
	SetCursor(5.0f, 1.0f, 4.0f);
	CanvasNatives::DrawText(Canvas, "Engine text", std::nullopt);
	EXPECT_EQ(CurX(), 0.0f);
	EXPECT_EQ(CurY(), 5.0f);
	EXPECT_TRUE(Device.Log.empty()) << Device.Describe();
}

// Without a renderer (before the game window opens) text is not drawn, but a
// line still ends where the script asks it to.
TEST_F(CanvasNativesTest, DrawTextWithoutRendererEndsTheLine)
{
	SetStyle(1);
	SetCursor(30.0f, 10.0f, 12.0f);
	std::vector<EV> values = { EV::FromString("Hello"), EV() };
	EXPECT_EQ(CallError(CanvasDrawTextIndex, "DrawText", values), "(no error)");
	EXPECT_EQ(CurX(), 0.0f);
	EXPECT_EQ(CurY(), 22.0f);
	EXPECT_EQ(CurYL(), 0.0f);

	SetCursor(30.0f, 10.0f, 12.0f);
	std::vector<EV> clipped = { EV::FromString("Hello"), EV() };
	EXPECT_EQ(CallError(CanvasDrawTextClippedIndex, "DrawTextClipped", clipped), "(no error)");
	EXPECT_EQ(CurX(), 30.0f);
	EXPECT_EQ(CurY(), 10.0f);
}

// The tile cursor: nothing for an empty size; otherwise, drawn or not, CurX
// moves by the width and the spacing and CurYL takes the tallest tile.
TEST_F(CanvasNativesTest, DrawTileMovesTheCursorWhateverTheStyle)
{
	struct Case
	{
		const char* Label;
		uint8_t Style;
		bool WithRenderer;
		float Width, Height, CurX, CurYL, SpaceX, SpaceY;
		float ExpectedCurX, ExpectedCurYL;
	};
	const Case cases[] = {
		{ "zero width", 1, true, 0.0f, 8.0f, 10.0f, 3.0f, 2.0f, 1.0f, 10.0f, 3.0f },
		{ "negative height", 1, true, 16.0f, -1.0f, 10.0f, 3.0f, 2.0f, 1.0f, 10.0f, 3.0f },
		{ "style 0", 0, true, 16.0f, 8.0f, 10.0f, 3.0f, 2.0f, 1.0f, 28.0f, 9.0f },
		{ "style 1 without renderer", 1, false, 16.0f, 8.0f, 10.0f, 3.0f, 2.0f, 1.0f, 28.0f, 9.0f },
		{ "a taller line stays", 0, false, 16.0f, 8.0f, 10.0f, 20.0f, 2.0f, 1.0f, 28.0f, 20.0f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Label);
		Host.renderer = c.WithRenderer ? &Renderer : nullptr;
		Device.Clear();
		SetStyle(c.Style);
		SetCursor(c.CurX, 7.0f, c.CurYL, c.SpaceX, c.SpaceY);
		std::vector<EV> values = CanvasTileValues(c.Width, c.Height);
		EXPECT_EQ(CallError(CanvasDrawTileIndex, "DrawTile", values), "(no error)");
		EXPECT_EQ(CurX(), c.ExpectedCurX);
		EXPECT_EQ(CurY(), 7.0f);
		EXPECT_EQ(CurYL(), c.ExpectedCurYL);
		if (c.Style == 0)
		{
			EXPECT_TRUE(Device.Log.empty()) << Device.Describe();
		}
	}
}

// The clipped tile moves the cursor by its part inside the clip area.
TEST_F(CanvasNativesTest, DrawTileClippedMovesTheCursorByTheClippedSize)
{
	struct Case
	{
		const char* Label;
		float Width, Height, CurX, CurY, CurYL, SpaceX, SpaceY;
		float ExpectedCurX, ExpectedCurYL;
	};
	const Case cases[] = {
		{ "cut at ClipX", 20.0f, 10.0f, 90.0f, 0.0f, 0.0f, 0.0f, 0.0f, 100.0f, 10.0f },
		{ "cut at ClipY", 10.0f, 50.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f, 20.0f },
		{ "inside, with spacing", 20.0f, 10.0f, 10.0f, 5.0f, 3.0f, 2.0f, 1.0f, 32.0f, 11.0f },
		{ "left of the area", 20.0f, 10.0f, -30.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f },
		{ "zero height", 20.0f, 0.0f, 10.0f, 0.0f, 3.0f, 0.0f, 0.0f, 10.0f, 3.0f },
	};
	UseRenderer();
	SetStyle(0);
	Float(8) = 100.0f;
	Float(12) = 20.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Label);
		SetCursor(c.CurX, c.CurY, c.CurYL, c.SpaceX, c.SpaceY);
		std::vector<EV> values = CanvasTileValues(c.Width, c.Height);
		EXPECT_EQ(CallError(CanvasDrawTileClippedIndex, "DrawTileClipped", values), "(no error)");
		EXPECT_EQ(CurX(), c.ExpectedCurX);
		EXPECT_EQ(CurY(), c.CurY);
		EXPECT_EQ(CurYL(), c.ExpectedCurYL);
	}
	EXPECT_TRUE(Device.Log.empty()) << Device.Describe();
}

// The poly flags of each Style for text and for tiles.
TEST_F(CanvasNativesTest, PolyFlagsByStyle)
{
	struct Case
	{
		uint8_t Style;
		uint32_t Text;
		uint32_t Tile;
		uint32_t NoSmoothTile;
	};
	const Case cases[] = {
		{ 0, 0, 0, 0 },
		{ 1, 0x802, 0x100, 0x900 },
		{ 2, 0x802, 0x102, 0x902 },
		{ 3, 0x806, 0x104, 0x904 },
		{ 4, 0x842, 0x140, 0x940 },
		{ 5, 0x802, 0x100, 0x900 },
		{ 255, 0x802, 0x100, 0x900 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(int(c.Style));
		EXPECT_EQ(CanvasNatives::TextPolyFlags(c.Style), c.Text);
		EXPECT_EQ(CanvasNatives::TilePolyFlags(c.Style, false), c.Tile);
		EXPECT_EQ(CanvasNatives::TilePolyFlags(c.Style, true), c.NoSmoothTile);
	}
}

// A property that the running game's Canvas lacks stops every native that may
// read it before it draws or moves anything, also on a path that would not
// read it (Style 0 here); properties a native does not read may be missing.
TEST_F(CanvasNativesTest, EveryPropertyANativeMayReadIsChecked)
{
	struct Native
	{
		const char* Name;
		int32_t Index;
		std::set<std::string> Reads;
		std::vector<EV> (*Values)();
	};
	const Native natives[] = {
		{ "DrawText", CanvasDrawTextIndex, { "OrgX", "OrgY", "CurX", "CurY", "ClipX", "ClipY", "Font", "DrawColor", "CurYL", "Style", "bCenter", "SpaceX", "SpaceY" },
			[] { return std::vector<EV>{ EV::FromString("Hi"), EV() }; } },
		{ "DrawTextClipped", CanvasDrawTextClippedIndex, { "OrgX", "OrgY", "CurX", "CurY", "ClipX", "ClipY", "Font", "DrawColor", "Style", "bCenter" },
			[] { return std::vector<EV>{ EV::FromString("Hi"), EV() }; } },
		{ "DrawTile", CanvasDrawTileIndex, { "OrgX", "OrgY", "CurX", "CurY", "Z", "Style", "DrawColor", "SpaceX", "SpaceY", "CurYL", "bNoSmooth" },
			[] { return CanvasTileValues(16.0f, 8.0f); } },
		{ "DrawTileClipped", CanvasDrawTileClippedIndex, { "OrgX", "OrgY", "CurX", "CurY", "Z", "Style", "DrawColor", "SpaceX", "SpaceY", "CurYL", "bNoSmooth", "ClipX", "ClipY" },
			[] { return CanvasTileValues(16.0f, 8.0f); } },
		{ "StrLen", CanvasStrLenIndex, { "OrgX", "OrgY", "ClipX", "ClipY", "Font", "bCenter", "SpaceX", "SpaceY", "Style" },
			[] { return std::vector<EV>{ EV::FromString("Hi"), EV::FromFloat(5.0f), EV::FromFloat(6.0f) }; } },
		{ "TextSize", CanvasTextSizeIndex, { "Font" }, [] { return std::vector<EV>{ EV::FromString("Hi"), EV::FromFloat(5.0f), EV::FromFloat(6.0f) }; } },
	};
	int checked = 0;
	for (const Native& native : natives)
	{
		for (const CanvasSlot& slot : CanvasSlots)
		{
			SCOPED_TRACE(std::string(native.Name) + " without " + slot.Name);
			SetStyle(0);
			Float(8) = 100.0f;
			Float(12) = 100.0f;
			SetCursor(30.0f, 10.0f, 12.0f, 1.0f, 1.0f);
			PropOffsets_Canvas.*slot.Member = PropertyOffset();
			std::vector<EV> values = native.Values();
			std::string error = CallError(native.Index, native.Name, values);
			PropOffsets_Canvas.*slot.Member = slot.Offset;

			if (native.Reads.count(slot.Name))
			{
				checked++;
				EXPECT_EQ(error, "Property offset out of bounds!");
				EXPECT_EQ(CurX(), 30.0f);
				EXPECT_EQ(CurY(), 10.0f);
				EXPECT_EQ(CurYL(), 12.0f);
				if (values.size() == 3)
				{
					EXPECT_EQ(values[1].ToFloat(), 5.0f);
					EXPECT_EQ(values[2].ToFloat(), 6.0f);
				}
			}
			else
			{
				EXPECT_EQ(error, "(no error)");
			}
		}
	}
	EXPECT_EQ(checked, 13 + 10 + 11 + 13 + 9 + 1);
}

// StrLen with Style 0 answers (0, 0) without measuring; TextSize does not
// consult Style at all.
TEST_F(CanvasNativesTest, MeasuringNatives)
{
	UseRenderer();
	SetStyle(0);
	SetCursor(30.0f, 10.0f, 12.0f);
	std::vector<EV> strLen = { EV::FromString("Hello"), EV::FromFloat(5.0f), EV::FromFloat(6.0f) };
	EXPECT_EQ(CallError(CanvasStrLenIndex, "StrLen", strLen), "(no error)");
	EXPECT_EQ(strLen[1].ToFloat(), 0.0f);
	EXPECT_EQ(strLen[2].ToFloat(), 0.0f);
	EXPECT_EQ(CurX(), 30.0f);
	EXPECT_EQ(CurY(), 10.0f);
	EXPECT_EQ(CurYL(), 12.0f);

	// The results are written through the caller's variables: a value of
	// another type is refused before the native runs.
	std::vector<EV> mismatched = { EV::FromString("Hello"), EV::FromInt(5), EV::FromFloat(6.0f) };
	EXPECT_EQ(CallError(CanvasStrLenIndex, "StrLen", mismatched), "Accessed mismatched value type");

	EXPECT_TRUE(Device.Log.empty()) << Device.Describe();

	Host.renderer = nullptr;
	PropOffsets_Canvas.Style = PropertyOffset();
	std::vector<EV> textSize = { EV::FromString("Hello"), EV::FromFloat(5.0f), EV::FromFloat(6.0f) };
	EXPECT_EQ(CallError(CanvasTextSizeIndex, "TextSize", textSize), "(no error)");
	EXPECT_EQ(textSize[1].ToFloat(), 0.0f);
	EXPECT_EQ(textSize[2].ToFloat(), 0.0f);
}

// The measure of the engines of version 219 and below takes a part of the
// text; a start beyond the text raises an error the script call reports.
TEST_F(CanvasNativesTest, OldStrLenMeasuresAPartOfTheText)
{
	struct Case
	{
		int32_t Count, Start;
		const char* Part;
	};
	const Case cases[] = {
		{ 3, 2, "cde" },
		{ 10, 4, "ef" },
		{ 3, 6, "" },
		{ 0, 1, "" },
		{ -1, 0, "" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.Count) + " from " + std::to_string(c.Start));
		EXPECT_EQ(CanvasNatives::TextPart("abcdef", c.Count, c.Start), c.Part);
	}
	EXPECT_THROW(CanvasNatives::TextPart("abcdef", 3, 7), std::out_of_range);
	EXPECT_THROW(CanvasNatives::TextPart("abcdef", 3, -1), std::out_of_range);

	RegisterFor(CanvasLaunches[9]);
	ASSERT_LE(Game.EngineVersion, 219);
	SetStyle(1);
	std::vector<EV> part = { EV::FromString("abcdef"), EV::FromInt(3), EV::FromInt(2), EV::FromInt(7), EV::FromInt(8) };
	EXPECT_EQ(CallError(CanvasOldStrLenIndex, "StrLen", part), "(no error)");
	EXPECT_EQ(part[3].ToInt(), 0);
	EXPECT_EQ(part[4].ToInt(), 0);

	std::vector<EV> beyond = { EV::FromString("abcdef"), EV::FromInt(3), EV::FromInt(10), EV::FromInt(7), EV::FromInt(8) };
	EXPECT_NE(CallError(CanvasOldStrLenIndex, "StrLen", beyond), "(no error)");
	EXPECT_EQ(beyond[3].ToInt(), 7);
}

// A Canvas native called on another object, and an actor argument that is no
// actor, raise the cast errors; a None actor is passed on.
TEST_F(CanvasNativesTest, CastsOfTheCanvasAndTheActor)
{
	UseRenderer();
	UTexture* texture = GC::New<UTexture>(NameString("NotACanvas"), nullptr, ObjectFlags(0));
	std::vector<EV> text = { EV::FromString("Hi"), EV() };
	std::string error = CallError(CanvasDrawTextIndex, "DrawText", text, texture);
	EXPECT_TRUE(error.starts_with("Could not cast object NotACanvas")) << error;
	EXPECT_TRUE(error.ends_with("to class UCanvas")) << error;

	std::vector<EV> notAnActor = { EV::FromObject(texture), EV::FromBool(false), EV() };
	error = CallError(CanvasDrawActorIndex, "DrawActor", notAnActor);
	EXPECT_TRUE(error.starts_with("Could not cast object NotACanvas")) << error;
	EXPECT_TRUE(error.ends_with("to class UActor")) << error;

	std::vector<EV> none = { EV::FromObject(nullptr), EV::FromBool(false), EV() };
	EXPECT_EQ(CallError(CanvasDrawActorIndex, "DrawActor", none), "(no error)");
	std::vector<EV> clipped = { EV::FromObject(nullptr), EV::FromBool(false), EV::FromInt(0), EV::FromInt(0), EV::FromInt(64), EV::FromInt(64), EV() };
	EXPECT_EQ(CallError(471, "DrawClippedActor", clipped), "(no error)");
}

// The stubs report themselves once and set their last argument; their
// by-reference arguments must still hold values of their type.
TEST_F(CanvasNativesTest, StubsOfUnreal227)
{
	RegisterFor(CanvasLaunches[5]);
	ASSERT_TRUE(Game.IsUnreal227Patch11());
	for (const char* text : { "Canvas.Reset() [U227]", "Canvas.SetZTest() [U227]", "Canvas.WorldToScreen() [U227]" })
		Logger::Instance().ReportedUnimplemented.erase(text);

	std::vector<EV> reset;
	std::vector<std::string> first = qetest::LoggedDuring([&] { Call(0, "Reset", reset); });
	std::vector<std::string> second = qetest::LoggedDuring([&] { Call(0, "Reset", reset); });
	EXPECT_EQ(first, std::vector<std::string>{ "Unimplemented: Canvas.Reset() [U227]" });
	EXPECT_TRUE(second.empty());

	std::vector<EV> zTest = { EV::FromByte(1), EV::FromInt(2) };
	std::vector<std::string> refused = qetest::LoggedDuring([&] { EXPECT_EQ(CallError(1759, "SetZTest", zTest), "Accessed mismatched value type"); });
	EXPECT_TRUE(refused.empty());
	EXPECT_EQ(zTest[1].ToInt(), 2);
	zTest = { EV::FromByte(1), EV::FromByte(2) };
	EXPECT_EQ(CallError(1759, "SetZTest", zTest), "(no error)");
	EXPECT_EQ(zTest[1].ToByte(), 5);

	std::vector<EV> toScreen = { EV::FromVector(vec3(1.0f, 2.0f, 3.0f)), EV::FromFloat(1.0f), EV::FromVector(vec3(4.0f, 5.0f, 6.0f)) };
	EXPECT_EQ(CallError(1752, "WorldToScreen", toScreen), "(no error)");
	EXPECT_EQ(toScreen[2].ToVector(), vec3(0.0f));
	EXPECT_EQ(toScreen[0].ToVector(), vec3(1.0f, 2.0f, 3.0f));
	std::vector<EV> toWorld = { EV::FromVector(vec3(1.0f)), EV::FromVector(vec3(4.0f)) };
	EXPECT_EQ(CallError(1753, "ScreenToWorld", toWorld), "(no error)");
	EXPECT_EQ(toWorld[1].ToVector(), vec3(0.0f));
	std::vector<EV> noneVector = { EV(), EV::FromVector(vec3(4.0f)) };
	EXPECT_EQ(CallError(1753, "ScreenToWorld", noneVector), "Accessed None");

	// The 3D tile offset goes to the renderer, with or without one.
	std::vector<EV> offset = { EV::FromBool(true), EV::FromVector(vec3(1.0f)), EV(), EV(), EV::FromFloat(2.0f), EV() };
	EXPECT_EQ(CallError(1758, "SetTile3DOffset", offset), "(no error)");
	UseRenderer();
	EXPECT_EQ(CallError(1758, "SetTile3DOffset", offset), "(no error)");
}

TEST_F(CanvasNativesTest, CreateFontOfUnrealTournament469GivesNone)
{
	Logger::Instance().ReportedUnimplemented.erase("Canvas.CreateFont() [UT469]");
	std::vector<EV> font = { EV::FromByte(0), EV::FromInt(12), EV::FromBool(false), EV::FromBool(false), EV::FromBool(false), EV::FromBool(false), EV::FromBool(false),
		EV::FromObject(Canvas) };
	std::vector<std::string> lines = qetest::LoggedDuring([&] { EXPECT_EQ(CallError(0, "CreateFont", font), "(no error)"); });
	EXPECT_EQ(lines, std::vector<std::string>{ "Unimplemented: Canvas.CreateFont() [UT469]" });
	EXPECT_EQ(font[7].ToObject(), nullptr);
}

// The camera frame is built from the negated angles of the view rotation,
// yaw first, at the view location; only the low 16 bits of an angle count.
TEST_F(CanvasNativesTest, GetCameraCoordsFromTheViewRecord)
{
	RegisterFor(CanvasLaunches[4]);
	struct Case
	{
		const char* Label;
		Rotator Rotation;
		vec3 X, Y, Z;
	};
	const Case cases[] = {
		{ "no rotation", Rotator(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1) },
		{ "yaw 16384", Rotator(0, 16384, 0), vec3(0, 1, 0), vec3(-1, 0, 0), vec3(0, 0, 1) },
		{ "yaw 16384 + 65536", Rotator(0, 16384 + 65536, 0), vec3(0, 1, 0), vec3(-1, 0, 0), vec3(0, 0, 1) },
		{ "pitch 16384", Rotator(16384, 0, 0), vec3(0, 0, -1), vec3(0, 1, 0), vec3(1, 0, 0) },
		{ "roll 16384", Rotator(0, 0, 16384), vec3(1, 0, 0), vec3(0, 0, -1), vec3(0, 1, 0) },
		{ "yaw and roll 16384", Rotator(0, 16384, 16384), vec3(0, 0, -1), vec3(-1, 0, 0), vec3(0, 1, 0) },
	};
	Host.location = vec3(100.0f, -200.0f, 50.0f);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Label);
		Host.rotation = c.Rotation;
		std::vector<EV> values = { EV::FromCoords(Coords(vec3(9.0f), vec3(9.0f), vec3(9.0f), vec3(9.0f))) };
		ASSERT_EQ(CallError(1757, "GetCameraCoords", values), "(no error)");
		const Coords& result = values[0].ToCoords();
		EXPECT_EQ(result.Origin, vec3(100.0f, -200.0f, 50.0f));
		for (int i = 0; i < 3; i++)
		{
			EXPECT_NEAR(result.XAxis[i], c.X[i], 1e-6f) << "X " << i;
			EXPECT_NEAR(result.YAxis[i], c.Y[i], 1e-6f) << "Y " << i;
			EXPECT_NEAR(result.ZAxis[i], c.Z[i], 1e-6f) << "Z " << i;
		}
	}
}

// The desktop DPI is the game window's DPI scale times 96, truncated; 96
// without a window.
TEST_F(CanvasNativesTest, GetDesktopDPIFromTheGameWindow)
{
	std::vector<EV> values = { EV::FromInt(0) };
	EXPECT_EQ(CallError(0, "GetDesktopDPI", values), "(no error)");
	EXPECT_EQ(values[0].ToInt(), 96);

	auto backend = std::make_unique<widgettest::MemoryBackend>();
	widgettest::MemoryBackend* memory = backend.get();
	DisplayBackend::Set(std::move(backend));
	struct Case
	{
		double Scale;
		int32_t Dpi;
	};
	for (const Case& c : { Case{ 1.0, 96 }, Case{ 1.25, 120 }, Case{ 1.5, 144 }, Case{ 1.75, 168 }, Case{ 1.3, 124 } })
	{
		SCOPED_TRACE(c.Scale);
		memory->Scale = c.Scale;
		auto window = std::make_unique<Widget>(nullptr, WidgetType::Window);
		Host.window = window.get();
		values = { EV::FromInt(0) };
		EXPECT_EQ(CallError(0, "GetDesktopDPI", values), "(no error)");
		EXPECT_EQ(values[0].ToInt(), c.Dpi);
		Host.window = nullptr;
	}
	DisplayBackend::Set(nullptr);
}
