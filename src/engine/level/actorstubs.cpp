/*
 * Keeps a table of Actor natives with the neutral answer of each, and one shared body that serves
 * them. A caller passes a row of the table to that body, which logs the name and turns the row's
 * Result into a script value, so another native of this kind needs only another row.
 */
#include "level/actorstubs.h"

#include "core/logger.h"

#include <string>

namespace
{
	const UnimplementedActorNative Natives[] = {
		{ "AIGetLightLevel", 700, false, NeutralResult::FloatOne },
		{ "AIVisibility", 701, false, NeutralResult::FloatZero },
		{ "AIClearEventCallback", 711, false, NeutralResult::Nothing },
		{ "AISendEvent", 713, false, NeutralResult::Nothing },
		{ "AIStartEvent", 714, false, NeutralResult::Nothing },
		{ "AIEndEvent", 715, false, NeutralResult::Nothing },
		{ "AIClearEvent", 716, false, NeutralResult::Nothing },
		{ "CreateTextureFromBMP", 321, true, NeutralResult::NoObject },
		{ "CreateTextureFromScreenShot", 322, true, NeutralResult::NoObject },
		{ "SaveObjectAsFile", 323, true, NeutralResult::False },
		{ "LoadObjectAsFile", 324, true, NeutralResult::False },
		{ "SaveGameSaveInfo", 325, true, NeutralResult::False },
		{ "LoadGameSaveInfo", 326, true, NeutralResult::False },
	};
}

std::span<const UnimplementedActorNative> UnimplementedActorNatives()
{
	return Natives;
}

ExpressionValue CallUnimplementedActorNative(const UnimplementedActorNative& native)
{
	LogUnimplemented(std::string("Actor.") + native.Name);
	switch (native.Result)
	{
	case NeutralResult::FloatOne: return ExpressionValue::FromFloat(1.0f);
	case NeutralResult::FloatZero: return ExpressionValue::FromFloat(0.0f);
	case NeutralResult::NoObject: return ExpressionValue::FromObject(nullptr);
	case NeutralResult::False: return ExpressionValue::FromBool(false);
	// Leaves the switch for the default-constructed value below, which also answers a Result that
	// no case covers.
	case NeutralResult::Nothing: break;
	}
	return ExpressionValue();
}
