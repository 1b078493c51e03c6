// The music player add-on: its three operations on the engine's music and the
// natives of script class RMusic_Player. Only Play, SetVolume and Stop do real
// work; the rest report the player's state, log once or do nothing.

#include "audio/rmusicplayer.h"

#include "audio/audioclasses.h"
#include "audio/audiosource.h"
#include "core/directory.h"
#include "core/errors.h"
#include "core/logger.h"
#include "core/runninggame.h"
#include "vm/nativebinding.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace
{
	// The file a song names: System folder, music folder and song joined (an
	// absolute part replaces what precedes it), then without "." and ".."
	// elements, so that "../Music" is the folder beside System whatever System
	// is on disk; letter case as on disk.
	std::filesystem::path SongPath(const std::string& directory, const std::string& song)
	{
		std::filesystem::path system = Directory::ResolvePathCase(std::filesystem::path(RunningGame().GameFolder) / "System");
		std::filesystem::path joined = (system / directory / song).lexically_normal();
		return Directory::ResolvePathCase(joined);
	}
}

bool URMusic_Player::Play(const std::string& song, bool flag)
{
	std::filesystem::path path = SongPath(RMusic_Directory<std::string>(), song);
	std::unique_ptr<AudioSource> source = AudioSource::CreateFromFile(path.string(), flag);
	UQuorvelAudioDevice* audio = UQuorvelAudioDevice::Running();
	Playing = source && audio;
	if (Playing)
		audio->PlayMusic(std::move(source));
	return Playing;
}

void URMusic_Player::SetVolume(int32_t volume)
{
	int32_t& stored = RMusic_Volume<int32_t>();
	const int32_t clamped = std::clamp(volume, 0, 255);
	if (UQuorvelAudioDevice* audio = UQuorvelAudioDevice::Running())
		audio->SetMusicVolume(uint8_t(clamped));
	stored = clamped;
}

void URMusic_Player::Stop()
{
	if (UQuorvelAudioDevice* audio = UQuorvelAudioDevice::Running())
		audio->StopMusic();
	Playing = false;
}

namespace
{
	const char* const PlayerClass = "RMusic_Player";

	// RMusic_Play's second argument, the decoder's flag: a bool or an int
	// value (not 0 is true), so that a package declaring either works.
	struct SongFlag
	{
		bool Value = false;
	};
}

namespace NativeBinding
{
	template<>
	struct Param<SongFlag>
	{
		explicit Param(const ExpressionValue& value)
		{
			flag.Value = value.GetType() == ExpressionValueType::Bool ? value.ToBool() : value.ToInt() != 0;
		}
		SongFlag Get() { return flag; }
		SongFlag flag;
	};
}

namespace
{
	URMusic_Player* SelfPlayer(UObject* self)
	{
		URMusic_Player* player = UObject::Cast<URMusic_Player>(self);
		if (!player)
			ThrowError("Accessed None");
		return player;
	}

	void Startup(BitfieldBool& result)
	{
		result = true;
	}

	void LoadPlugin(std::string& plugin, BitfieldBool& result)
	{
		(void)plugin;
		result = false;
	}

	void UnloadPlugin(std::string& plugin)
	{
		(void)plugin;
	}

	void SetDSPParam(std::string& name, int32_t index, float value)
	{
		(void)name;
		(void)index;
		(void)value;
		LogUnimplemented("RMusic_Player.RMusic_SetDSPParam()");
	}

	void Update()
	{
	}

	void Play(UObject* self, std::string& song, SongFlag flag, BitfieldBool& result)
	{
		result = SelfPlayer(self)->Play(song, flag.Value);
	}

	void Pause(bool paused)
	{
		(void)paused;
		LogUnimplemented("RMusic_Player.RMusic_Pause()");
	}

	void IsPlaying(UObject* self, BitfieldBool& result)
	{
		result = SelfPlayer(self)->Playing;
	}

	void SetCfgVolume()
	{
		LogUnimplemented("RMusic_Player.RMusic_SetCfgVolume()");
	}

	void SetVolume(UObject* self, int32_t volume)
	{
		SelfPlayer(self)->SetVolume(volume);
	}

	void IncVolume()
	{
		LogUnimplemented("RMusic_Player.RMusic_IncVolume()");
	}

	void DecVolume()
	{
		LogUnimplemented("RMusic_Player.RMusic_DecVolume()");
	}

	void GetVolume(UObject* self, int32_t& result)
	{
		result = SelfPlayer(self)->RMusic_Volume<int32_t>();
	}

	void Stop(UObject* self)
	{
		SelfPlayer(self)->Stop();
	}

	void Close()
	{
	}

	void GetTotalTime(int32_t& result)
	{
		LogUnimplemented("RMusic_Player.RMusic_GetTotalTime()");
		result = -1;
	}

	void GetCurrentTime(int32_t& result)
	{
		LogUnimplemented("RMusic_Player.RMusic_GetCurrentTime()");
		result = -1;
	}
}

void RegisterRMusicPlayerNatives()
{
	RegisterVMNativeFunc_1(PlayerClass, "RMusic_Startup", &Startup, 0);
	RegisterVMNativeFunc_2(PlayerClass, "RMusic_LoadPlugin", &LoadPlugin, 0);
	RegisterVMNativeFunc_1(PlayerClass, "RMusic_UnloadPlugin", &UnloadPlugin, 0);
	RegisterVMNativeFunc_3(PlayerClass, "RMusic_SetDSPParam", &SetDSPParam, 0);
	RegisterVMNativeFunc_0(PlayerClass, "RMusic_Update", &Update, 0);
	RegisterVMNativeFunc_3(PlayerClass, "RMusic_Play", &Play, 0);
	RegisterVMNativeFunc_1(PlayerClass, "RMusic_Pause", &Pause, 0);
	RegisterVMNativeFunc_1(PlayerClass, "RMusic_IsPlaying", &IsPlaying, 0);
	RegisterVMNativeFunc_0(PlayerClass, "RMusic_SetCfgVolume", &SetCfgVolume, 0);
	RegisterVMNativeFunc_1(PlayerClass, "RMusic_SetVolume", &SetVolume, 0);
	RegisterVMNativeFunc_0(PlayerClass, "RMusic_IncVolume", &IncVolume, 0);
	RegisterVMNativeFunc_0(PlayerClass, "RMusic_DecVolume", &DecVolume, 0);
	RegisterVMNativeFunc_1(PlayerClass, "RMusic_GetVolume", &GetVolume, 0);
	RegisterVMNativeFunc_0(PlayerClass, "RMusic_Stop", &Stop, 0);
	RegisterVMNativeFunc_0(PlayerClass, "RMusic_Close", &Close, 0);
	RegisterVMNativeFunc_1(PlayerClass, "RMusic_GetTotalTime", &GetTotalTime, 0);
	RegisterVMNativeFunc_1(PlayerClass, "RMusic_GetCurrentTime", &GetCurrentTime, 0);
}
