#pragma once

#include "audio/audiodevice.h"
#include "core/array.h"
#include "package/coreclasses.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class UActor;
class UViewport;
class UMusic;
class USound;

QE_DECLARE_NATIVE_CLASS(UAudioSubsystem, USubsystem)

// One sound channel of the audio subsystem: which sound of which actor plays
// on the device channel of the same index, where, how loud, how far and at
// which pitch. Id 0 marks a free channel.
struct SoundChannel
{
	uint32_t Id = 0;
	// Started on the device channel.
	bool Playing = false;
	float Priority = 0.0f;
	// Null for none or after the actor was destroyed.
	UActor* Actor = nullptr;
	USound* Sound = nullptr;
	vec3 Location = vec3(0.0f);
	float Volume = 1.0f;
	float Radius = 1.0f;
	float Pitch = 1.0f;
	// The level's TimeSeconds when the sound was asked for.
	float StartTime = 0.0f;
	// The sound sits at the listener.
	bool FollowListener = false;
	bool Loop = false;
	// A fade-out in progress: its length and progress in seconds, and the
	// steady clock at its last step (0 duration: none).
	float FadeDuration = 0.0f;
	float FadeElapsed = 0.0f;
	double FadeLastClock = 0.0;
	// The speaker's mouth animation channel, when it began (-1: not yet)
	// and the elapsed time at its last update.
	UObject* MouthChannel = nullptr;
	double LipStartTime = -1.0;
	float LipLastUpdate = 0.0f;
	// The second story title's channel flags.
	uint32_t StoryFlags = 0;
	bool Paused = false;

	// Whether the pass over the channels leaves this paused record alone this
	// frame (the second story title); a paused record's mouth clock moves on
	// by the frame time, so the mouth waits with the sound.
	bool HoldWhilePaused(float frameTime);
	// The second story title's mouth animation of a speaking actor: begun on
	// the first frame of a sound with a lip envelope (on the actor's channel
	// of the bone "mouth_root"), then set from the envelope at most 20 times
	// a second, now being the clock in seconds; StopMouth brings the mouth to
	// rest.
	void UpdateMouth(double now);
	void StopMouth();
};

// The engine's audio subsystem object ("audiodev"): its settings, read and
// written by name ("Class" answers with the settings section), and the device
// and channels it plays through.
class UQuorvelAudioDevice : public UAudioSubsystem
{
	QE_NATIVE_CLASS(UQuorvelAudioDevice)
public:
	using UAudioSubsystem::UAudioSubsystem;

	// ---- Settings, lifecycle and commands (audioclasses.cpp, audiosettings.cpp)

	// "Class" answers "class'Engine.QuorvelAudioDevice'", a setting its text
	// form (the second story title writes its volumes as fractions); any other
	// name is logged and answers "".
	std::string GetPropertyAsString(const NameString& name) override;
	// A setting takes the text through the parser of its form (a rejected text
	// raises and changes nothing); any other name, "Class" included, is logged.
	// Then the text goes unchanged into the settings section of the System ini.
	void SetPropertyFromString(const NameString& name, const std::string& value) override;
	// The settings from the section of the System ini (the settings section
	// when empty), each with its current value as the default; SpeechVolume
	// only for Deus Ex. SaveConfig writes them, in table order, always to the
	// settings section, whatever section they came from.
	void LoadSettings(const NameString& section);
	void SaveConfig() override;

	// Creates the output device (the old one goes once the new one is in
	// place); an error of the device passes on and leaves the old device.
	void InitAudio();
	// Destroys the device; the channel records stay.
	void ShutdownAudio();
	// Attaches the object to the viewport whose player is the listener (null
	// detaches it). A new viewport stops every channel (and, outside the story
	// titles, the music) and sizes the channel records to the device.
	void SetViewport(UViewport* viewport);
	// The audio work of one frame: ambient sounds, channels, music, listener.
	void Update();
	// Stops every channel; outside the story titles also the music, and the
	// viewport is detached.
	void StopAllSounds();
	// The volumes, stored and applied at once.
	void SetMusicVolume(uint8_t volume);
	void SetSoundVolume(uint8_t volume);
	void SetSpeechVolume(uint8_t volume);
	// Brings every channel to silence at once (before an error ends the run);
	// the volumes stay as they were for the next Update.
	void SilenceSounds();
	// Plays a stream as the music (the device takes it) or stops the music.
	// Nothing happens without a device.
	void PlayMusic(std::unique_ptr<AudioSource> source);
	void StopMusic();
	// One line per channel: "Channel %2i: Vol: %05.2f %s" for a playing one,
	// "Channel %2i: None" otherwise.
	void DumpChannels(std::vector<std::string>& lines);
	// The player pawn of the attached viewport; null without one.
	UActor* ViewportPawn();

	// "PAUSESOUNDS" and "UNPAUSESOUNDS" pause and resume the running object's
	// channels, "RESTARTSOUNDS" asks the second story title to start its
	// sounds again (RestartSoundsRequested); the whole text is compared,
	// ignoring case. True for these three, whether or not an object runs.
	static bool ExecAudioCommand(const std::string& command);
	// Set by "RESTARTSOUNDS"; whoever serves the request clears it.
	static inline bool RestartSoundsRequested = false;

	// The second story title's channel count: [ALAudio.ALAudioSubsystem]
	// Channels (default 32) without its fraction, held to 1..32.
	int32_t GetStoryChannelCount();
	// A float of [ALAudio.ALAudioSubsystem]; the default when the key is
	// missing or empty, does not start with a number or is out of range.
	float ReadALAudioFloat(const NameString& key, float defaultValue);
	// The second story title's distance model: its RollOff (1 when 0 or
	// below) and DopplerFactor, sound at 343.3 m/s in world units.
	void ApplyStoryDistanceModel(AudioDevice* device);

	// Makes the output device for InitAudio (output rate, channels, music
	// buffer count and size); tests put a device of their own here.
	using DeviceFactory = std::function<std::unique_ptr<AudioDevice>(int, int, int, int)>;
	static inline DeviceFactory CreateDevice = AudioDevice::Create;

	// The audio subsystem object the engine runs, which actors' sounds go to
	// (null: none, and nothing plays). The engine sets it when it creates the
	// object and clears it when it goes.
	static UQuorvelAudioDevice* Running();
	static void SetRunning(UQuorvelAudioDevice* device);

	// ---- end of settings, lifecycle and commands


	// ---- Sound channels (soundchannels.cpp)

	// The id of an actor's sound in a slot: slot x 2 or'ed with the actor key
	// shifted left by 4 and the no-override flag in bit 0; slot 0 takes the
	// next one-shot number instead of the actor key.
	uint32_t MakeSoundId(UActor* actor, int32_t slot, bool noOverride);
	// The script's slot (0 to 7) that an id carries.
	static int32_t SoundSlotOfId(uint32_t soundId) { return int32_t((soundId >> 1) & 7); }
	// Records a sound request on the channel it wins by priority; the next
	// UpdateChannels starts it. True when a channel took it.
	bool PlaySound(UActor* actor, uint32_t soundId, USound* sound, const vec3& location, float volume, float radius, float pitch, bool followListener, bool loop);
	// PlaySound's work. A request of the ambient rules (ambientPriority not
	// null) competes at the priority given, and an ambient sound that holds a
	// channel gives way to it only when it is louder.
	bool RequestSound(UActor* actor, uint32_t soundId, USound* sound, const vec3& location, float volume, float radius, float pitch, bool followListener, bool loop, const float* ambientPriority);
	// Stops the channel (on the device too when it plays there) and frees it.
	void StopChannel(int32_t index);
	// Stops the first channel of the actor with exactly that id.
	void StopSoundById(UActor* actor, uint32_t soundId);
	// Stops the first channel whose id equals soundId apart from the
	// no-override flag, and whose sound is the given one when that is not
	// null. True when one was stopped.
	bool StopSoundBySlot(uint32_t soundId, USound* sound);
	// Changes the first channel matched as by StopSoundBySlot: mode 0 its
	// volume, 1 its radius, 2 its pitch; other modes change nothing. True when
	// a channel matched.
	bool ModifyChannel(uint32_t soundId, USound* sound, int32_t mode, float value);
	// The actor is going: its ambient channels stop, its other sounds play on
	// where they are, and a record whose mouth it was forgets it.
	void StopAmbientSound(UActor* actor);
	void PauseAllChannels(bool paused);
	// The frame's pass over the channels: follows their actors, fades, starts
	// new requests on the device, updates playing ones and frees finished ones.
	void UpdateChannels();
	// The ambient sounds of the actors near the listener: starting new ones,
	// then refreshing or stopping the ones that play (every game but the
	// second story title).
	void StartAmbientSounds();
	void RefreshAmbientChannels();
	// How loud a sound at the location would be at the listener: 0 without
	// listener.
	float ComputeSoundPriority(const vec3& location, float volume, float radius);
	// The player pawn of the viewport, or what it views through; null without.
	UActor* GetListenerActor();

	// The second story title's own channel rules (its radii count in units of
	// 100 world units). UpdateStoryAudio is the first step of its frame: the
	// frame time, the pause following, the ambient review five times a second
	// and the listener's velocity.
	void UpdateStoryAudio();
	// The sound's lip flags or'ed with 2 for a loop, 16 for a sound at the
	// listener and 32 for the ambient slot.
	uint32_t MakeStorySoundFlags(USound* sound, uint32_t soundId, bool loop, bool followListener);
	// The flags' bonus (1 at the listener, 2 for bit 3, 4 with a lip
	// envelope) plus the volume scaled down with the distance to the listener.
	float ComputeStorySoundPriority(const vec3& location, float volume, float radius, uint32_t flags);
	// The channel of a request: the one of the same id (none when the request
	// may not replace it), else the one of lowest priority below the
	// request's, the earlier of equals; -1 when none is lower. Speech (slot 5)
	// asks at priority 100.
	int32_t FindStoryChannel(uint32_t soundId, float& priority);
	// One record's frame: pitch and volume of ambient sounds from their
	// actor, dimmed by the actor's light, and the actor's velocity on the
	// device. Returns the volume for this frame.
	float RefreshStoryChannel(int32_t index, SoundChannel& channel, float volume);
	// The ambient review: at most three copies of one ambient sound play, the
	// loudest; then, always, those out of their radius or whose actor changed
	// its sound stop.
	void UpdateStoryAmbientSounds(bool ambientOn, const vec3& viewLocation);
	// Stops (fadeTime 0 or below) or fades out every record of the actor of
	// the id (flag ignored, or both in slot 0) and the sound when given. True
	// when any matched.
	bool StopSoundFading(UActor* actor, uint32_t soundId, USound* sound, float fadeTime);

	// The speech hooks, run for every used record each frame and when a
	// record stops: Deus Ex's speaking pawns take their phoneme letters, the
	// second story title's speakers move their mouths.
	void OnChannelStopped(SoundChannel& channel);
	void OnChannelFrame(SoundChannel& channel);
	// The mouth opening (0 to 0.63) of a sound t seconds in, from its lip
	// envelope (one byte per 0.02 s).
	static float GetMouthOpening(USound* sound, float t);

	// The steady clock of the fades, the second story title's frames and its
	// mouths, in seconds; tests put their own here.
	static double SteadyClockSeconds();
	std::function<double()> FadeClock = &UQuorvelAudioDevice::SteadyClockSeconds;

	// The second story title's frame state: the clock at the last frame (-1:
	// none yet), the frame time, the time since the last ambient review, the
	// viewport's focus and the level's pause as last seen, and the view
	// location of the last frame.
	double StoryLastClock = -1.0;
	float StoryFrameTime = 0.0f;
	float StoryAmbientTime = 0.0f;
	bool StoryWasActive = false;
	bool StoryWasPaused = false;
	vec3 StoryLastViewLocation = vec3(0.0f);

	// One ambient sound of the review: a candidate (Channel -1) or one that plays.
	struct StoryAmbientEntry
	{
		UActor* Actor = nullptr;
		UObject* Sound = nullptr;
		float Priority = 0.0f;
		uint32_t Flags = 0;
		uint32_t Id = 0;
		int32_t Channel = -1;
		// Where the entry was found, which settles equal priorities.
		uint32_t Order = 0;
	};
	// Kept between reviews so that the review does not allocate once grown:
	// its entries and the ids the channels hold.
	std::vector<StoryAmbientEntry> StoryAmbientEntries;
	std::vector<uint32_t> StoryAmbientIds;

	// ---- end of sound channels


	// ---- Music and songs (music.cpp)

	// The music of one frame for every game but the Harry Potter titles: the
	// music volume, then the song the local player pawn asks for through its
	// Transition (every request switches at once; a song of None stops).
	void UpdateMusic();
	// The Harry Potter titles' music of one frame; returns the music volume
	// for the device. The first title fades songs out, follows its own volume
	// and looping properties and reports a song's end; the second title's
	// music comes from its mixer.
	float UpdateStoryMusic(AudioDevice* device, UActor* pawn, uint8_t musicVolume, uint8_t soundVolume, int32_t latency);
	// ---- end of music and songs


	// The class path of the settings section.
	std::string ClassPath = "Engine.QuorvelAudioDevice";
	UViewport* Viewport = nullptr;
	std::unique_ptr<AudioDevice> Device;
	Array<SoundChannel> SoundChannels;
	UMusic* CurrentSong = nullptr;
	// 255: no section chosen.
	int32_t CurrentSection = 255;
	// Counted down by one for every sound played without a slot.
	int32_t NextOneShotId = 0x7FFFFFF;
	uint8_t UseFilter = 1;
	uint8_t UseSurround = 1;
	uint8_t UseStereo = 1;
	uint8_t UseCDMusic = 0;
	uint8_t UseDigitalMusic = 1;
	uint8_t UseSpatial = 1;
	uint8_t UseReverb = 1;
	uint8_t Use3dHardware = 1;
	uint8_t LowSoundQuality = 0;
	uint8_t ReverseStereo = 0;
	int32_t Latency = 40;
	int32_t OutputRate = 44100;
	int32_t Channels = 16;
	uint8_t MusicVolume = 160;
	uint8_t SoundVolume = 200;
	uint8_t SpeechVolume = 200;
	float AmbientFactor = 0.7f;
};
