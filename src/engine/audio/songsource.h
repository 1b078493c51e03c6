#pragma once

#include "audio/audiosource.h"
#include "core/array.h"
#include "core/namestring.h"
#include "package/propertyoffset.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class UClass;
class UMusic;
class UObject;
class UPlayerPawn;

// The music sources of the level's songs and the first Harry Potter title's
// song playing: its player pawn properties, the state it keeps across levels
// and the source that tells the main thread when a song has ended.

// The music source for a song's format: "mp3" and "mp2" as MPEG, "ogg" as
// looping Ogg Vorbis, "wav" as WAVE and any other format as a looping
// tracker module that plays the sub-song of the section (0 for section 255).
// With eventAsOgg the format "event" counts as Ogg Vorbis too (the standard
// music update); the first Harry Potter title hands it to the tracker
// decoder. A decoder that rejects the bytes raises its error.
std::unique_ptr<AudioSource> CreateMusicSource(const NameString& format, const Array<uint8_t>& data, int section, bool eventAsOgg);

// Set by a song's source on the music thread once the song has ended; read
// and dropped by the main thread.
using SongFinishedFlag = std::shared_ptr<std::atomic<bool>>;

// A song of the first Harry Potter title. It plays its inner source once, or
// over and over while it may loop, and at its end sets its finished flag and
// goes on with silence, so that the stream stays alive until the main thread
// replaces it. A song that gives nothing right after starting over counts as
// finished too, instead of starting over forever.
class SongSource : public AudioSource
{
public:
	// mpegBytes: the encoded song for an MPEG source, which is opened again
	// from them to start over (empty for other formats, which seek to 0).
	SongSource(std::unique_ptr<AudioSource> inner, Array<uint8_t> mpegBytes, bool isMpeg, bool loop, SongFinishedFlag finishedFlag);

	int GetFrequency() override { return inner->GetFrequency(); }
	int GetChannels() override { return inner->GetChannels(); }
	int64_t GetSamples() override { return inner->GetSamples(); }
	void SeekToSample(uint64_t position) override { inner->SeekToSample(position); }
	int64_t ReadSamples(float* output, int64_t count) override;

	bool IsFinished() const { return finished; }

private:
	std::unique_ptr<AudioSource> inner;
	Array<uint8_t> mpegBytes;
	bool isMpeg = false;
	bool loop = true;
	bool finished = false;
	SongFinishedFlag finishedFlag;
};

// The first Harry Potter title's music properties of its PlayerPawn class,
// bound by name on first use. A property the class lacks keeps the unbound
// offset, so its accessor raises "Property offset out of bounds!".
struct HP1MusicProperties
{
	// A byte, the music volume in percent.
	PropertyOffset PercentMusicVolume;
	PropertyOffset bDontLoopSong;
	PropertyOffset bSongFinished;

	// The table for a player pawn: at once when its class derives from the
	// class the table is bound from, else bound from "Engine.PlayerPawn"
	// through the package manager of the pawn's package ("HP1:
	// Engine.PlayerPawn class not found" when it has none).
	static const HP1MusicProperties& Get(UObject* pawn);
	// Binds the table from the game's PlayerPawn class.
	static const HP1MusicProperties& Bind(UClass* playerPawnClass);

	uint8_t& PercentMusicVolumeOf(UObject* pawn) const;
	BitfieldBool bDontLoopSongOf(UObject* pawn) const;
	BitfieldBool bSongFinishedOf(UObject* pawn) const;

	// The class the table was bound from; null before the first use.
	UClass* BoundClass = nullptr;
};

// What the first Harry Potter title's music update keeps from frame to frame
// and across levels: one per process. The song and the pawn are only
// compared, never followed: either may be gone by the next level, which is
// why the song's name is kept beside it.
struct StoryMusicState
{
	using Clock = std::function<std::chrono::nanoseconds()>;

	UMusic* Song = nullptr;
	std::string SongName;
	UObject* LastPawn = nullptr;
	// 255: none.
	uint8_t CdTrack = 255;
	uint8_t Section = 255;
	// 1 while a song plays at full volume; falls below 0 while it is faded out.
	float Fade = 1.0f;
	// The volume of the last update, before the sound volume's factor.
	float LastVolume = 0.0f;
	// The flag of the song that plays, shared with its source.
	SongFinishedFlag Finished;
	std::optional<std::chrono::nanoseconds> LastClock;
	// Where the update reads the time; the steady clock when empty.
	Clock Now;

	// A song or a CD track is playing.
	bool Playing() const { return Song != nullptr || CdTrack != 255; }
	std::chrono::nanoseconds ReadClock() const;

	static StoryMusicState& Get();
	// Back to the start values, the clock included.
	void Reset() { *this = StoryMusicState(); }
};

// A song source for the pawn's song (looping unless the pawn's bDontLoopSong
// is set) with the section of the music state; a new finished flag replaces
// the state's. Null when the format gave no source; a decoder that rejects
// the bytes raises its error.
std::unique_ptr<SongSource> CreateSongSource(UPlayerPawn* pawn, UMusic* music);
