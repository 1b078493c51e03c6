// The current state of an object and the events disabled in it.

#include "core/scriptruntime.h"
#include "core/ufield.h"
#include "core/uobject.h"

NameString UObject::GetStateName()
{
	if (!StateFrame)
		return {};
	UStruct* state = ScriptRuntime::Get().FrameState(*StateFrame);
	return state ? state->Name : NameString();
}

void UObject::DisableEvent(const NameString& eventName)
{
	DisabledEvents[GetStateName()].insert(eventName);
}

bool UObject::IsEventDisabled(const NameString& eventName)
{
	auto it = DisabledEvents.find(GetStateName());
	return it != DisabledEvents.end() && it->second.count(eventName) != 0;
}
