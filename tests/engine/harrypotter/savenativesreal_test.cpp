// ctest-labels: gamedata
// The story titles' save natives' work on the running game's folders (here
// scratch folders in place of its System and save folders): a texture from a
// BMP file found in any letter case, the side file's refusals, and the slot-9
// test.
#include "harrypotter/storysave.h"
#include "harrypotter/storyenginehost.h"
#include "harrypotter/storygame.h"
#include "level/scriptevents.h"
#include "runninggamescope.h"

#include "package/textures.h"

#include "logcapture.h"
#include "scratch.h"
#include "standinbotpack.h"
#include "storyroom.h"
#include "textfixtures.h"

#include <filesystem>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	// A 24-bit bitmap of the size, every pixel (1, 2, 3).
	std::string Bitmap24(int32_t width, int32_t height)
	{
		// Bitmap rows are padded to a multiple of 4 bytes. Width 640 is 15360 bits, so 480 words
		// or 1920 bytes with nothing added; width 1 is 24 bits, so one word: three colour bytes
		// and one of padding.
		const uint32_t rowSize = (uint32_t(24 * width) + 31) / 32 * 4;
		// The file header takes 14 bytes and the info header 40. Fields not set below stay zero,
		// among them the compression, where 0 means plain uncompressed pixels.
		std::string bytes(54, '\0');
		// Writes the value low byte first, as the format stores numbers. It overwrites in place
		// and never grows the string, so at + count must stay within the 54 bytes.
		auto put = [&](size_t at, uint32_t value, int count) {
			for (int i = 0; i < count; i++)
				bytes[at + i] = char(uint8_t(value >> (8 * i)));
		};
		bytes[0] = 'B';
		bytes[1] = 'M';
		put(10, 54, 4);
		put(14, 40, 4);
		put(18, uint32_t(width), 4);
		// A positive height means the rows are stored bottom up. All rows here are equal, so a
		// test on this bitmap can't tell whether a reader flips them.
		put(22, uint32_t(height), 4);
		put(26, 1, 2);
		put(28, 24, 2);
		std::string row(rowSize, '\0');
		for (int32_t x = 0; x < width; x++)
		{
			row[3 * x] = 1;
			row[3 * x + 1] = 2;
			row[3 * x + 2] = 3;
		}
		for (int32_t y = 0; y < height; y++)
			bytes += row;
		return bytes;
	}

	// Points the package manager's System and save folders into a scratch folder for the length of
	// one test and then puts the former paths back, so the natives under test work on files the
	// test wrote itself.
	class SaveNativesReal : public storytest::StoryRoomTest
	{
	protected:
		// The titles' holder of a save's summary, as a class of a stand-in HGame.
		static void SetUpTestSuite()
		{
			// The page class gets no function here; the resolution test adds one by hand.
			// SaveSummary's first four properties are used as ints below, the last as a string.
			storytest::StartStoryGame([](enginetest::RealGame& game) {
				enginetest::WriteStandInPackage(game.GameFolder(), "HGame",
					{ { "SaveSummary", "Actor",
						{ { "numBeans" }, { "numStars" }, { "numPoints" }, { "savePointID" }, { "currentLevelString", "StrProperty" } } },
						{ "FESoundVideoPage", "Actor" } });
			});
		}

		void SetUp() override
		{
			StoryRoomTest::SetUp();
			// A skip or fatal failure inside the base SetUp only returns from that function, so it
			// has to be checked here before world is used.
			if (IsSkipped() || HasFatalFailure())
				return;
			PackageManager& packages = world->Manager();
			systemFolder = packages.systemFolder;
			saveFolder = packages.saveFolder;
			packages.systemFolder = scratch / "System";
			packages.saveFolder = scratch / "Save";
			// Only the System folder is made. The save folder stays missing on purpose: one test
			// expects no save without it, another that saving creates it.
			fs::create_directories(packages.systemFolder);
		}

		void TearDown() override
		{
			// TearDown also runs after a SetUp that ended early, when there may be no world to
			// restore.
			if (world)
			{
				world->Manager().systemFolder = systemFolder;
				world->Manager().saveFolder = saveFolder;
			}
			StoryRoomTest::TearDown();
		}

		qetest::ScratchFolder scratch;
		fs::path systemFolder;
		fs::path saveFolder;
	};
}

TEST_F(SaveNativesReal, TextureFromABitmapInAnyLetterCase)
{
	PackageManager& packages = world->Manager();
	// Written in lower case and asked for in upper case, so on a case-sensitive file system a
	// direct open would miss it.
	qetest::WriteFileBytes(packages.systemFolder / "save1.bmp", Bitmap24(640, 480));
	UTexture* texture = StorySave::CreateTextureFromBMP(packages, "QeSaveThumb", "SAVE1.BMP");
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->GetPathName(), "Transient.QeSaveThumb");
	EXPECT_EQ(texture->USize(), 640);
	EXPECT_EQ(texture->UClamp(), 640);
	EXPECT_EQ(texture->VSize(), 480);
	EXPECT_EQ(texture->VClamp(), 480);
	// The bits are the base-2 logarithm rounded down: 512 <= 640 < 1024 gives 9, and 256 <= 480 <
	// 512 gives 8.
	EXPECT_EQ(texture->UBits(), 9);
	EXPECT_EQ(texture->VBits(), 8);
	// The qualified call reads the base class's value, which UTexture's own Format member hides.
	// Both have to agree.
	EXPECT_EQ(texture->UBitmap::Format(), 5);
	EXPECT_EQ(texture->Format, 5);
	EXPECT_EQ(texture->Palette(), nullptr);
	ASSERT_EQ(texture->Mips.Count, 1u);
	ASSERT_EQ(texture->Mipmaps.Count, 1u);
	EXPECT_EQ(texture->Mips[0].Width, 640);
	EXPECT_EQ(texture->Mips[0].UBits, 9);
	// Four bytes a pixel, 1228800 in all, although the file holds three: the colour bytes keep
	// their order and a fourth of 255 is added.
	ASSERT_EQ(texture->Mips[0].Data.Size(), 640u * 480u * 4u);
	const uint8_t* pixel = texture->Mips[0].Data.Data;
	EXPECT_EQ((std::vector<uint8_t>(pixel, pixel + 4)), (std::vector<uint8_t>{ 1, 2, 3, 255 }));

	// Width 1: UBits 0. A folder separator of the game's own.
	fs::create_directories(packages.systemFolder / "Thumbs");
	// Each row is 3 bytes of colour and 1 of padding. Height 3 lies between 2 and 4, hence VBits
	// 1.
	qetest::WriteFileBytes(packages.systemFolder / "Thumbs" / "one.bmp", Bitmap24(1, 3));
	texture = StorySave::CreateTextureFromBMP(packages, "QeOne", "Thumbs\\one.bmp");
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->UBits(), 0);
	EXPECT_EQ(texture->VBits(), 1);

	// A missing file: None and no message; a file that is no bitmap: the message.
	std::vector<std::string> lines = qetest::LoggedDuring([&] { EXPECT_EQ(StorySave::CreateTextureFromBMP(packages, "QeNone", "nothing.bmp"), nullptr); });
	EXPECT_TRUE(lines.empty());
	// Starts with the right first letter but not the second, and is longer than the 54 header
	// bytes, so it isn't merely too short for a header.
	qetest::WriteFileBytes(packages.systemFolder / "bad.bmp", std::string(60, 'B'));
	lines = qetest::LoggedDuring([&] { EXPECT_EQ(StorySave::CreateTextureFromBMP(packages, "QeBad", "bad.bmp"), nullptr); });
	EXPECT_EQ(lines, (std::vector<std::string>{ "CreateTextureFromBMP: can't read " + (packages.systemFolder / "bad.bmp").string() }));
}

TEST_F(SaveNativesReal, SideFileAndSlotNine)
{
	PackageManager& packages = world->Manager();
	UActor* target = world->Spawn("Actor", vec3(0.0f));

	// No save folder yet, then an empty Save9.usa, then one with a byte.
	EXPECT_FALSE(StorySave::SaveGameExists(packages));
	fs::create_directories(packages.saveFolder);
	qetest::WriteFileBytes(packages.saveFolder / "Save9.usa", "");
	EXPECT_FALSE(StorySave::SaveGameExists(packages));
	qetest::WriteFileBytes(packages.saveFolder / "Save9.usa", "x");
	EXPECT_TRUE(StorySave::SaveGameExists(packages));
	// The file has to go first, since a folder can't be made under a name a file holds.
	fs::remove(packages.saveFolder / "Save9.usa");
	fs::create_directory(packages.saveFolder / "Save9.usa");
	EXPECT_FALSE(StorySave::SaveGameExists(packages)) << "a folder is no save";

	// A file of 16 bytes, one whose string is cut short, a missing one: false,
	// and the target is not touched (it lacks the properties, so any write
	// would raise).
	qetest::WriteFileBytes(packages.saveFolder / "Info16.sav", std::string(16, '\1'));
	// After the four ints comes a length of 5 with only two characters behind it. The literal is
	// split because a and b are hex digits and would otherwise join the \x05 escape.
	qetest::WriteFileBytes(packages.saveFolder / "Short.sav", std::string(16, '\1') + "\x05" "ab");
	for (const char* file : { "Info16.sav", "Short.sav", "Missing.sav" })
	{
		std::vector<std::string> lines = qetest::LoggedDuring([&] { EXPECT_FALSE(StorySave::LoadGameSaveInfo(packages, file, target)) << file; });
		EXPECT_TRUE(lines.empty()) << file;
	}
	EXPECT_FALSE(StorySave::LoadGameSaveInfo(packages, "Info16.sav", nullptr));
	EXPECT_FALSE(StorySave::SaveGameSaveInfo(packages, "Info16.sav", nullptr));

	// Names that leave the save folder are refused, and logged.
	qetest::WriteFileBytes(scratch / "Outside.sav", std::string(40, '\0'));
	// One step up with either separator, an absolute path, and a path that enters a folder before
	// climbing two levels, which nets one level out.
	for (const std::string& file : { std::string("..\\Outside.sav"), std::string("../Outside.sav"), (scratch / "Outside.sav").string(), std::string("a/../../Outside.sav") })
	{
		std::vector<std::string> lines = qetest::LoggedDuring([&] { EXPECT_FALSE(StorySave::LoadGameSaveInfo(packages, file, target)) << file; });
		EXPECT_EQ(lines, (std::vector<std::string>{ "LoadGameSaveInfo: refused the file name " + file + ": it leaves the save folder" }));
		lines = qetest::LoggedDuring([&] { EXPECT_FALSE(StorySave::SaveGameSaveInfo(packages, file, target)) << file; });
		EXPECT_EQ(lines, (std::vector<std::string>{ "SaveGameSaveInfo: refused the file name " + file + ": it leaves the save folder" }));
	}
	// Unchanged contents show that none of the refused saves wrote through to the file.
	EXPECT_EQ(qetest::ReadFileBytes(scratch / "Outside.sav"), std::string(40, '\0'));
}

TEST_F(SaveNativesReal, SideFileCarriesTheSummaryThereAndBack)
{
	PackageManager& packages = world->Manager();
	UClass* summary = packages.FindClass(NameString("HGame.SaveSummary"));
	ASSERT_NE(summary, nullptr);
	UActor* source = world->Spawn(summary, vec3(0.0f));
	source->SetIntPropertyByName(NameString("numBeans"), 176);
	source->SetIntPropertyByName(NameString("numStars"), 3);
	// A negative value, so that the sign has to survive the trip.
	source->SetIntPropertyByName(NameString("numPoints"), -240);
	source->SetIntPropertyByName(NameString("savePointID"), 7);
	source->SetStringPropertyByName(NameString("currentLevelString"), "abc");

	// The save folder is made when missing.
	ASSERT_FALSE(fs::exists(packages.saveFolder));
	ASSERT_TRUE(StorySave::SaveGameSaveInfo(packages, "SaveInfo1.sav", source));
	const std::string bytes = qetest::ReadFileBytes(packages.saveFolder / "SaveInfo1.sav");
	// Four little-endian ints, then the string's length with its end zero counted (4 for abc), the
	// text and the zero: 21 bytes. 176 is B0, and -240 is FFFFFF10, stored as 10 FF FF FF. The
	// explicit 20 is needed because the literal contains zeros that would otherwise end it.
	EXPECT_EQ(bytes, std::string("\xB0\0\0\0\x03\0\0\0\x10\xFF\xFF\xFF\x07\0\0\0\x04" "abc", 20) + std::string(1, '\0'));

	UActor* target = world->Spawn(summary, vec3(0.0f));
	// A value other than the expected one, so the check below passes only if loading replaces it.
	target->SetStringPropertyByName(NameString("currentLevelString"), "before");
	// Holds characters outside ASCII as UTF-8 bytes, which must come back byte for byte. The four
	// ints stay as set above.
	source->SetStringPropertyByName(NameString("currentLevelString"), "Lev2_HogFront \xe2\x80\x94 \xc3\xa9");
	ASSERT_TRUE(StorySave::SaveGameSaveInfo(packages, "SaveInfo2.sav", source));
	// The name is found in any letter case.
	ASSERT_TRUE(StorySave::LoadGameSaveInfo(packages, "SAVEINFO2.SAV", target));
	EXPECT_EQ(target->GetIntPropertyByName(NameString("numBeans")), 176);
	EXPECT_EQ(target->GetIntPropertyByName(NameString("numStars")), 3);
	EXPECT_EQ(target->GetIntPropertyByName(NameString("numPoints")), -240);
	EXPECT_EQ(target->GetIntPropertyByName(NameString("savePointID")), 7);
	EXPECT_EQ(*static_cast<std::string*>(target->PropertyValueRefByName(NameString("currentLevelString"))), "Lev2_HogFront \xe2\x80\x94 \xc3\xa9");

	// A save folder that can't be made: logged, false.
	packages.saveFolder = scratch / "Blocked" / "Save";
	// A plain file now stands where the parent folder is needed, so creating Save below it must
	// fail.
	qetest::WriteFileBytes(scratch / "Blocked", "a file where the folder would go");
	std::vector<std::string> lines = qetest::LoggedDuring([&] { EXPECT_FALSE(StorySave::SaveGameSaveInfo(packages, "SaveInfo3.sav", source)); });
	ASSERT_EQ(lines.size(), 1u);
	// Finding the text at position 0 means the line starts with it; the wording in between is left
	// open.
	EXPECT_EQ(lines[0].rfind("SaveGameSaveInfo: ", 0), 0u) << lines[0];
	EXPECT_NE(lines[0].find("create_directories"), std::string::npos) << lines[0];
}

TEST_F(SaveNativesReal, TheOptionsPageAsksTheEngineWhichResolutionsItTakes)
{
	qetest::AlteredGameScope second("Game");
	PackageManager& packages = world->Manager();
	UClass* page = packages.FindClass(NameString("HGame.FESoundVideoPage"));
	ASSERT_NE(page, nullptr);
	// The page's script function: a text in, a bool out.
	UFunction* function = GC::New<UFunction>(NameString("IsSupportedResolution"), nullptr, ObjectFlags(0));
	UProperty* text = GC::New<UStrProperty>(NameString("Res"), nullptr, ObjectFlags(0));
	UProperty* answer = GC::New<UBoolProperty>(NameString("ReturnValue"), nullptr, ObjectFlags(0));
	text->PropertyFlags = PropertyFlag::Parm;
	answer->PropertyFlags = PropertyFlag::Parm | PropertyFlag::OutParm | PropertyFlag::ReturnParm;
	function->Properties.Add(text);
	function->Properties.Add(answer);
	// The return value counts as a parameter, so one text in and one bool out make two.
	function->NumParams = 2;
	// Entered by name in the page's own table, where the replacement is looked up afterwards.
	page->ClassFunctions[function->Name] = function;

	// A host that hands out the test's package manager, through which the registration reaches the
	// page class.
	struct PackagesOfTheTest : StoryEngineHost
	{
		PackageManager* packages = nullptr;
		PackageManager* Packages() override { return packages; }
	} host;
	host.packages = &packages;
	StoryEngineHost::Install(&host);
	StoryGame::RegisterResolutionNative();
	// The host is a local object, so it is taken out again as soon as the registration is done.
	StoryEngineHost::Install(nullptr);
	// Registration puts a new function in the table entry and leaves the old object alone, so the
	// entry is read again.
	UFunction* replacement = page->ClassFunctions[function->Name];
	ASSERT_NE(replacement, function);
	EXPECT_NE(replacement->FunctionFlags & FunctionFlag::Native, 0u);

	UActor* object = world->Spawn(page, vec3(0.0f));
	// A size with spaces is refused even though the same size without them is accepted.
	const std::vector<std::pair<std::string, bool>> cases = { { "800x600", true }, { "639x480", false }, { "800 x 600", false }, { "1920x1080", true } };
	for (const auto& [resolution, supported] : cases)
	{
		Array<ExpressionValue> args;
		args.Add(ExpressionValue::FromString(std::string(resolution)));
		// Called by name, so the call goes through the function table to the replacement.
		ExpressionValue result = CallEventByName(object, function->Name, std::move(args));
		EXPECT_EQ(result.ToBool(), supported) << resolution;
	}
	// Once done it is not done again.
	StoryGame::RegisterResolutionNative();
	// The same pointer as before shows that the second registration, made with no host installed,
	// left the entry alone.
	EXPECT_EQ(page->ClassFunctions[function->Name], replacement);
}
