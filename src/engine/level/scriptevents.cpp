#include "level/scriptevents.h"

#include "level/actors.h"
#include "package/uobject.h"
#include "vm/frame.h"
#include "vm/functionlookup.h"

#include <utility>

namespace
{
	// Whether an actor takes an event now: its LevelInfo has begun play and the
	// actor is not being deleted (unless the event may reach a deleted actor).
	// An actor without a LevelInfo has no play to begin: it takes nothing, and
	// no flag of a missing LevelInfo is read.
	bool ActorTakesEvents(UActor* actor, bool whileDeleted)
	{
		ULevelInfo* level = UObject::TryCast<ULevelInfo>(actor->Level());
		if (!level || !level->bBegunPlay())
			return false;
		return whileDeleted || !actor->bDeleteMe();
	}

	bool ObjectTakesEvents(UObject* object, bool whileDeleted)
	{
		UActor* actor = UObject::TryCast<UActor>(object);
		return !actor || ActorTakesEvents(actor, whileDeleted);
	}

	ExpressionValue CallHandler(UObject* object, const NameString& event, Array<ExpressionValue>& args)
	{
		UFunction* handler = FindVirtualFunction(object, event);
		if (!handler)
			return ExpressionValue();
		return Frame::Call(handler, object, args.Data, size_t(args.Count));
	}
}

ExpressionValue CallEvent(UObject* object, EventName event, Array<ExpressionValue>&& args)
{
	Array<ExpressionValue> owned(std::move(args));
	int32_t id = static_cast<int32_t>(event);
	if (!object || !object->IsEventEnabled(id))
		return ExpressionValue();
	if (!ObjectTakesEvents(object, event == EventName::Destroyed))
		return ExpressionValue();
	return CallHandler(object, GetEventName(id), owned);
}

ExpressionValue CallEventByName(UObject* object, const NameString& event, Array<ExpressionValue>&& args)
{
	Array<ExpressionValue> owned(std::move(args));
	if (!object || !object->IsEventEnabledByName(event))
		return ExpressionValue();
	if (!ObjectTakesEvents(object, false))
		return ExpressionValue();
	return CallHandler(object, event, owned);
}

void LevelScriptRuntime::CallEvent(UObject* object, EventName event)
{
	::CallEvent(object, event);
}

void LevelScriptRuntime::CallEventWithFloat(UObject* object, EventName event, float argument)
{
	::CallEvent(object, event, { ExpressionValue::FromFloat(argument) });
}

void LevelScriptRuntime::CallEventByName(UObject* object, const NameString& event, UObject* argument)
{
	::CallEventByName(object, event, { ExpressionValue::FromObject(argument) });
}

void InstallLevelScriptRuntime()
{
	static LevelScriptRuntime runtime;
	ScriptRuntime::Install(&runtime);
}
