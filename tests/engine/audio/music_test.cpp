// ctest-program: own (it configures OpenAL Soft for the whole program before its first device)
// The level's music: the standard update and the first Harry Potter title's
// song update, driven by a player pawn whose properties live in a block of
// the test's own layout and a recording device in place of the output; the
// song source's looping and end; and the hand-over of its finished flag
// through the music thread of a real device on OpenAL Soft's silent output.

#include "audio/audioclasses.h"
#include "audio/openaldevice.h"
#include "audio/songsource.h"
#include "audio/storyaudio.h"
#include "core/gc.h"
#include "level/pawn.h"
#include "level/propertyoffsets_actor.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/sounds.h"
#include "package/ufield.h"

#include "audiofixtures.h"
#include "viewportobjecthost.h"
#include "logcapture.h"
#include "runninggamescope.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{
	using namespace audiotest;
	namespace fs = std::filesystem;

	const bool configured = [] {
		static qetest::ScratchFolder folder("qe-audio-songs");
		std::string path = (folder / "alsoft.conf").string();
		std::ofstream(path) << "drivers=null\nsources=8\n";
		setenv("ALSOFT_CONF", path.c_str(), 1);
		return true;
	}();

	// Objects whose script properties live in zeroed blocks of the test's
	// own layout; the blocks go with this.
	class PropertyBlocks
	{
	public:
		explicit PropertyBlocks(uint64_t size) : size(size) {}
		~PropertyBlocks()
		{
			for (UObject* object : objects)
				object->PropertyData.FreeBuffer();
		}
		PropertyBlocks(const PropertyBlocks&) = delete;
		PropertyBlocks& operator=(const PropertyBlocks&) = delete;

		// An object of class T (its class object cls) laid out by cls.
		template<typename T>
		T* New(const std::string& name, UClass* cls)
		{
			T* object = GC::New<T>(NameString(name), cls, ObjectFlags(0));
			object->PropertyData.Data = std::calloc(1, size);
			object->PropertyData.Size = size;
			object->PropertyData.Struct = cls;
			objects.push_back(object);
			return object;
		}

	private:
		uint64_t size;
		std::vector<UObject*> objects;
	};

	// What the music update asked of the device, in order: "volume", "play"
	// (the source is kept) or "stop".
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

	// A source of the test's own: the given values, then nothing; after a
	// seek to 0 it gives them again unless it is told to stay silent.
	class ValuesSource : public AudioSource
	{
	public:
		ValuesSource(std::vector<float> values, bool silentAfterSeek) : values(std::move(values)), silentAfterSeek(silentAfterSeek) {}
		int GetFrequency() override { return 22050; }
		int GetChannels() override { return 1; }
		int64_t GetSamples() override { return int64_t(values.size()); }
		void SeekToSample(uint64_t position) override
		{
			Seeks++;
			at = silentAfterSeek ? values.size() : size_t(position);
		}
		int64_t ReadSamples(float* output, int64_t count) override
		{
			int64_t n = std::min<int64_t>(count, int64_t(values.size() - at));
			std::copy_n(values.begin() + int64_t(at), n, output);
			at += size_t(n);
			return n;
		}
		int Seeks = 0;

	private:
		std::vector<float> values;
		bool silentAfterSeek;
		size_t at = 0;
	};

	// The first block of values a source gives.
	std::vector<float> FirstValues(AudioSource* source, int64_t count = 4096)
	{
		std::vector<float> values(size_t(count), 0.0f);
		values.resize(size_t(std::max<int64_t>(source->ReadSamples(values.data(), count), 0)));
		return values;
	}

	// A player pawn and a viewport whose properties live in blocks of this
	// layout; the pawn's class has the first story title's music properties.
	// The engine's PlayerPawn offsets point into the block while the fixture
	// lives. Music files are made by the ffmpeg tool once per program.
	class Music : public ::testing::Test
	{
	protected:
		static constexpr uint64_t SongOffset = 0;
		static constexpr uint64_t SongSectionOffset = 8;
		static constexpr uint64_t CdTrackOffset = 9;
		static constexpr uint64_t TransitionOffset = 10;
		static constexpr uint64_t PercentMusicVolumeOffset = 11;
		static constexpr uint64_t FlagsOffset = 12;
		static constexpr uint32_t DontLoopBit = 2;
		static constexpr uint32_t FinishedBit = 4;
		static constexpr uint64_t BlockSize = 32;

		void SetUp() override
		{
			saved = PropOffsets_PlayerPawn;
			PropOffsets_PlayerPawn.Song = { SongOffset, 1 };
			PropOffsets_PlayerPawn.SongSection = { SongSectionOffset, 1 };
			PropOffsets_PlayerPawn.CdTrack = { CdTrackOffset, 1 };
			PropOffsets_PlayerPawn.Transition = { TransitionOffset, 1 };

			PawnClass = NewClass("MusicTestPlayerPawn");
			AddProperty(PawnClass, GC::New<UByteProperty>(NameString("PercentMusicVolume"), nullptr, ObjectFlags(0)), PercentMusicVolumeOffset);
			AddProperty(PawnClass, GC::New<UBoolProperty>(NameString("bDontLoopSong"), nullptr, ObjectFlags(0)), FlagsOffset, DontLoopBit);
			AddProperty(PawnClass, GC::New<UBoolProperty>(NameString("bSongFinished"), nullptr, ObjectFlags(0)), FlagsOffset, FinishedBit);
			ASSERT_EQ(HP1MusicProperties::Bind(PawnClass).PercentMusicVolume.DataOffset, PercentMusicVolumeOffset);
			ViewportClass = NewClass("MusicTestViewport");
			AddProperty(ViewportClass, GC::New<UObjectProperty>(NameString("Actor"), nullptr, ObjectFlags(0)), 0);

			Pawn = NewPawn("MusicTestPawn");
			ViewportObject = blocks.New<UObject>("MusicTestViewportObject", ViewportClass);
			ViewportObject->PropertyData.Struct = ViewportClass;
			ViewportObject->SetObjectPropertyByName(NameString("Actor"), Pawn);

			AudioObject = GC::New<UQuorvelAudioDevice>(NameString("MusicTestAudio"), nullptr, ObjectFlags(0));
			auto device = std::make_unique<RecordingDevice>();
			Device = device.get();
			AudioObject->Device = std::move(device);
			// The viewport is known to the audio library only as the script
			// object it is.
			AudioObject->Viewport = reinterpret_cast<UViewport*>(ViewportObject);
			viewportHost = std::make_unique<audiotest::ViewportObjectHost>();

			StoryMusicState::Get().Reset();
			StoryMusicState::Get().Now = [this] { return Clock; };
		}

		void TearDown() override
		{
			viewportHost.reset();
			StoryMusicState::Get().Reset();
			PropOffsets_PlayerPawn = saved;
		}

		static UClass* NewClass(const char* name)
		{
			UClass* cls = GC::New<UClass>(NameString(name), nullptr, ObjectFlags(0));
			cls->PropertyData.Init(cls);
			return cls;
		}

		static void AddProperty(UClass* cls, UProperty* property, uint64_t offset, uint32_t mask = 0)
		{
			property->DataOffset = offset;
			if (mask)
				property->BitMask = mask;
			cls->Properties.Add(property);
		}

		UPlayerPawn* NewPawn(const std::string& name)
		{
			UPlayerPawn* pawn = blocks.New<UPlayerPawn>(name, PawnClass);
			pawn->PropertyData.Struct = PawnClass;
			pawn->CdTrack() = 255;
			PercentMusicVolume(pawn) = 100;
			return pawn;
		}

		uint8_t& PercentMusicVolume(UPlayerPawn* pawn) { return PropertyRef<uint8_t>(pawn, { PercentMusicVolumeOffset, 1 }); }
		BitfieldBool DontLoop(UPlayerPawn* pawn) { return PropertyBool(pawn, { FlagsOffset, DontLoopBit }); }
		BitfieldBool SongFinished(UPlayerPawn* pawn) { return PropertyBool(pawn, { FlagsOffset, FinishedBit }); }

		static UMusic* NewMusic(const std::string& name, const char* format, const Bytes& bytes)
		{
			UMusic* music = GC::New<UMusic>(NameString(name), nullptr, ObjectFlags(0));
			music->Format = NameString(format);
			music->Data = ToArray(bytes);
			return music;
		}

		// A tone file of the given extension, made once per program.
		static Bytes ToneFile(const std::string& extension, double seconds = 1.0)
		{
			static qetest::ScratchFolder folder("qe-audio-music-files");
			fs::path path = folder / ("tone" + std::to_string(int(seconds * 1000)) + "." + extension);
			if (!fs::exists(path) && !MakeTone(path, 1, seconds))
				return {};
			Array<uint8_t> bytes = ReadFileBytes(path);
			return Bytes(bytes.begin(), bytes.end());
		}

		// The standard update with the pawn asking for a song.
		void Request(UMusic* song, uint8_t transition = 1, uint8_t section = 255)
		{
			Pawn->Song() = song;
			Pawn->SongSection() = section;
			Pawn->Transition() = transition;
			AudioObject->UpdateMusic();
		}

		// One frame of the first story title's update, dt after the last.
		float StoryFrame(std::chrono::nanoseconds dt, UPlayerPawn* pawn = nullptr, uint8_t musicVolume = 255, uint8_t soundVolume = 255)
		{
			Clock += dt;
			return AudioObject->UpdateStoryMusic(Device, pawn ? pawn : Pawn, musicVolume, soundVolume, 40);
		}

		// The first story title starts the song at once (transition 1).
		void StartStorySong(UMusic* song, uint8_t section = 0)
		{
			Pawn->Song() = song;
			Pawn->SongSection() = section;
			Pawn->Transition() = 1;
			StoryFrame(0ns);
			ASSERT_EQ(Pawn->Transition(), 0);
			ASSERT_EQ(StoryMusicState::Get().Song, song);
		}

		PropertyBlocks blocks{ BlockSize };
		PropertyOffsets_PlayerPawn saved;
		UClass* PawnClass = nullptr;
		UClass* ViewportClass = nullptr;
		UPlayerPawn* Pawn = nullptr;
		UObject* ViewportObject = nullptr;
		UQuorvelAudioDevice* AudioObject = nullptr;
		std::unique_ptr<audiotest::ViewportObjectHost> viewportHost;
		RecordingDevice* Device = nullptr;
		std::chrono::nanoseconds Clock = 1000s;
	};

#define REQUIRE_FFMPEG()          \
	if (!HaveFfmpeg())            \
	GTEST_SKIP() << "the ffmpeg tool is not installed; no music files can be made"

	/////////////////////////////////////////////////////////////////////////
	// The standard update

	// Each format goes to its decoder: the source the device gets gives what
	// that decoder gives for the same bytes.
	TEST_F(Music, FormatsGoToTheirDecoders)
	{
		REQUIRE_FFMPEG();
		struct Case
		{
			const char* Format;
			std::string Extension;
			std::unique_ptr<AudioSource> (*Direct)(Array<uint8_t>);
		};
		const Case cases[] = {
			{ "wav", "wav", [](Array<uint8_t> d) { return AudioSource::CreateWav(std::move(d)); } },
			{ "ogg", "ogg", [](Array<uint8_t> d) { return AudioSource::CreateOgg(std::move(d), true); } },
			{ "event", "ogg", [](Array<uint8_t> d) { return AudioSource::CreateOgg(std::move(d), true); } },
			{ "mp3", "mp3", [](Array<uint8_t> d) { return AudioSource::CreateMp3(std::move(d)); } },
			{ "MP2", "mp3", [](Array<uint8_t> d) { return AudioSource::CreateMp3(std::move(d)); } },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Format);
			Bytes bytes = ToneFile(c.Extension);
			ASSERT_FALSE(bytes.empty());
			Device->Calls.clear();
			Device->Sources.clear();
			Request(NewMusic("Tone", c.Format, bytes), 1);
			ASSERT_EQ(Device->Sources.size(), 1u);
			std::vector<float> played = FirstValues(Device->Sources[0].get());
			std::vector<float> direct = FirstValues(c.Direct(ToArray(bytes)).get());
			EXPECT_EQ(played.size(), 4096u);
			EXPECT_EQ(played, direct);
		}

		// A tracker module plays sub-song 0 for section 255 and the section's
		// sub-song otherwise.
		UMusic* module = NewMusic("Module", "s3m", MakeModule());
		for (int section : { 255, 2, 1 })
		{
			SCOPED_TRACE(section);
			Device->Sources.clear();
			Request(module, 1, uint8_t(section));
			ASSERT_EQ(Device->Sources.size(), 1u);
			std::unique_ptr<AudioSource> direct = AudioSource::CreateOpenMPT(ToArray(MakeModule()), true, section == 255 ? 0 : section);
			EXPECT_EQ(FirstValues(Device->Sources[0].get(), 8192), FirstValues(direct.get(), 8192));
			EXPECT_EQ(AudioObject->CurrentSection, section);
		}
	}

	// Every transition switches at once: kind 3 like 1, the same song again
	// restarts it, a song of None stops the music, and without digital music
	// the old song stops and nothing starts. The music volume is set every
	// frame.
	TEST_F(Music, TransitionsSwitchAtOnce)
	{
		UMusic* first = NewMusic("First", "wav", MakeWave(1, 22050, Ramp(2000, 1)));
		UMusic* second = NewMusic("Second", "wav", MakeWave(1, 22050, Ramp(3000, 1)));
		struct Step
		{
			const char* What;
			UMusic* Song;
			uint8_t Transition;
			bool DigitalMusic;
			std::vector<std::string> Calls;
			UMusic* Current;
		};
		const Step steps[] = {
			{ "no request", first, 0, true, {}, nullptr },
			{ "a first song", first, 1, true, { "play" }, first },
			{ "kind 3 switches at once", second, 3, true, { "stop", "play" }, second },
			{ "the same song restarts", second, 5, true, { "stop", "play" }, second },
			{ "no digital music", first, 1, false, { "stop" }, first },
			{ "digital music again", first, 2, true, { "stop", "play" }, first },
			{ "a song of None", nullptr, 1, true, { "stop" }, nullptr },
			{ "None again", nullptr, 1, true, {}, nullptr },
		};
		for (const Step& step : steps)
		{
			SCOPED_TRACE(step.What);
			Device->Calls.clear();
			Device->Volumes.clear();
			AudioObject->UseDigitalMusic = step.DigitalMusic;
			Request(step.Song, step.Transition);
			EXPECT_EQ(Device->Calls, step.Calls);
			EXPECT_EQ(AudioObject->CurrentSong, step.Current);
			EXPECT_EQ(Pawn->Transition(), 0);
			EXPECT_EQ(Device->Volumes, std::vector<float>{ 160.0f / 255.0f });
		}
		// A restart starts from the beginning: a new source each time.
		ASSERT_EQ(Device->Sources.size(), 4u);
		EXPECT_EQ(FirstValues(Device->Sources[2].get(), 100), FirstValues(AudioSource::CreateWav(second->Data).get(), 100));
	}

	// Without viewport, or with a viewport without pawn, only the volume is set.
	TEST_F(Music, NoPawnOnlySetsTheVolume)
	{
		Pawn->Song() = NewMusic("Song", "wav", MakeWave(1, 22050, Ramp(100, 1)));
		Pawn->Transition() = 1;
		AudioObject->MusicVolume = 51;
		ViewportObject->SetObjectPropertyByName(NameString("Actor"), nullptr);
		AudioObject->UpdateMusic();
		AudioObject->Viewport = nullptr;
		AudioObject->UpdateMusic();
		EXPECT_TRUE(Device->Calls.empty());
		EXPECT_EQ(Device->Volumes, (std::vector<float>{ 0.2f, 0.2f }));
		EXPECT_EQ(Pawn->Transition(), 1);

		// Nor does a missing device stop the update.
		AudioObject->Device.reset();
		AudioObject->Viewport = reinterpret_cast<UViewport*>(ViewportObject);
		ViewportObject->SetObjectPropertyByName(NameString("Actor"), Pawn);
		AudioObject->UpdateMusic();
		EXPECT_EQ(Pawn->Transition(), 0);
	}

	// A song its decoder rejects is named in the log once and its request is
	// cleared, instead of raising on every frame.
	TEST_F(Music, RejectedSongIsLoggedOnce)
	{
		UMusic* broken = NewMusic("Broken", "wav", Bytes{ 'R', 'I', 'F', 'F', 1, 2, 3 });
		std::vector<std::string> lines = qetest::LoggedDuring([&] {
			Request(broken, 1);
			AudioObject->UpdateMusic();
			AudioObject->UpdateMusic();
		});
		EXPECT_EQ(lines, std::vector<std::string>{ "Could not play music Broken: Could not open wav file" });
		EXPECT_EQ(Pawn->Transition(), 0);
		EXPECT_EQ(AudioObject->CurrentSong, broken);
		EXPECT_TRUE(Device->Calls.empty());

		// The first story title alike.
		qetest::RunningGameScope game("HP");
		lines = qetest::LoggedDuring([&] {
			Pawn->Song() = broken;
			Pawn->Transition() = 1;
			StoryFrame(0ns);
			StoryFrame(10ms);
		});
		EXPECT_EQ(lines, std::vector<std::string>{ "Could not play music Broken: Could not open wav file" });
		EXPECT_EQ(Pawn->Transition(), 0);
		EXPECT_TRUE(Device->Calls.empty());
	}

	/////////////////////////////////////////////////////////////////////////
	// The first story title

	// A fade of kind 4 at frames of 0.05 s goes 0.85, 0.7, ... and the new
	// song starts on the frame on which it falls below -0.24 (latency 40);
	// the old song's volume follows the fade. With section 255 the switch
	// is at once.
	TEST_F(Music, StoryFadeSwitchesBelowItsThreshold)
	{
		qetest::RunningGameScope game("HP");
		UMusic* first = NewMusic("First", "wav", MakeWave(1, 22050, Ramp(2000, 1)));
		UMusic* second = NewMusic("Second", "wav", MakeWave(1, 22050, Ramp(2000, 1)));
		StartStorySong(first, 0);
		ASSERT_EQ(Device->Calls, std::vector<std::string>{ "play" });

		Pawn->Song() = second;
		Pawn->Transition() = 4;
		const float expected[] = { 0.85f, 0.7f, 0.55f, 0.4f, 0.25f, 0.1f, -0.05f, -0.2f };
		for (float fade : expected)
		{
			float volume = StoryFrame(50ms);
			EXPECT_NEAR(StoryMusicState::Get().Fade, fade, 1e-5f);
			EXPECT_NEAR(volume, 0.70710677f * std::max(fade, 0.0f), 1e-5f);
			EXPECT_EQ(Pawn->Transition(), 4);
			EXPECT_EQ(StoryMusicState::Get().Song, first);
		}
		ASSERT_EQ(Device->Calls.size(), 1u);
		// -0.35 is below -0.24: the switch, at full volume again.
		EXPECT_NEAR(StoryFrame(50ms), 0.70710677f, 1e-6f);
		EXPECT_EQ(Device->Calls, (std::vector<std::string>{ "play", "stop", "play" }));
		EXPECT_EQ(StoryMusicState::Get().Song, second);
		EXPECT_EQ(StoryMusicState::Get().Fade, 1.0f);
		EXPECT_EQ(Pawn->Transition(), 0);

		// The same with section 255 switches at once; a frame of more than
		// a second counts as one.
		StartStorySong(first, 255);
		Device->Calls.clear();
		Pawn->Song() = second;
		Pawn->Transition() = 4;
		StoryFrame(3s);
		EXPECT_EQ(Device->Calls, (std::vector<std::string>{ "stop", "play" }));

		// Kind 3 over seconds, kind 5 five times slower still: a 1 s frame
		// leaves kind 3 at 0, not yet below -0.08.
		StartStorySong(first, 0);
		Pawn->Song() = second;
		Pawn->Transition() = 3;
		StoryFrame(5s);
		EXPECT_EQ(StoryMusicState::Get().Fade, 0.0f);
		EXPECT_EQ(Pawn->Transition(), 3);
		StoryFrame(90ms);
		EXPECT_EQ(Pawn->Transition(), 0);
		StartStorySong(first, 0);
		Pawn->Song() = second;
		Pawn->Transition() = 5;
		StoryFrame(1s);
		EXPECT_NEAR(StoryMusicState::Get().Fade, 0.8f, 1e-6f);
	}

	// The device's music volume: sound volume / 255 x 0.70710677 x the
	// percentage x music volume / 25500; the pawn's song changes nothing.
	TEST_F(Music, StoryVolume)
	{
		qetest::RunningGameScope game("HP");
		struct Case
		{
			uint8_t Percent;
			uint8_t MusicVolume;
			uint8_t SoundVolume;
			float Expected;
		};
		const Case cases[] = {
			{ 100, 255, 255, 0.70710677f },
			{ 50, 255, 255, 0.70710677f / 2.0f },
			{ 100, 255, 0, 0.0f },
			{ 100, 51, 255, 0.70710677f / 5.0f },
			// Above 100 % the volume is clamped to 1.
			{ 255, 255, 255, 0.70710677f },
			{ 0, 255, 255, 0.0f },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(int(c.Percent));
			PercentMusicVolume(Pawn) = c.Percent;
			EXPECT_NEAR(StoryFrame(10ms, Pawn, c.MusicVolume, c.SoundVolume), c.Expected, 1e-6f);
		}
		PercentMusicVolume(Pawn) = 100;
		EXPECT_EQ(StoryFrame(10ms, Pawn, 255, 255), 0.70710677f);
		// Without pawn: the last volume, before the sound volume's factor.
		PercentMusicVolume(Pawn) = 50;
		StoryFrame(10ms, Pawn, 255, 255);
		EXPECT_EQ(AudioObject->UpdateStoryMusic(Device, nullptr, 255, 255, 40), 0.5f);
		EXPECT_TRUE(Device->Calls.empty());
	}

	// A song that may not loop plays once, then silence; on the next frame
	// bSongFinished is set, the pawn's song is None and the music stops.
	TEST_F(Music, StorySongThatMayNotLoopFinishes)
	{
		qetest::RunningGameScope game("HP");
		UMusic* song = NewMusic("Once", "wav", MakeWave(1, 22050, Ramp(1000, 1)));
		DontLoop(Pawn) = true;
		StartStorySong(song);
		ASSERT_EQ(Device->Sources.size(), 1u);
		AudioSource* source = Device->Sources[0].get();

		StoryFrame(10ms);
		EXPECT_FALSE(SongFinished(Pawn));
		std::vector<float> values(1500, 1.0f);
		ASSERT_EQ(source->ReadSamples(values.data(), 1500), 1500);
		EXPECT_TRUE(std::all_of(values.begin() + 1000, values.end(), [](float v) { return v == 0.0f; }));
		EXPECT_EQ(source->ReadSamples(values.data(), 700), 700);
		EXPECT_EQ(values[0], 0.0f);

		StoryFrame(10ms);
		EXPECT_TRUE(SongFinished(Pawn));
		EXPECT_EQ(Pawn->Song(), nullptr);
		EXPECT_EQ(Pawn->Transition(), 0);
		EXPECT_EQ(Device->Calls, (std::vector<std::string>{ "play", "stop" }));
		EXPECT_FALSE(StoryMusicState::Get().Playing());
		// With nothing playing the pawn reads finished on every frame.
		SongFinished(Pawn) = false;
		StoryFrame(10ms);
		EXPECT_TRUE(SongFinished(Pawn));

		// A song that may loop starts over instead.
		DontLoop(Pawn) = false;
		StartStorySong(song);
		source = Device->Sources.back().get();
		ASSERT_EQ(source->ReadSamples(values.data(), 1500), 1500);
		std::vector<float> start = FirstValues(AudioSource::CreateWav(song->Data).get(), 500);
		EXPECT_TRUE(std::equal(start.begin(), start.end(), values.begin() + 1000));
		StoryFrame(10ms);
		EXPECT_FALSE(SongFinished(Pawn));
		EXPECT_EQ(Pawn->Song(), song);
	}

	// A new level's pawn naming a song of the same name keeps it playing; a
	// different name fades the old song out with kind 3.
	TEST_F(Music, StoryMapChangeKeepsASongOfTheSameName)
	{
		qetest::RunningGameScope game("HP");
		UMusic* theme = NewMusic("Theme", "wav", MakeWave(1, 22050, Ramp(1000, 1)));
		StartStorySong(theme, 0);

		UPlayerPawn* next = NewPawn("MusicTestNextPawn");
		next->Song() = NewMusic("Theme", "wav", MakeWave(1, 22050, Ramp(1000, 1)));
		StoryFrame(10ms, next);
		EXPECT_EQ(next->Transition(), 0);
		EXPECT_EQ(Device->Calls, std::vector<std::string>{ "play" });
		EXPECT_EQ(StoryMusicState::Get().LastPawn, next);

		UPlayerPawn* other = NewPawn("MusicTestOtherPawn");
		UMusic* otherSong = NewMusic("Other", "wav", MakeWave(1, 22050, Ramp(1000, 1)));
		other->Song() = otherSong;
		other->SongSection() = 0;
		StoryFrame(10ms, other);
		EXPECT_EQ(other->Transition(), 3);
		StoryFrame(1s, other);
		StoryFrame(100ms, other);
		EXPECT_EQ(other->Transition(), 0);
		EXPECT_EQ(StoryMusicState::Get().Song, otherSong);
		EXPECT_EQ(Device->Calls, (std::vector<std::string>{ "play", "stop", "play" }));
	}

	// A transition to the song that plays leaves its source alone; with the
	// music volume at 0 no new song starts, though the state names it.
	TEST_F(Music, StoryTransitionToThePlayingSong)
	{
		qetest::RunningGameScope game("HP");
		UMusic* song = NewMusic("Song", "wav", MakeWave(1, 22050, Ramp(1000, 1)));
		UMusic* other = NewMusic("Other", "wav", MakeWave(1, 22050, Ramp(1000, 1)));
		StartStorySong(song, 255);
		Pawn->Transition() = 1;
		StoryFrame(10ms);
		EXPECT_EQ(Device->Calls, std::vector<std::string>{ "play" });

		Pawn->Song() = other;
		Pawn->Transition() = 1;
		StoryFrame(10ms, Pawn, 0, 255);
		EXPECT_EQ(Device->Calls, std::vector<std::string>{ "play" });
		EXPECT_EQ(StoryMusicState::Get().Song, other);

		// A song at the address of the one that played, under another name
		// (the old one was freed with its level), is a new song.
		StartStorySong(song, 255);
		Device->Calls.clear();
		song->Name = NameString("Reborn");
		Pawn->Transition() = 1;
		StoryFrame(10ms);
		EXPECT_EQ(Device->Calls, (std::vector<std::string>{ "stop", "play" }));
		EXPECT_EQ(StoryMusicState::Get().SongName, "Reborn");
	}

	// The second story title's music is its mixer's.
	TEST_F(Music, SecondStoryTitleAsksItsMixer)
	{
		class Mixer : public StoryMusicMixer
		{
		public:
			float UpdateMixer(AudioDevice* device, uint8_t musicVolume) override
			{
				Devices.push_back(device);
				return float(musicVolume) / 100.0f;
			}
			std::vector<AudioDevice*> Devices;
		} mixer;
		qetest::RunningGameScope game("Game");
		StoryMusicMixer::Install(&mixer);
		Pawn->Song() = NewMusic("Song", "wav", MakeWave(1, 22050, Ramp(1000, 1)));
		Pawn->Transition() = 1;
		EXPECT_EQ(StoryFrame(10ms, Pawn, 50, 255), 0.5f);
		StoryMusicMixer::Install(nullptr);
		EXPECT_EQ(mixer.Devices, std::vector<AudioDevice*>{ Device });
		EXPECT_EQ(Pawn->Transition(), 1);
		EXPECT_TRUE(Device->Calls.empty());
	}

	// A game whose PlayerPawn lacks the first title's properties raises the
	// property error; a pawn of no class the table knows, with no package to
	// find "Engine.PlayerPawn" in, raises the missing class.
	TEST_F(Music, StoryPropertiesMissing)
	{
		qetest::RunningGameScope game("HP");
		UClass* bare = NewClass("MusicTestBarePawn");
		UPlayerPawn* pawn = blocks.New<UPlayerPawn>("MusicTestBare", bare);
		pawn->PropertyData.Struct = bare;
		auto message = [&] {
			try
			{
				StoryFrame(10ms, pawn);
			}
			catch (const std::exception& e)
			{
				std::string text = e.what();
				return text.substr(0, text.find('\n'));
			}
			return std::string("no error");
		};
		EXPECT_EQ(message(), "HP1: Engine.PlayerPawn class not found");
		HP1MusicProperties::Bind(bare);
		EXPECT_EQ(message(), "Property offset out of bounds!");
		HP1MusicProperties::Bind(PawnClass);
	}

	/////////////////////////////////////////////////////////////////////////
	// The song source

	// A song whose decoder gives nothing after starting over is finished
	// instead of starting over forever; one that gives its values again
	// loops; a count of 0 reads nothing.
	TEST(SongSources, StartOverAndEnd)
	{
		std::vector<float> values = { 0.1f, 0.2f, 0.3f };
		struct Case
		{
			const char* What;
			bool Loop;
			bool SilentAfterSeek;
			std::vector<float> Expected;
			bool Finished;
		};
		const Case cases[] = {
			{ "loops", true, false, { 0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f, 0.2f }, false },
			{ "silent after a restart", true, true, { 0.1f, 0.2f, 0.3f, 0, 0, 0, 0, 0 }, true },
			{ "may not loop", false, false, { 0.1f, 0.2f, 0.3f, 0, 0, 0, 0, 0 }, true },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			auto inner = std::make_unique<ValuesSource>(values, c.SilentAfterSeek);
			ValuesSource* innerSource = inner.get();
			SongFinishedFlag flag = std::make_shared<std::atomic<bool>>(false);
			SongSource song(std::move(inner), {}, false, c.Loop, flag);
			std::vector<float> out(8, 9.0f);
			EXPECT_EQ(song.ReadSamples(out.data(), 0), 0);
			EXPECT_EQ(song.ReadSamples(out.data(), 8), 8);
			EXPECT_EQ(out, c.Expected);
			EXPECT_EQ(flag->load(), c.Finished);
			EXPECT_EQ(song.IsFinished(), c.Finished);
			// A finished song reads silence without asking its decoder again.
			const int seeks = innerSource->Seeks;
			EXPECT_EQ(song.ReadSamples(out.data(), 4), 4);
			if (c.Finished)
			{
				EXPECT_EQ(out[0], 0.0f);
				EXPECT_EQ(innerSource->Seeks, seeks);
			}
		}
	}

	// An MPEG song starts over from a new decoder of its bytes: the second
	// round gives what the first gave.
	TEST(SongSources, MpegStartsOverFromItsBytes)
	{
		if (!HaveFfmpeg())
			GTEST_SKIP() << "the ffmpeg tool is not installed; no music files can be made";
		qetest::ScratchFolder folder("qe-audio-mpeg-song");
		ASSERT_TRUE(MakeTone(folder / "short.mp3", 1, 0.2));
		Array<uint8_t> bytes = ReadFileBytes(folder / "short.mp3");
		std::vector<float> once = ReadAll(AudioSource::CreateMp3(bytes).get());
		ASSERT_GT(once.size(), 1000u);

		SongFinishedFlag flag = std::make_shared<std::atomic<bool>>(false);
		SongSource song(AudioSource::CreateMp3(bytes), bytes, true, true, flag);
		std::vector<float> twice(once.size() * 2);
		ASSERT_EQ(song.ReadSamples(twice.data(), int64_t(twice.size())), int64_t(twice.size()));
		EXPECT_TRUE(std::equal(once.begin(), once.end(), twice.begin()));
		EXPECT_TRUE(std::equal(once.begin(), once.end(), twice.begin() + int64_t(once.size())));
		EXPECT_FALSE(flag->load());
	}

	/////////////////////////////////////////////////////////////////////////
	// Through the music thread

	// A song that may not loop, streamed by a real device's music thread,
	// reaches its end there; the main thread's update sees the flag and
	// stops the music. The thread sanitizer build runs this for the flag's
	// hand-over.
	TEST_F(Music, FinishedFlagCrossesTheMusicThread)
	{
		ASSERT_TRUE(configured);
		qetest::RunningGameScope game("HP");
		auto real = std::make_unique<OpenALAudioDevice>(44100, 4, 16, 256);
		UMusic* song = NewMusic("Short", "wav", MakeWave(1, 22050, Ramp(22050, 1)));
		DontLoop(Pawn) = true;
		Pawn->Song() = song;
		Pawn->SongSection() = 0;
		Pawn->Transition() = 1;
		AudioObject->UpdateStoryMusic(real.get(), Pawn, 255, 255, 40);
		ASSERT_TRUE(StoryMusicState::Get().Finished);
		const auto end = std::chrono::steady_clock::now() + 10s;
		int frames = 0;
		// Until the song ends the pawn reads it as playing.
		AudioObject->UpdateStoryMusic(real.get(), Pawn, 255, 255, 40);
		EXPECT_FALSE(SongFinished(Pawn));
		while (Pawn->Song() && std::chrono::steady_clock::now() < end)
		{
			std::this_thread::sleep_for(5ms);
			Clock += 5ms;
			AudioObject->UpdateStoryMusic(real.get(), Pawn, 255, 255, 40);
			frames++;
		}
		EXPECT_EQ(Pawn->Song(), nullptr) << "after " << frames << " frames";
		EXPECT_TRUE(SongFinished(Pawn));
		EXPECT_FALSE(StoryMusicState::Get().Finished);
		EXPECT_FALSE(StoryMusicState::Get().Playing());
		real.reset();
	}
}
