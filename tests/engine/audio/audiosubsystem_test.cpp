// The audio subsystem object: its settings as texts and in the System ini,
// the device it makes (a recording device stands in for the output), the
// channel records it sizes when it attaches to a viewport, the per-game rules
// of stopping sounds, and its commands.

#include "audio/audioclasses.h"
#include "audio/storyaudio.h"
#include "core/gc.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/sounds.h"

#include "errorcapture.h"
#include "logcapture.h"
#include "scratch.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	const char* Absent = "<absent>";

	// What a recording device saw, kept beyond the device's life.
	struct DeviceLog
	{
		int created = 0;
		int destroyed = 0;
		std::vector<int> createArgs;
		std::vector<std::string> calls;
		float rolloff = 0.0f;
		float doppler = 0.0f;
		float speedOfSound = 0.0f;
		// Run at every listener update.
		std::function<void()> onListener;
	};

	// An output device with a set number of channels that records what it is
	// told and plays nothing.
	class RecordingDevice : public AudioDevice
	{
	public:
		RecordingDevice(DeviceLog& log, int channels) : log(log), channels(channels) { log.created++; }
		~RecordingDevice() override { log.destroyed++; }

		int GetChannelCount() override { return channels; }
		void PlayMusic(std::unique_ptr<AudioSource> source) override { log.calls.push_back(source ? "PlayMusic" : "PlayMusic none"); }
		void StopSound(int channel) override { log.calls.push_back("StopSound " + std::to_string(channel)); }
		void SetMusicVolume(float volume) override { log.calls.push_back("SetMusicVolume " + std::to_string(volume)); }
		void PauseChannel(int channel, bool pause) override { log.calls.push_back("PauseChannel " + std::to_string(channel) + (pause ? " on" : " off")); }
		void UpdateListener() override
		{
			log.calls.push_back("UpdateListener");
			if (log.onListener)
				log.onListener();
		}
		void SetDistanceModel(float rolloff, float doppler, float speedOfSound) override
		{
			log.calls.push_back("SetDistanceModel");
			log.rolloff = rolloff;
			log.doppler = doppler;
			log.speedOfSound = speedOfSound;
		}

	private:
		DeviceLog& log;
		int channels;
	};

	// A stream with nothing in it.
	class SilentSource : public AudioSource
	{
	public:
		int GetFrequency() override { return 22050; }
		int GetChannels() override { return 1; }
		int64_t GetSamples() override { return 0; }
		void SeekToSample(uint64_t) override {}
		int64_t ReadSamples(float*, int64_t) override { return 0; }
	};

	// A viewport as the audio object sees it: a pointer it keeps and hands to
	// the engine's host, never looks into.
	UViewport* ViewportToken(int which)
	{
		static char tokens[4];
		return reinterpret_cast<UViewport*>(&tokens[which]);
	}

	// A game folder with only its ini files, a manager over it for the game
	// id, and the audio object in its Transient package, with the recording
	// device as its output.
	class AudioSubsystem : public ::testing::Test
	{
	protected:
		// A fresh folder and manager on every call; the earlier ones stay until
		// the test ends.
		void Start(const char* gameId, const std::string& extraIni = {})
		{
			folders.push_back(std::make_unique<qetest::ScratchFolder>("qe-audiosubsystem"));
			const qetest::ScratchFolder& folder = *folders.back();
			std::filesystem::path system = folder / "Game" / "System";
			std::filesystem::create_directories(system);
			qetest::WriteFileBytes(system / "Default.ini", "[Core.System]\nSavePath=../Save\nPaths=../System/*.u\n\n" + extraIni);
			qetest::WriteFileBytes(system / "DefUser.ini", "[Engine.Input]\nF1=\n");
			GameLaunchInfo info;
			info.EngineVersion = 469;
			info.MajorPatch = 469;
			info.GameName = "Test";
			info.GameExecutableName = gameId;
			info.GameFolder = (folder / "Game").string();
			managers.push_back(std::make_unique<PackageManager>(info));
			manager = managers.back().get();
			audio = GC::New<UQuorvelAudioDevice>(NameString("audiodev"), nullptr, ObjectFlags(0x4000));
			audio->Package = manager->GetPackage("Transient");
			UQuorvelAudioDevice::CreateDevice = [this](int rate, int channels, int buffers, int size) {
				log.createArgs = { rate, channels, buffers, size };
				return std::make_unique<RecordingDevice>(log, deviceChannels);
			};
		}

		void TearDown() override
		{
			UQuorvelAudioDevice::CreateDevice = AudioDevice::Create;
			UQuorvelAudioDevice::RestartSoundsRequested = false;
			UQuorvelAudioDevice::SetRunning(nullptr);
		}

		std::string Ini(const char* key) { return manager->GetIniValue("System", "Engine.QuorvelAudioDevice", key, Absent); }

		// Every record in use and started on the device.
		void FillChannels()
		{
			for (uint64_t i = 0; i < audio->SoundChannels.Size(); i++)
			{
				audio->SoundChannels[i].Id = uint32_t(i + 1) << 4;
				audio->SoundChannels[i].Playing = true;
			}
		}

		int BusyChannels()
		{
			int busy = 0;
			for (const SoundChannel& channel : audio->SoundChannels)
				busy += channel.Id != 0 ? 1 : 0;
			return busy;
		}

		std::vector<std::unique_ptr<qetest::ScratchFolder>> folders;
		std::vector<std::unique_ptr<PackageManager>> managers;
		PackageManager* manager = nullptr;
		UQuorvelAudioDevice* audio = nullptr;
		DeviceLog log;
		int deviceChannels = 32;
	};
}

TEST_F(AudioSubsystem, PropertiesAnswerInTheirTextForms)
{
	struct Case
	{
		const char* game;
		const char* key;
		const char* text;
	};
	const Case cases[] = {
		{ "UnrealTournament", "class", "class'Engine.QuorvelAudioDevice'" },
		{ "UnrealTournament", "usefilter", "True" },
		{ "UnrealTournament", "UseCDMusic", "False" },
		{ "UnrealTournament", "Latency", "40" },
		{ "UnrealTournament", "OutputRate", "44100Hz" },
		{ "UnrealTournament", "Channels", "16" },
		{ "UnrealTournament", "MusicVolume", "160" },
		{ "UnrealTournament", "SoundVolume", "200" },
		// Answered in every game, though only Deus Ex keeps it in the ini.
		{ "UnrealTournament", "SpeechVolume", "200" },
		{ "UnrealTournament", "AmbientFactor", "0.700000" },
		// The second story title's volumes are fractions of full volume.
		{ "Game", "MusicVolume", "0.627451" },
		{ "Game", "SoundVolume", "0.784314" },
		{ "Game", "SpeechVolume", "200" },
	};
	for (const Case& c : cases)
	{
		Start(c.game);
		EXPECT_EQ(audio->GetPropertyAsString(c.key), c.text) << c.game << " " << c.key;
	}

	std::string answer = "x";
	std::vector<std::string> lines = qetest::LoggedDuring([&] { answer = audio->GetPropertyAsString("Volume"); });
	EXPECT_EQ(answer, "");
	EXPECT_EQ(lines, (std::vector<std::string>{ "Queried unknown property for QuorvelAudioDevice: Volume" }));
}

TEST_F(AudioSubsystem, PropertyTextsAreParsedAndWrittenAsGiven)
{
	struct Case
	{
		const char* game;
		const char* key;
		const char* text;
		// The error raised, or "(no error)".
		const char* error;
		// The property's text afterwards.
		const char* after;
		// The ini value afterwards.
		const char* ini;
	};
	const char* Fine = "(no error)";
	const Case cases[] = {
		{ "UnrealTournament", "OutputRate", "22050Hz", Fine, "22050Hz", "22050Hz" },
		{ "UnrealTournament", "OutputRate", "22050", "Invalid value '22050' for changing frequency. The value must be a number that ends with 'Hz'.", "44100Hz",
			Absent },
		// Whole volumes keep their low 8 bits.
		{ "UnrealTournament", "MusicVolume", "300", Fine, "44", "300" },
		{ "Game", "SpeechVolume", "300", Fine, "44", "300" },
		{ "UnrealTournament", "UseReverb", "yes", "Encountered a non-boolean value: yes", "True", Absent },
		{ "UnrealTournament", "UseReverb", "0", Fine, "False", "0" },
		{ "UnrealTournament", "Channels", "x", "invalid stoi argument (value = x)", "16", Absent },
		{ "UnrealTournament", "AmbientFactor", "0.25", Fine, "0.250000", "0.25" },
		// The second story title: a fraction held to 0..1, the old volume for
		// a text that is no number.
		{ "Game", "MusicVolume", "0.5", Fine, "0.501961", "0.5" },
		{ "Game", "MusicVolume", "300", Fine, "1.000000", "300" },
		{ "Game", "MusicVolume", "abc", Fine, "0.627451", "abc" },
		{ "Game", "SoundVolume", "nan", Fine, "0.784314", "nan" },
	};
	for (const Case& c : cases)
	{
		Start(c.game);
		EXPECT_EQ(qetest::ErrorMessage([&] { audio->SetPropertyFromString(c.key, c.text); }), c.error) << c.game << " " << c.key << "=" << c.text;
		EXPECT_EQ(audio->GetPropertyAsString(c.key), c.after) << c.game << " " << c.key << "=" << c.text;
		EXPECT_EQ(Ini(c.key), c.ini) << c.game << " " << c.key << "=" << c.text;
	}
	// "0.5" of the second story title is 127.5, rounded up.
	Start("Game");
	audio->SetPropertyFromString("MusicVolume", "0.5");
	EXPECT_EQ(audio->MusicVolume, 128);

	// Unknown names, "Class" among them, are logged and still written.
	std::vector<std::string> lines = qetest::LoggedDuring([&] { audio->SetPropertyFromString("Class", "x"); });
	EXPECT_EQ(lines, (std::vector<std::string>{ "Setting unknown property for QuorvelAudioDevice: Class" }));
	EXPECT_EQ(Ini("Class"), "x");
	EXPECT_EQ(audio->GetPropertyAsString("Class"), "class'Engine.QuorvelAudioDevice'");
}

TEST_F(AudioSubsystem, SettingsLoadFromASectionAndSaveToTheirOwn)
{
	const std::string section = "[Galaxy.GalaxyAudioSubsystem]\nUseFilter=False\nLatency=80\nOutputRate=22050Hz\nMusicVolume=64\nSpeechVolume=12\nAmbientFactor=0.5\n"
		"\n[ALAudio.ALAudioSubsystem]\nMusicVolume=0.25\nSoundVolume=abc\n";
	for (const char* game : { "UnrealTournament", "DeusEx", "Game" })
	{
		SCOPED_TRACE(game);
		Start(game, section);
		const bool hp2 = std::string(game) == "Game";
		audio->LoadSettings(NameString(hp2 ? "ALAudio.ALAudioSubsystem" : "Galaxy.GalaxyAudioSubsystem"));
		if (hp2)
		{
			EXPECT_EQ(audio->MusicVolume, 64); // 0.25 x 255 = 63.75
			EXPECT_EQ(audio->SoundVolume, 200);
			EXPECT_EQ(audio->Latency, 40);
		}
		else
		{
			EXPECT_EQ(audio->UseFilter, 0);
			EXPECT_EQ(audio->Latency, 80);
			EXPECT_EQ(audio->OutputRate, 22050);
			EXPECT_EQ(audio->MusicVolume, 64);
			EXPECT_FLOAT_EQ(audio->AmbientFactor, 0.5f);
			// Absent keys keep their values.
			EXPECT_EQ(audio->Channels, 16);
			EXPECT_EQ(audio->SpeechVolume, std::string(game) == "DeusEx" ? 12 : 200);
		}

		audio->SaveConfig();
		IniFile& ini = manager->GetSystemIni();
		const IniSection* saved = nullptr;
		for (const IniSection& s : ini.Sections())
		{
			if (s.name == "Engine.QuorvelAudioDevice")
				saved = &s;
		}
		ASSERT_NE(saved, nullptr);
		std::vector<std::string> keys;
		for (const IniKey& key : saved->keys)
			keys.push_back(key.name);
		std::vector<std::string> expected = { "UseFilter", "UseSurround", "UseStereo", "UseCDMusic", "UseDigitalMusic", "UseSpatial", "UseReverb",
			"Use3dHardware", "LowSoundQuality", "ReverseStereo", "Latency", "OutputRate", "Channels", "MusicVolume", "SoundVolume", "AmbientFactor" };
		if (std::string(game) == "DeusEx")
			expected.insert(expected.begin() + 15, "SpeechVolume");
		EXPECT_EQ(keys, expected);
		EXPECT_EQ(Ini("MusicVolume"), hp2 ? "0.250980" : "64");
		// Loading from the own section reads back what was saved.
		auto* copy = GC::New<UQuorvelAudioDevice>(NameString("copy"), nullptr, ObjectFlags(0x4000));
		copy->Package = audio->Package;
		copy->LoadSettings(NameString());
		EXPECT_EQ(copy->MusicVolume, audio->MusicVolume);
		EXPECT_EQ(copy->OutputRate, audio->OutputRate);
		EXPECT_EQ(copy->SpeechVolume, audio->SpeechVolume);
	}
}

TEST_F(AudioSubsystem, InitAudioMakesTheDeviceForTheGame)
{
	struct Case
	{
		const char* game;
		const char* alAudio;
		int channels;
		// The channel count the device is made with; its rolloff and
		// Doppler factor (0: no distance model is set).
		int created;
		float rolloff;
		float doppler;
	};
	const Case cases[] = {
		{ "UnrealTournament", "Channels=24\n", 16, 16, 0.0f, 0.0f },
		{ "UnrealTournament", "", 64, 64, 0.0f, 0.0f },
		{ "HP", "Channels=24\n", 16, 16, 0.0f, 0.0f },
		{ "Game", "Channels=24\n", 16, 24, 1.0f, 1.0f },
		{ "Game", "Channels=24.9\n", 16, 24, 1.0f, 1.0f },
		{ "Game", "Channels=100\nRollOff=0\nDopplerFactor=2\n", 16, 32, 1.0f, 2.0f },
		{ "Game", "Channels=abc\nRollOff=-3\n", 16, 32, 1.0f, 1.0f },
		{ "Game", "Channels=0\nRollOff=0.5\n", 16, 16, 0.5f, 1.0f },
		{ "Game", "Channels=\nRollOff=1e50\nDopplerFactor=x\n", 40, 40, 1.0f, 1.0f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.game) + " " + c.alAudio);
		log = DeviceLog();
		Start(c.game, std::string("[ALAudio.ALAudioSubsystem]\n") + c.alAudio);
		audio->Channels = c.channels;
		std::vector<std::string> lines = qetest::LoggedDuring([&] { audio->InitAudio(); });
		EXPECT_EQ(lines, (std::vector<std::string>{ "Audio device initialized" }));
		ASSERT_NE(audio->Device, nullptr);
		EXPECT_EQ(log.createArgs, (std::vector<int>{ 44100, c.created, 16, 256 }));
		if (c.rolloff == 0.0f)
		{
			EXPECT_TRUE(log.calls.empty());
		}
		else
		{
			EXPECT_EQ(log.calls, (std::vector<std::string>{ "SetDistanceModel" }));
			EXPECT_FLOAT_EQ(log.rolloff, c.rolloff);
			EXPECT_FLOAT_EQ(log.doppler, c.doppler);
			EXPECT_FLOAT_EQ(log.speedOfSound, 27031.496f);
		}
	}
}

TEST_F(AudioSubsystem, ANewDeviceReplacesTheOldAndAFailedOneLeavesIt)
{
	Start("UnrealTournament");
	audio->InitAudio();
	AudioDevice* first = audio->Device.get();
	audio->InitAudio();
	EXPECT_NE(audio->Device.get(), first);
	EXPECT_EQ(log.created, 2);
	EXPECT_EQ(log.destroyed, 1);

	AudioDevice* second = audio->Device.get();
	UQuorvelAudioDevice::CreateDevice = [](int, int, int, int) -> std::unique_ptr<AudioDevice> { throw std::runtime_error("Failed to initialize OpenAL device"); };
	EXPECT_EQ(qetest::ErrorMessage([&] { audio->InitAudio(); }), "Failed to initialize OpenAL device");
	EXPECT_EQ(audio->Device.get(), second);

	std::vector<std::string> lines = qetest::LoggedDuring([&] { audio->ShutdownAudio(); });
	EXPECT_EQ(lines, (std::vector<std::string>{ "Audio device has been shut down" }));
	EXPECT_EQ(audio->Device, nullptr);
	EXPECT_EQ(log.destroyed, 2);
}

TEST_F(AudioSubsystem, AttachingSizesTheChannelsToTheDevice)
{
	struct Case
	{
		const char* game;
		const char* alAudio;
		int channels;
		int deviceChannels;
		uint64_t records;
	};
	const Case cases[] = {
		{ "UnrealTournament", "", 64, 32, 32 },
		{ "UnrealTournament", "", 16, 32, 16 },
		{ "UnrealTournament", "", 0, 32, 0 },
		{ "UnrealTournament", "", -5, 32, 0 },
		{ "Game", "Channels=24\n", 16, 32, 24 },
		{ "Game", "Channels=24\n", 16, 20, 20 },
		{ "Game", "Channels=abc\n", 16, 32, 32 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.game) + " Channels=" + std::to_string(c.channels) + " " + c.alAudio);
		Start(c.game, std::string("[ALAudio.ALAudioSubsystem]\n") + c.alAudio);
		audio->Channels = c.channels;
		deviceChannels = c.deviceChannels;
		audio->InitAudio();
		audio->SetViewport(ViewportToken(0));
		EXPECT_EQ(audio->SoundChannels.Size(), c.records);
		for (const SoundChannel& channel : audio->SoundChannels)
			EXPECT_EQ(channel.Id, 0u);
	}

	// Without a device there are no records, and nothing else breaks.
	Start("UnrealTournament");
	audio->SetViewport(ViewportToken(0));
	EXPECT_EQ(audio->SoundChannels.Size(), 0u);
	audio->Update();
	audio->StopAllSounds();
	audio->SilenceSounds();
	audio->StopMusic();
	audio->PlayMusic(nullptr);
}

TEST_F(AudioSubsystem, AFewerChannelsKeepTheFirstRecords)
{
	Start("UnrealTournament");
	audio->InitAudio();
	audio->SetViewport(ViewportToken(0));
	ASSERT_EQ(audio->SoundChannels.Size(), 16u);
	audio->SetViewport(nullptr);
	audio->Channels = 4;
	audio->SetViewport(ViewportToken(1));
	EXPECT_EQ(audio->SoundChannels.Size(), 4u);
	audio->SetViewport(nullptr);
	audio->Channels = 20;
	audio->SetViewport(ViewportToken(0));
	EXPECT_EQ(audio->SoundChannels.Size(), 20u);
}

TEST_F(AudioSubsystem, ViewportChangesAndStopAllSoundsFollowTheGame)
{
	for (const char* game : { "UnrealTournament", "DeusEx", "HP", "Game" })
	{
		SCOPED_TRACE(game);
		const bool story = std::string(game) == "HP" || std::string(game) == "Game";
		log = DeviceLog();
		Start(game, "[ALAudio.ALAudioSubsystem]\nChannels=3\n");
		audio->Channels = 3;
		audio->InitAudio();
		audio->SetViewport(ViewportToken(0));
		ASSERT_EQ(audio->SoundChannels.Size(), 3u);
		FillChannels();
		audio->SoundChannels[1].Playing = false;
		log.calls.clear();

		// The same viewport again: everything plays on.
		audio->SetViewport(ViewportToken(0));
		EXPECT_EQ(BusyChannels(), 3);
		EXPECT_TRUE(log.calls.empty());

		// Another one: every channel stops, the music too outside the story titles.
		audio->SetViewport(ViewportToken(1));
		EXPECT_EQ(BusyChannels(), 0);
		std::vector<std::string> expected = { "StopSound 0", "StopSound 2" };
		if (!story)
			expected.push_back("PlayMusic none");
		EXPECT_EQ(log.calls, expected);
		EXPECT_EQ(audio->Viewport, ViewportToken(1));

		// A map load: the story titles keep the music and the viewport.
		FillChannels();
		log.calls.clear();
		audio->StopAllSounds();
		EXPECT_EQ(BusyChannels(), 0);
		expected = { "StopSound 0", "StopSound 1", "StopSound 2" };
		if (!story)
			expected.push_back("PlayMusic none");
		EXPECT_EQ(log.calls, expected);
		EXPECT_EQ(audio->Viewport, story ? ViewportToken(1) : nullptr);
		EXPECT_EQ(audio->SoundChannels.Size(), 3u);
	}
}

TEST_F(AudioSubsystem, UpdateEndsWithTheListenerAndTheSettersUpdate)
{
	for (const char* game : { "UnrealTournament", "HP" })
	{
		SCOPED_TRACE(game);
		log = DeviceLog();
		Start(game);
		audio->InitAudio();
		audio->SetViewport(ViewportToken(0));
		log.calls.clear();
		audio->Update();
		ASSERT_FALSE(log.calls.empty());
		EXPECT_EQ(log.calls.back(), "UpdateListener");
		// The music volume comes just before: the story titles set what
		// their music update gives, the others' song update sets it first.
		const bool setsMusicVolume = log.calls.size() > 1 && log.calls[log.calls.size() - 2].rfind("SetMusicVolume", 0) == 0;
		EXPECT_TRUE(setsMusicVolume);

		log.calls.clear();
		audio->SetMusicVolume(10);
		audio->SetSoundVolume(20);
		audio->SetSpeechVolume(30);
		EXPECT_EQ(audio->MusicVolume, 10);
		EXPECT_EQ(audio->SoundVolume, 20);
		EXPECT_EQ(audio->SpeechVolume, 30);
		EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "UpdateListener"), 3);
	}
}

TEST_F(AudioSubsystem, SilencingKeepsTheVolumes)
{
	Start("DeusEx");
	audio->SilenceSounds();
	audio->InitAudio();
	audio->SetViewport(ViewportToken(0));
	log.calls.clear();
	// Both volumes are 0 while the channels and the listener are updated.
	std::vector<int> seen;
	log.onListener = [&] { seen = { audio->SoundVolume, audio->SpeechVolume, audio->MusicVolume }; };
	audio->SilenceSounds();
	EXPECT_EQ(log.calls, (std::vector<std::string>{ "UpdateListener" }));
	EXPECT_EQ(seen, (std::vector<int>{ 0, 0, 160 }));
	EXPECT_EQ(audio->SoundVolume, 200);
	EXPECT_EQ(audio->SpeechVolume, 200);
}

TEST_F(AudioSubsystem, CommandsPauseAndAskForARestart)
{
	Start("UnrealTournament");
	audio->Channels = 2;
	audio->InitAudio();
	audio->SetViewport(ViewportToken(0));
	FillChannels();

	// Without a running object the words are still taken.
	EXPECT_TRUE(UQuorvelAudioDevice::ExecAudioCommand("PAUSESOUNDS"));
	UQuorvelAudioDevice::SetRunning(audio);
	log.calls.clear();

	struct Case
	{
		const char* command;
		bool taken;
		std::vector<std::string> calls;
	};
	const Case cases[] = {
		{ "pausesounds", true, { "PauseChannel 0 on", "PauseChannel 1 on" } },
		{ "PAUSESOUNDS", true, {} },
		{ "PAUSESOUNDS x", false, {} },
		{ " PAUSESOUNDS", false, {} },
		{ "UnPauseSounds", true, { "PauseChannel 0 off", "PauseChannel 1 off" } },
		{ "RESTARTSOUNDS", true, {} },
		{ "STOPSOUNDS", false, {} },
	};
	for (const Case& c : cases)
	{
		log.calls.clear();
		EXPECT_EQ(UQuorvelAudioDevice::ExecAudioCommand(c.command), c.taken) << c.command;
		EXPECT_EQ(log.calls, c.calls) << c.command;
	}
	EXPECT_TRUE(UQuorvelAudioDevice::RestartSoundsRequested);
}

TEST_F(AudioSubsystem, DumpChannelsShowsWhatPlays)
{
	Start("UnrealTournament");
	audio->Channels = 3;
	audio->InitAudio();
	audio->SetViewport(ViewportToken(0));
	auto* door = GC::New<USound>(NameString("Door"), nullptr, ObjectFlags(0));
	audio->SoundChannels[1].Id = 0x10;
	audio->SoundChannels[1].Playing = true;
	audio->SoundChannels[1].Sound = door;
	audio->SoundChannels[1].Volume = 0.5f;
	// A record in use but not started yet shows as free.
	audio->SoundChannels[2].Id = 0x20;
	audio->SoundChannels[2].Sound = door;

	std::vector<std::string> lines = { "before" };
	audio->DumpChannels(lines);
	EXPECT_EQ(lines, (std::vector<std::string>{ "before", "Channel  0: None", "Channel  1: Vol: 00.50 Door", "Channel  2: None" }));
}

TEST_F(AudioSubsystem, MusicGoesToTheDevice)
{
	Start("DeusEx");
	audio->InitAudio();
	audio->PlayMusic(std::make_unique<SilentSource>());
	audio->StopMusic();
	EXPECT_EQ(log.calls, (std::vector<std::string>{ "PlayMusic", "PlayMusic none" }));
}
