// ctest-labels: gamedata
// The story titles' hearing rule on pawns of the real Engine.u over
// DM-Fetid's level model, with an audio host that records what reaches it:
// the range of a sound and its radius of 0, the walls that dim it and hold it
// back from all but its instigator, the second title's speech heard through
// them, only the local player hearing, the pawn list walked to its end even
// when it loops, the sound ids, and the natives' stop and change by slot.
#include "harrypotter/storysoundnatives.h"
#include "level/actoraudio.h"
#include "level/model.h"
#include "level/pawn.h"
#include "package/sounds.h"

#include "fetidworld.h"
#include "runninggamescope.h"
#include "worldwalking.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace
{
	struct HeardSound
	{
		UActor* Source = nullptr;
		uint32_t Id = 0;
		USound* Sound = nullptr;
		vec3 Location = vec3(0.0f);
		float Volume = 0.0f;
		float Radius = 0.0f;
		float Pitch = 0.0f;
		bool FollowListener = false;
		bool Loop = false;
	};

	// The audio host that plays nothing and writes down every request.
	class RecordingAudio : public ActorAudioHost
	{
	public:
		bool PlaySound(UActor* actor, uint32_t soundId, USound* sound, const vec3& location, float volume, float radius, float pitch, bool followListener,
			bool loop) override
		{
			Heard.push_back({ actor, soundId, sound, location, volume, radius, pitch, followListener, loop });
			return true;
		}
		bool StopSoundBySlot(uint32_t soundId, USound* sound) override
		{
			Calls.push_back("StopSoundBySlot " + std::to_string(soundId) + (sound ? " sound" : ""));
			return true;
		}
		bool StopSoundFading(UActor* /*actor*/, uint32_t soundId, USound* sound, float fadeTime) override
		{
			Calls.push_back("StopSoundFading " + std::to_string(soundId) + (sound ? " sound " : " ") + std::to_string(fadeTime));
			return true;
		}
		bool ModifyChannel(uint32_t soundId, USound* /*sound*/, int32_t mode, float value) override
		{
			Calls.push_back("ModifyChannel " + std::to_string(soundId) + " " + std::to_string(mode) + " " + std::to_string(value));
			return true;
		}

		std::vector<HeardSound> Heard;
		std::vector<std::string> Calls;
	};

	class StorySoundsReal : public leveltest::FetidWorldTest
	{
	protected:
		void SetUp() override
		{
			FetidWorldTest::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			ActorAudioHost::Install(&audio);
		}

		void TearDown() override { ActorAudioHost::Install(nullptr); }

		// The local player: a player pawn whose Player is a viewport, first in
		// the level's pawn list.
		UPlayerPawn* LocalPlayer(const vec3& location)
		{
			auto* player = world->Spawn<UPlayerPawn>(world->Class("PlayerPawn"), location, 17.0f, 39.0f, false);
			player->bIsPlayer() = true;
			player->Player() = enginetest::NewTransientObject(world->Manager(), world->Class("Viewport"), "Viewport" + std::to_string(++count));
			Enlist(player);
			return player;
		}

		void Enlist(UPawn* pawn)
		{
			pawn->nextPawn() = world->Info->PawnList();
			world->Info->PawnList() = pawn;
		}

		USound* NewSound()
		{
			return UObject::Cast<USound>(enginetest::NewTransientObject(world->Manager(), world->Manager().FindClass(NameString("Engine.Sound")), "Ping" + std::to_string(++count)));
		}

		// A sound of the actor in slot 1 at volume 0.8, radius and pitch 1.
		size_t Broadcast(UActor* source, float radius, int slot = 1)
		{
			audio.Heard.clear();
			source->BroadcastSound(NewSound(), slot, 0.8f, false, radius, 1.0f, false, false);
			return audio.Heard.size();
		}

		// Points around the start at the distance whose line to it the level's
		// walls block (blocked) or leave clear.
		std::vector<vec3> PointsAround(const vec3& from, float distance, bool blocked)
		{
			std::vector<vec3> points;
			for (int step = 0; step < 64; step++)
			{
				const float angle = float(step) * std::numbers::pi_v<float> / 32.0f;
				const vec3 point = from + vec3(std::cos(angle), std::sin(angle), 0.0f) * distance;
				if (Fetid->Level->FastLineCheck(from, point) != blocked)
					points.push_back(point);
			}
			return points;
		}

		RecordingAudio audio;
		int count = 0;
	};
}

TEST_F(StorySoundsReal, ASoundIsHeardWithinItsRangeOver13AndLessBehindWalls)
{
	ASSERT_NE(Fetid->Level, nullptr);
	storytest::ModelInWorld inWorld(*world, Fetid->Level);
	size_t clear = 0;
	size_t walled = 0;
	for (const char* game : { "HP", "Game" })
	{
		qetest::AlteredGameScope story{ game };
		for (UActor* start : Fetid->Starts)
		{
			SCOPED_TRACE(std::string(game) + " " + start->Name.ToString());
			world->Info->PawnList() = nullptr;
			const vec3 at = start->Location();
			UPlayerPawn* player = LocalPlayer(at);
			UActor* source = world->Spawn("Actor", at);

			for (const vec3& point : PointsAround(at, 870.0f, false))
			{
				world->Place(source, point);
				ASSERT_EQ(Broadcast(source, 1000.0f), 1u);
				EXPECT_FLOAT_EQ(audio.Heard[0].Volume, 0.8f);
				EXPECT_FLOAT_EQ(audio.Heard[0].Radius, 1000.0f);
				EXPECT_EQ(audio.Heard[0].Location, point);
				clear++;
			}
			for (const vec3& point : PointsAround(at, 1000.0f, false))
			{
				world->Place(source, point);
				EXPECT_EQ(Broadcast(source, 1000.0f), 0u);
			}
			for (const vec3& point : PointsAround(at, 870.0f, true))
			{
				world->Place(source, point);
				source->Instigator() = nullptr;
				EXPECT_EQ(Broadcast(source, 1000.0f), 0u);
				// The instigator hears it, dimmed.
				source->Instigator() = player;
				ASSERT_EQ(Broadcast(source, 1000.0f), 1u);
				EXPECT_NEAR(audio.Heard[0].Volume, 0.8f * 0.35f, 1e-6f);
				source->Instigator() = nullptr;
				// The second title's speech goes through walls at full volume.
				const size_t speech = Broadcast(source, 1000.0f, 5);
				if (std::string(game) == "Game")
				{
					ASSERT_EQ(speech, 1u);
					EXPECT_FLOAT_EQ(audio.Heard[0].Volume, 0.8f);
				}
				else
				{
					EXPECT_EQ(speech, 0u);
				}
				walled++;
			}
			for (const vec3& point : PointsAround(at, 500.0f, true))
			{
				world->Place(source, point);
				ASSERT_EQ(Broadcast(source, 1000.0f), 1u);
				EXPECT_NEAR(audio.Heard[0].Volume, 0.8f * 0.35f, 1e-6f);
			}
		}
	}
	// Enough of both kinds to mean something.
	EXPECT_GE(clear, 20u);
	EXPECT_GE(walled, 20u);
}

TEST_F(StorySoundsReal, RadiusZeroReaches1600AndTheTitlesChannelRadius)
{
	struct Case
	{
		const char* game;
		float distance;
		bool heard;
		float channelRadius;
		bool follows;
		bool loops;
	};
	const Case cases[] = {
		{ "HP", 1400.0f, true, 1600.0f, false, false },
		{ "HP", 1450.0f, false, 0.0f, false, false },
		{ "Game", 1400.0f, true, 450.0f, true, true },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.game) + " " + std::to_string(c.distance));
		qetest::AlteredGameScope story{ c.game };
		// No walls: the world's own room would hold the sound back.
		world->Level->Model = nullptr;
		world->Info->PawnList() = nullptr;
		UPlayerPawn* player = LocalPlayer(vec3(0.0f));
		UActor* source = world->Spawn("Actor", vec3(c.distance, 0.0f, 0.0f));
		// Carried by the player: in the second title it stays at the listener.
		source->Owner() = player;
		audio.Heard.clear();
		source->BroadcastSound(NewSound(), 2, 0.5f, false, 0.0f, 1.5f, false, true);
		ASSERT_EQ(audio.Heard.size(), c.heard ? 1u : 0u);
		if (!c.heard)
			continue;
		EXPECT_FLOAT_EQ(audio.Heard[0].Radius, c.channelRadius);
		EXPECT_FLOAT_EQ(audio.Heard[0].Pitch, 1.5f);
		EXPECT_EQ(audio.Heard[0].FollowListener, c.follows);
		EXPECT_EQ(audio.Heard[0].Loop, c.loops);
	}
}

TEST_F(StorySoundsReal, OnlyTheLocalPlayerHearsAndTheLoopingPawnListEnds)
{
	qetest::AlteredGameScope story{ "HP" };
	world->Level->Model = nullptr;
	UPlayerPawn* player = LocalPlayer(vec3(0.0f));
	// A player of another machine, a pawn that is no player, and one whose
	// Player is no viewport: the sound is offered to the first and last, and
	// nothing plays for them.
	auto* remote = world->Spawn<UPlayerPawn>(world->Class("PlayerPawn"), vec3(10.0f, 0.0f, 0.0f), 17.0f, 39.0f, false);
	remote->bIsPlayer() = true;
	Enlist(remote);
	auto* monster = world->Spawn<UPawn>(world->Class("Pawn"), vec3(20.0f, 0.0f, 0.0f), 17.0f, 39.0f, false);
	Enlist(monster);
	UActor* source = world->Spawn("Actor", vec3(100.0f, 0.0f, 0.0f));
	ASSERT_EQ(Broadcast(source, 1000.0f), 1u);
	EXPECT_EQ(audio.Heard[0].Source, source);

	// A pawn list that loops back on itself ends after as many pawns as the
	// level has actors.
	player->nextPawn() = monster;
	const size_t heard = Broadcast(source, 1000.0f);
	EXPECT_GE(heard, 1u);
	EXPECT_LE(heard, world->Level->Actors.Count);

	// ClientHearSound's rule: a source being destroyed plays as none.
	world->Info->PawnList() = nullptr;
	source->bDeleteMe() = true;
	audio.Heard.clear();
	EXPECT_TRUE(player->HearSound(source, 0x12, NewSound(), vec3(1.0f, 2.0f, 3.0f), vec3(50.0f, 300.0f, 200.0f), true, true));
	ASSERT_EQ(audio.Heard.size(), 1u);
	EXPECT_EQ(audio.Heard[0].Source, nullptr);
	EXPECT_FLOAT_EQ(audio.Heard[0].Volume, 0.5f);
	EXPECT_FLOAT_EQ(audio.Heard[0].Pitch, 2.0f);
	EXPECT_FALSE(audio.Heard[0].FollowListener);
	EXPECT_FALSE(audio.Heard[0].Loop);
	EXPECT_FALSE(remote->HearSound(source, 0x12, NewSound(), vec3(0.0f), vec3(50.0f, 300.0f, 200.0f), false, false));
	EXPECT_FALSE(monster->HearSound(source, 0x12, NewSound(), vec3(0.0f), vec3(50.0f, 300.0f, 200.0f), false, false));
}

TEST_F(StorySoundsReal, SoundIdsTakeTheLow24BitsOfTheKeyAndTheNativesStopBySlot)
{
	ActorSoundKey::ContinueFrom(0x9ABCDEF);
	UActor* actor = world->Spawn("Actor", vec3(0.0f));
	ASSERT_EQ(actor->SoundKey.Value(), 0x9ABCDEFu);
	EXPECT_EQ(actor->StorySoundId(3, false), (0xABCDEFu << 4) | 6u);
	EXPECT_EQ(actor->StorySoundId(3, true), (0xABCDEFu << 4) | 7u);
	// A slot byte past 7 keeps to its three bits.
	EXPECT_EQ(actor->StorySoundId(9, false), (0xABCDEFu << 4) | 2u);

	const uint32_t slot1 = (0xABCDEFu << 4) | 2u;
	{
		qetest::AlteredGameScope story{ "HP" };
		StorySoundNatives::StopSound(actor, nullptr, 1);
		actor->StopSoundWithFade(nullptr, 1, 2.0f);
		EXPECT_TRUE(StorySoundNatives::ModifySound(actor, 1, 500.0f, nullptr, 1));
	}
	{
		qetest::AlteredGameScope story{ "Game" };
		StorySoundNatives::StopSound(actor, NewSound(), 1);
		EXPECT_TRUE(actor->StopSoundWithFade(nullptr, 1, 2.0f));
	}
	const std::vector<std::string> expected = { "StopSoundBySlot " + std::to_string(slot1), "StopSoundBySlot " + std::to_string(slot1),
		"ModifyChannel " + std::to_string(slot1) + " 1 500.000000", "StopSoundFading " + std::to_string(slot1) + " sound 0.000000",
		"StopSoundFading " + std::to_string(slot1) + " 2.000000" };
	EXPECT_EQ(audio.Calls, expected);
	ActorSoundKey::ContinueFrom(1);
}
