#pragma once

#include "audio/audiosource.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AudioDevice;

// The second story title's music: Ogg Vorbis tracks of the game's Music
// folder, started and stopped by script with fades, several at a time, mixed
// into one endless 44.1 kHz stereo source that the audio device streams on
// its music thread.
namespace HP2Music
{
	// One playing track. Fade 0 none, 1 in, 2 out; the volume is the gain
	// the mixer aims for, the previous volume the gain its last block ended at.
	struct MusicStream
	{
		int32_t Id = 0;
		std::unique_ptr<AudioSource> Source;
		int32_t FadeState = 0;
		float FadeTime = 0.0f;
		float Elapsed = 0.0f;
		float Volume = 1.0f;
		float PreviousVolume = 1.0f;
	};

	// The tracks and what the mixer reads: the process has one (Streams()),
	// tests make their own. The stream list and its entries are guarded by
	// one mutex, which the music thread takes in ReadSamples; everything else
	// belongs to the game thread.
	class MusicStreams
	{
	public:
		using Clock = std::function<std::chrono::nanoseconds()>;

		// Starts the track of the name (or the name + ".ogg") in the game
		// folder's Music folder, letter case ignored, fading in over fadeIn
		// seconds; its id, or 0 with "PlayMusic: can't play <name>" logged for
		// no file or a track that is not stereo. A file that cannot be
		// decoded raises.
		int32_t PlayMusic(const std::filesystem::path& gameFolder, const std::string& name, float fadeIn);
		// Stops the track of the id (fadeOut 0 or below: at once), or every track.
		void StopMusic(int32_t id, float fadeOut);
		void StopAllMusic(float fadeOut);
		// One frame: hands the mixer to the device on the first call made with
		// a device, moves the fades on by the clock (not for a frame of a
		// second or more) and gives the music volume: 0 while sound is
		// switched off, else the byte / 255.
		float Update(AudioDevice* device, uint8_t musicVolume);
		// The mixer over these tracks (it must not outlive them).
		std::unique_ptr<AudioSource> CreateMixer();

		// The volume the mixer aims for on the track, or -1 for no such track;
		// and how many tracks play.
		float StreamVolume(int32_t id);
		size_t StreamCount();

		// The steady clock of the fades; tests put their own here.
		Clock ReadClock = [] { return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()); };

	private:
		friend class Mixer;
		void StopLocked(MusicStream& stream, float fadeOut, size_t index);

		std::mutex mutex;
		std::vector<MusicStream> streams;
		int32_t nextId = 0;
		bool mixerCreated = false;
		bool clockTaken = false;
		std::chrono::nanoseconds lastClock{ 0 };
	};

	// The process's tracks, and its operations on them: PlayMusic looks in
	// the running game's folder; Update is the audio update's frame of the
	// second title (through the installed mixer).
	MusicStreams& Streams();
	int32_t PlayMusic(const std::string& name, float fadeIn);
	void StopMusic(int32_t id, float fadeOut);
	void StopAllMusic(float fadeOut);
	float Update(AudioDevice* device, uint8_t musicVolume);

	// The script natives of class Actor, by name: PlayMusic (name, fade-in
	// seconds) gives the track's id, StopMusic (id, fade-out seconds),
	// StopAllMusic (fade-out seconds).
	void RegisterNatives();
	// Installs the process's tracks as the audio subsystem's music mixer.
	void InstallMixer();
}
