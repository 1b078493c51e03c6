// The second story title's music tracks, their fades and the mixer that the
// audio device's music thread reads.

#include "harrypotter/hp2music.h"

#include "harrypotter/storyaudiocommands.h"

#include "audio/audiodevice.h"
#include "audio/storyaudio.h"
#include "core/file.h"
#include "core/logger.h"
#include "core/namestring.h"
#include "core/runninggame.h"
#include "vm/nativebinding.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace
{
	// PlayMusic brings each track to this rate and refuses other channel counts, so the mixer can
	// add samples one to one without converting.
	constexpr int MixerRate = 44100;
	constexpr int MixerChannels = 2;
	constexpr int32_t FadeNone = 0;
	constexpr int32_t FadeIn = 1;
	constexpr int32_t FadeOut = 2;

	// The entry of the folder whose name equals the name ignoring letter
	// case; empty when there is none (or the folder cannot be read).
	std::filesystem::path FindEntryNoCase(const std::filesystem::path& folder, const std::string& name)
	{
		std::error_code error;
		std::filesystem::directory_iterator entries(folder, error);
		if (error)
			return {};
		for (const std::filesystem::directory_entry& entry : entries)
		{
			// The first match is taken. Where a folder holds two names that differ only in case,
			// the order of the directory listing decides.
			if (CaseInsensitiveEquals(entry.path().filename().string(), name))
				return entry.path();
		}
		return {};
	}
}

namespace HP2Music
{
	// The mixer: every track's samples times its gain, ramped across the
	// block from the gain the last block ended at, clamped to -1..1. It
	// always gives the whole request, silence where nothing plays.
	class Mixer : public AudioSource
	{
	public:
		explicit Mixer(MusicStreams& streams) : streams(streams) {}

		int GetFrequency() override { return MixerRate; }
		int GetChannels() override { return MixerChannels; }
		int64_t GetSamples() override { return -1; }
		void SeekToSample(uint64_t /*position*/) override {}

		int64_t ReadSamples(float* output, int64_t count) override
		{
			// The count is in single floats, left and right interleaved, not in stereo frames.
			if (count <= 0)
				return 0;
			// The tracks are added onto this silence, so a track that delivers fewer samples than
			// asked simply leaves the rest of the block to the others.
			std::fill(output, output + count, 0.0f);
			// Grows only: a request no larger than an earlier one allocates nothing.
			if (scratch.Count < uint64_t(count))
				scratch.Resize(uint64_t(count));

			const int64_t frames = count / 2;
			// Held for the whole mix: the game thread can't erase a track while its source is
			// being read, and its own calls wait until the block is done.
			std::lock_guard<std::mutex> lock(streams.mutex);
			for (MusicStream& stream : streams.streams)
			{
				// The limit keeps the loop inside scratch and output should a source report more
				// than was asked; a result of 0 or less adds nothing.
				const int64_t n = std::min(stream.Source->ReadSamples(scratch.Data, count), count);
				const float from = stream.PreviousVolume;
				const float to = stream.Volume;
				for (int64_t j = 0; j < n; j++)
				{
					// The whole-number j / 2 gives both channels of a frame the same gain. From 0
					// to 1 over 8 samples (4 frames) the gains are 0, 0.25, 0.5 and 0.75, and the
					// next block starts at 1, so there is no step between blocks. A count below 2
					// has no frames to divide by.
					const float gain = count < 2 ? to : from + (to - from) * float(j / 2) / float(frames);
					output[j] += scratch.Data[j] * gain;
				}
				stream.PreviousVolume = to;
			}
			// Clamped after all tracks are summed: two samples of 0.7 add up to 1.4 and leave as
			// 1.
			for (int64_t j = 0; j < count; j++)
				output[j] = std::clamp(output[j], -1.0f, 1.0f);
			return count;
		}

	private:
		MusicStreams& streams;
		Array<float> scratch;
	};
}

int32_t HP2Music::MusicStreams::PlayMusic(const std::filesystem::path& gameFolder, const std::string& name, float fadeIn)
{
	// 0 means no track. Ids start at 1, so passing this result on to StopMusic matches nothing.
	if (name.empty() || CaseInsensitiveEquals(name, "None"))
		return 0;

	std::unique_ptr<AudioSource> source;
	const std::filesystem::path musicFolder = FindEntryNoCase(gameFolder, "Music");
	if (!musicFolder.empty())
	{
		std::filesystem::path file = FindEntryNoCase(musicFolder, name);
		// A match without the .ogg extension, such as a folder called "Theme", doesn't count;
		// "Theme.ogg" is then looked for instead.
		if (file.empty() || !CaseInsensitiveEquals(file.extension().string(), ".ogg"))
			file = FindEntryNoCase(musicFolder, name + ".ogg");
		if (!file.empty())
		{
			source = AudioSource::CreateOgg(File::ReadAllBytes(file.string()), true);
			if (source && source->GetFrequency() != MixerRate)
				source = AudioSource::CreateResampler(MixerRate, std::move(source));
		}
	}
	// Covers a missing folder, a missing file, a source that wasn't created and a track that isn't
	// stereo, all with the same log line.
	if (!source || source->GetChannels() != MixerChannels)
	{
		LogMessage("PlayMusic: can't play " + name);
		return 0;
	}

	// Taken only once the track is ready, so failed calls use up no ids.
	const int32_t id = ++nextId;
	MusicStream stream;
	stream.Id = id;
	stream.Source = std::move(source);
	// A fade that is not a number would never end: it starts at full volume.
	if (fadeIn > 0.0f && std::isfinite(fadeIn))
	{
		stream.FadeState = FadeIn;
		stream.FadeTime = fadeIn;
		// Both volumes have to start at 0. With the previous volume left at its default of 1, the
		// mixer's first block would ramp down from full volume before the fade in began.
		stream.Volume = 0.0f;
		stream.PreviousVolume = 0.0f;
	}
	// Locked only for the insertion; finding and opening the file above doesn't hold up the music
	// thread.
	std::lock_guard<std::mutex> lock(mutex);
	streams.push_back(std::move(stream));
	return id;
}

// The caller holds the mutex, and index must be the position of stream. Without a usable fade the
// entry is erased, after which the reference and the index no longer name this track.
void HP2Music::MusicStreams::StopLocked(MusicStream& stream, float fadeOut, size_t index)
{
	if (fadeOut > 0.0f && std::isfinite(fadeOut))
	{
		stream.FadeState = FadeOut;
		stream.FadeTime = fadeOut;
		stream.Elapsed = 0.0f;
	}
	else
	{
		streams.erase(streams.begin() + std::ptrdiff_t(index));
	}
}

void HP2Music::MusicStreams::StopMusic(int32_t id, float fadeOut)
{
	std::lock_guard<std::mutex> lock(mutex);
	for (size_t i = 0; i < streams.size(); i++)
	{
		if (streams[i].Id == id)
		{
			StopLocked(streams[i], fadeOut, i);
			// Ids are unique, and the entry may just have been erased, so the search ends here.
			return;
		}
	}
}

void HP2Music::MusicStreams::StopAllMusic(float fadeOut)
{
	std::lock_guard<std::mutex> lock(mutex);
	// Written as a negation so that a fade that is not a number also stops everything at once.
	// Past this point StopLocked only marks tracks and erases none, which keeps the loop's indexes
	// right.
	if (!(fadeOut > 0.0f) || !std::isfinite(fadeOut))
	{
		streams.clear();
		return;
	}
	for (size_t i = 0; i < streams.size(); i++)
		StopLocked(streams[i], fadeOut, i);
}

float HP2Music::MusicStreams::Update(AudioDevice* device, uint8_t musicVolume)
{
	const std::chrono::nanoseconds now = ReadClock();
	float seconds = 0.0f;
	// The first call has no earlier reading to compare with and counts as 0 seconds.
	if (clockTaken)
		seconds = float(double((now - lastClock).count()) / 1e9);
	lastClock = now;
	clockTaken = true;

	// The mixer is handed over once. Calls without a device leave the flag clear but still move
	// the fades on.
	if (!mixerCreated && device)
	{
		mixerCreated = true;
		device->PlayMusic(CreateMixer());
	}

	{
		std::lock_guard<std::mutex> lock(mutex);
		for (size_t i = 0; i < streams.size();)
		{
			MusicStream& stream = streams[i];
			// After a long stall, such as a 3 second load, the fade resumes where it was instead
			// of jumping to its end.
			if (stream.FadeState != FadeNone && seconds < 1.0f)
				stream.Elapsed += seconds;
			if (stream.FadeState == FadeIn)
			{
				if (stream.FadeTime > stream.Elapsed)
				{
					// With a fade of 2 seconds, 0.5 seconds in gives 0.25. PlayMusic sets this
					// state only for a time above 0, so the division is sound.
					stream.Volume = stream.Elapsed / stream.FadeTime;
				}
				else
				{
					stream.FadeState = FadeNone;
					stream.Volume = 1.0f;
				}
			}
			else if (stream.FadeState == FadeOut)
			{
				if (stream.Elapsed < stream.FadeTime)
				{
					stream.Volume = 1.0f - stream.Elapsed / stream.FadeTime;
				}
				else
				{
					// The next track moves into position i, so the loop continues without counting
					// up; otherwise that track would miss this frame.
					streams.erase(streams.begin() + std::ptrdiff_t(i));
					continue;
				}
			}
			else
			{
				stream.Volume = 1.0f;
			}
			i++;
		}
	}
	// The master volume is only returned, not worked into the tracks' gains: a byte of 128 gives
	// about 0.502.
	return HP2::IsSoundDisabled() ? 0.0f : float(musicVolume) / 255.0f;
}

std::unique_ptr<AudioSource> HP2Music::MusicStreams::CreateMixer()
{
	return std::make_unique<Mixer>(*this);
}

float HP2Music::MusicStreams::StreamVolume(int32_t id)
{
	std::lock_guard<std::mutex> lock(mutex);
	for (const MusicStream& stream : streams)
	{
		if (stream.Id == id)
			return stream.Volume;
	}
	// Can't be mistaken for a real volume, since the fades keep those between 0 and 1.
	return -1.0f;
}

size_t HP2Music::MusicStreams::StreamCount()
{
	std::lock_guard<std::mutex> lock(mutex);
	return streams.size();
}

HP2Music::MusicStreams& HP2Music::Streams()
{
	// Never destroyed: the device's music thread may still read the mixer
	// while the program ends.
	static MusicStreams* streams = new MusicStreams;
	return *streams;
}

int32_t HP2Music::PlayMusic(const std::string& name, float fadeIn)
{
	return Streams().PlayMusic(RunningGame().GameFolder, name, fadeIn);
}

void HP2Music::StopMusic(int32_t id, float fadeOut)
{
	Streams().StopMusic(id, fadeOut);
}

void HP2Music::StopAllMusic(float fadeOut)
{
	Streams().StopAllMusic(fadeOut);
}

float HP2Music::Update(AudioDevice* device, uint8_t musicVolume)
{
	return Streams().Update(device, musicVolume);
}

namespace
{
	const char* const ActorClass = "Actor";

	void PlayMusicNative(UObject* /*self*/, const std::string& name, float fadeIn, int32_t& result)
	{
		// Set first because PlayMusic can throw on a file that can't be decoded; the result is
		// then already 0.
		result = 0;
		result = HP2Music::PlayMusic(name, fadeIn);
	}

	void StopMusicNative(UObject* /*self*/, int32_t id, float fadeOut)
	{
		HP2Music::StopMusic(id, fadeOut);
	}

	void StopAllMusicNative(UObject* /*self*/, float fadeOut)
	{
		HP2Music::StopAllMusic(fadeOut);
	}

	class StreamsMixer : public StoryMusicMixer
	{
	public:
		float UpdateMixer(AudioDevice* device, uint8_t musicVolume) override { return HP2Music::Update(device, musicVolume); }
	};
}

void HP2Music::RegisterNatives()
{
	// The digit in each function's name is the native's parameter count without self. The result
	// counts too, which makes three here: name, fade and result.
	RegisterVMNativeFunc_3(ActorClass, "PlayMusic", &PlayMusicNative, 0);
	RegisterVMNativeFunc_2(ActorClass, "StopMusic", &StopMusicNative, 0);
	RegisterVMNativeFunc_1(ActorClass, "StopAllMusic", &StopAllMusicNative, 0);
}

void HP2Music::InstallMixer()
{
	// Static because its address is installed and must stay valid after this function returns.
	static StreamsMixer mixer;
	StoryMusicMixer::Install(&mixer);
}
