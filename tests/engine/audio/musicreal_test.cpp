// ctest-labels: gamedata
// The music updates on the real Engine.u: a player pawn of its PlayerPawn
// class, seen through an object of its Player class (the base of the viewport
// class, which the engine above this library adds), asks for songs made by
// the ffmpeg tool; the first story title's own pawn properties, which this
// game's PlayerPawn lacks, raise the property error.

#include "audio/audioclasses.h"
#include "audio/songsource.h"
#include "core/gc.h"
#include "level/levelinstall.h"
#include "level/pawn.h"
#include "native/propertybinding.h"
#include "package/packagemanager.h"
#include "package/sounds.h"

#include "audiofixtures.h"
#include "viewportobjecthost.h"
#include "eventhandlers.h"
#include "gamedata.h"
#include "realgame.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
	using namespace audiotest;

	class PlayedMusic : public AudioDevice
	{
	public:
		void PlayMusic(std::unique_ptr<AudioSource> source) override
		{
			Calls.push_back(source ? "play" : "stop");
			if (source)
				Sources.push_back(std::move(source));
		}
		std::vector<std::string> Calls;
		std::vector<std::unique_ptr<AudioSource>> Sources;
	};

	class MusicReal : public ::testing::Test
	{
	protected:
		static inline std::unique_ptr<enginetest::RealGame> Game;

		static void SetUpTestSuite()
		{
			Game = enginetest::RealGame::FromGameData();
			if (!Game)
				return;
			InstallLevelSubsystem();
			InstallPropertyOffsetBinding();
			Game->TryStart();
		}

		static void TearDownTestSuite()
		{
			PackageManager::InstallPropertyOffsetBinder(nullptr);
			PackageManager::InstallNativeClassRegistrar(nullptr);
			Game.reset();
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(Game && Game->Started()) << (Game ? Game->Error() : "");
		}

		UObject* NewObject(const char* className, const std::string& name)
		{
			UClass* cls = Game->Manager().FindClass(NameString(className));
			EXPECT_NE(cls, nullptr) << className;
			return cls ? enginetest::NewTransientObject(Game->Manager(), cls, name) : nullptr;
		}
	};

	TEST_F(MusicReal, PawnOfTheRealClassesAsksForSongs)
	{
		auto* pawn = UObject::TryCast<UPlayerPawn>(NewObject("Engine.PlayerPawn", "MusicRealPawn"));
		ASSERT_NE(pawn, nullptr);
		UObject* viewport = NewObject("Engine.Player", "MusicRealViewport");
		ASSERT_NE(viewport, nullptr);
		viewport->SetObjectPropertyByName(NameString("Actor"), pawn);

		auto* audio = GC::New<UQuorvelAudioDevice>(NameString("MusicRealAudio"), nullptr, ObjectFlags(0));
		auto played = std::make_unique<PlayedMusic>();
		PlayedMusic* device = played.get();
		audio->Device = std::move(played);
		audio->Viewport = reinterpret_cast<UViewport*>(viewport);
		audiotest::ViewportObjectHost host;
		EXPECT_EQ(audio->ViewportPawn(), pawn);

		UMusic* first = GC::New<UMusic>(NameString("First"), nullptr, ObjectFlags(0));
		first->Format = NameString("wav");
		first->Data = ToArray(MakeWave(2, 44100, Ramp(4410, 2)));
		UMusic* module = GC::New<UMusic>(NameString("Module"), nullptr, ObjectFlags(0));
		module->Format = NameString("s3m");
		module->Data = ToArray(MakeModule());

		// The pawn's own properties, as script would set them.
		pawn->Song() = first;
		pawn->Transition() = 1;
		audio->UpdateMusic();
		pawn->Song() = module;
		pawn->SongSection() = 2;
		pawn->Transition() = 2;
		audio->UpdateMusic();
		EXPECT_EQ(pawn->Transition(), 0);
		EXPECT_EQ(pawn->GetBytePropertyByName(NameString("Transition")), 0);
		EXPECT_EQ(device->Calls, (std::vector<std::string>{ "play", "stop", "play" }));
		ASSERT_EQ(device->Sources.size(), 2u);
		EXPECT_EQ(device->Sources[0]->GetChannels(), 2);
		EXPECT_EQ(device->Sources[0]->GetSamples(), 4410);
		std::vector<float> played2(4096), direct(4096);
		ASSERT_EQ(device->Sources[1]->ReadSamples(played2.data(), 4096), 4096);
		ASSERT_EQ(AudioSource::CreateOpenMPT(ToArray(MakeModule()), true, 2)->ReadSamples(direct.data(), 4096), 4096);
		EXPECT_EQ(played2, direct);
		EXPECT_EQ(audio->CurrentSection, 2);
	}

	// This game's PlayerPawn lacks the first story title's music properties:
	// the table binds from the real class and its first use raises.
	TEST_F(MusicReal, StoryPropertiesAreMissingHere)
	{
		qetest::RunningGameScope story("HP");
		StoryMusicState::Get().Reset();
		auto* pawn = UObject::TryCast<UPlayerPawn>(NewObject("Engine.PlayerPawn", "MusicRealStoryPawn"));
		ASSERT_NE(pawn, nullptr);
		auto* audio = GC::New<UQuorvelAudioDevice>(NameString("MusicRealStoryAudio"), nullptr, ObjectFlags(0));
		std::string error;
		try
		{
			audio->UpdateStoryMusic(nullptr, pawn, 255, 255, 40);
		}
		catch (const std::exception& e)
		{
			error = e.what();
		}
		EXPECT_EQ(error.substr(0, error.find('\n')), "Property offset out of bounds!");
		EXPECT_EQ(HP1MusicProperties::Get(pawn).BoundClass, Game->Manager().FindClass(NameString("Engine.PlayerPawn")));
		StoryMusicState::Get().Reset();
	}
}
