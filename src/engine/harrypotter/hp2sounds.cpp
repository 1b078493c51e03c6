// The second story title's front-end sounds: short WAVE files of the Help
// folder on an audio device of the front end's own, one at a time.

#include "harrypotter/hp2windows.h"

#include "audio/audiodevice.h"
#include "audio/audiosource.h"
#include "core/errors.h"
#include "core/file.h"
#include "core/logger.h"
#include "core/random.h"
#include "harrypotter/hp2frontend.h"
#include "launcher/gameicons.h"

#include <chrono>
#include <exception>
#include <thread>

// Plays the front end's short sounds through replaceable hooks: CreateDevice and CreateSource make
// the audio objects, while Clock and SleepUntil, when set, stand in for the steady clock and the
// thread's sleep. Init opens the device, and Play finds a file, hands its source over and notes in
// BusyUntil when the next sound may start. All times are nanoseconds of FrontEndClock.
HP2::FrontEndSoundPlayer::DeviceFactory HP2::FrontEndSoundPlayer::CreateDevice = AudioDevice::Create;
HP2::FrontEndSoundPlayer::SourceFactory HP2::FrontEndSoundPlayer::CreateSource = AudioSource::CreateWav;

int64_t HP2::FrontEndClock()
{
	if (FrontEndSoundPlayer::Clock)
		return FrontEndSoundPlayer::Clock();
	return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace
{
	void WaitForSoundEnd(int64_t time)
	{
		if (HP2::FrontEndSoundPlayer::SleepUntil)
		{
			HP2::FrontEndSoundPlayer::SleepUntil(time);
			return;
		}
		const int64_t now = HP2::FrontEndClock();
		if (time > now)
			std::this_thread::sleep_for(std::chrono::nanoseconds(time - now));
	}
}

HP2::FrontEndSoundPlayer::~FrontEndSoundPlayer()
{
	if (!Device)
		return;
	try
	{
		// Takes the playing source off the device before the device is destroyed. An exception
		// leaving a destructor would end the program, hence the catch.
		Device->PlayMusic(nullptr);
	}
	catch (const std::exception&)
	{
		// The device goes either way.
	}
	Device.reset();
}

void HP2::FrontEndSoundPlayer::Init()
{
	try
	{
		std::unique_ptr<AudioDevice> device = CreateDevice(44100, 8, 16, 256);
		device->SetMusicVolume(1.0f);
		// Device is set only once the volume call has succeeded, so after a failure it stays null
		// and Play starts nothing.
		Device = std::move(device);
	}
	catch (const std::exception& e)
	{
		LogMessage("HP2 front end: no sound: " + ErrorMessageOf(e));
	}
}

void HP2::FrontEndSoundPlayer::Play(const std::string& name, bool wait)
{
	// A call made during another sound is dropped, not queued, and returns at once even with wait
	// set.
	const int64_t now = FrontEndClock();
	if (now < BusyUntil)
		return;
	try
	{
		const std::filesystem::path path = FindFileNoCase(FindHelpFolder(), name);
		if (path.empty())
			return;
		std::unique_ptr<AudioSource> source = CreateSource(File::ReadAllBytes(path.string()));
		if (source && source->GetFrequency() > 0 && Device)
		{
			const double seconds = double(source->GetSamples()) / double(source->GetFrequency());
			Device->PlayMusic(std::move(source));
			// The sound's length in whole milliseconds plus 50, turned into nanoseconds: 22050
			// samples at 44100 Hz give 500 + 50 = 550 ms, or 550000000. It counts from the time
			// read on entry, before the file was loaded.
			BusyUntil = now + (50 + int64_t(seconds * 1000.0)) * 1000000;
		}
		if (wait)
			WaitForSoundEnd(BusyUntil);
		// A source that was not handed over goes here.
	}
	catch (const std::exception& e)
	{
		LogMessage("HP2 front end: can't play " + name + ": " + ErrorMessageOf(e));
	}
}

void HP2::FrontEndSoundPlayer::PlayRollover(bool wait)
{
	Play((RuntimeRand() & 1) ? "Rollover1.wav" : "Rollover0.wav", wait);
}

void HP2::FrontEndSoundPlayer::PlayButton(bool wait)
{
	Play("Button" + std::to_string(RuntimeRand() % 3) + ".wav", wait);
}
