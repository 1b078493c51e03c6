// ctest-program: own (it configures OpenAL Soft for the whole program before its first device)
// The OpenAL device on OpenAL Soft's silent output with eight sources: the
// channels it makes, the checks of its slots, what it sends to each source
// and to the listener, and the life of the sounds' buffers. And the device
// that stands in without any output: how long its channels hold a sound.

#include "audio/openaldevice.h"
#include "audio/silentdevice.h"

#include "core/gc.h"
#include "level/actor.h"
#include "package/sounds.h"

#include "errorcapture.h"
#include "logcapture.h"
#include "scratch.h"

#include <AL/al.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <numbers>

using qetest::ErrorMessage;

namespace
{
	// OpenAL Soft reads its configuration once, before its first device.
	const bool configured = [] {
		static qetest::ScratchFolder folder("qe-audio-device");
		std::string path = (folder / "alsoft.conf").string();
		std::ofstream(path) << "drivers=null\nsources=8\n";
		setenv("ALSOFT_CONF", path.c_str(), 1);
		return true;
	}();

	constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
	constexpr float Inf = std::numeric_limits<float>::infinity();

	USound* MakeSound(const char* name, int frames, int rate = 44100, int channels = 1)
	{
		USound* sound = GC::New<USound>(NameString(name), nullptr, ObjectFlags(0));
		sound->SampleRate = rate;
		sound->Channels = channels;
		for (int i = 0; i < frames * channels; i++)
			sound->Samples.Add(0.25f * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * float(i / channels) / float(rate)));
		return sound;
	}

	float SourceFloat(ALuint source, ALenum param)
	{
		float value = -1.0f;
		alGetSourcef(source, param, &value);
		return value;
	}

	int SourceInt(ALuint source, ALenum param)
	{
		ALint value = -1;
		alGetSourcei(source, param, &value);
		return value;
	}

	vec3 Source3f(ALuint source, ALenum param)
	{
		vec3 v;
		alGetSource3f(source, param, &v.x, &v.y, &v.z);
		return v;
	}

	class Device : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(configured);
			device = std::make_unique<OpenALAudioDevice>(44100, 64, 16, 256);
			tone = MakeSound("Tone", 44100);
			device->UploadSound(tone);
		}

		void TearDown() override
		{
			device.reset();
			EXPECT_EQ(tone->BufferId, 0);
		}

		ALuint Channel(int i) { return device->ChannelSourceName(i); }

		std::unique_ptr<OpenALAudioDevice> device;
		USound* tone = nullptr;
	};

	TEST_F(Device, ChannelsStopAtTheSourcesTheOutputOffers)
	{
		// Eight sources: one kept for stereo sounds, seven for mono ones.
		EXPECT_EQ(device->MonoSourceLimit() + device->StereoSourceLimit(), 8);
		EXPECT_EQ(device->GetChannelCount(), device->MonoSourceLimit());
		EXPECT_LT(device->GetChannelCount(), 64);

		device.reset();
		for (int asked : { 0, 3, 7, 8, 64 })
		{
			OpenALAudioDevice other(44100, asked, 16, 256);
			EXPECT_EQ(other.GetChannelCount(), std::min(asked, other.MonoSourceLimit())) << asked;
			// The music source still finds room.
			EXPECT_TRUE(alIsSource(other.MusicSourceName())) << asked;
		}
	}

	TEST_F(Device, BadArgumentsAreRefused)
	{
		int count = device->GetChannelCount();
		struct Case
		{
			int Channel;
			float Volume;
			float Pitch;
		};
		const Case cases[] = {
			{ 0, -0.5f, 1.0f },
			{ 0, NaN, 1.0f },
			{ 0, Inf, 1.0f },
			{ 0, 1.0f, Inf },
			{ 0, 1.0f, NaN },
			{ 0, 1.0f, -Inf },
			{ -1, 1.0f, 1.0f },
			{ count, 1.0f, 1.0f },
		};
		vec3 at(0.0f, 0.0f, 0.0f);
		for (const Case& c : cases)
		{
			EXPECT_EQ(ErrorMessage([&] { device->PlaySound(c.Channel, tone, at, c.Volume, 1000.0f, c.Pitch); }), "Invalid PlaySound arguments") << c.Channel << " " << c.Volume << " " << c.Pitch;
			EXPECT_EQ(ErrorMessage([&] { device->UpdateSound(c.Channel, at, c.Volume, 1000.0f, c.Pitch); }), "Invalid PlaySound arguments") << c.Channel << " " << c.Volume << " " << c.Pitch;
		}
		EXPECT_EQ(ErrorMessage([&] { device->PlaySound(0, nullptr, at, 1.0f, 1000.0f, 1.0f); }), "Invalid PlaySound arguments");
		EXPECT_EQ(ErrorMessage([&] { device->StopSound(-1); }), "Invalid StopSound arguments");
		EXPECT_EQ(ErrorMessage([&] { device->StopSound(count); }), "Invalid StopSound arguments");
		for (int channel : { -1, count, std::numeric_limits<int>::max() })
			EXPECT_FALSE(device->IsPlaying(channel)) << channel;

		// The slots that only act on a channel ignore one outside them.
		device->SetChannelLooping(count, true);
		device->SetChannelVelocity(-1, vec3(1.0f, 2.0f, 3.0f));
		device->PauseChannel(count, true);

		// None of that left a channel playing; the device still plays.
		for (int i = 0; i < count; i++)
			EXPECT_FALSE(device->IsPlaying(i)) << i;
		device->PlaySound(0, tone, at, 0.0f, 1000.0f, 1.0f);
		EXPECT_TRUE(device->IsPlaying(0));
	}

	TEST_F(Device, FreshChannelTakesEveryValueEvenZero)
	{
		// Nothing was sent to a new source yet: a silent, still sound must
		// reach it as silent and still, not at OpenAL's defaults.
		device->PlaySound(0, tone, vec3(1.0f, 2.0f, 3.0f), 0.0f, 0.0f, 0.0f);
		ALuint source = Channel(0);
		EXPECT_EQ(SourceFloat(source, AL_GAIN), 0.0f);
		EXPECT_EQ(SourceFloat(source, AL_MAX_GAIN), 0.0f);
		EXPECT_EQ(SourceFloat(source, AL_MAX_DISTANCE), 0.0f);
		EXPECT_EQ(SourceFloat(source, AL_PITCH), 0.0f);
		EXPECT_EQ(SourceInt(source, AL_BUFFER), tone->BufferId);
		EXPECT_EQ(SourceInt(source, AL_SOURCE_SPATIALIZE_SOFT), AL_TRUE);
		vec3 position = Source3f(source, AL_POSITION);
		EXPECT_EQ(position.x, 1.0f);
		EXPECT_EQ(position.y, 2.0f);
		EXPECT_EQ(position.z, -3.0f);
	}

	TEST_F(Device, UnchangedValuesAreNotSentAgain)
	{
		device->PlaySound(1, tone, vec3(0.0f, 0.0f, 0.0f), 0.5f, 1000.0f, 1.0f);
		ALuint source = Channel(1);
		EXPECT_FLOAT_EQ(SourceFloat(source, AL_GAIN), 0.5f);
		EXPECT_FLOAT_EQ(SourceFloat(source, AL_REFERENCE_DISTANCE), 100.0f);

		// Marks placed behind the device's back show what it sends.
		alSourcef(source, AL_GAIN, 0.9f);
		alSourcef(source, AL_PITCH, 2.0f);
		alSourcef(source, AL_MAX_DISTANCE, 7.0f);
		device->UpdateSound(1, vec3(4.0f, 5.0f, 6.0f), 0.5f, 1000.0f, 1.0f);
		EXPECT_FLOAT_EQ(SourceFloat(source, AL_GAIN), 0.9f);
		EXPECT_FLOAT_EQ(SourceFloat(source, AL_PITCH), 2.0f);
		EXPECT_FLOAT_EQ(SourceFloat(source, AL_MAX_DISTANCE), 7.0f);
		// The position always goes.
		EXPECT_EQ(Source3f(source, AL_POSITION).z, -6.0f);

		device->UpdateSound(1, vec3(4.0f, 5.0f, 6.0f), 0.75f, 2000.0f, -2.0f);
		EXPECT_FLOAT_EQ(SourceFloat(source, AL_GAIN), 0.75f);
		EXPECT_FLOAT_EQ(SourceFloat(source, AL_MAX_GAIN), 0.75f);
		EXPECT_FLOAT_EQ(SourceFloat(source, AL_MAX_DISTANCE), 2000.0f);
		EXPECT_FLOAT_EQ(SourceFloat(source, AL_PITCH), 0.0f);

		// A sound bound already is not bound again.
		device->StopSound(1);
		alSourcei(source, AL_LOOPING, AL_TRUE);
		device->PlaySound(1, tone, vec3(0.0f, 0.0f, 0.0f), 0.75f, 2000.0f, 0.0f);
		EXPECT_EQ(SourceInt(source, AL_LOOPING), AL_TRUE);
	}

	TEST_F(Device, DistanceModesSetTheirValues)
	{
		struct Case
		{
			const char* Name;
			std::function<void(OpenALAudioDevice&)> Setup;
			int Model;
			float Rolloff;
			float Reference;
			float MaxDistance;
			float MaxGain;
		};
		const float radius = 1000.0f;
		const float volume = 0.5f;
		const Case cases[] = {
			{ "default", [](OpenALAudioDevice&) {}, AL_LINEAR_DISTANCE_CLAMPED, 1.1f, 100.0f, radius, volume },
			{ "flat", [](OpenALAudioDevice& d) { d.SetChannelRolloffMode(true, 0.8f); }, AL_LINEAR_DISTANCE_CLAMPED, 1.0f, 0.0f, radius, 0.8f },
			{ "flat and back", [](OpenALAudioDevice& d) { d.SetChannelRolloffMode(true, 0.8f); d.SetChannelRolloffMode(false, 0.8f); }, AL_LINEAR_DISTANCE_CLAMPED, 1.1f, 100.0f, radius, volume },
			{ "inverse", [](OpenALAudioDevice& d) { d.SetDistanceModel(2.5f, 1.0f, 5000.0f); }, AL_INVERSE_DISTANCE_CLAMPED, 2.5f, radius, std::numeric_limits<float>::max(), volume },
		};
		for (const Case& c : cases)
		{
			device.reset();
			device = std::make_unique<OpenALAudioDevice>(44100, 4, 16, 256);
			device->UploadSound(tone);
			ALuint source = Channel(2);
			device->PlaySound(2, tone, vec3(0.0f, 0.0f, 0.0f), volume, radius, 1.0f);
			// The mode changes while the sound plays; the next update, with
			// the same values, must carry them over.
			c.Setup(*device);
			device->UpdateSound(2, vec3(0.0f, 0.0f, 0.0f), volume, radius, 1.0f);
			EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), c.Model) << c.Name;
			EXPECT_FLOAT_EQ(SourceFloat(source, AL_ROLLOFF_FACTOR), c.Rolloff) << c.Name;
			EXPECT_FLOAT_EQ(SourceFloat(source, AL_REFERENCE_DISTANCE), c.Reference) << c.Name;
			EXPECT_FLOAT_EQ(SourceFloat(source, AL_MAX_DISTANCE), c.MaxDistance) << c.Name;
			EXPECT_FLOAT_EQ(SourceFloat(source, AL_MAX_GAIN), c.MaxGain) << c.Name;
			EXPECT_FLOAT_EQ(SourceFloat(source, AL_GAIN), volume) << c.Name;
		}
	}

	TEST_F(Device, BusyChannelIsLeftAlone)
	{
		USound* other = MakeSound("Other", 4410);
		device->UploadSound(other);
		device->PlaySound(3, tone, vec3(0.0f, 0.0f, 0.0f), 1.0f, 1000.0f, 1.0f);
		device->SetChannelLooping(3, true);
		device->PauseChannel(3, true);
		ALuint source = Channel(3);
		ASSERT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PAUSED);
		EXPECT_TRUE(device->IsPlaying(3));

		auto lines = qetest::LoggedDuring([&] { device->PlaySound(3, other, vec3(0.0f, 0.0f, 0.0f), 1.0f, 1000.0f, 1.0f); });
		ASSERT_EQ(lines.size(), 1u);
		EXPECT_EQ(lines[0], "Attempted to play sound on active channel 3");
		EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PAUSED);
		EXPECT_EQ(SourceInt(source, AL_BUFFER), tone->BufferId);

		device->PauseChannel(3, true);
		EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PAUSED);
		device->PauseChannel(3, false);
		EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
		EXPECT_EQ(SourceInt(source, AL_LOOPING), AL_TRUE);
		device->StopSound(3);
		EXPECT_FALSE(device->IsPlaying(3));
	}

	TEST_F(Device, LoopingSoundStaysInItsLoop)
	{
		USound* looped = MakeSound("Looped", 44100);
		looped->Looping = true;
		looped->LoopStart = 1000;
		looped->LoopEnd = 2000;
		device->UploadSound(looped);
		device->PlaySound(0, looped, vec3(0.0f, 0.0f, 0.0f), 1.0f, 1000.0f, 1.0f);
		ALuint source = Channel(0);
		EXPECT_EQ(SourceInt(source, AL_LOOPING), AL_TRUE);

		alSourcei(source, AL_SAMPLE_OFFSET, 30000);
		device->UpdateSound(0, vec3(0.0f, 0.0f, 0.0f), 1.0f, 1000.0f, 1.0f);
		int offset = SourceInt(source, AL_SAMPLE_OFFSET);
		EXPECT_GE(offset, 1000);
		EXPECT_LT(offset, 2000);

		// Inside the loop nothing moves it back; a channel without a sound
		// has nothing to keep.
		device->UpdateSound(0, vec3(0.0f, 0.0f, 0.0f), 1.0f, 1000.0f, 1.0f);
		EXPECT_GE(SourceInt(source, AL_SAMPLE_OFFSET), offset);
		device->UpdateSound(5, vec3(0.0f, 0.0f, 0.0f), 1.0f, 1000.0f, 1.0f);
		EXPECT_FALSE(device->IsPlaying(5));

		// Looping can't be switched off for a sound that loops of its own.
		device->SetChannelLooping(0, false);
		EXPECT_EQ(SourceInt(source, AL_LOOPING), AL_TRUE);
	}

	TEST_F(Device, UnloadingDetachesAndReuploadingRebinds)
	{
		ALuint first = static_cast<ALuint>(tone->BufferId);
		ASSERT_NE(first, 0u);
		device->PlaySound(2, tone, vec3(0.0f, 0.0f, 0.0f), 1.0f, 1000.0f, 1.0f);
		device->SetChannelLooping(2, true);
		ASSERT_TRUE(device->IsPlaying(2));

		// The buffer goes even while a channel plays it.
		device->UnloadSound(tone);
		EXPECT_FALSE(alIsBuffer(first));
		EXPECT_FALSE(device->IsPlaying(2));
		EXPECT_EQ(SourceInt(Channel(2), AL_BUFFER), 0);
		EXPECT_EQ(alGetError(), AL_NO_ERROR);

		// Another sound may take the freed name; the first sound comes back
		// under a new one, and the channel plays that.
		USound* other = MakeSound("Other", 4410);
		device->UploadSound(other);
		device->UploadSound(tone);
		ASSERT_NE(tone->BufferId, 0);
		EXPECT_NE(static_cast<ALuint>(tone->BufferId), first);
		device->PlaySound(2, tone, vec3(0.0f, 0.0f, 0.0f), 1.0f, 1000.0f, 1.0f);
		EXPECT_EQ(SourceInt(Channel(2), AL_BUFFER), tone->BufferId);
		EXPECT_TRUE(device->IsPlaying(2));

		// Uploading a sound twice gives its old buffer up (the channel that
		// played it lets it go) instead of leaking it.
		device->UploadSound(tone);
		EXPECT_FALSE(device->IsPlaying(2));
		EXPECT_EQ(SourceInt(Channel(2), AL_BUFFER), 0);
		EXPECT_TRUE(alIsBuffer(static_cast<ALuint>(tone->BufferId)));
		device->PlaySound(2, tone, vec3(0.0f, 0.0f, 0.0f), 1.0f, 1000.0f, 1.0f);
		EXPECT_EQ(SourceInt(Channel(2), AL_BUFFER), tone->BufferId);

		// A sound this device never uploaded is left alone.
		USound* stranger = MakeSound("Stranger", 10);
		stranger->BufferId = static_cast<int32_t>(other->BufferId);
		device->UnloadSound(stranger);
		EXPECT_TRUE(alIsBuffer(static_cast<ALuint>(other->BufferId)));
	}

	TEST_F(Device, FailedUploadNamesTheSound)
	{
		USound* broken = MakeSound("BrokenSound", 100, 0);
		EXPECT_EQ(ErrorMessage([&] { device->UploadSound(broken); }), "Failed to buffer sound data for BrokenSound");
		EXPECT_EQ(broken->BufferId, 0);
		// Stereo data must hold whole frames.
		USound* odd = MakeSound("OddStereo", 0, 44100, 2);
		odd->Samples.Add(0.5f);
		EXPECT_EQ(ErrorMessage([&] { device->UploadSound(odd); }), "Failed to buffer sound data for OddStereo");
		device->UnloadSound(broken);

		device->PlaySound(0, tone, vec3(0.0f, 0.0f, 0.0f), 1.0f, 1000.0f, 1.0f);
		EXPECT_TRUE(device->IsPlaying(0));
	}

	class ViewHost : public AudioViewHost
	{
	public:
		UActor* ViewActor() override { return Actor; }
		UActor* Actor = nullptr;
	};

	class Listener : public Device
	{
	protected:
		void SetUp() override
		{
			Device::SetUp();
			saved = PropOffsets_Actor;
			PropOffsets_Actor.Location.DataOffset = 0;
			PropOffsets_Actor.Velocity.DataOffset = 12;
			PropOffsets_Actor.Rotation.DataOffset = 24;
			actor = GC::New<UActor>(NameString("Viewer"), nullptr, ObjectFlags(0));
			actor->PropertyData.Data = std::calloc(1, 36);
			actor->PropertyData.Size = 36;
			AudioViewHost::Install(&host);
		}

		void TearDown() override
		{
			AudioViewHost::Install(nullptr);
			PropOffsets_Actor = saved;
			actor->PropertyData.FreeBuffer();
			Device::TearDown();
		}

		static void ExpectListener(ALenum param, vec3 expected)
		{
			vec3 v;
			alGetListener3f(param, &v.x, &v.y, &v.z);
			EXPECT_NEAR(v.x, expected.x, 1e-5f);
			EXPECT_NEAR(v.y, expected.y, 1e-5f);
			EXPECT_NEAR(v.z, expected.z, 1e-5f);
		}

		static void ExpectOrientation(vec3 at, vec3 up)
		{
			float v[6] = {};
			alGetListenerfv(AL_ORIENTATION, v);
			const float expected[6] = { at.x, at.y, at.z, up.x, up.y, up.z };
			for (int i = 0; i < 6; i++)
				EXPECT_NEAR(v[i], expected[i], 1e-5f) << i;
		}

		PropertyOffsets_Actor saved;
		ViewHost host;
		UActor* actor = nullptr;
	};

	TEST_F(Listener, FollowsTheViewActor)
	{
		// No view actor: the listener stays where the device put it.
		device->UpdateListener();
		ExpectListener(AL_POSITION, vec3(0.0f, 0.0f, 0.0f));
		ExpectOrientation(vec3(0.0f, -1.0f, 0.0f), vec3(0.0f, 0.0f, -1.0f));

		host.Actor = actor;
		actor->Location() = vec3(10.0f, 20.0f, 30.0f);
		actor->Velocity() = vec3(1.0f, 2.0f, 3.0f);
		// A quarter turn of yaw, in the high bits a value that must not count.
		actor->Rotation() = Rotator(0, 16384 + 65536 * 3, 0);
		device->UpdateListener();
		ExpectListener(AL_POSITION, vec3(10.0f, 20.0f, -30.0f));
		ExpectListener(AL_VELOCITY, vec3(1.0f, 2.0f, -3.0f));
		ExpectOrientation(vec3(0.0f, 0.0f, -1.0f), vec3(0.0f, -1.0f, 0.0f));

		actor->Rotation() = Rotator(16384, 0, 0);
		device->UpdateListener();
		ExpectOrientation(vec3(-1.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f));

		// With a distance model of its own, the velocity is the one given.
		device->SetListenerVelocity(vec3(5.0f, 6.0f, 7.0f));
		device->UpdateListener();
		ExpectListener(AL_VELOCITY, vec3(1.0f, 2.0f, -3.0f));
		device->SetDistanceModel(1.0f, 1.0f, 5000.0f);
		device->UpdateListener();
		ExpectListener(AL_VELOCITY, vec3(5.0f, 6.0f, -7.0f));

		PropOffsets_Actor.Rotation = PropertyOffset();
		EXPECT_EQ(ErrorMessage([&] { device->UpdateListener(); }), "Property offset out of bounds!");
	}

	TEST(SilentDevice, ChannelsHoldASoundForAsLongAsItWouldPlay)
	{
		double now = 10.0;
		SilentAudioDevice device(16, [&now] { return now; });
		EXPECT_EQ(device.GetChannelCount(), 16);
		EXPECT_EQ(SilentAudioDevice(-3).GetChannelCount(), 0);
		// Two seconds of stereo at 22050 Hz.
		USound* clip = MakeSound("Clip", 44100, 22050, 2);
		USound* hum = MakeSound("Hum", 100);
		hum->Looping = true;
		const vec3 at(0.0f);

		// Every request is taken, the bad ones too; none plays outside the channels.
		device.UploadSound(clip);
		device.PlaySound(-1, clip, at, 1.0f, 100.0f, 1.0f);
		device.PlaySound(16, clip, at, 1.0f, 100.0f, 1.0f);
		device.PlaySound(1, nullptr, at, 1.0f, 100.0f, 1.0f);
		device.UpdateSound(16, at, NaN, 1.0f, 1.0f);
		device.StopSound(-1);
		EXPECT_FALSE(device.IsPlaying(1));
		EXPECT_FALSE(device.IsPlaying(16));

		// At twice the pitch the clip lasts a second; a busy channel keeps it.
		device.PlaySound(0, clip, at, 1.0f, 100.0f, 2.0f);
		device.PlaySound(0, hum, at, 1.0f, 100.0f, 1.0f);
		now += 0.99;
		EXPECT_TRUE(device.IsPlaying(0));
		now += 0.02;
		EXPECT_FALSE(device.IsPlaying(0));

		// A pause holds the time it has left.
		device.PlaySound(1, clip, at, 1.0f, 100.0f, 1.0f);
		now += 1.5;
		device.PauseChannel(1, true);
		now += 100.0;
		EXPECT_TRUE(device.IsPlaying(1));
		device.PauseChannel(1, false);
		now += 0.49;
		EXPECT_TRUE(device.IsPlaying(1));
		now += 0.02;
		EXPECT_FALSE(device.IsPlaying(1));

		// A sound with a loop of its own, one asked to loop and one that does
		// not advance play until they are stopped.
		device.PlaySound(2, hum, at, 1.0f, 100.0f, 1.0f);
		device.PlaySound(3, clip, at, 1.0f, 100.0f, 1.0f);
		device.SetChannelLooping(3, true);
		device.PlaySound(4, clip, at, 1.0f, 100.0f, 0.0f);
		device.SetChannelLooping(2, false);
		now += 1000.0;
		for (int channel : { 2, 3, 4 })
			EXPECT_TRUE(device.IsPlaying(channel)) << channel;
		device.StopSound(3);
		EXPECT_FALSE(device.IsPlaying(3));
		device.PlaySound(3, clip, at, 1.0f, 100.0f, 1.0f);
		EXPECT_TRUE(device.IsPlaying(3));
	}
}
