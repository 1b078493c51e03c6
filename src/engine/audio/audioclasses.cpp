#include "audio/audioclasses.h"

#include "core/logger.h"
#include "core/namestring.h"
#include "level/actor.h"
#include "level/pawn.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/sounds.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace
{
	UQuorvelAudioDevice*& RunningDevice()
	{
		static UQuorvelAudioDevice* device = nullptr;
		return device;
	}

	// The running game's launch record; a plain one (no title with rules of
	// its own) for an object outside any package manager.
	const GameLaunchInfo& GameOf(UObject* object)
	{
		static const GameLaunchInfo none;
		if (object->Package && object->Package->GetPackageManager())
			return object->Package->GetPackageManager()->GetLaunchInfo();
		return none;
	}
}

void UQuorvelAudioDevice::InitAudio()
{
	const GameLaunchInfo& game = GameOf(this);
	int32_t channels = Channels;
	if (game.IsHP2())
		channels = std::max(Channels, GetStoryChannelCount());
	// An error of the new device passes on; the old one then stays.
	std::unique_ptr<AudioDevice> device = CreateDevice(OutputRate, channels, 16, 256);
	std::swap(Device, device);
	device.reset();
	if (game.IsHP2())
		ApplyStoryDistanceModel(Device.get());
	LogMessage("Audio device initialized");
}

void UQuorvelAudioDevice::ShutdownAudio()
{
	// The member is cleared before the device goes, so nothing reaches a
	// device that is being destroyed.
	std::unique_ptr<AudioDevice> device = std::move(Device);
	device.reset();
	LogMessage("Audio device has been shut down");
}

void UQuorvelAudioDevice::SetViewport(UViewport* viewport)
{
	if (viewport == Viewport)
		return;

	const GameLaunchInfo& game = GameOf(this);
	for (int32_t i = 0; i < int32_t(SoundChannels.Size()); i++)
		StopChannel(i);
	// The story titles keep their music across viewport changes.
	if (!game.IsHarryPotter() && Device)
		Device->PlayMusic(nullptr);

	Viewport = viewport;
	if (!viewport)
		return;

	// A pawn that has a song but no transition yet starts it on the next update.
	if (auto* pawn = UObject::TryCast<UPlayerPawn>(ViewportPawn()))
	{
		if (pawn->Song() && pawn->Transition() == 0)
			pawn->Transition() = 1;
	}

	// As many records as the device has channels, at most the channels asked
	// for; none without a device or for a count below 1.
	int32_t wanted = game.IsHP2() ? GetStoryChannelCount() : Channels;
	int32_t available = Device ? Device->GetChannelCount() : 0;
	int32_t count = std::max(0, std::min(available, wanted));
	// A larger block is taken before the old one goes, so a failed allocation
	// leaves the records as they were.
	SoundChannels.Resize(uint64_t(count));
}

void UQuorvelAudioDevice::Update()
{
	const GameLaunchInfo& game = GameOf(this);
	if (game.IsHP2())
	{
		UpdateStoryAudio();
	}
	else
	{
		StartAmbientSounds();
		RefreshAmbientChannels();
	}
	UpdateChannels();
	if (game.IsHarryPotter())
	{
		float volume = UpdateStoryMusic(Device.get(), ViewportPawn(), MusicVolume, SoundVolume, Latency);
		if (Device)
			Device->SetMusicVolume(volume);
	}
	else
	{
		UpdateMusic();
	}
	if (Device)
		Device->UpdateListener();
}

void UQuorvelAudioDevice::StopAllSounds()
{
	for (int32_t i = 0; i < int32_t(SoundChannels.Size()); i++)
		StopChannel(i);
	if (GameOf(this).IsHarryPotter())
		return;
	StopMusic();
	Viewport = nullptr;
}

void UQuorvelAudioDevice::SetMusicVolume(uint8_t volume)
{
	MusicVolume = volume;
	Update();
}

void UQuorvelAudioDevice::SetSoundVolume(uint8_t volume)
{
	SoundVolume = volume;
	Update();
}

void UQuorvelAudioDevice::SetSpeechVolume(uint8_t volume)
{
	SpeechVolume = volume;
	Update();
}

void UQuorvelAudioDevice::SilenceSounds()
{
	if (!Device)
		return;
	const uint8_t soundVolume = SoundVolume;
	const uint8_t speechVolume = SpeechVolume;
	SoundVolume = 0;
	SpeechVolume = 0;
	// The volumes come back whatever the pass does, so that the next Update
	// plays at the player's volumes again.
	struct Restore
	{
		UQuorvelAudioDevice* self;
		uint8_t sound;
		uint8_t speech;
		~Restore()
		{
			self->SoundVolume = sound;
			self->SpeechVolume = speech;
		}
	} restore{ this, soundVolume, speechVolume };
	UpdateChannels();
	if (Device)
		Device->UpdateListener();
}

void UQuorvelAudioDevice::PlayMusic(std::unique_ptr<AudioSource> source)
{
	if (Device)
		Device->PlayMusic(std::move(source));
}

void UQuorvelAudioDevice::StopMusic()
{
	if (Device)
		Device->PlayMusic(nullptr);
}

void UQuorvelAudioDevice::DumpChannels(std::vector<std::string>& lines)
{
	for (int32_t i = 0; i < int32_t(SoundChannels.Size()); i++)
	{
		const SoundChannel& channel = SoundChannels[i];
		char line[1024];
		if (channel.Playing)
		{
			std::string name = channel.Sound ? channel.Sound->Name.ToString() : std::string("None");
			std::snprintf(line, sizeof(line), "Channel %2i: Vol: %05.2f %s", i, double(channel.Volume), name.c_str());
		}
		else
		{
			std::snprintf(line, sizeof(line), "Channel %2i: None", i);
		}
		lines.push_back(line);
	}
}

UActor* UQuorvelAudioDevice::ViewportPawn()
{
	return Viewport ? AudioViewHost::Get().ViewportPawn(Viewport) : nullptr;
}

bool UQuorvelAudioDevice::ExecAudioCommand(const std::string& command)
{
	if (CaseInsensitiveEquals(command, "PAUSESOUNDS") || CaseInsensitiveEquals(command, "UNPAUSESOUNDS"))
	{
		if (UQuorvelAudioDevice* running = Running())
			running->PauseAllChannels(CaseInsensitiveEquals(command, "PAUSESOUNDS"));
		return true;
	}
	if (CaseInsensitiveEquals(command, "RESTARTSOUNDS"))
	{
		RestartSoundsRequested = true;
		return true;
	}
	return false;
}

UQuorvelAudioDevice* UQuorvelAudioDevice::Running()
{
	return RunningDevice();
}

void UQuorvelAudioDevice::SetRunning(UQuorvelAudioDevice* device)
{
	RunningDevice() = device;
}
