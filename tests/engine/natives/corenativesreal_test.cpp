// ctest-labels: gamedata
// The natives of GameInfo, LevelInfo, ZoneInfo, WarpZoneInfo, Console,
// Commandlet, ScriptedTexture, StatLog and StatLogFile against the real
// Engine.u, with the engine's registrars run by the manager's start-up:
// every native these classes declare finds a body that reads as many values
// as the function has parameters; the console's command echo through the
// real Console's Message event; drawing into a scripted texture with the
// real UWindowFonts and Palettes; and statistics logs that write no file.

#include "core/gc.h"
#include "core/logger.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "natives/nativeregistrars.h"
#include "natives/nativesinstall.h"
#include "natives/objectservices.h"
#include "package/gamenatives.h"
#include "package/objectproperties.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"
#include "package/ufield.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include "declarednatives.h"
#include "errorcapture.h"
#include "nativecalls.h"
#include "bspfixture.h"
#include "realworld.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

using EV = ExpressionValue;
using Values = std::vector<ExpressionValue>;

namespace
{
	// Calls a native as the script machine does: one value per parameter,
	// the result last.
	void Call(const char* cls, const char* function, int32_t index, UObject* self, Values& values)
	{
		const NativeFunc* body = index != 0 ? NativeFunctions::FindNative(index) : NativeFunctions::FindNative(NameString(function), NameString(cls));
		ASSERT_TRUE(body && *body) << cls << "." << function;
		(*body)(self, values.data());
	}

	class CoreNativesReal : public leveltest::RealWorldTest
	{
	protected:
		static void SetUpTestSuite()
		{
			InstallNativesSubsystem();
			InstallGameNatives();
			RealWorldTest::SetUpTestSuite();
		}

		static void TearDownTestSuite()
		{
			RealWorldTest::TearDownTestSuite();
			InstallGameNativeRegistrars(nullptr);
		}

		void TearDown() override { ObjectNativesHost::Install(nullptr); }

		// The objects of a package of the real game, loaded whole.
		template<typename T>
		std::vector<T*> ObjectsOf(const char* packageName)
		{
			std::vector<T*> found;
			Package* package = world->Manager().GetPackage(NameString(packageName));
			if (!package)
				return found;
			package->LoadAllObjects();
			for (UObject* object : package->objects)
			{
				if (T* t = UObject::TryCast<T>(object))
					found.push_back(t);
			}
			return found;
		}

		// A transient object of a real class, named by the prefix and a count.
		UObject* NewObject(UClass* cls, const char* prefix)
		{
			static int count = 0;
			return enginetest::NewTransientObject(world->Manager(), cls, prefix + std::to_string(++count));
		}

		// A blank scripted texture of the real class, one level of the size.
		UScriptedTexture* NewPicture(int32_t width, int32_t height)
		{
			auto* picture = UObject::Cast<UScriptedTexture>(NewObject(world->Class("ScriptedTexture"), "QePicture"));
			picture->Mipmaps.Resize(1);
			picture->Mipmaps[0].Width = width;
			picture->Mipmaps[0].Height = height;
			picture->Mipmaps[0].Data.Resize(uint64_t(width) * uint64_t(height));
			std::fill(picture->Mipmaps[0].Data.begin(), picture->Mipmaps[0].Data.end(), uint8_t(0));
			return picture;
		}
	};

	// An engine whose console knows three commands: "say" answers its text,
	// "quiet" answers nothing, "both" answers one line; anything else (and
	// an empty line) is no command.
	class ConsoleEngine : public ObjectNativesHost
	{
	public:
		std::string ConsoleCommandFound(const std::string& command, bool& found) override
		{
			commands.push_back(command);
			found = false;
			if (command.rfind("say ", 0) == 0)
			{
				found = true;
				return command.substr(4);
			}
			if (command == "quiet" || command == "both")
			{
				found = true;
				return command == "both" ? "one line" : "";
			}
			return {};
		}

		std::vector<std::string> commands;
	};
}

TEST_F(CoreNativesReal, EveryDeclaredNativeResolves)
{
	// The least each class declares in Unreal Tournament 469.
	const std::map<std::string, int> classes = {
		{ "GameInfo", 3 },
		{ "LevelInfo", 2 },
		{ "ZoneInfo", 1 },
		{ "WarpZoneInfo", 2 },
		{ "Console", 2 },
		{ "Commandlet", 1 },
		{ "ScriptedTexture", 5 },
		{ "StatLog", 10 },
		{ "StatLogFile", 6 },
	};
	int total = 0;
	for (const auto& [name, least] : classes)
	{
		SCOPED_TRACE(name);
		UClass* cls = world->Manager().FindClass(NameString((name == "Commandlet" ? "Core." : "Engine.") + name));
		ASSERT_NE(cls, nullptr);
		const enginetest::DeclaredNatives natives = enginetest::CheckDeclaredNatives(cls, name.c_str(), {}, true);
		EXPECT_GE(natives.Count, least);
		total += natives.Count;
		EXPECT_TRUE(natives.Missing.empty()) << "natives of " << name << " without a body:" << enginetest::ListedLines(natives.Missing);
		EXPECT_TRUE(natives.Mismatched.empty()) << "natives whose parameters differ:" << enginetest::ListedLines(natives.Mismatched);
	}
	EXPECT_GE(total, 32);
}

// The command's text reaches the real Console's Message event: three values
// from engine 220 on (None, the text, 'Console'), two before (the text and
// the name); nothing for a command without output. The result tells whether
// a handler took the command.
TEST_F(CoreNativesReal, ConsoleCommandEchoesToMessage)
{
	UClass* consoleClass = world->Class("Console");
	UFunction* signature = nullptr;
	auto it = consoleClass->ClassFunctions.find(NameString("Message"));
	ASSERT_NE(it, consoleClass->ClassFunctions.end());
	signature = it->second;
	ASSERT_NE(signature, nullptr);

	// A handler of Message with the real signature that records its values.
	struct Seen
	{
		std::vector<ExpressionValueType> Types;
		std::string Text;
		std::string Name;
	};
	std::vector<Seen> seen;
	UFunction* handler = GC::New<UFunction>(NameString("Message"), nullptr, ObjectFlags(0));
	handler->FunctionFlags = FunctionFlag::Native;
	handler->NativeIndex = 0;
	handler->NativeArgs = true;
	handler->NativeOwner = consoleClass;
	handler->OuterStruct = consoleClass;
	handler->Properties = signature->Properties;
	NativeFunctions::RegisterNativeFunc(NameString("Console"), NameString("Message"), 0, [&seen](UObject*, ExpressionValue* values) {
		Seen s;
		for (int i = 0; i < 3; i++)
		{
			s.Types.push_back(values[i].GetType());
			if (values[i].GetType() == ExpressionValueType::String)
				s.Text = values[i].ToString();
			if (values[i].GetType() == ExpressionValueType::Name)
				s.Name = values[i].ToName().ToString();
		}
		seen.push_back(s);
	});
	consoleClass->ClassFunctions[NameString("Message")] = handler;

	ConsoleEngine engine;
	ObjectNativesHost::Install(&engine);
	UObject* console = NewObject(consoleClass, "QeConsole");

	auto run = [&](const std::string& line) {
		Values values = { EV::FromString(std::string(line)), EV::FromBool(!line.empty()) };
		Call("Console", "ConsoleCommand", 0, console, values);
		return values[1].ToBool();
	};

	struct Case
	{
		const char* Line;
		bool Found;
		const char* Echo; // nullptr: no Message event
	};
	const Case cases[] = {
		{ "say hello there", true, "hello there" },
		{ "quiet", true, nullptr },
		{ "both", true, "one line" },
		{ "", false, nullptr },
		{ "nosuchcommand", false, nullptr },
	};
	for (int engineVersion : { 469, 220, 219 })
	{
		SCOPED_TRACE(engineVersion);
		{
			qetest::AlteredGameScope game(nullptr, engineVersion);
			RegisterConsoleNatives();
		}
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Line);
			seen.clear();
			EXPECT_EQ(run(c.Line), c.Found);
			ASSERT_EQ(seen.size(), c.Echo ? 1u : 0u);
			if (!c.Echo)
				continue;
			EXPECT_EQ(seen[0].Text, c.Echo);
			EXPECT_EQ(seen[0].Name, "Console");
			if (engineVersion >= 220)
			{
				EXPECT_EQ(seen[0].Types, (std::vector<ExpressionValueType>{ ExpressionValueType::Object, ExpressionValueType::String, ExpressionValueType::Name }));
			}
			else
			{
				EXPECT_EQ(seen[0].Types, (std::vector<ExpressionValueType>{ ExpressionValueType::String, ExpressionValueType::Name, ExpressionValueType::None }));
			}
		}
	}
	EXPECT_EQ(engine.commands.size(), 3 * std::size(cases));
	consoleClass->ClassFunctions[NameString("Message")] = signature;
	RegisterConsoleNatives();

	// SaveTimeDemo logs once per text; Commandlet.Main answers 0.
	for (const char* text : { "Console.SaveTimeDemo(a)", "Console.SaveTimeDemo(b)", "Commandlet.Main" })
		Logger::Instance().ReportedUnimplemented.erase(text);
	UClass* commandlet = world->Manager().FindClass(NameString("Core.Commandlet"));
	ASSERT_NE(commandlet, nullptr);
	nativetest::LoggedLines log;
	for (const char* demo : { "a", "a", "b" })
	{
		Values values = { EV::FromString(demo) };
		Call("Console", "SaveTimeDemo", 0, console, values);
	}
	for (const char* argument : { "", "-nohomedir", "ucc make" })
	{
		Values values = { EV::FromString(argument), EV::FromInt(17) };
		Call("Commandlet", "Main", 0, NewObject(commandlet, "QeCommandlet"), values);
		EXPECT_EQ(values[1].ToInt(), 0);
	}
	std::vector<std::string> lines = log.Texts();
	for (const char* text : { "Console.SaveTimeDemo(a)", "Console.SaveTimeDemo(b)", "Commandlet.Main" })
		EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("Unimplemented: ") + text), 1) << text;
}

// TextSize, DrawText and DrawColoredText with every font of UWindowFonts;
// DrawTile clipped at the left edge; ReplaceTexture only checks its argument.
TEST_F(CoreNativesReal, ScriptedTextureDrawsWithRealFontsAndPalettes)
{
	std::vector<UFont*> fonts = ObjectsOf<UFont>("UWindowFonts");
	std::vector<UPalette*> palettes = ObjectsOf<UPalette>("Palettes");
	ASSERT_GE(fonts.size(), 4u);
	ASSERT_GE(palettes.size(), 1u);
	const std::string text = "Quorvel 1999!";

	int drawn = 0;
	for (UFont* font : fonts)
	{
		SCOPED_TRACE(font->Name.ToString());
		float width = 0.0f;
		int32_t height = 0;
		for (char c : text)
		{
			FontGlyph glyph = font->GetGlyph(uint32_t(uint8_t(c)));
			width += float(glyph.USize);
			height = std::max(height, glyph.VSize);
		}
		Values size = { EV::FromString(std::string(text)), EV::FromFloat(-1.0f), EV::FromFloat(-1.0f), EV::FromObject(font) };
		UScriptedTexture* picture = NewPicture(256, 64);
		Call("ScriptedTexture", "TextSize", 476, picture, size);
		EXPECT_EQ(size[1].ToFloat(), width);
		EXPECT_EQ(size[2].ToFloat(), float(height));
		ASSERT_GT(width, 0.0f);

		// Drawn at (3, 2): nothing left of 3 or above 2, nothing right of the
		// text's width, and something drawn.
		Values draw = { EV::FromFloat(3.0f), EV::FromFloat(2.0f), EV::FromString(std::string(text)), EV::FromObject(font) };
		Call("ScriptedTexture", "DrawText", 472, picture, draw);
		const MipLevel& level = picture->Mipmaps[0];
		int set = 0;
		for (int32_t y = 0; y < level.Height; y++)
		{
			for (int32_t x = 0; x < level.Width; x++)
			{
				if (level.Data[uint64_t(y) * uint64_t(level.Width) + uint64_t(x)] == 0)
					continue;
				set++;
				EXPECT_GE(x, 3);
				EXPECT_GE(y, 2);
				EXPECT_LT(float(x), 3.0f + width);
				EXPECT_LT(y, 2 + height);
			}
		}
		EXPECT_GT(set, 0);
		drawn += set;

		// In the palette's own colour: every drawn pixel is the index of it.
		UPalette* palette = palettes[0];
		ASSERT_GT(palette->Colors.Count, 200u);
		picture = NewPicture(256, 64);
		picture->Palette() = palette;
		const uint32_t entry = palette->Colors[200];
		const Color colour(uint8_t(entry), uint8_t(entry >> 8), uint8_t(entry >> 16), 255);
		ASSERT_NE(palette->BestMatch(colour.R, colour.G, colour.B), 0);
		Values coloured = { EV::FromFloat(0.0f), EV::FromFloat(0.0f), EV::FromString(std::string(text)), EV::FromObject(font), EV::FromColor(colour) };
		Call("ScriptedTexture", "DrawColoredText", 474, picture, coloured);
		int colouredPixels = 0;
		for (uint8_t pixel : picture->Mipmaps[0].Data)
		{
			if (pixel == 0)
				continue;
			colouredPixels++;
			EXPECT_EQ(palette->Colors[pixel] & 0xFFFFFF, entry & 0xFFFFFF) << int(pixel);
		}
		EXPECT_GT(colouredPixels, 0);
	}
	EXPECT_GT(drawn, 100);

	// A None font draws nothing and leaves the sizes alone.
	UScriptedTexture* picture = NewPicture(32, 32);
	Values none = { EV::FromFloat(0.0f), EV::FromFloat(0.0f), EV::FromString("text"), EV() };
	Call("ScriptedTexture", "DrawText", 472, picture, none);
	EXPECT_TRUE(std::all_of(picture->Mipmaps[0].Data.begin(), picture->Mipmaps[0].Data.end(), [](uint8_t p) { return p == 0; }));
	Values keep = { EV::FromString("text"), EV::FromFloat(5.0f), EV::FromFloat(6.0f), EV() };
	Call("ScriptedTexture", "TextSize", 476, picture, keep);
	EXPECT_EQ(keep[1].ToFloat(), 5.0f);
	EXPECT_EQ(keep[2].ToFloat(), 6.0f);

	// A tile at X -10, 20 wide, writes only columns 0 to 9; 0 wide nothing.
	UScriptedTexture* tile = NewPicture(8, 8);
	std::fill(tile->Mipmaps[0].Data.begin(), tile->Mipmaps[0].Data.end(), uint8_t(7));
	for (float xl : { 20.0f, 0.0f })
	{
		SCOPED_TRACE(xl);
		picture = NewPicture(32, 4);
		Values values = { EV::FromFloat(-10.0f), EV::FromFloat(0.0f), EV::FromFloat(xl), EV::FromFloat(4.0f), EV::FromFloat(0.0f),
			EV::FromFloat(0.0f), EV::FromFloat(8.0f), EV::FromFloat(8.0f), EV::FromObject(tile), EV::FromBool(false) };
		Call("ScriptedTexture", "DrawTile", 473, picture, values);
		for (int32_t y = 0; y < 4; y++)
		{
			for (int32_t x = 0; x < 32; x++)
				EXPECT_EQ(picture->Mipmaps[0].Data[uint64_t(y * 32 + x)], (xl > 0.0f && x < 10) ? 7 : 0) << x << "," << y;
		}
	}

	// ReplaceTexture changes nothing; a non-texture still raises the cast.
	Values replace = { EV::FromObject(tile) };
	Call("ScriptedTexture", "ReplaceTexture", 475, picture, replace);
	Values notTexture = { EV::FromObject(palettes[0]) };
	std::string error = qetest::ErrorMessage([&] { Call("ScriptedTexture", "ReplaceTexture", 475, picture, notTexture); });
	EXPECT_NE(error.find(") to class UTexture"), std::string::npos) << error;
	Values notFont = { EV::FromFloat(0.0f), EV::FromFloat(0.0f), EV::FromString("x"), EV::FromObject(tile) };
	error = qetest::ErrorMessage([&] { Call("ScriptedTexture", "DrawText", 472, picture, notFont); });
	EXPECT_NE(error.find(") to class UFont"), std::string::npos) << error;
	error = qetest::ErrorMessage([&] { Call("ScriptedTexture", "ReplaceTexture", 475, palettes[0], replace); });
	EXPECT_NE(error.find(") to class UScriptedTexture"), std::string::npos) << error;
}

// Every statistics-log native on a real StatLogFile: the fixed texts, and
// not one file created in the working folder.
TEST_F(CoreNativesReal, StatisticsLogsWriteNothing)
{
	namespace fs = std::filesystem;
	const fs::path scratch = fs::temp_directory_path() / ("qe-statlog-" + std::to_string(::getpid()));
	fs::remove_all(scratch);
	fs::create_directories(scratch);
	const fs::path previous = fs::current_path();
	fs::current_path(scratch);

	UObject* log = NewObject(world->Class("StatLogFile"), "QeStatLog");
	UObject* player = NewObject(world->Class("Actor"), "QePlayer");
	struct Row
	{
		const char* Class;
		const char* Function;
		Values Arguments;
		const char* Result; // the last value afterwards; nullptr: not looked at
	};
	std::vector<Row> rows;
	rows.push_back({ "StatLog", "BatchLocal", {}, nullptr });
	rows.push_back({ "StatLog", "BrowseRelativeLocalURL", { EV::FromString("../Logs/index.html") }, nullptr });
	rows.push_back({ "StatLog", "ExecuteLocalLogBatcher", {}, nullptr });
	rows.push_back({ "StatLog", "ExecuteSilentLogBatcher", {}, nullptr });
	rows.push_back({ "StatLog", "ExecuteWorldLogBatcher", {}, nullptr });
	rows.push_back({ "StatLog", "GetGMTRef", { EV::FromString("") }, "GMTRef dummy value" });
	rows.push_back({ "StatLog", "GetMapFileName", { EV::FromString("") }, "StatLog.GetMapFileName dummy value" });
	rows.push_back({ "StatLog", "GetPlayerChecksum", { EV::FromObject(player), EV::FromString("") }, "GetPlayerChecksum dummy value" });
	rows.push_back({ "StatLog", "GetPlayerChecksum", { EV(), EV::FromString("x") }, "GetPlayerChecksum dummy value" });
	rows.push_back({ "StatLog", "InitialCheck", { EV::FromObject(player) }, nullptr });
	rows.push_back({ "StatLog", "LogMutator", { EV::FromObject(player) }, nullptr });
	rows.push_back({ "StatLogFile", "OpenLog", {}, nullptr });
	rows.push_back({ "StatLogFile", "Watermark", { EV::FromString("watermark") }, nullptr });
	rows.push_back({ "StatLogFile", "FileLog", { EV::FromString("0.00\tinfo\tLog_Standard\tngLog") }, nullptr });
	rows.push_back({ "StatLogFile", "FileFlush", {}, nullptr });
	rows.push_back({ "StatLogFile", "GetChecksum", { EV::FromString("") }, "0" });
	rows.push_back({ "StatLogFile", "CloseLog", {}, nullptr });

	nativetest::LoggedLines logged;
	for (Row& row : rows)
	{
		SCOPED_TRACE(row.Function);
		Call(row.Class, row.Function, 0, log, row.Arguments);
		if (row.Result)
		{
			EXPECT_EQ(row.Arguments.back().ToString(), row.Result);
		}
	}
	fs::current_path(previous);
	EXPECT_TRUE(fs::is_empty(scratch));
	fs::remove_all(scratch);
	EXPECT_TRUE(logged.Texts().empty());
}

// Unreal 227's GetLocZone in a level with a model (a closed room, all of it
// zone 1, a ZoneInfo of its own): the region of the room's zone, found in
// the level of the LevelInfo it is given.
TEST_F(CoreNativesReal, GetLocZoneFindsTheModelsZone)
{
	world->Level->Model = world->Model;
	leveltest::BspBuilder(world->Model).AddRoom(vec3(-1000.0f), vec3(1000.0f), true);
	for (BspNode& node : world->Model->Nodes)
		node.Zones[0] = node.Zones[1] = 1;
	auto* zone = UObject::Cast<UZoneInfo>(world->Spawn(world->Class("ZoneInfo"), vec3(0.0f)));
	world->Model->ZoneList.Resize(2);
	world->Model->ZoneList[1].ZoneActor = zone;
	UStruct* regionStruct = nullptr;
	for (UProperty* property : world->Class("Actor")->Properties)
	{
		if (property->Name == NameString("Region"))
			regionStruct = static_cast<UStructProperty*>(property)->Struct;
	}
	ASSERT_NE(regionStruct, nullptr);
	// The script struct: the three fields without the native record's padding.
	EXPECT_EQ(regionStruct->StructSize, offsetof(PointRegion, ZoneNumber) + 1);

	for (int minor : { 9, 11 })
	{
		SCOPED_TRACE(minor);
		qetest::RunningGameScope game("Unreal", 227, minor);
		// LevelInfo's rows again, for this game: their slots emptied first.
		NativeFunctions::ReplaceNative(650, [] {
			NativeFunctions::ReplaceNative(1709, [] {
				NativeFunctions::ReplaceNative(1710, [] { NativeFunctions::ReplaceNative(1711, RegisterLevelInfoNatives); });
			});
		});
		Values values = { EV::FromObject(world->Info), EV::FromVector(vec3(10.0f, -20.0f, 30.0f)) };
		if (minor == 11)
			values.push_back(EV());
		values.emplace_back();
		values.back().AllocStructStorage(regionStruct);
		Call("LevelInfo", "GetLocZone", 1709, nullptr, values);
		const auto* data = static_cast<const uint8_t*>(EV::ToStructRef(values.back()));
		PointRegion region;
		std::memcpy(&region.Zone, data + offsetof(PointRegion, Zone), sizeof(region.Zone));
		std::memcpy(&region.iLeaf, data + offsetof(PointRegion, iLeaf), sizeof(region.iLeaf));
		region.ZoneNumber = data[offsetof(PointRegion, ZoneNumber)];
		EXPECT_EQ(region.Zone, zone);
		EXPECT_EQ(region.ZoneNumber, 1);
		const PointRegion found = world->Model->FindRegion(vec3(10.0f, -20.0f, 30.0f), world->Info);
		EXPECT_EQ(region.iLeaf, found.iLeaf);
	}
}
