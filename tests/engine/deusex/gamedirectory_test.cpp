// Deus Ex's save descriptions and game directory through the native table,
// over the stand-in classes in memory and folders of the test's own: save
// folder names, free numbers, the listing of the map and save folders, free
// space and folder sizes against stat(1), the loaded descriptions, and the
// time stamp against date(1).
#include "deusex/deusexclasses.h"
#include "deusex/gamedirectory.h"
#include "deusex/propertyoffsets_deusex.h"
#include "package/gamenatives.h"
#include "package/scriptarray.h"

#include "environment.h"
#include "nativecalls.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;
	using nativetest::CallNative;
	using nativetest::LoggedLines;
	using qetest::ErrorMessage;
	using EV = ExpressionValue;

	// The standard output of the shell command, without its last line feed.
	std::string CommandOutput(const std::string& command)
	{
		std::string output;
		if (FILE* pipe = popen(command.c_str(), "r"))
		{
			char buffer[256];
			size_t read;
			while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
				output.append(buffer, read);
			pclose(pipe);
		}
		if (!output.empty() && output.back() == '\n')
			output.pop_back();
		return output;
	}

	std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

	void WriteFile(const fs::path& path, size_t size) { std::ofstream(path, std::ios::binary) << std::string(size, 'x'); }

	class GameDirectory : public dxtest::WindowFixture
	{
	protected:
		// The manager enters the natives of every Deus Ex class.
		static void SetUpTestSuite()
		{
			dxtest::WindowFixture::SetUpTestSuite();
			InstallGameNatives();
		}

		void SetUp() override
		{
			dxtest::WindowFixture::SetUp();
			transient = manager->GetPackage(NameString("Transient"));
			directory = UObject::Cast<UDXGameDirectory>(transient->NewObject(NameString("Directory"), classes.at("GameDirectory"), ObjectFlags(0), true));
			ASSERT_TRUE(directory);
			// A save folder of its own, not there yet.
			manager->saveFolder = folder / "Saves";
		}

		void TearDown() override
		{
			SetFreeSpaceQuery(nullptr);
			dxtest::WindowFixture::TearDown();
		}

		void SetType(uint8_t type) { CallNative(3086, directory, EV::FromByte(type)); }
		void Open(uint8_t type)
		{
			SetType(type);
			CallNative(3080, directory);
		}
		std::string FolderName(int32_t number) { return CallNative(3082, directory, EV::FromInt(number), EV::FromString("old"))[1].ToString(); }
		int32_t NewIndex() { return CallNative(3081, directory, EV::FromInt(-9))[0].ToInt(); }
		int32_t DirCount() { return CallNative(3084, directory, EV::FromInt(-9))[0].ToInt(); }
		int32_t FreeSpace() { return CallNative(3093, directory, EV::FromInt(-9))[0].ToInt(); }
		int32_t DirectorySize(int32_t number) { return CallNative(3094, directory, EV::FromInt(number), EV::FromInt(-9))[1].ToInt(); }
		UObject* SaveInfo(int32_t number) { return CallNative(3088, directory, EV::FromInt(number), EV::FromObject(directory))[1].ToObject(); }

		UDXSaveInfo* NewSaveInfo(const char* name, int32_t index)
		{
			auto* info = UObject::Cast<UDXSaveInfo>(transient->NewObject(NameString(name), classes.at("DeusExSaveInfo"), ObjectFlags(0), true));
			PropertyRef<int32_t>(info, PropOffsets_DeusExSaveInfo.DirectoryIndex) = index;
			return info;
		}

		qetest::ScratchFolder dataHome;
		qetest::ScopedDataHome pointedAt{ dataHome.Path() };
		Package* transient = nullptr;
		UDXGameDirectory* directory = nullptr;
	};
}

TEST_F(GameDirectory, SaveFolderNamesHaveFourCharacters)
{
	const std::pair<int32_t, const char*> names[] = { { 7, "Save0007" }, { 123, "Save0123" }, { 9999, "Save9999" }, { 0, "Save0000" }, { -5, "Save00-5" },
		{ -999, "Save-999" } };
	for (const auto& [number, name] : names)
	{
		EXPECT_EQ(FolderName(number), name) << number;
		EXPECT_EQ(CallNative(3083, directory, EV::FromInt(number), EV::FromString("old"))[1].ToString(), name) << number;
	}
	// Longer numbers have no name: the natives raise and write nothing.
	for (int32_t number : { 10000, -1000, INT32_MIN })
	{
		for (int32_t index : { 3082, 3083, 3088, 3094 })
		{
			SetType(1);
			nativetest::Values values = { EV::FromInt(number), EV::FromString("old") };
			if (index >= 3088)
				values[1] = index == 3088 ? EV::FromObject(directory) : EV::FromInt(-9);
			std::string error = ErrorMessage([&] { CallNative(index, directory, values); });
			EXPECT_NE(error.find(std::to_string(number)), std::string::npos) << index << ": " << error;
			if (index == 3088)
				EXPECT_EQ(values[1].ToObject(), directory);
			else if (index == 3094)
				EXPECT_EQ(values[1].ToInt(), -9);
			else
				EXPECT_EQ(values[1].ToString(), "old");
		}
		UDXSaveInfo* info = NewSaveInfo("Far", number);
		EXPECT_NE(ErrorMessage([&] { CallNative(3091, directory, EV::FromObject(info)); }), "") << number;
	}
	// Without a number: the first free one.
	EXPECT_EQ(CallNative(3083, directory, EV(), EV::FromString("old"))[1].ToString(), "Save0001");
}

TEST_F(GameDirectory, NewSaveNumberIsTheFirstWithoutAFolder)
{
	const fs::path saves = manager->saveFolder;
	EXPECT_EQ(NewIndex(), 1) << "no save folder";
	fs::create_directories(saves / "Save0001");
	fs::create_directories(saves / "Save0002");
	fs::create_directories(saves / "Save0004");
	EXPECT_EQ(NewIndex(), 3);
	EXPECT_EQ(CallNative(3083, directory, EV(), EV::FromString(""))[1].ToString(), "Save0003");

	// A plain file is no save; folders in other letter cases are.
	fs::remove_all(saves);
	fs::create_directories(saves);
	WriteFile(saves / "Save0001", 3);
	EXPECT_EQ(NewIndex(), 1);
	fs::remove(saves / "Save0001");
	fs::create_directories(saves / "save0001");
	fs::create_directories(saves / "SAVE0002");
	EXPECT_EQ(NewIndex(), 3);

	// The save folder decides, whatever the current directory and type.
	fs::create_directories(folder / "Maps" / "Save0003");
	Open(0);
	EXPECT_EQ(NewIndex(), 3);
}

TEST_F(GameDirectory, DirCountCountsEveryEntryOfTheCurrentDirectory)
{
	EXPECT_EQ(DirCount(), 0) << "before GetGameDirectory";
	fs::create_directories(folder / "Maps" / "Sub");
	WriteFile(folder / "Maps" / "00_Intro.dx", 10);
	WriteFile(folder / "Maps" / "notes.txt", 10);
	SetType(1);
	CallNative(3087, directory, EV::FromString("*.dx"));
	EXPECT_EQ(PropertyRef<std::string>(directory, PropOffsets_GameDirectory.currentFilter), "*.dx");
	EXPECT_EQ(DirCount(), 0) << "SetDirType alone changes no folder";
	Open(0);
	EXPECT_EQ(directory->DirectoryPath, folder / "Maps");
	EXPECT_EQ(DirCount(), 3);
	EXPECT_EQ(CallNative(3085, directory, EV::FromInt(0), EV::FromString("old"))[1].ToString(), "");

	Open(1);
	EXPECT_EQ(directory->DirectoryPath, manager->saveFolder);
	EXPECT_EQ(DirCount(), 0) << "no save folder yet";
	fs::create_directories(manager->saveFolder / "Save0001");
	WriteFile(manager->saveFolder / "stray.txt", 1);
	EXPECT_EQ(DirCount(), 2);
	// What a save stages while it runs (a new slot's folder, a file, its
	// journal) is no entry.
	fs::create_directories(manager->saveFolder / "Save0002.qe0123456789abcdef.tmp");
	WriteFile(manager->saveFolder / "SaveCommit.journal.qe0123456789abcdef.tmp", 1);
	WriteFile(manager->saveFolder / "SaveCommit.journal", 1);
	EXPECT_EQ(DirCount(), 2);
}

TEST_F(GameDirectory, FreeSpaceIsTheVolumesFreeKilobytesCapped)
{
	fs::create_directories(manager->saveFolder);
	Open(1);
	// The disk is shared: the free space may move between the calls.
	const std::string command = "echo $(( $(stat -f -c '%f*%S/1024' " + Quoted(manager->saveFolder) + ") ))";
	const int64_t before = std::stoll(CommandOutput(command));
	const int64_t queried = int64_t(FreeBytesOfVolume(manager->saveFolder) >> 10);
	const int64_t reported = FreeSpace();
	const int64_t after = std::stoll(CommandOutput(command));
	const int64_t slack = 256 * 1024;
	for (int64_t value : { reported, queried })
	{
		EXPECT_GE(value, std::min(before, after) - slack);
		EXPECT_LE(value, std::max(before, after) + slack);
	}
	EXPECT_GT(reported, 0);

	const std::pair<uint64_t, int32_t> cases[] = { { 3ull << 40, 1048576000 }, { 10ull << 20, 10240 }, { 1048576000ull << 10, 1048576000 },
		{ (1048576000ull << 10) + 1023, 1048576000 }, { 1023, 0 }, { UINT64_MAX, 1048576000 } };
	static uint64_t answer = 0;
	SetFreeSpaceQuery([](const fs::path&) { return answer; });
	for (const auto& [bytes, kilobytes] : cases)
	{
		answer = bytes;
		EXPECT_EQ(FreeSpace(), kilobytes) << bytes;
	}
	SetFreeSpaceQuery(nullptr);

	// A folder that is not there has no volume to ask.
	directory->DirectoryPath = folder / "Missing";
	std::string error = ErrorMessage([&] { FreeSpace(); });
	EXPECT_NE(error.find("space"), std::string::npos) << error;
}

TEST_F(GameDirectory, DirectorySizeSumsTheFilesOfTheSaveFolder)
{
	const fs::path save = manager->saveFolder / "Save0004";
	fs::create_directories(save / "Inner");
	WriteFile(save / "SaveInfo.dxs", 1234);
	WriteFile(save / "01_NYC_UNATCOIsland.dxs", 70001);
	WriteFile(save / "Empty", 0);
	WriteFile(save / "Inner" / "Deeper", 999);
	// A save's staged file is not the slot's.
	WriteFile(save / "SaveInfo.dxs.qe0123456789abcdef.tmp", 555);

	// Type 0 looks at nothing: not even a folder that is not there.
	directory->DirectoryPath = folder / "Missing";
	SetType(0);
	EXPECT_EQ(DirectorySize(4), 0);

	Open(1);
	const std::string sizes = CommandOutput("stat -c %s " + Quoted(save / "SaveInfo.dxs") + " " + Quoted(save / "01_NYC_UNATCOIsland.dxs") + " " + Quoted(save / "Empty"));
	std::istringstream words(sizes);
	int64_t sum = 0;
	int files = 0;
	for (int64_t size; words >> size; files++)
		sum += size;
	EXPECT_EQ(files, 3);
	EXPECT_EQ(DirectorySize(4), sum);

	// A save folder in another letter case is found; a missing one raises.
	fs::rename(save, manager->saveFolder / "save0004");
	EXPECT_EQ(DirectorySize(4), sum);
	std::string error = ErrorMessage([&] { DirectorySize(5); });
	EXPECT_NE(error.find("directory_iterator::directory_iterator"), std::string::npos) << error;
}

TEST_F(GameDirectory, SaveInfoLookUps)
{
	// Only type 1 looks in the save-package table, which holds nothing here.
	for (uint8_t type : { 0, 2, 1 })
	{
		SetType(type);
		EXPECT_EQ(SaveInfo(4), nullptr) << int(type);
	}

	// The loaded descriptions: None and other objects are passed over.
	UDXSaveInfo* seven = NewSaveInfo("Seven", 7);
	UDXSaveInfo* again = NewSaveInfo("SevenAgain", 7);
	UDXSaveInfo* nine = NewSaveInfo("Nine", 9);
	auto fromIndex = [&](int32_t number) { return CallNative(3089, directory, EV::FromInt(number), EV::FromObject(directory))[1].ToObject(); };
	EXPECT_EQ(fromIndex(7), nullptr) << "empty array";
	ScriptArray& loaded = PropertyRef<ScriptArray>(directory, PropOffsets_GameDirectory.loadedSaveInfoPointers);
	UObject* const elements[] = { nullptr, directory, nine, seven, again };
	loaded.SetSize(int64_t(std::size(elements)));
	for (size_t i = 0; i < std::size(elements); i++)
		*static_cast<UObject**>(loaded.Element(i)) = elements[i];
	EXPECT_EQ(fromIndex(7), seven);
	EXPECT_EQ(fromIndex(9), nine);
	EXPECT_EQ(fromIndex(8), nullptr);

	EXPECT_EQ(CallNative(3090, directory, EV::FromObject(directory))[0].ToObject(), nullptr);
	PropertyRef<UObject*>(directory, PropOffsets_GameDirectory.tempSaveInfo) = nine;
	EXPECT_EQ(CallNative(3090, directory, EV::FromObject(directory))[0].ToObject(), nine);

	// DeleteSaveInfo removes nothing; None is no error, another class is.
	fs::create_directories(manager->saveFolder / "Save0007");
	CallNative(3091, directory, EV::FromObject(seven));
	CallNative(3091, directory, EV::FromObject(nullptr));
	EXPECT_TRUE(fs::is_directory(manager->saveFolder / "Save0007"));
	EXPECT_TRUE(ErrorMessage([&] { CallNative(3091, directory, EV::FromObject(directory)); }).starts_with("Could not cast object Directory"));

	// PurgeAllSaveInfo deletes nothing either and says so once.
	Logger::Instance().ReportedUnimplemented.erase("GameDirectory.PurgeAllSaveInfo");
	Open(1);
	LoggedLines logged;
	CallNative(3092, directory);
	CallNative(3092, directory);
	EXPECT_EQ(logged.Texts(), std::vector<std::string>{ "Unimplemented: GameDirectory.PurgeAllSaveInfo" });
	EXPECT_TRUE(fs::is_directory(manager->saveFolder / "Save0007"));

	// Another class is no game directory.
	EXPECT_TRUE(ErrorMessage([&] { CallNative(3084, seven, EV::FromInt(0)); }).starts_with("Could not cast object Seven"));
}

TEST_F(GameDirectory, TimeStampAgreesWithDate)
{
	UDXSaveInfo* info = NewSaveInfo("Stamped", 1);
	// Retried when the clock moves on to the next second meanwhile.
	for (int attempt = 0; attempt < 5; attempt++)
	{
		const std::string before = CommandOutput("date '+%Y %m %d %H %M %S'");
		CallNative(3075, info);
		const std::string after = CommandOutput("date '+%Y %m %d %H %M %S'");
		if (before != after)
			continue;
		std::istringstream fields(before);
		int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
		fields >> year >> month >> day >> hour >> minute >> second;
		EXPECT_EQ(info->GetIntPropertyByName(NameString("Year")) + 1900, year);
		EXPECT_EQ(info->GetIntPropertyByName(NameString("Month")) + 1, month);
		EXPECT_EQ(info->GetIntPropertyByName(NameString("Day")), day);
		EXPECT_EQ(info->GetIntPropertyByName(NameString("Hour")), hour);
		EXPECT_EQ(info->GetIntPropertyByName(NameString("Minute")), minute);
		EXPECT_EQ(info->GetIntPropertyByName(NameString("Second")), second);
		return;
	}
	FAIL() << "the clock never stood still for one call";
}
