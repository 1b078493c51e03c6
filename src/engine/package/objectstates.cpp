// The current state of an object, changes of state, and which script events
// may be delivered to the object in it.

#include "core/eventnames.h"
#include "core/scriptruntime.h"
#include "package/ufield.h"
#include "package/uobject.h"

namespace
{
	// Calls visit on each class of the chain that starts at cls (the class, then
	// each BaseStruct that is a class) until it returns true. A chain that loops
	// (only a hostile package makes one) ends at the first struct met again.
	template<typename Visit>
	void ForEachClassUp(UClass* cls, Visit&& visit)
	{
		AnyOnBaseChain(cls, [&](UStruct* s) {
			UClass* c = UObject::TryCast<UClass>(s);
			return c && visit(c);
		});
	}

	// The automatic state of the first class up the chain that has one (state
	// flag 0x2, first in each class's map order).
	bool FindAutoState(UClass* cls, NameString& stateName)
	{
		bool found = false;
		ForEachClassUp(cls, [&](UClass* c) {
			for (const auto& [name, state] : c->States)
			{
				if (state && (state->StateFlags & StateFlag::Auto))
				{
					stateName = state->Name;
					found = true;
					return true;
				}
			}
			return false;
		});
		return found;
	}

	// The state of that name of the first class up the chain that has it.
	UState* FindState(UClass* cls, const NameString& stateName)
	{
		UState* result = nullptr;
		ForEachClassUp(cls, [&](UClass* c) {
			auto it = c->States.find(stateName);
			if (it == c->States.end() || !it->second)
				return false;
			result = it->second;
			return true;
		});
		return result;
	}
}

NameString UObject::GetStateName()
{
	if (!StateFrame)
		return {};
	UStruct* state = ScriptRuntime::Get().FrameState(*StateFrame);
	return state ? state->Name : NameString();
}

void UObject::GotoState(const NameString& stateName, const NameString& labelName)
{
	static const NameString autoName("Auto");
	ScriptRuntime& runtime = ScriptRuntime::Get();

	NameString target = stateName;
	if (target == autoName)
		FindAutoState(Class, target);

	UState* newState = target.IsNone() ? nullptr : FindState(Class, target);

	if (!StateFrame)
		StateFrame = runtime.NewFrame(this, nullptr, 0, true, nullptr);
	// Held here too: script code run by the events below may change the state.
	std::shared_ptr<Frame> frame = StateFrame;

	UStruct* oldState = runtime.FrameState(*frame);
	bool changes = oldState != newState;

	if (oldState && changes && !(Flags & ObjectFlag::InEndState))
	{
		// An error raised by EndState leaves InEndState set.
		Flags |= ObjectFlag::InEndState;
		Flags &= ~ObjectFlag::StateChanged;
		runtime.CallEvent(this, EventName::EndState);
		Flags &= ~ObjectFlag::InEndState;
		// EndState changed the state itself: that change stands.
		if (Flags & ObjectFlag::StateChanged)
			return;
	}

	if (changes)
		runtime.SetFrameState(*frame, newState);

	DisabledEvents.clear();

	if (!newState)
		return;

	Flags |= ObjectFlag::StateChanged | ObjectFlag::HasStateFrame;
	runtime.FrameGotoLabel(*frame, labelName);

	if (changes)
		runtime.CallEvent(this, EventName::BeginState);
}

bool UObject::IsEventEnabled(int32_t eventId)
{
	if (eventId >= 0 && eventId < MaskedEventCount)
	{
		uint64_t bit = uint64_t(1) << eventId;
		bool stateHandles = false;
		if (StateFrame)
		{
			ScriptRuntime& runtime = ScriptRuntime::Get();
			if (runtime.FrameFunction(*StateFrame))
			{
				if (UState* state = TryCast<UState>(runtime.FrameState(*StateFrame)))
				{
					if (!(state->IgnoredEventMask & bit))
						return false;
					stateHandles = (state->ProbeEventMask & bit) != 0;
				}
			}
		}
		if (!stateHandles && (!Class || !(Class->ProbeEventMask & bit)))
			return false;
	}
	return !IsEventDisabled(GetEventName(eventId));
}

bool UObject::IsEventEnabledByName(const NameString& eventName)
{
	int32_t eventId = 0;
	if (FindEventIndex(eventName, eventId))
		return IsEventEnabled(eventId);
	return !IsEventDisabled(eventName);
}

void UObject::DisableEvent(const NameString& eventName)
{
	DisabledEvents[GetStateName()].insert(eventName);
}

void UObject::EnableEvent(const NameString& eventName)
{
	DisabledEvents[GetStateName()].erase(eventName);
}

bool UObject::IsEventDisabled(const NameString& eventName)
{
	auto it = DisabledEvents.find(GetStateName());
	return it != DisabledEvents.end() && it->second.count(eventName) != 0;
}
