// The conversation objects' native side: binding the level's actors to the
// events that name them, the objects a conversation makes, its speech audio,
// the random jump labels and the two lists that load with their objects.
#include "deusex/consys.h"

#include "core/errors.h"
#include "core/gc.h"
#include "core/logger.h"
#include "core/random.h"
#include "deusex/conversationchain.h"
#include "level/level.h"
#include "level/model.h"
#include "natives/objectservices.h"
#include "package/objectstream.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/sounds.h"

#include <limits>
#include <string>
#include <unordered_map>

namespace
{
	// A count read from the stream that would need more bytes than are left
	// (every entry takes at least one) is refused before anything is made.
	void CheckListCount(ObjectStream* stream, int32_t count, const char* what)
	{
		// Must run right after the count is read, since the bytes left are measured from the
		// stream's present position.
		const uint64_t left = uint64_t(stream->GetSize()) - stream->GetPosition();
		// The sign is tested before the cast, as a negative count would turn into a huge unsigned
		// one. A count of 500 with 40 bytes left raises here, before the callers reserve memory
		// for it.
		if (count < 0 || uint64_t(count) > left)
			ThrowError(std::string(what) + " of " + stream->GetObjectName().ToString() + " has " + std::to_string(count) + " entries in " +
				std::to_string(left) + " bytes");
	}

	// The actor reference at that property of an event.
	UObject*& ActorRef(UObject* event, const PropertyOffset& offset)
	{
		// The result refers to the field inside the event, so assigning to it binds or clears the
		// actor there.
		return PropertyRef<UObject*>(event, offset);
	}

	// Also a reference into the event, so comparing a name makes no copy of it.
	const std::string& NameText(UObject* event, const PropertyOffset& offset)
	{
		return PropertyRef<std::string>(event, offset);
	}

}

Package* ConversationObjectPackage(UObject* self)
{
	// The three sources are tried in order, and the first that has a package wins; a level without
	// one falls through to the transient package.
	if (Package* package = LevelHost::Get().LevelPackage())
		return package;
	if (ULevelBase* level = ObjectNativesHost::Get().CurrentLevel(); level && level->Package)
		return level->Package;
	return RunningPackageManager(self).GetTransientPackage();
}

UObject* NewConversationObject(UObject* self, const char* classPath)
{
	UClass* cls = RunningPackageManager(self).FindClass(NameString(classPath));
	return ConversationObjectPackage(self)->NewObject(NameString(), cls, ObjectFlags(0x4000), true);
}

// The read order is the stream's layout: the object's own data, the count, then one object
// reference per entry.
void UConAudioList::Load(ObjectStream* stream)
{
	UObject::Load(stream);
	const int32_t count = stream->ReadIndex();
	CheckListCount(stream, count, "The audio list");
	// Emptied first, so loading again replaces the entries instead of adding to them.
	AudioEntries.Resize(0);
	AudioEntries.Reserve(uint64_t(count));
	for (int32_t i = 0; i < count; i++)
		AudioEntries.Add(ConAudioEntry{ UObject::Cast<USound>(stream->ReadObjectRef()) });
	// The list has to use up its data exactly; leftover bytes mean the layout was not what was
	// read here, and that raises.
	if (!stream->IsEnd())
		ThrowError("Unexpected bytes at end of object stream");
}

// The base marks its own references first, then each entry's sound is added. The head is passed
// through each call and returned, so dropping one result would lose what that call put on the
// list.
GCBlock* UConAudioList::MarkReferences(GCBlock* head)
{
	head = UConObject::MarkReferences(head);
	for (const ConAudioEntry& entry : AudioEntries)
		head = GC::Mark(head, entry.Sound);
	return head;
}

void UConEventRandomLabel::Load(ObjectStream* stream)
{
	UObject::Load(stream);
	const int32_t count = stream->ReadIndex();
	CheckListCount(stream, count, "The label list");
	Labels.clear();
	Labels.reserve(size_t(count));
	for (int32_t i = 0; i < count; i++)
		Labels.push_back(stream->ReadString());
}

// An index outside the list, negative ones included, gives an empty string instead of an error.
std::string UConEventRandomLabel::GetLabel(int32_t index)
{
	if (index < 0 || size_t(index) >= Labels.size())
		return {};
	return Labels[size_t(index)];
}

// Picks a label either at random or in turn, depending on the event's flags. The counter and the
// cycled flag live in the event's script properties, so they carry over from call to call and
// scripts can change them.
std::string UConEventRandomLabel::GetRandomLabel()
{
	const int32_t count = GetLabelCount();
	// Without labels there is nothing to pick, and the remainders below would divide by zero.
	if (count == 0)
		return {};
	const PropertyOffsets_ConEventRandomLabel& p = PropOffsets_ConEventRandomLabel;
	int32_t& cycleIndex = PropertyRef<int32_t>(this, p.cycleIndex);
	BitfieldBool labelsCycled = PropertyBool(this, p.bLabelsCycled);
	// The counter equals the count once every label has had its turn. With three labels the calls
	// at 0, 1 and 2 go through the list and the fourth finds 3 here. The assignment writes through
	// to the event's property.
	if (cycleIndex == count)
		labelsCycled = true;

	int32_t index;
	// Random if cycling is off, or if it is meant to turn random after one full round and that
	// round is over. This branch leaves the counter alone. Without bCycleRandom the turns go on: a
	// counter of 3 with three labels picks index 0 again.
	if (!PropertyBool(this, p.bCycleEvents) || (PropertyBool(this, p.bCycleRandom) && labelsCycled))
	{
		index = RuntimeRand() % count;
	}
	else
	{
		// Scripts may set the counter to anything: a negative one still picks
		// a label, and at the largest int it goes on with the same turn.
		index = ((cycleIndex % count) + count) % count;
		// The counter isn't wrapped at the count, since the test above needs to see it get there.
		// At 2147483647 with three labels the turn is 1, and the counter becomes 3 + 2 = 5, whose
		// turn is 2: the order holds and no overflow occurs.
		if (cycleIndex < std::numeric_limits<int32_t>::max())
			cycleIndex++;
		else
			cycleIndex = count + int32_t((int64_t(cycleIndex) + 1) % count);
	}
	return Labels[size_t(index)];
}

// The new object starts with its class's defaults, and the two properties are then written over
// them by offset.
UObject* UConversation::CreateFlagRef(const NameString& flagName, bool value)
{
	UObject* flagRef = NewConversationObject(this, "ConSys.ConFlagRef");
	PropertyRef<NameString>(flagRef, PropOffsets_ConFlagRef.FlagName) = flagName;
	PropertyBool(flagRef, PropOffsets_ConFlagRef.Value) = value;
	return flagRef;
}

UObject* UConversation::CreateConCamera()
{
	return NewConversationObject(this, "ConSys.ConCamera");
}

// Adds one actor to the events that name it. A field whose name doesn't match is left as it is, so
// calls for several actors build on each other. Names are compared exactly, and which of the
// actor's two names counts depends on the kind of event.
void UConversation::BindActorEvents(UObject* object)
{
	UActor* actor = UObject::Cast<UActor>(object);
	if (!actor)
		return;
	const std::string bindName = actor->BindName<std::string>();
	const std::string barkName = actor->BarkBindName<std::string>();
	const bool firstPerson = bFirstPerson();

	ConversationChain chain(this);
	for (UConEvent* event = chain.First(); event; event = chain.Next(event))
	{
		switch (event->eventType())
		{
		case ConEventKind::Speech:
		{
			UObject* speech = UObject::Cast<UConEventSpeech>(event);
			const PropertyOffsets_ConEventSpeech& p = PropOffsets_ConEventSpeech;
			const std::string& speaker = NameText(speech, p.speakerName);
			// Speech accepts either name, in first person or not. The two fields are tested
			// separately, so an actor named in both is bound to both.
			if (bindName == speaker || barkName == speaker)
				ActorRef(speech, p.speaker) = actor;
			const std::string& speakingTo = NameText(speech, p.speakingToName);
			if (bindName == speakingTo || barkName == speakingTo)
				ActorRef(speech, p.speakingTo) = actor;
			break;
		}
		case ConEventKind::TransferObject:
		{
			UObject* transfer = UObject::Cast<UConEventTransferObject>(event);
			const PropertyOffsets_ConEventTransferObject& p = PropOffsets_ConEventTransferObject;
			const std::string& from = NameText(transfer, p.fromName);
			// For transfers and animations the bark name is enough by itself, while the bind name
			// counts in a first-person conversation only.
			if (barkName == from || (firstPerson && bindName == from))
				ActorRef(transfer, p.fromActor) = actor;
			const std::string& to = NameText(transfer, p.toName);
			if (barkName == to || (firstPerson && bindName == to))
				ActorRef(transfer, p.toActor) = actor;
			break;
		}
		case ConEventKind::MoveCamera:
		{
			UObject* camera = UObject::Cast<UConEventMoveCamera>(event);
			// Cameras, like trades below, go by the bind name alone.
			if (bindName == NameText(camera, PropOffsets_ConEventMoveCamera.cameraActorName))
				ActorRef(camera, PropOffsets_ConEventMoveCamera.cameraActor) = actor;
			break;
		}
		case ConEventKind::Animation:
		{
			UObject* animation = UObject::Cast<UConEventAnimation>(event);
			const std::string& owner = NameText(animation, PropOffsets_ConEventAnimation.eventOwnerName);
			if (barkName == owner || (firstPerson && bindName == owner))
				ActorRef(animation, PropOffsets_ConEventAnimation.eventOwner) = actor;
			break;
		}
		case ConEventKind::Trade:
		{
			UObject* trade = UObject::Cast<UConEventTrade>(event);
			if (bindName == NameText(trade, PropOffsets_ConEventTrade.eventOwnerName))
				ActorRef(trade, PropOffsets_ConEventTrade.eventOwner) = actor;
			break;
		}
		default:
			break;
		}
	}
}

// Rebinds the whole conversation in one pass: it first collects the actors by name, then sets the
// actor fields of the handled events. A name that finds nobody stores null, so bindings made
// earlier, including those from BindActorEvents, don't survive this call.
void UConversation::BindEvents(UObject* invokeActor)
{
	// The actors by BindName, letter case ignored: a later one replaces an
	// earlier one, and the invoking actor all of them.
	std::unordered_map<int32_t, UActor*> actors;
	auto enter = [&](UActor* actor) {
		const std::string& bindName = actor->BindName<std::string>();
		if (bindName.empty())
			return;
		// The key is the name's case-folded index, so "Guard" and "guard" share one entry. Actors
		// with an empty name or the name None are left out.
		NameString name(bindName);
		if (!name.IsNone())
			actors[name.FoldedIndex] = actor;
	};
	if (ULevelBase* level = ObjectNativesHost::Get().CurrentLevel())
	{
		for (UActor* actor : level->Actors)
		{
			// The level's actor list can have empty slots.
			if (actor)
				enter(actor);
		}
	}
	// Entered last on purpose: entering overwrites, so the invoking actor wins over a level actor
	// of the same name.
	if (UActor* invoker = UObject::Cast<UActor>(invokeActor))
		enter(invoker);

	auto lookup = [&](UObject* event, const PropertyOffset& offset) -> UActor* {
		const std::string& text = NameText(event, offset);
		// With no text or no actors the answer is known, and no name has to be made from the text.
		if (text.empty() || actors.empty())
			return nullptr;
		NameString name(text);
		auto found = actors.find(name.FoldedIndex);
		return name.IsNone() || found == actors.end() ? nullptr : found->second;
	};

	ConversationChain chain(this);
	for (UConEvent* event = chain.First(); event; event = chain.Next(event))
	{
		switch (event->eventType())
		{
		case ConEventKind::Speech:
		{
			UObject* speech = UObject::Cast<UConEventSpeech>(event);
			const PropertyOffsets_ConEventSpeech& p = PropOffsets_ConEventSpeech;
			// Assigned without a test, unlike in BindActorEvents, so a miss clears the field.
			ActorRef(speech, p.speaker) = lookup(speech, p.speakerName);
			ActorRef(speech, p.speakingTo) = lookup(speech, p.speakingToName);
			break;
		}
		case ConEventKind::TransferObject:
		{
			UObject* transfer = UObject::Cast<UConEventTransferObject>(event);
			const PropertyOffsets_ConEventTransferObject& p = PropOffsets_ConEventTransferObject;
			ActorRef(transfer, p.fromActor) = lookup(transfer, p.fromName);
			ActorRef(transfer, p.toActor) = lookup(transfer, p.toName);
			break;
		}
		case ConEventKind::MoveCamera:
		{
			UObject* camera = UObject::Cast<UConEventMoveCamera>(event);
			ActorRef(camera, PropOffsets_ConEventMoveCamera.cameraActor) = lookup(camera, PropOffsets_ConEventMoveCamera.cameraActorName);
			break;
		}
		case ConEventKind::Animation:
		{
			UObject* animation = UObject::Cast<UConEventAnimation>(event);
			ActorRef(animation, PropOffsets_ConEventAnimation.eventOwner) = lookup(animation, PropOffsets_ConEventAnimation.eventOwnerName);
			break;
		}
		case ConEventKind::Trade:
		{
			UObject* trade = UObject::Cast<UConEventTrade>(event);
			ActorRef(trade, PropOffsets_ConEventTrade.eventOwner) = lookup(trade, PropOffsets_ConEventTrade.eventOwnerName);
			break;
		}
		// No actor field is bound for a jump, and the result of the cast is dropped.
		case ConEventKind::Jump:
			UObject::Cast<UConEventJump>(event);
			break;
		default:
			break;
		}
	}
}

// Empties the same fields the two binding methods fill, so the events no longer point at the
// level's actors. A kind of event added to those methods needs its case here too, or its actor
// stays behind.
void UConversation::ClearBindEvents()
{
	ConversationChain chain(this);
	for (UConEvent* event = chain.First(); event; event = chain.Next(event))
	{
		switch (event->eventType())
		{
		case ConEventKind::Speech:
		{
			UObject* speech = UObject::Cast<UConEventSpeech>(event);
			ActorRef(speech, PropOffsets_ConEventSpeech.speaker) = nullptr;
			ActorRef(speech, PropOffsets_ConEventSpeech.speakingTo) = nullptr;
			break;
		}
		case ConEventKind::TransferObject:
		{
			UObject* transfer = UObject::Cast<UConEventTransferObject>(event);
			ActorRef(transfer, PropOffsets_ConEventTransferObject.fromActor) = nullptr;
			ActorRef(transfer, PropOffsets_ConEventTransferObject.toActor) = nullptr;
			break;
		}
		case ConEventKind::MoveCamera:
			ActorRef(UObject::Cast<UConEventMoveCamera>(event), PropOffsets_ConEventMoveCamera.cameraActor) = nullptr;
			break;
		case ConEventKind::Animation:
			ActorRef(UObject::Cast<UConEventAnimation>(event), PropOffsets_ConEventAnimation.eventOwner) = nullptr;
			break;
		case ConEventKind::Trade:
			ActorRef(UObject::Cast<UConEventTrade>(event), PropOffsets_ConEventTrade.eventOwner) = nullptr;
			break;
		case ConEventKind::Jump:
			UObject::Cast<UConEventJump>(event);
			break;
		default:
			break;
		}
	}
}

UObject* UConversation::GetSpeechAudio(int32_t soundID)
{
	// The same suffix names both the package and the list in it: with "Intro" the list is
	// ConAudioList_Intro. The leading :: on the type below is needed because Package alone means
	// the object's own field in here.
	const std::string audio = audioPackageName();
	::Package* package = RunningPackageManager(this).GetPackage(NameString("DeusExConAudio" + audio));
	UConAudioList* list = UObject::Cast<UConAudioList>(package->GetUObject(NameString("ConAudioList"), NameString("ConAudioList_" + audio)));
	if (!list)
	{
		LogMessage("Could not find ConAudioList in Conversation.GetSpeechAudio");
		return nullptr;
	}
	// The sign is tested before the cast, so a negative ID is refused rather than turned into a
	// large index. With three entries the IDs 0 to 2 pass. Both failures are logged and give null,
	// not an error.
	if (soundID < 0 || uint64_t(soundID) >= list->AudioEntries.Count)
	{
		LogMessage("SoundID out of bounds in Conversation.GetSpeechAudio");
		return nullptr;
	}
	return list->AudioEntries[uint64_t(soundID)].Sound;
}

float UConversation::GetSpeechLength(int32_t soundID)
{
	// No list, an ID out of range or an entry without a sound all end up as null here and give a
	// length of 1.0, so the caller gets a usable length even when there is no audio.
	USound* sound = UObject::Cast<USound>(GetSpeechAudio(soundID));
	return sound ? sound->GetDuration() : 1.0f;
}
