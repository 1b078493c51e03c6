#include "level/actoraudio.h"

#include "core/errors.h"

#include <unordered_set>

namespace
{
	ActorAudioHost*& InstalledHost()
	{
		static ActorAudioHost* host = nullptr;
		return host;
	}

	// The keys of the live actors and the next one to try. Never destroyed:
	// actors may outlive the other statics at exit.
	struct SoundKeyPool
	{
		std::unordered_set<uint32_t> live;
		uint32_t next = 1;
	};

	SoundKeyPool& KeyPool()
	{
		static SoundKeyPool* pool = new SoundKeyPool();
		return *pool;
	}
}

ActorSoundKey::ActorSoundKey()
{
	SoundKeyPool& pool = KeyPool();
	if (pool.live.size() >= MaxKey)
		ThrowError("Out of actor sound keys");
	while (pool.live.count(pool.next) != 0)
		pool.next = pool.next == MaxKey ? 1 : pool.next + 1;
	value = pool.next;
	pool.live.insert(value);
	pool.next = pool.next == MaxKey ? 1 : pool.next + 1;
}

void ActorSoundKey::ContinueFrom(uint32_t key)
{
	KeyPool().next = key == 0 || key > MaxKey ? 1 : key;
}

ActorSoundKey::~ActorSoundKey()
{
	KeyPool().live.erase(value);
}

ActorAudioHost& ActorAudioHost::Get()
{
	static ActorAudioHost idle;
	ActorAudioHost* host = InstalledHost();
	return host ? *host : idle;
}

void ActorAudioHost::Install(ActorAudioHost* host)
{
	InstalledHost() = host;
}
