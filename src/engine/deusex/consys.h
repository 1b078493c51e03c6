#pragma once

#include "core/array.h"
#include "deusex/propertyoffsets_deusex.h"
#include "level/actors.h"
#include "package/propertyoffset.h"

#include <cstdint>
#include <string>
#include <vector>

class USound;

// The conversation system's classes (package ConSys). Conversations are
// ordinary package objects with script properties; the natives bind the
// level's actors to the events that name them, find speech audio, pick
// random jump labels and build each actor's conversation list.

QE_DECLARE_NATIVE_CLASS(UConLight, ULight)
QE_DECLARE_NATIVE_CLASS(UConObject, UObject)

// One entry of a conversation's audio list: its sound, or null.
struct ConAudioEntry
{
	USound* Sound = nullptr;
};

class UConAudioList : public UConObject
{
	QE_NATIVE_CLASS(UConAudioList)
public:
	using UConObject::UConObject;

	// The property list, then a count and that many references to sounds
	// (or None); bytes after them raise "Unexpected bytes at end of object
	// stream". A count that is negative or larger than the bytes left
	// raises before anything is allocated.
	void Load(ObjectStream* stream) override;
	// The sounds stay while the list does.
	GCBlock* MarkReferences(GCBlock* head) override;

	// Loaded with the object.
	Array<ConAudioEntry> AudioEntries;
};

QE_DECLARE_NATIVE_CLASS(UConCamera, UConObject)
QE_DECLARE_NATIVE_CLASS(UConChoice, UConObject)

// The event kinds (ConEvent.eventType) that the binding natives act on.
namespace ConEventKind
{
	constexpr uint8_t Speech = 0;
	constexpr uint8_t TransferObject = 5;
	constexpr uint8_t MoveCamera = 6;
	constexpr uint8_t Animation = 7;
	constexpr uint8_t Trade = 8;
	constexpr uint8_t Jump = 9;
}

class UConEvent : public UConObject
{
	QE_NATIVE_CLASS(UConEvent)
public:
	using UConObject::UConObject;

	uint8_t& eventType() { return PropertyRef<uint8_t>(this, PropOffsets_ConEvent.eventType); }
	UObject*& nextEvent() { return PropertyRef<UObject*>(this, PropOffsets_ConEvent.nextEvent); }
};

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

	// The property list, then a count and that many strings. A count that
	// is negative or larger than the bytes left raises before anything is
	// allocated.
	void Load(ObjectStream* stream) override;

	int32_t GetLabelCount() { return int32_t(Labels.size()); }
	// The label at that index; "" outside the list.
	std::string GetLabel(int32_t index);
	// A label chosen at random, or the next one in turn while the event
	// cycles its labels (cycleIndex counts the turns; bLabelsCycled is set
	// when it reaches the count, after which bCycleRandom chooses at random
	// again). "" without labels.
	std::string GetRandomLabel();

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

class UConversation : public UConObject
{
	QE_NATIVE_CLASS(UConversation)
public:
	using UConObject::UConObject;

	UObject*& eventList() { return PropertyRef<UObject*>(this, PropOffsets_Conversation.eventList); }
	std::string& audioPackageName() { return PropertyRef<std::string>(this, PropOffsets_Conversation.audioPackageName); }
	BitfieldBool bFirstPerson() { return PropertyBool(this, PropOffsets_Conversation.bFirstPerson); }
	std::string& conOwnerName() { return PropertyRef<std::string>(this, PropOffsets_Conversation.conOwnerName); }

	// A new ConFlagRef, or ConCamera, in the current map's package.
	UObject* CreateFlagRef(const NameString& flagName, bool value);
	UObject* CreateConCamera();
	// Every actor reference of the events from the level's actors by
	// BindName (letter case ignored; a later actor replaces an earlier one
	// and the invoking actor, when given, all of them); a name no actor
	// carries clears its reference.
	void BindEvents(UObject* invokeActor);
	// The references whose names equal one of the actor's names exactly
	// become the actor; the others stay as they are.
	void BindActorEvents(UObject* actor);
	void ClearBindEvents();
	// The sound of that id in the conversation's audio list, or null (logged
	// when the list or the id is missing).
	UObject* GetSpeechAudio(int32_t soundID);
	// Its length in seconds; 1 without a sound.
	float GetSpeechLength(int32_t soundID);
};
QE_DECLARE_NATIVE_CLASS(UConversationList, UConObject)
QE_DECLARE_NATIVE_CLASS(UConversationMissionList, UConObject)

// Rebuilds the chain of conversation list items of an actor (a player, a
// scripted pawn or a decoration) from the conversations bound to it.
void BuildConListItems(UActor* actor);
