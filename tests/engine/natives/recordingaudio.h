#pragma once

// An audio host for tests that records what the actors' sound natives ask of
// the audio subsystem, installed for as long as it lives.

#include "level/actoraudio.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace natives_test
{
	class RecordingAudio : public ActorAudioHost
	{
	public:
		struct MadeId
		{
			UActor* Actor = nullptr;
			int32_t Slot = 0;
			bool NoOverride = false;
		};

		struct Played
		{
			UActor* Actor = nullptr;
			uint32_t Id = 0;
			USound* Sound = nullptr;
			vec3 Location;
			float Volume = 0.0f;
			float Radius = 0.0f;
			float Pitch = 0.0f;
			bool FollowListener = false;
			bool Loop = false;
		};

		struct Stopped
		{
			UActor* Actor = nullptr;
			uint32_t Id = 0;
		};

		RecordingAudio() { ActorAudioHost::Install(this); }
		~RecordingAudio() override { ActorAudioHost::Install(nullptr); }
		RecordingAudio(const RecordingAudio&) = delete;
		RecordingAudio& operator=(const RecordingAudio&) = delete;

		uint32_t MakeSoundId(UActor* actor, int32_t slot, bool noOverride) override
		{
			Ids.push_back({ actor, slot, noOverride });
			return NextId;
		}

		bool PlaySound(UActor* actor, uint32_t soundId, USound* sound, const vec3& location, float volume, float radius, float pitch, bool followListener, bool loop) override
		{
			Plays.push_back({ actor, soundId, sound, location, volume, radius, pitch, followListener, loop });
			return Answer;
		}

		void StopSoundById(UActor* actor, uint32_t soundId) override { Stops.push_back({ actor, soundId }); }
		void SetMusicVolume(uint8_t volume) override { Volumes.push_back({ 'M', volume }); }
		void SetSoundVolume(uint8_t volume) override { Volumes.push_back({ 'S', volume }); }
		void SetSpeechVolume(uint8_t volume) override { Volumes.push_back({ 'P', volume }); }

		// What MakeSoundId answers, and what PlaySound answers.
		uint32_t NextId = 0x1234;
		bool Answer = true;

		std::vector<MadeId> Ids;
		std::vector<Played> Plays;
		std::vector<Stopped> Stops;
		// 'M'usic, 'S'ound or s'P'eech, and the byte.
		std::vector<std::pair<char, uint8_t>> Volumes;
	};
}
