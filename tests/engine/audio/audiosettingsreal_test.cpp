// ctest-labels: gamedata
// The audio settings of a first run of the real game: read from the game's
// own audio driver section of Default.ini and saved to the engine's own
// section in its copy of the System ini, in table order; Default.ini itself
// is left as it was (checked with sha1sum).

#include "audio/audioclasses.h"
#include "core/gc.h"
#include "package/inifile.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "gamedata.h"
#include "gamelaunch.h"
#include "scratch.h"
#include "scratchgame.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	std::string Sha1sum(const fs::path& file)
	{
		qetest::CommandResult result = qetest::RunCommand("sha1sum '" + file.string() + "'", "");
		return result.status == 0 ? result.output.substr(0, 40) : std::string();
	}

	// The key=value lines of a section of an ini text, in file order.
	std::vector<std::pair<std::string, std::string>> SectionLines(const std::string& text, const std::string& section)
	{
		std::vector<std::pair<std::string, std::string>> lines;
		size_t position = 0;
		std::string_view line;
		bool inside = false;
		while (IniReadLine(text, position, line))
		{
			if (!line.empty() && line.front() == '[')
			{
				inside = line == "[" + section + "]";
				continue;
			}
			size_t equals = line.find('=');
			if (inside && equals != std::string_view::npos)
				lines.emplace_back(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
		}
		return lines;
	}
}

TEST(AudioSettingsReal, AFirstRunTakesTheGamesSectionAndSavesItsOwn)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	qetest::ScratchGameFolder scratch(realFolder);
	const fs::path defaultIni = scratch.SystemFolder() / "Default.ini";
	const std::string defaultSum = Sha1sum(defaultIni);
	ASSERT_EQ(defaultSum.size(), 40u);
	ASSERT_EQ(defaultSum, Sha1sum(realFolder / "System" / "Default.ini"));

	PackageManager manager(enginetest::UT469dLaunch(scratch.GameFolder()));
	ASSERT_TRUE(manager.systemIniFromGame);
	auto* audio = GC::New<UQuorvelAudioDevice>(NameString("audiodev"), nullptr, ObjectFlags(0x4000));
	audio->Package = manager.GetPackage("Transient");

	audio->LoadSettings(NameString("Galaxy.GalaxyAudioSubsystem"));
	EXPECT_EQ(audio->UseSurround, 0);
	EXPECT_EQ(audio->UseSpatial, 0);
	EXPECT_EQ(audio->Use3dHardware, 0);
	EXPECT_EQ(audio->UseFilter, 1);
	EXPECT_EQ(audio->MusicVolume, 64);
	EXPECT_EQ(audio->SoundVolume, 64);
	EXPECT_EQ(audio->Latency, 40);
	EXPECT_EQ(audio->OutputRate, 44100);
	EXPECT_FLOAT_EQ(audio->AmbientFactor, 0.7f);
	// The section has EffectsChannels, not Channels.
	EXPECT_EQ(audio->Channels, 16);
	EXPECT_EQ(audio->SpeechVolume, 200);

	audio->SaveConfig();
	manager.SaveIniFiles();
	const std::string written = qetest::ReadFileBytes(manager.userFolder / "QE-UnrealTournament.ini");
	const std::vector<std::pair<std::string, std::string>> expected = {
		{ "UseFilter", "True" },
		{ "UseSurround", "False" },
		{ "UseStereo", "True" },
		{ "UseCDMusic", "False" },
		{ "UseDigitalMusic", "True" },
		{ "UseSpatial", "False" },
		{ "UseReverb", "True" },
		{ "Use3dHardware", "False" },
		{ "LowSoundQuality", "False" },
		{ "ReverseStereo", "False" },
		{ "Latency", "40" },
		{ "OutputRate", "44100Hz" },
		{ "Channels", "16" },
		{ "MusicVolume", "64" },
		{ "SoundVolume", "64" },
		{ "AmbientFactor", "0.700000" },
	};
	EXPECT_EQ(SectionLines(written, "Engine.QuorvelAudioDevice"), expected);
	// The game's own section is in the copy unchanged, and the game's file
	// is untouched.
	EXPECT_EQ(SectionLines(written, "Galaxy.GalaxyAudioSubsystem"), SectionLines(qetest::ReadFileBytes(defaultIni), "Galaxy.GalaxyAudioSubsystem"));
	EXPECT_EQ(SectionLines(written, "Galaxy.GalaxyAudioSubsystem").size(), 18u);
	EXPECT_EQ(Sha1sum(defaultIni), defaultSum);
}
