// The level's music: the standard update that starts the song the local
// player pawn asks for, the first Harry Potter title's update with its fades,
// volume and looping properties and its report of a song's end, and the
// sources both make from a song.

#include "audio/audioclasses.h"
#include "audio/songsource.h"
#include "audio/storyaudio.h"
#include "core/errors.h"
#include "core/logger.h"
#include "core/runninggame.h"
#include "level/pawn.h"
#include "package/lazypropertytable.h"
#include "package/sounds.h"
#include "package/ufield.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

std::unique_ptr<AudioSource> CreateMusicSource(const NameString& format, const Array<uint8_t>& data, int section, bool eventAsOgg)
{
	if (format == "mp3" || format == "mp2")
		return AudioSource::CreateMp3(data);
	if (format == "ogg" || (eventAsOgg && format == "event"))
		return AudioSource::CreateOgg(data, true);
	if (format == "wav")
		return AudioSource::CreateWav(data);
	return AudioSource::CreateOpenMPT(data, true, section == 255 ? 0 : section);
}

/////////////////////////////////////////////////////////////////////////////

SongSource::SongSource(std::unique_ptr<AudioSource> inner, Array<uint8_t> mpegBytes, bool isMpeg, bool loop, SongFinishedFlag finishedFlag)
	: inner(std::move(inner)), mpegBytes(std::move(mpegBytes)), isMpeg(isMpeg), loop(loop), finishedFlag(std::move(finishedFlag))
{
}

int64_t SongSource::ReadSamples(float* output, int64_t count)
{
	if (count <= 0)
		return 0;

	int64_t total = 0;
	bool restarted = false;
	while (!finished)
	{
		// A decoder never gives more than asked, nor less than nothing.
		int64_t n = std::clamp<int64_t>(inner->ReadSamples(output + total, count - total), 0, count - total);
		total += n;
		if (total == count)
			return count;

		if (!loop || (restarted && n == 0))
		{
			finished = true;
			if (finishedFlag)
				finishedFlag->store(true);
			break;
		}

		// Start over. An MPEG source can't be rewound reliably: a new one is
		// opened from the kept bytes.
		if (isMpeg)
			inner = AudioSource::CreateMp3(mpegBytes);
		else
			inner->SeekToSample(0);
		restarted = true;
	}

	// The song has ended: silence keeps the stream alive until it is replaced.
	std::memset(output + total, 0, size_t(count - total) * sizeof(float));
	return count;
}

/////////////////////////////////////////////////////////////////////////////

namespace
{
	HP1MusicProperties& Table()
	{
		static HP1MusicProperties table;
		return table;
	}

	void BindTable(HP1MusicProperties& t, UClass* cls)
	{
		t.PercentMusicVolume = FindPropertyOffset(cls, "PercentMusicVolume");
		t.bDontLoopSong = FindPropertyOffset(cls, "bDontLoopSong");
		t.bSongFinished = FindPropertyOffset(cls, "bSongFinished");
		t.BoundClass = cls;
	}
}

const HP1MusicProperties& HP1MusicProperties::Get(UObject* pawn)
{
	HP1MusicProperties& t = Table();
	if (t.BoundClass && IsOfClass(pawn, t.BoundClass))
		return t;
	UClass* cls = FindClassFor(pawn, "Engine.PlayerPawn");
	if (!cls)
		ThrowError("HP1: Engine.PlayerPawn class not found");
	return Bind(cls);
}

const HP1MusicProperties& HP1MusicProperties::Bind(UClass* playerPawnClass)
{
	HP1MusicProperties& t = Table();
	if (t.BoundClass != playerPawnClass)
		BindTable(t, playerPawnClass);
	return t;
}

uint8_t& HP1MusicProperties::PercentMusicVolumeOf(UObject* pawn) const
{
	return PropertyRef<uint8_t>(pawn, PercentMusicVolume);
}

BitfieldBool HP1MusicProperties::bDontLoopSongOf(UObject* pawn) const
{
	return PropertyBool(pawn, bDontLoopSong);
}

BitfieldBool HP1MusicProperties::bSongFinishedOf(UObject* pawn) const
{
	return PropertyBool(pawn, bSongFinished);
}

/////////////////////////////////////////////////////////////////////////////

std::chrono::nanoseconds StoryMusicState::ReadClock() const
{
	if (Now)
		return Now();
	return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

StoryMusicState& StoryMusicState::Get()
{
	static StoryMusicState state;
	return state;
}

namespace
{
	// The song source around a song's inner source, with a new finished flag
	// that replaces the music state's.
	std::unique_ptr<SongSource> WrapSong(UMusic* music, std::unique_ptr<AudioSource> inner, bool loop)
	{
		const bool isMpeg = music->Format == "mp3" || music->Format == "mp2";
		SongFinishedFlag flag = std::make_shared<std::atomic<bool>>(false);
		StoryMusicState::Get().Finished = flag;
		return std::make_unique<SongSource>(std::move(inner), isMpeg ? music->Data : Array<uint8_t>(), isMpeg, loop, std::move(flag));
	}
}

std::unique_ptr<SongSource> CreateSongSource(UPlayerPawn* pawn, UMusic* music)
{
	std::unique_ptr<AudioSource> inner = CreateMusicSource(music->Format, music->Data, StoryMusicState::Get().Section, false);
	if (!inner)
		return nullptr;
	return WrapSong(music, std::move(inner), !HP1MusicProperties::Get(pawn).bDontLoopSongOf(pawn));
}

/////////////////////////////////////////////////////////////////////////////

namespace
{
	UMusic* SongOf(UPlayerPawn* pawn)
	{
		return UObject::TryCast<UMusic>(pawn->Song());
	}

	std::string SongNameOf(UMusic* song)
	{
		return song ? song->Name.ToString() : std::string();
	}

	// The first line of an error's text (the rest is its call stack).
	std::string FirstLine(const char* text)
	{
		const char* end = std::strchr(text, '\n');
		return end ? std::string(text, end) : std::string(text);
	}

	// The song's source by its format; a decoder that rejects the song is
	// named in the log once and gives no source, so that one bad song does
	// not raise on every frame while its request stays open.
	template<typename Make>
	std::unique_ptr<AudioSource> MakeSongSource(UMusic* song, Make&& make)
	{
		try
		{
			return make();
		}
		catch (const std::runtime_error& e)
		{
			LogMessage("Could not play music " + song->Name.ToString() + ": " + FirstLine(e.what()));
			return nullptr;
		}
	}
}

void UQuorvelAudioDevice::UpdateMusic()
{
	if (Device)
		Device->SetMusicVolume(float(MusicVolume) / 255.0f);

	UPlayerPawn* pawn = UObject::TryCast<UPlayerPawn>(ViewportPawn());
	if (!pawn || pawn->Transition() == 0)
		return;

	if (CurrentSong)
	{
		if (Device)
			Device->PlayMusic(nullptr);
		CurrentSong = nullptr;
	}

	CurrentSong = SongOf(pawn);
	CurrentSection = pawn->SongSection();
	if (CurrentSong && UseDigitalMusic && Device)
	{
		UMusic* song = CurrentSong;
		std::unique_ptr<AudioSource> source = MakeSongSource(song, [&] { return CreateMusicSource(song->Format, song->Data, CurrentSection, true); });
		if (source)
			Device->PlayMusic(std::move(source));
	}
	pawn->Transition() = 0;
}

float UQuorvelAudioDevice::UpdateStoryMusic(AudioDevice* device, UActor* pawnActor, uint8_t musicVolume, uint8_t soundVolume, int32_t latency)
{
	if (RunningGame().IsHP2())
		return StoryMusicMixer::Get().UpdateMixer(device, musicVolume);

	StoryMusicState& state = StoryMusicState::Get();

	// Seconds since the last update, at most one.
	const std::chrono::nanoseconds now = state.ReadClock();
	float dt = 0.0f;
	if (state.LastClock)
		dt = std::clamp(std::chrono::duration<float>(now - *state.LastClock).count(), 0.0f, 1.0f);
	state.LastClock = now;

	UPlayerPawn* pawn = UObject::TryCast<UPlayerPawn>(pawnActor);
	if (!pawn)
		return state.LastVolume;
	const HP1MusicProperties& props = HP1MusicProperties::Get(pawn);

	// A new pawn (a new level) whose song has another name fades the old
	// song out; one of the same name keeps it going without a break.
	if (pawn != state.LastPawn)
	{
		state.LastPawn = pawn;
		if (pawn->Transition() == 0 && state.Playing() && SongNameOf(SongOf(pawn)) != state.SongName)
			pawn->Transition() = 3;
	}

	// The end of a song that may not loop, as its source reported it.
	const bool finished = state.Finished && state.Finished->load();
	props.bSongFinishedOf(pawn) = !state.Finished || finished;
	if (finished)
	{
		state.Finished.reset();
		pawn->Transition() = 1;
		pawn->Song() = nullptr;
	}

	const uint8_t transition = pawn->Transition();
	if (transition != 0)
	{
		// The song is the one playing only under the same name too: a song
		// of a level that has gone may have left its address to another.
		UMusic* song = SongOf(pawn);
		const bool samePlaying = song == state.Song && SongNameOf(song) == state.SongName;
		const bool changed = !samePlaying && musicVolume != 0;
		bool switchNow = true;
		if (state.Playing())
		{
			if (state.Section != 255 && transition >= 3 && transition <= 5)
			{
				// Fades of three speeds; the switch waits until the fade has
				// run below 0 for twice the latency in milliseconds.
				float threshold = 0.0f;
				if (transition == 3)
				{
					state.Fade -= dt;
					threshold = float(latency) * -0.002f;
				}
				else if (transition == 4)
				{
					state.Fade -= 3.0f * dt;
					threshold = float(latency) * -0.006f;
				}
				else
				{
					state.Fade -= 0.2f * dt;
					threshold = float(latency) * -0.0004f;
				}
				switchNow = state.Fade < threshold;
			}
			if (switchNow)
			{
				if (state.Song && changed)
				{
					if (device)
						device->PlayMusic(nullptr);
					state.Finished.reset();
				}
				state.Song = nullptr;
				state.CdTrack = 255;
			}
		}

		if (switchNow)
		{
			state.Fade = 1.0f;
			state.Song = song;
			state.SongName = SongNameOf(song);
			state.CdTrack = pawn->CdTrack();
			state.Section = pawn->SongSection();
			if (state.Song && changed && device)
			{
				// As CreateSongSource, with only the decoder's rejection caught.
				const bool loop = !props.bDontLoopSongOf(pawn);
				std::unique_ptr<AudioSource> inner = MakeSongSource(song, [&] { return CreateMusicSource(song->Format, song->Data, state.Section, false); });
				if (inner)
					device->PlayMusic(WrapSong(song, std::move(inner), loop));
			}
			pawn->Transition() = 0;
		}
	}

	const float volume = std::clamp(float(props.PercentMusicVolumeOf(pawn)) * float(musicVolume) / 25500.0f * state.Fade, 0.0f, 1.0f);
	state.LastVolume = volume;
	return float(soundVolume) / 255.0f * 0.70710677f * volume;
}
