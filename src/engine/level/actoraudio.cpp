#include "level/actoraudio.h"

namespace
{
	ActorAudioHost*& InstalledHost()
	{
		static ActorAudioHost* host = nullptr;
		return host;
	}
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
