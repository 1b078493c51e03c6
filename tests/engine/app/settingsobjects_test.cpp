// The client, render device and network device settings objects: answers by
// key in their ini text forms, changes that reach the System ini, loading from
// a section and saving.

#include "app/engineclasses.h"
#include "app/netclasses.h"
#include "core/gc.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "render/renderclasses.h"

#include "logcapture.h"
#include "scratch.h"
#include "textfixtures.h"

#include "errorcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	// Checks three views of a setting against each other: the C++ field, the text from
	// GetPropertyAsString, and the entry the manager holds for the System ini. Every test calls
	// Start first, because NewSettingsObject and Ini both go through manager, which is null until
	// then. The tests then change fields by key, by direct assignment or by LoadSettings, and use
	// SaveConfig to push the fields back to the ini. Absent is the default that Ini hands over, so
	// a key with no entry can be told from one with an empty value.
	const char* Absent = "<absent>";

	// A game folder with nothing but its ini files, a manager over it, and
	// settings objects in its Transient package.
	class SettingsObjects : public ::testing::Test
	{
	protected:
		// extraIni is appended after the Core.System section, so it must open with a section
		// header of its own or its lines would belong to Core.System. The ini files are written
		// before the manager is made over their folder.
		void Start(int32_t engineVersion, const std::string& extraIni = {})
		{
			std::filesystem::path system = folder / "Game" / "System";
			std::filesystem::create_directories(system);
			qetest::WriteFileBytes(system / "Default.ini", "[Core.System]\nSavePath=../Save\nPaths=../System/*.u\n\n" + extraIni);
			qetest::WriteFileBytes(system / "DefUser.ini", "[Engine.Input]\nF1=\n");
			GameLaunchInfo info;
			info.EngineVersion = engineVersion;
			info.MajorPatch = engineVersion;
			info.GameName = "Test";
			info.GameExecutableName = "UnrealTournament";
			info.GameFolder = (folder / "Game").string();
			manager = std::make_unique<PackageManager>(info);
		}

		template<typename T>
		T* NewSettingsObject(const char* name)
		{
			T* object = GC::New<T>(NameString(name), nullptr, ObjectFlags(0x4000));
			object->Package = manager->GetPackage("Transient");
			return object;
		}

		// Asks the manager, not the file on disk; only a new manager shows what was really saved.
		std::string Ini(const char* section, const char* key) { return manager->GetIniValue("System", section, key, Absent); }

		// Declared before manager, so it is destroyed after it and the folder outlives the manager
		// that works in it.
		qetest::ScratchFolder folder{ "qe-settings" };
		std::unique_ptr<PackageManager> manager;
	};

}

TEST_F(SettingsObjects, ClientAnswersInIniTextForms)
{
	Start(469);
	auto* client = NewSettingsObject<UQuorvelClient>("client");
	struct Case
	{
		const char* key;
		const char* text;
	};
	// The first two rows differ only in case, so key lookup must ignore it. Floats answer with six
	// decimals (0.5 gives "0.500000") and booleans as "True" or "False".
	const Case cases[] = {
		{ "brightness", "0.500000" },
		{ "BRIGHTNESS", "0.500000" },
		{ "Class", "class'Engine.QuorvelClient'" },
		{ "StartupFullscreen", "False" },
		{ "UseDirectInput", "True" },
		{ "WindowedViewportX", "1920" },
		{ "MinDesiredFrameRate", "200" },
		{ "SkinDetail", "High" },
	};
	for (const Case& c : cases)
		EXPECT_EQ(client->GetPropertyAsString(c.key), c.text) << c.key;

	// Starts as "x" so that the empty text below can only come from the call.
	std::string answer = "x";
	std::vector<std::string> lines = qetest::LoggedDuring([&] { answer = client->GetPropertyAsString("Gamma"); });
	EXPECT_EQ(answer, "");
	EXPECT_EQ(lines, (std::vector<std::string>{ "Queried unknown property for Quorvel.ViewportManager: Gamma" }));
}

TEST_F(SettingsObjects, ClientChangesReachTheSystemIni)
{
	Start(469);
	auto* client = NewSettingsObject<UQuorvelClient>("client");

	// The key is set in lower case and read back from the ini in mixed case, so case must not
	// matter on either side.
	client->SetPropertyFromString("startupfullscreen", "True");
	EXPECT_TRUE(client->StartupFullscreen);
	client->SetPropertyFromString("Brightness", "0.25");
	EXPECT_EQ(client->GetPropertyAsString("Brightness"), "0.250000");
	// The text goes to the ini as given; the key as asked.
	EXPECT_EQ(Ini("Engine.QuorvelClient", "StartupFullscreen"), "True");
	// Field and ini differ in form here: the getter formats the parsed number as "0.250000", while
	// the ini holds the raw "0.25" until SaveConfig rewrites it.
	EXPECT_EQ(Ini("Engine.QuorvelClient", "Brightness"), "0.25");

	// Unknown keys, "Class" among them, are logged and still written.
	std::vector<std::string> lines = qetest::LoggedDuring([&] {
		client->SetPropertyFromString("NewKey", "42");
		client->SetPropertyFromString("Class", "Other.Client");
	});
	EXPECT_EQ(lines, (std::vector<std::string>{ "Setting unknown property for Quorvel.ViewportManager: NewKey",
						 "Setting unknown property for Quorvel.ViewportManager: Class" }));
	EXPECT_EQ(Ini("Engine.QuorvelClient", "NewKey"), "42");
	EXPECT_EQ(Ini("Engine.QuorvelClient", "Class"), "Other.Client");
	// The entry just written under "Class" does not change this answer, which comes from the
	// object and not from the ini.
	EXPECT_EQ(client->GetPropertyAsString("Class"), "class'Engine.QuorvelClient'");

	// A value the converter rejects raises and stores nothing.
	EXPECT_EQ(qetest::ErrorMessage([&] { client->SetPropertyFromString("UseJoystick", "yes"); }), "Encountered a non-boolean value: yes");
	EXPECT_FALSE(client->UseJoystick);
	EXPECT_EQ(Ini("Engine.QuorvelClient", "UseJoystick"), Absent);
	// Only the fact that an error is raised matters here, so its wording is left open.
	EXPECT_NE(qetest::ErrorMessage([&] { client->SetPropertyFromString("WindowedViewportX", "wide"); }), "(no error)");
	EXPECT_EQ(client->WindowedViewportX, 1920);
	EXPECT_EQ(Ini("Engine.QuorvelClient", "WindowedViewportX"), Absent);

	// Saving writes every setting in its text form.
	client->SaveConfig();
	EXPECT_EQ(Ini("Engine.QuorvelClient", "Brightness"), "0.250000");
	EXPECT_EQ(Ini("Engine.QuorvelClient", "StartupFullscreen"), "True");
	// Had no entry after the rejected value above; saving writes it although it was never changed.
	EXPECT_EQ(Ini("Engine.QuorvelClient", "UseJoystick"), "False");
	EXPECT_EQ(Ini("Engine.QuorvelClient", "TextureDetail"), "High");
}

TEST_F(SettingsObjects, ClientLoadsFromASectionKeepingAbsentKeys)
{
	Start(469, "[WinDrv.WindowsClient]\nWindowedViewportX=800\nBrightness=0.7\nDecals=False\n\n[Engine.QuorvelClient]\nSkinDetail=Low\n");
	auto* client = NewSettingsObject<UQuorvelClient>("client");
	client->LoadSettings("WinDrv.WindowsClient");
	EXPECT_EQ(client->WindowedViewportX, 800);
	EXPECT_FLOAT_EQ(client->Brightness, 0.7f);
	EXPECT_FALSE(client->Decals);
	// The section has no such key, so the default stays. SkinDetail stays "High" as well, because
	// its "Low" is in a section that this load does not read.
	EXPECT_EQ(client->WindowedViewportY, 1080);
	EXPECT_EQ(client->SkinDetail, "High");

	// No section name: the client's own section.
	client->LoadSettings(NameString());
	EXPECT_EQ(client->SkinDetail, "Low");
	// Still 800 from the first load: a second load overlays the fields and does not reset them to
	// defaults.
	EXPECT_EQ(client->WindowedViewportX, 800);
}

TEST_F(SettingsObjects, OldEnginesNeitherLoadNorSaveTheClient)
{
	Start(219, "[Engine.QuorvelClient]\nWindowedViewportX=640\n");
	auto* client = NewSettingsObject<UQuorvelClient>("client");
	client->LoadSettings(NameString());
	EXPECT_EQ(client->WindowedViewportX, 1920);
	client->SaveConfig();
	// Asks for the Y size because X has an entry from Start, which would be there whether or not
	// SaveConfig wrote anything.
	EXPECT_EQ(Ini("Engine.QuorvelClient", "WindowedViewportY"), Absent);
}

TEST_F(SettingsObjects, RenderDeviceSwitches)
{
	Start(469, "[D3DDrv.Direct3DRenderDevice]\nCoronas=False\nShinySurfaces=0\n");
	auto* device = NewSettingsObject<UQuorvelRenderDevice>("renderdev");
	// The section in the ini says False, but nothing is read from it before LoadSettings, so the
	// default answers.
	EXPECT_EQ(device->GetPropertyAsString("coronas"), "True");
	EXPECT_EQ(device->GetPropertyAsString("Class"), "class'Engine.QuorvelRenderDevice'");

	device->SetPropertyFromString("Coronas", "false");
	EXPECT_FALSE(device->Coronas);
	// "false" is accepted in lower case and kept that way in the ini; SaveConfig below turns it
	// into "False".
	EXPECT_EQ(Ini("Engine.QuorvelRenderDevice", "Coronas"), "false");

	std::vector<std::string> lines = qetest::LoggedDuring([&] {
		device->SetPropertyFromString("Class", "X");
		EXPECT_EQ(device->GetPropertyAsString("Bloom"), "");
	});
	EXPECT_EQ(lines, (std::vector<std::string>{ "Setting unknown property for QuorvelRenderDevice: Class", "Queried unknown property for QuorvelRenderDevice: Bloom" }));
	EXPECT_EQ(Ini("Engine.QuorvelRenderDevice", "Class"), "X");

	EXPECT_EQ(qetest::ErrorMessage([&] { device->SetPropertyFromString("Translucency", "maybe"); }), "Encountered a non-boolean value: maybe");
	EXPECT_TRUE(device->Translucency);
	EXPECT_EQ(Ini("Engine.QuorvelRenderDevice", "Translucency"), Absent);

	// Loading keeps what the section lacks.
	device->Coronas = true;
	// Coronas was set back to true just above, so the False that follows can only come from this
	// load.
	device->LoadSettings("D3DDrv.Direct3DRenderDevice");
	EXPECT_FALSE(device->Coronas);
	// The section gives this one as 0, so a digit is read as a boolean as well as a word.
	EXPECT_FALSE(device->ShinySurfaces);
	EXPECT_TRUE(device->Translucency);

	device->SaveConfig();
	EXPECT_EQ(Ini("Engine.QuorvelRenderDevice", "Coronas"), "False");
	EXPECT_EQ(Ini("Engine.QuorvelRenderDevice", "HighDetailActors"), "True");
}

TEST_F(SettingsObjects, NetworkDeviceKeepsOnlyIniEntries)
{
	Start(469);
	auto* device = NewSettingsObject<UQuorvelNetworkDevice>("netdev");
	EXPECT_EQ(device->GetPropertyAsString("CLASS"), "class'Engine.QuorvelNetworkDevice'");
	std::vector<std::string> lines = qetest::LoggedDuring([&] {
		// Asked before the key is set, so neither the object nor the ini has a value for it.
		EXPECT_EQ(device->GetPropertyAsString("MaxClientRate"), "");
		device->SetPropertyFromString("MaxClientRate", "20000");
		device->SetPropertyFromString("Class", "Y");
	});
	EXPECT_EQ(lines, (std::vector<std::string>{ "Queried unknown property for QuorvelNetworkDevice: MaxClientRate",
						 "Setting unknown property for QuorvelNetworkDevice: MaxClientRate", "Setting unknown property for QuorvelNetworkDevice: Class" }));
	// Being logged as unknown does not stop the write: the ini is the only place where this value
	// is kept.
	EXPECT_EQ(Ini("Engine.QuorvelNetworkDevice", "MaxClientRate"), "20000");
	EXPECT_EQ(Ini("Engine.QuorvelNetworkDevice", "Class"), "Y");
}

// A value with line breaks set on a settings object stays one value of its
// key: saved and read again, the Engine section keeps its one render device.
// A key with a line break is refused and logged.
TEST_F(SettingsObjects, TextWithLineBreaksStaysOneValue)
{
	Start(469, "[Engine.Engine]\nGameRenderDevice=Old.Device\n");
	auto* client = NewSettingsObject<UQuorvelClient>("client");
	auto* network = NewSettingsObject<UQuorvelNetworkDevice>("netdev");
	// Written raw, this would become three ini lines: a value "Bob", a second Engine.Engine header
	// and another GameRenderDevice entry.
	const std::string injection = "Bob\n[Engine.Engine]\nGameRenderDevice=Evil";
	struct Case
	{
		UObject* object;
		const char* section;
		const char* key;
	};
	// Covers a key backed by a field and unknown keys on both kinds of object, which live in the
	// ini alone.
	const Case cases[] = {
		{ client, "Engine.QuorvelClient", "SkinDetail" },
		{ client, "Engine.QuorvelClient", "Unknown" },
		{ network, "Engine.QuorvelNetworkDevice", "Name" },
	};
	for (const Case& c : cases)
		c.object->SetPropertyFromString(c.key, injection);
	EXPECT_EQ(client->SkinDetail, injection);
	EXPECT_EQ(client->GetPropertyAsString("SkinDetail"), injection);

	std::vector<std::string> lines = qetest::LoggedDuring([&] { network->SetPropertyFromString("Key\n[Engine.Engine]\nGameRenderDevice", "Evil"); });
	// Counts only the refusal, so other lines logged by the same call do not matter. The line
	// breaks of the key appear in the log as a backslash and an n.
	EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
				  [](const std::string& line) { return line.starts_with("Did not write [Engine.QuorvelNetworkDevice] Key\\n[Engine.Engine]\\nGameRenderDevice"); }),
		1);
	manager->SaveIniFiles();

	// Read again, by a manager of its own and by a client loading from it.
	GameLaunchInfo info = manager->GetLaunchInfo();
	// A fresh manager over the same folder has to take its values from the saved files. The loop
	// below uses only the section and key of each case, as the objects were made with the manager
	// replaced here.
	manager = std::make_unique<PackageManager>(info);
	Array<std::string> devices = manager->GetIniValues("System", "Engine.Engine", "GameRenderDevice");
	// Fetches all values of the key, so an extra device slipped in by the text would show up as a
	// second element.
	EXPECT_EQ(std::vector<std::string>(devices.begin(), devices.end()), std::vector<std::string>{ "Old.Device" });
	for (const Case& c : cases)
	{
		Array<std::string> values = manager->GetIniValues("System", c.section, c.key);
		EXPECT_EQ(std::vector<std::string>(values.begin(), values.end()), std::vector<std::string>{ injection }) << c.key;
	}
	// The refused key must not survive in part either, cut off at its line break.
	EXPECT_EQ(Ini("Engine.QuorvelNetworkDevice", "Key"), Absent);
	auto* loaded = NewSettingsObject<UQuorvelClient>("loaded");
	loaded->LoadSettings(NameString());
	EXPECT_EQ(loaded->SkinDetail, injection);
}
