#pragma once

#include "core/array.h"
#include "level/actors.h"

#include <string>
#include <vector>

// The conversation system's classes (package ConSys).

QE_DECLARE_NATIVE_CLASS(UConLight, ULight)
QE_DECLARE_NATIVE_CLASS(UConObject, UObject)

// One entry of a conversation's audio list, filled by its loader.
struct ConAudioEntry
{
};

class UConAudioList : public UConObject
{
	QE_NATIVE_CLASS(UConAudioList)
public:
	using UConObject::UConObject;

	// Loaded with the object.
	Array<ConAudioEntry> AudioEntries;
};

QE_DECLARE_NATIVE_CLASS(UConCamera, UConObject)
QE_DECLARE_NATIVE_CLASS(UConChoice, UConObject)
QE_DECLARE_NATIVE_CLASS(UConEvent, UConObject)
QE_DECLARE_NATIVE_CLASS(UConEventAddCredits, UConEvent)
QE_DECLARE_NATIVE_CLASS(UConEventAddGoal, UConEvent)
QE_DECLARE_NATIVE_CLASS(UConEventAddNote, UConEvent)
QE_DECLARE_NATIVE_CLASS(UConEventAddSkillPoints, UConEvent)
QE_DECLARE_NATIVE_CLASS(UConEventAnimation, UConEvent)
QE_DECLARE_NATIVE_CLASS(UConEventCheckFlag, UConEvent)
QE_DECLARE_NATIVE_CLASS(UConEventCheckObject, UConEvent)
QE_DECLARE_NATIVE_CLASS(UConEventCheckPersona, UConEvent)
QE_DECLARE_NATIVE_CLASS(UConEventChoice, UConEvent)
QE_DECLARE_NATIVE_CLASS(UConEventComment, UConEvent)
QE_DECLARE_NATIVE_CLASS(UConEventEnd, UConEvent)
QE_DECLARE_NATIVE_CLASS(UConEventJump, UConEvent)
QE_DECLARE_NATIVE_CLASS(UConEventMoveCamera, UConEvent)

class UConEventRandomLabel : public UConEvent
{
	QE_NATIVE_CLASS(UConEventRandomLabel)
public:
	using UConEvent::UConEvent;

	// Loaded with the object.
	std::vector<std::string> Labels;
};

QE_DECLARE_NATIVE_CLASS(UConEventSetFlag, UConEvent)
QE_DECLARE_NATIVE_CLASS(UConEventSpeech, UConEvent)
QE_DECLARE_NATIVE_CLASS(UConEventTrade, UConEvent)
QE_DECLARE_NATIVE_CLASS(UConEventTransferObject, UConEvent)
QE_DECLARE_NATIVE_CLASS(UConEventTrigger, UConEvent)
QE_DECLARE_NATIVE_CLASS(UConFlagRef, UConObject)
QE_DECLARE_NATIVE_CLASS(UConHistory, UConObject)
QE_DECLARE_NATIVE_CLASS(UConHistoryEvent, UConObject)
QE_DECLARE_NATIVE_CLASS(UConItem, UConObject)
QE_DECLARE_NATIVE_CLASS(UConListItem, UConObject)
QE_DECLARE_NATIVE_CLASS(UConSpeech, UConObject)
QE_DECLARE_NATIVE_CLASS(UConversation, UConObject)
QE_DECLARE_NATIVE_CLASS(UConversationList, UConObject)
QE_DECLARE_NATIVE_CLASS(UConversationMissionList, UConObject)

// Rebuilds the chain of conversation list items of an actor (a player, a
// scripted pawn or a decoration) from the conversations bound to it.
void BuildConListItems(UActor* actor);
