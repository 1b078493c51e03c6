// The music player add-on (script class RMusic_Player): its natives are
// registered only when the game's System folder has RMusicPlayer.u, and they
// play files from disk as the engine's music through the running audio
// subsystem object, whose device here records what reaches it. Music files
// are made by the ffmpeg tool; the player's script properties live in a block
// of the test's own layout.

#include "audio/audioclasses.h"
#include "audio/audioinstall.h"
#include "audio/rmusicplayer.h"
#include "core/gc.h"
#include "core/logger.h"
#include "core/runninggame.h"
#include "package/gamenatives.h"
#include "package/packagemanager.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include "audiofixtures.h"
#include "errorcapture.h"
#include "gamefolderfixture.h"
#include "logcapture.h"
#include "packagefixture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
	using namespace audiotest;
	namespace fs = std::filesystem;
	using EV = ExpressionValue;
	using Values = std::vector<ExpressionValue>;
	using qetest::ErrorMessage;

	const char* const PlayerClass = "RMusic_Player";

	// Every native of the class, in the registrar's order.
	const char* const NativeNames[] = {
		"RMusic_Startup",
		"RMusic_LoadPlugin",
		"RMusic_UnloadPlugin",
		"RMusic_SetDSPParam",
		"RMusic_Update",
		"RMusic_Play",
		"RMusic_Pause",
		"RMusic_IsPlaying",
		"RMusic_SetCfgVolume",
		"RMusic_SetVolume",
		"RMusic_IncVolume",
		"RMusic_DecVolume",
		"RMusic_GetVolume",
		"RMusic_Stop",
		"RMusic_Close",
		"RMusic_GetTotalTime",
		"RMusic_GetCurrentTime",
	};

	const NativeFunc* FindPlayerNative(const char* function)
	{
		const NativeFunc* body = NativeFunctions::FindNative(NameString(function), NameString(PlayerClass));
		return body && *body ? body : nullptr;
	}

	int RegisteredCount()
	{
		int count = 0;
		for (const char* name : NativeNames)
			count += FindPlayerNative(name) != nullptr;
		return count;
	}

	// Calls the native the way the script machine does: Self, then one value
	// per parameter, the result last.
	void Call(const char* function, UObject* self, Values& values)
	{
		const NativeFunc* body = FindPlayerNative(function);
		ASSERT_NE(body, nullptr) << function << " is not registered";
		(*body)(self, values.data());
	}

	// A package file as small as the format allows: the name None and
	// nothing else.
	pkgtest::Bytes TinyPackage()
	{
		pkgtest::Fixture package;
		package.Names = { "None" };
		return package.Build();
	}

	// The natives enter the table while a package manager is constructed, as
	// the audio library's install hands them over; a file of the name in any
	// letter case in the System folder decides, nothing else.
	class MusicPlayerRegistration : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			InstallAudioSubsystem();
			InstallGameNatives();
		}
		void TearDown() override
		{
			InstallGameNativeRegistrars(nullptr);
			NativeFunctions::ClearNativeTables();
		}
	};

	TEST_F(MusicPlayerRegistration, OnlyWithThePackageInTheSystemFolder)
	{
		struct Case
		{
			const char* GameId;
			const char* File; // below the game folder; null for none
			int Registered;
		};
		const int all = int(std::size(NativeNames));
		const Case cases[] = {
			{ "UnrealTournament", nullptr, 0 },
			{ "UnrealTournament", "System/RMusicPlayer.u", all },
			{ "UnrealTournament", "System/rmusicplayer.U", all },
			{ "Unreal", "System/RMUSICPLAYER.u", all },
			{ "DeusEx", "System/RMusicPlayer.u", all },
			{ "UnrealTournament", "Music/RMusicPlayer.u", 0 },
			{ "UnrealTournament", "RMusicPlayer.u", 0 },
			{ "UnrealTournament", "System/RMusicPlayer.uax", 0 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.GameId) + " " + (c.File ? c.File : "(no file)"));
			pkgtest::GameFolderFixture game;
			game.WriteDefaults();
			if (c.File)
			{
				fs::create_directories((game.Game() / c.File).parent_path());
				pkgtest::WriteFile(game.Game() / c.File, TinyPackage());
			}
			NativeFunctions::ClearNativeTables();
			PackageManager manager(game.Launch(c.GameId, 469));
			EXPECT_EQ(RegisteredCount(), c.Registered);
		}
	}

	// What the audio object handed its device, in order: "play" (the source
	// is kept), "stop" and the music volumes.
	class RecordingDevice : public AudioDevice
	{
	public:
		void PlayMusic(std::unique_ptr<AudioSource> source) override
		{
			Calls.push_back(source ? "play" : "stop");
			if (source)
				Sources.push_back(std::move(source));
		}
		void SetMusicVolume(float volume) override { Volumes.push_back(volume); }

		std::vector<std::string> Calls;
		std::vector<std::unique_ptr<AudioSource>> Sources;
		std::vector<float> Volumes;
	};

	// The natives registered; a game folder Game with System and Music in a
	// scratch folder as the running game's; a player whose RMusic_Volume (int)
	// and RMusic_Directory (string) lie in a block of the test's own; a
	// running audio object with a recording device.
	class MusicPlayer : public ::testing::Test
	{
	protected:
		static constexpr uint64_t VolumeOffset = 0;
		static constexpr uint64_t DirectoryOffset = 8;
		static constexpr uint64_t BlockSize = DirectoryOffset + sizeof(std::string);

		void SetUp() override
		{
			fs::create_directories(Game() / "System");
			fs::create_directories(Game() / "Music");
			game.GameExecutableName = "UnrealTournament";
			game.EngineVersion = 469;
			game.MajorPatch = 469;
			game.GameFolder = Game().string();
			SetRunningGame(&game);

			NativeFunctions::ClearNativeTables();
			RegisterRMusicPlayerNatives();

			saved = PropOffsets_RMusic_Player;
			PropOffsets_RMusic_Player.RMusic_Volume = { VolumeOffset, 1 };
			PropOffsets_RMusic_Player.RMusic_Directory = { DirectoryOffset, 1 };
			Player = NewPlayer("MusicTestPlayer");

			Audio = GC::New<UQuorvelAudioDevice>(NameString("MusicTestAudio"), nullptr, ObjectFlags(0));
			auto device = std::make_unique<RecordingDevice>();
			Device = device.get();
			Audio->Device = std::move(device);
			UQuorvelAudioDevice::SetRunning(Audio);

			for (const char* text : { "RMusic_Player.RMusic_SetDSPParam()", "RMusic_Player.RMusic_Pause()", "RMusic_Player.RMusic_SetCfgVolume()", "RMusic_Player.RMusic_IncVolume()",
					 "RMusic_Player.RMusic_DecVolume()", "RMusic_Player.RMusic_GetTotalTime()", "RMusic_Player.RMusic_GetCurrentTime()" })
				Logger::Instance().ReportedUnimplemented.erase(text);
		}

		void TearDown() override
		{
			UQuorvelAudioDevice::SetRunning(nullptr);
			for (URMusic_Player* player : players)
			{
				using String = std::string;
				reinterpret_cast<String*>(static_cast<uint8_t*>(player->PropertyData.Data) + DirectoryOffset)->~String();
				player->PropertyData.FreeBuffer();
			}
			PropOffsets_RMusic_Player = saved;
			NativeFunctions::ClearNativeTables();
			SetRunningGame(nullptr);
		}

		fs::path Game() const { return scratch / "Game"; }

		URMusic_Player* NewPlayer(const std::string& name)
		{
			auto* player = GC::New<URMusic_Player>(NameString(name), nullptr, ObjectFlags(0));
			player->PropertyData.Data = std::calloc(1, BlockSize);
			player->PropertyData.Size = BlockSize;
			new (static_cast<uint8_t*>(player->PropertyData.Data) + DirectoryOffset) std::string();
			players.push_back(player);
			return player;
		}

		static std::string& Directory(URMusic_Player* player) { return player->RMusic_Directory<std::string>(); }
		static int32_t& Volume(URMusic_Player* player) { return player->RMusic_Volume<int32_t>(); }

		// A one-second mono Vorbis tone at 22050 Hz.
		static bool MakeSong(const fs::path& path)
		{
			fs::create_directories(path.parent_path());
			return MakeTone(path, 1, 1.0, 22050, "-c:a libvorbis -q:a 4");
		}

		bool Play(UObject* self, const std::string& song, EV flag = EV::FromBool(false))
		{
			Values values = { EV::FromString(std::string(song)), flag, EV::FromBool(false) };
			Call("RMusic_Play", self, values);
			return values[2].ToBool();
		}

		bool IsPlaying(UObject* self)
		{
			Values values = { EV::FromBool(false) };
			Call("RMusic_IsPlaying", self, values);
			return values[0].ToBool();
		}

		void SetVolume(UObject* self, int32_t volume)
		{
			Values values = { EV::FromInt(volume) };
			Call("RMusic_SetVolume", self, values);
		}

		int32_t GetVolume(UObject* self)
		{
			Values values = { EV::FromInt(-99) };
			Call("RMusic_GetVolume", self, values);
			return values[0].ToInt();
		}

		void Stop(UObject* self)
		{
			Values values;
			Call("RMusic_Stop", self, values);
		}

		qetest::ScratchFolder scratch{ "qe-rmusic" };
		GameLaunchInfo game;
		PropertyOffsets_RMusic_Player saved;
		std::vector<URMusic_Player*> players;
		URMusic_Player* Player = nullptr;
		UQuorvelAudioDevice* Audio = nullptr;
		RecordingDevice* Device = nullptr;
	};

#define REQUIRE_FFMPEG() \
	if (!HaveFfmpeg()) \
	GTEST_SKIP() << "the ffmpeg tool is not installed; no music files can be made"

	// Signal-to-noise ratio in dB of b against the reference a, over their overlap.
	double SnrDb(const std::vector<float>& a, const std::vector<float>& b)
	{
		double signal = 0, noise = 0;
		for (size_t i = 0; i < std::min(a.size(), b.size()); i++)
		{
			signal += double(a[i]) * a[i];
			noise += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
		}
		return noise == 0 ? 200.0 : 10.0 * std::log10(signal / noise);
	}

	// A song in "../Music", named in another letter case than on disk, plays
	// as the engine's music: the device gets a source that decodes the file as
	// ffmpeg does.
	TEST_F(MusicPlayer, PlaysASongBesideTheSystemFolder)
	{
		REQUIRE_FFMPEG();
		fs::path song = Game() / "Music" / "Song.OGG";
		ASSERT_TRUE(MakeSong(song));
		Directory(Player) = "../music";

		EXPECT_FALSE(IsPlaying(Player));
		EXPECT_TRUE(Play(Player, "song.ogg"));
		EXPECT_TRUE(IsPlaying(Player));
		ASSERT_EQ(Device->Calls, std::vector<std::string>{ "play" });
		AudioSource* source = Device->Sources.at(0).get();
		EXPECT_EQ(source->GetFrequency(), 22050);
		EXPECT_EQ(source->GetChannels(), 1);
		std::vector<float> reference = FfmpegDecode(song, true);
		std::vector<float> played = ReadAll(source, 1000);
		ASSERT_GE(played.size(), reference.size() - 1024);
		EXPECT_GT(SnrDb(reference, played), 60.0);
	}

	// The flag reaches the decoder: a looping Vorbis source starts again
	// after the short read at its end, a plain one stays at its end. RMusic_Play
	// takes it as a bool or an int.
	TEST_F(MusicPlayer, TheFlagMakesTheSongLoop)
	{
		REQUIRE_FFMPEG();
		ASSERT_TRUE(MakeSong(Game() / "Music" / "loop.ogg"));
		Directory(Player) = "../Music";
		struct Case
		{
			const char* Label;
			EV Flag;
			bool Loops;
		};
		Case cases[] = {
			{ "bool false", EV::FromBool(false), false },
			{ "bool true", EV::FromBool(true), true },
			{ "int 0", EV::FromInt(0), false },
			{ "int 1", EV::FromInt(1), true },
			{ "omitted", EV(), false },
		};
		for (Case& c : cases)
		{
			SCOPED_TRACE(c.Label);
			ASSERT_TRUE(Play(Player, "loop.ogg", c.Flag));
			AudioSource* source = Device->Sources.back().get();
			ReadAll(source, 1000);
			std::vector<float> after(1000);
			EXPECT_EQ(source->ReadSamples(after.data(), 1000) > 0, c.Loops);
		}
		EXPECT_EQ(Device->Calls.size(), std::size(cases));
	}

	// The path loses its ".." before the file is opened: with System a link to
	// a folder elsewhere, "../Music" still means the Music folder beside the
	// link in the game folder. An absolute folder is taken as it is.
	TEST_F(MusicPlayer, FolderOfTheSongs)
	{
		REQUIRE_FFMPEG();
		fs::remove(Game() / "System");
		fs::create_directories(scratch / "Elsewhere" / "System");
		fs::create_directories(scratch / "Elsewhere" / "Music");
		fs::create_directory_symlink(scratch / "Elsewhere" / "System", Game() / "System");
		ASSERT_TRUE(MakeSong(Game() / "Music" / "beside.ogg"));
		ASSERT_TRUE(MakeSong(scratch / "Absolute" / "far.ogg"));

		Directory(Player) = "../Music";
		EXPECT_TRUE(Play(Player, "beside.ogg"));
		Directory(Player) = (scratch / "Absolute").string();
		EXPECT_TRUE(Play(Player, "far.ogg"));
		Directory(Player) = "";
		EXPECT_TRUE(Play(Player, (scratch / "Absolute" / "far.ogg").string()));
		EXPECT_EQ(Device->Calls, (std::vector<std::string>{ "play", "play", "play" }));
	}

	// A song that can't be played gives false and clears the flag; the music
	// that played before plays on (nothing reaches the device), and no error
	// reaches the script.
	TEST_F(MusicPlayer, ASongThatCantBePlayedLeavesTheMusic)
	{
		REQUIRE_FFMPEG();
		ASSERT_TRUE(MakeSong(Game() / "Music" / "good.ogg"));
		pkgtest::WriteFile(Game() / "Music" / "noise.ogg", { 1, 2, 3, 4, 5, 6, 7, 8 });
		fs::create_directories(Game() / "Music" / "folder.ogg");
		Directory(Player) = "../Music";
		ASSERT_TRUE(Play(Player, "good.ogg"));

		for (const char* song : { "missing.ogg", "noise.ogg", "folder.ogg", "", "../Music" })
		{
			SCOPED_TRACE(song);
			ASSERT_TRUE(Play(Player, "good.ogg"));
			std::string error = ErrorMessage([&] { EXPECT_FALSE(Play(Player, song)); });
			EXPECT_EQ(error, "(no error)");
			EXPECT_FALSE(IsPlaying(Player));
		}
		EXPECT_EQ(Device->Calls, std::vector<std::string>(6, "play"));

		// Without a running audio object nothing can play the song.
		UQuorvelAudioDevice::SetRunning(nullptr);
		EXPECT_FALSE(Play(Player, "good.ogg"));
		EXPECT_FALSE(IsPlaying(Player));
	}

	// The volume is clamped to a byte, becomes the engine's music volume at
	// once and is kept in RMusic_Volume, which RMusic_GetVolume answers.
	TEST_F(MusicPlayer, SetVolumeClampsToAByte)
	{
		const struct
		{
			int32_t Asked;
			int32_t Set;
		} cases[] = { { 300, 255 }, { -5, 0 }, { 0, 0 }, { 255, 255 }, { 128, 128 }, { INT_MIN, 0 }, { INT_MAX, 255 } };
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.Asked);
			Device->Volumes.clear();
			SetVolume(Player, c.Asked);
			EXPECT_EQ(Audio->MusicVolume, c.Set);
			EXPECT_EQ(Volume(Player), c.Set);
			EXPECT_EQ(GetVolume(Player), c.Set);
			ASSERT_FALSE(Device->Volumes.empty());
			EXPECT_FLOAT_EQ(Device->Volumes.back(), float(c.Set) / 255.0f);
		}
	}

	// RMusic_Stop stops the engine's music whoever started it, and the
	// player's flag with it.
	TEST_F(MusicPlayer, StopStopsTheMusic)
	{
		REQUIRE_FFMPEG();
		ASSERT_TRUE(MakeSong(Game() / "Music" / "song.ogg"));
		Directory(Player) = "../Music";
		ASSERT_TRUE(Play(Player, "song.ogg"));
		Stop(Player);
		EXPECT_FALSE(IsPlaying(Player));

		URMusic_Player* other = NewPlayer("OtherPlayer");
		Directory(other) = "../Music";
		ASSERT_TRUE(Play(other, "song.ogg"));
		Stop(Player);
		EXPECT_TRUE(IsPlaying(other)) << "only the last Play or Stop of that player counts";
		EXPECT_EQ(Device->Calls, (std::vector<std::string>{ "play", "stop", "play", "stop" }));
	}

	// The natives that act on the player cast Self; another object raises the
	// cast error before anything happens.
	TEST_F(MusicPlayer, NativesOfThePlayerCastSelf)
	{
		UObject* other = GC::New<UObject>(NameString("Thing"), nullptr, ObjectFlags(0));
		const std::string castError = "Could not cast object Thing (class None) to class URMusic_Player";
		const struct
		{
			const char* Function;
			std::vector<EV> Values;
		} cases[] = {
			{ "RMusic_Play", { EV::FromString("song.ogg"), EV::FromBool(false), EV::FromBool(false) } },
			{ "RMusic_IsPlaying", { EV::FromBool(false) } },
			{ "RMusic_SetVolume", { EV::FromInt(7) } },
			{ "RMusic_GetVolume", { EV::FromInt(0) } },
			{ "RMusic_Stop", {} },
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.Function);
			Values values = c.Values;
			EXPECT_EQ(ErrorMessage([&] { Call(c.Function, other, values); }), castError);
		}
		EXPECT_TRUE(Device->Calls.empty());
		EXPECT_TRUE(Device->Volumes.empty());
	}

	// String parameters are the caller's string values: None or a value of
	// another kind raises before anything happens.
	TEST_F(MusicPlayer, StringParametersAreReferences)
	{
		Values none = { EV(), EV::FromBool(false), EV::FromBool(false) };
		EXPECT_EQ(ErrorMessage([&] { Call("RMusic_Play", Player, none); }), "Accessed None");
		Values number = { EV::FromInt(3), EV::FromBool(false), EV::FromBool(false) };
		EXPECT_EQ(ErrorMessage([&] { Call("RMusic_Play", Player, number); }), "Accessed mismatched value type");
		Values plugin = { EV(), EV::FromBool(true) };
		EXPECT_EQ(ErrorMessage([&] { Call("RMusic_LoadPlugin", nullptr, plugin); }), "Accessed None");
		EXPECT_TRUE(Device->Calls.empty());
	}

	// A class without the properties: SetVolume raises before the music
	// volume changes, Play before anything plays.
	TEST_F(MusicPlayer, MissingPropertiesRaiseFirst)
	{
		REQUIRE_FFMPEG();
		ASSERT_TRUE(MakeSong(Game() / "System" / "song.ogg"));
		PropOffsets_RMusic_Player.RMusic_Volume = PropertyOffset();
		PropOffsets_RMusic_Player.RMusic_Directory = PropertyOffset();
		const uint8_t before = Audio->MusicVolume;
		Values volume = { EV::FromInt(12) };
		EXPECT_EQ(ErrorMessage([&] { Call("RMusic_SetVolume", Player, volume); }), "Property offset out of bounds!");
		EXPECT_EQ(Audio->MusicVolume, before);
		EXPECT_EQ(ErrorMessage([&] { Play(Player, "song.ogg"); }), "Property offset out of bounds!");
		EXPECT_TRUE(Device->Calls.empty());
		EXPECT_TRUE(Device->Volumes.empty());
	}

	// The natives the engine does not carry out: their answers whatever the
	// arguments, and their texts, each logged once. They take no Self.
	TEST_F(MusicPlayer, NativesThatOnlyAnswerOrLog)
	{
		struct Case
		{
			const char* Function;
			std::vector<EV> Values;
			const char* Logged; // "" for none
			int ResultSlot;     // -1: no result
			int32_t Result;     // bool results as 0 or 1
		};
		const Case cases[] = {
			{ "RMusic_Startup", { EV::FromBool(false) }, "", 0, 1 },
			{ "RMusic_LoadPlugin", { EV::FromString("fmod"), EV::FromBool(true) }, "", 1, 0 },
			{ "RMusic_UnloadPlugin", { EV::FromString("fmod") }, "", -1, 0 },
			{ "RMusic_SetDSPParam", { EV::FromString("echo"), EV::FromInt(2), EV::FromFloat(0.5f) }, "RMusic_Player.RMusic_SetDSPParam()", -1, 0 },
			{ "RMusic_Update", {}, "", -1, 0 },
			{ "RMusic_Pause", { EV::FromBool(true) }, "RMusic_Player.RMusic_Pause()", -1, 0 },
			{ "RMusic_SetCfgVolume", {}, "RMusic_Player.RMusic_SetCfgVolume()", -1, 0 },
			{ "RMusic_IncVolume", {}, "RMusic_Player.RMusic_IncVolume()", -1, 0 },
			{ "RMusic_DecVolume", {}, "RMusic_Player.RMusic_DecVolume()", -1, 0 },
			{ "RMusic_Close", {}, "", -1, 0 },
			{ "RMusic_GetTotalTime", { EV::FromInt(5) }, "RMusic_Player.RMusic_GetTotalTime()", 0, -1 },
			{ "RMusic_GetCurrentTime", { EV::FromInt(5) }, "RMusic_Player.RMusic_GetCurrentTime()", 0, -1 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Function);
			for (int call = 0; call < 2; call++)
			{
				Values values = c.Values;
				std::vector<std::string> logged = qetest::LoggedDuring([&] { Call(c.Function, nullptr, values); });
				std::vector<std::string> expected;
				if (call == 0 && *c.Logged)
					expected.push_back(std::string("Unimplemented: ") + c.Logged);
				EXPECT_EQ(logged, expected) << "call " << call;
				if (c.ResultSlot >= 0)
				{
					const EV& result = values[size_t(c.ResultSlot)];
					EXPECT_EQ(result.GetType() == ExpressionValueType::Bool ? int32_t(result.ToBool()) : result.ToInt(), c.Result);
				}
			}
		}
		EXPECT_TRUE(Device->Calls.empty());
		EXPECT_TRUE(Device->Volumes.empty());
	}
}
