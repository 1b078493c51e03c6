#pragma once

#include "audio/audiodevice.h"
#include "core/namestring.h"
#include "level/actor.h"
#include "package/uobject.h"

namespace audiotest
{
	// The engine's answer to "whose viewport is this": in the music tests the
	// viewport is a script object of their own (a Player of the real
	// Engine.u, or a class made in the test) whose "Actor" is the pawn.
	class ViewportObjectHost : public AudioViewHost
	{
	public:
		ViewportObjectHost() { AudioViewHost::Install(this); }
		~ViewportObjectHost() override { AudioViewHost::Install(nullptr); }
		ViewportObjectHost(const ViewportObjectHost&) = delete;
		ViewportObjectHost& operator=(const ViewportObjectHost&) = delete;

		UActor* ViewportPawn(UViewport* viewport) override
		{
			static const NameString actorName("Actor");
			auto* object = reinterpret_cast<UObject*>(viewport);
			return object ? UObject::TryCast<UActor>(object->GetObjectPropertyByName(actorName)) : nullptr;
		}
	};
}
