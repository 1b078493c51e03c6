#pragma once

#include "core/array.h"
#include "core/eventnames.h"
#include "core/namestring.h"
#include "vm/expressionvalue.h"
#include "vm/scriptruntime.h"

class UObject;

// Raising script events: engine code calls the script function that handles
// an event on an object, in the object's current state or its class. One set
// of rules decides whether the event is delivered:
// - the object's state and class event masks (fixed events below 64) and the
//   events disabled in its current state (UObject::IsEventEnabled);
// - an actor takes events only while its LevelInfo has begun play (an actor
//   with no LevelInfo takes none) and, except Destroyed raised by id, only
//   while it is not being deleted;
// - a handler must exist (FindVirtualFunction).
// Objects that are not actors (the console, windows, links) take their
// events at any time.
//
// Both calls take the argument array over (one value per script parameter,
// in declaration order): its values are reset and its storage freed before
// they return, whether or not the event was delivered, and on an error of the
// script code too. The result is the handler's return value, owned by the
// caller; None when the event was not delivered. Errors of the script code
// pass through. A null object gets nothing.
ExpressionValue CallEvent(UObject* object, EventName event, Array<ExpressionValue>&& args = {});
// The same for an event given by name. A fixed event's name (any letter case)
// takes that event's masks; another name ("PostPostBeginPlay") only the
// disabled events. A named event never reaches an actor being deleted.
ExpressionValue CallEventByName(UObject* object, const NameString& event, Array<ExpressionValue>&& args = {});

// The script runtime of a program with levels: the machine's, with the events
// that the lower libraries raise through ScriptRuntime (state changes, the
// scripted texture's RenderTexture, the owner events) delivered under the
// rules above.
class LevelScriptRuntime : public MachineScriptRuntime
{
public:
	void CallEvent(UObject* object, EventName event) override;
	void CallEventWithFloat(UObject* object, EventName event, float argument) override;
	void CallEventByName(UObject* object, const NameString& event, UObject* argument) override;
};

// Installs the level's script runtime in place of the machine's one. Calling
// it again changes nothing.
void InstallLevelScriptRuntime();
