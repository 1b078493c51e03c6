#include "level/level.h"

#include "core/runninggame.h"
#include "level/actors.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"

#include <algorithm>
#include <cmath>
#include <string_view>

// The level's stored path links and model, its set-up after loading, and the
// tick pass over its actors.

namespace
{
	LevelHost IdleHost;
	LevelHost* InstalledHost = &IdleHost;

	// Raises "Unexpected end of file" unless count more bytes are left.
	void NeedBytes(ObjectStream* stream, uint64_t count)
	{
		uint64_t size = uint64_t(std::max(stream->GetSize(), 0));
		if (stream->GetPosition() > size || size - stream->GetPosition() < count)
			ObjectStream::ThrowEndOfFile();
	}

	// Whether the bytes from the read position to the end of the data are a
	// run of compact indices each naming none, an export or an import of the
	// stream's package. The read position is left where it was.
	bool RestIsReferences(ObjectStream* stream)
	{
		Package* package = stream->GetPackage();
		if (!package)
			return false;
		const int64_t start = stream->Tell();
		bool references = true;
		try
		{
			while (references && !stream->IsEnd())
			{
				int64_t ref = stream->ReadIndex();
				references = ref >= 0 ? uint64_t(ref) <= package->exports.Count : uint64_t(-ref) <= package->imports.Count;
			}
		}
		catch (const std::exception&)
		{
			references = false;
		}
		stream->Seek(start);
		return references;
	}
}

LevelHost& LevelHost::Get()
{
	return *InstalledHost;
}

void LevelHost::Install(LevelHost* host)
{
	InstalledHost = host ? host : &IdleHost;
}

void ULevel::Load(ObjectStream* stream)
{
	ULevelBase::Load(stream);
	Model = stream->ReadObject<UModel>();
	if (Model)
		Model->LoadNow();

	// The stored count only bounds the loop: the links are appended one by
	// one, so a hostile count costs no memory before its data is there.
	PathLinks.Clear();
	int32_t count = stream->ReadIndex();
	for (int32_t i = 0; i < count; i++)
	{
		ReachSpec link;
		NeedBytes(stream, 4);
		link.Distance = stream->ReadInt32();
		link.Start = stream->ReadObject<UNavigationPoint>();
		link.End = stream->ReadObject<UNavigationPoint>();
		NeedBytes(stream, 13);
		link.CollisionRadius = stream->ReadInt32();
		link.CollisionHeight = stream->ReadInt32();
		link.Flags = stream->ReadInt32();
		link.bPruned = stream->ReadUInt8();
		PathLinks.Add(link);
	}

	// The time copy and the text blocks; one by one as well.
	HasSavedTime = false;
	SavedTimeSeconds = 0.0f;
	SavedTimeWord = 0;
	TextBlocks.Clear();
	UnreadTail.clear();
	if (stream->IsEnd())
		return;
	NeedBytes(stream, 8);
	SavedTimeSeconds = stream->ReadFloat();
	SavedTimeWord = stream->ReadUInt32();
	HasSavedTime = true;
	if (RestIsReferences(stream))
	{
		while (!stream->IsEnd())
			TextBlocks.Add(stream->ReadObjectRef());
	}
	else
	{
		std::string_view rest = stream->ReadView(uint64_t(stream->GetSize()) - stream->GetPosition());
		UnreadTail.assign(rest.begin(), rest.end());
	}
}

void ULevel::Save(ObjectStreamWriter* stream)
{
	ULevelBase::Save(stream);
	stream->WriteObject(Model);
	stream->WriteIndex(int32_t(PathLinks.Count));
	for (const ReachSpec& link : PathLinks)
	{
		stream->WriteInt32(link.Distance);
		stream->WriteObject(link.Start);
		stream->WriteObject(link.End);
		stream->WriteInt32(link.CollisionRadius);
		stream->WriteInt32(link.CollisionHeight);
		stream->WriteInt32(link.Flags);
		stream->WriteUInt8(link.bPruned);
	}
	if (!HasSavedTime)
		return;
	stream->WriteFloat(SavedTimeSeconds);
	stream->WriteInt32(int32_t(SavedTimeWord));
	for (UObject* block : TextBlocks)
		stream->WriteObject(block);
	if (!UnreadTail.empty())
		stream->WriteBytes(UnreadTail.data(), UnreadTail.size());
}

void ULevel::SetupRuntimeData(ULevelInfo* levelInfo)
{
	Collision.Init(levelInfo, this, Model);
}

void ULevel::TickActors(float deltaTime, bool paused)
{
	ULevelInfo* current = LevelHost::Get().CurrentLevelInfo();
	bool playersOnly = current && current->bPlayersOnly();

	// The length is read at every step: actors spawned in the pass are ticked
	// in it.
	for (uint64_t i = 0; i < Actors.Count; i++)
	{
		UActor* actor = Actors[i];
		if (!actor)
			continue;
		if (paused)
		{
			if (auto* player = UObject::TryCast<UPlayerPawn>(actor))
				player->RaisePlayerInput(deltaTime);
			else if (actor->bAlwaysTick())
				TickActor(deltaTime, actor);
		}
		else if (playersOnly)
		{
			if (UObject::TryCast<UPlayerPawn>(actor) || actor->bAlwaysTick())
				TickActor(deltaTime, actor);
		}
		else
		{
			TickActor(deltaTime, actor);
		}
	}

	Array<UActor*> kept;
	kept.Reserve(Actors.Count);
	for (UActor* actor : Actors)
	{
		if (actor)
		{
			actor->LevelIndex = int32_t(kept.Count);
			kept.Add(actor);
		}
	}
	Actors = std::move(kept);

	TickFlag = !TickFlag;
}

void ULevel::TickActor(float deltaTime, UActor* actor)
{
	if (!actor || actor->TickingDependencies)
		return;
	const bool secondTitle = RunningGame().IsHP2();

	// Dependencies first: the owner (in the second Harry Potter title also
	// the two tick parents). The mark keeps a cycle from coming back to this
	// actor while its dependencies tick.
	if (!actor->bDeleteMe())
	{
		UActor* dependencies[3] = {};
		if (secondTitle)
		{
			for (int i = 0; i < 3; i++)
				dependencies[i] = actor->GetTickDependency(i);
		}
		else
		{
			dependencies[0] = UObject::TryCast<UActor>(actor->Owner());
		}
		actor->TickingDependencies = true;
		try
		{
			for (UActor* dependency : dependencies)
			{
				if (dependency)
					TickActor(deltaTime, dependency);
			}
		}
		catch (...)
		{
			actor->TickingDependencies = false;
			throw;
		}
		actor->TickingDependencies = false;
	}

	if (actor->bDeleteMe())
		return;
	if (actor->bTicked() == TickFlag)
		return;
	actor->bTicked() = TickFlag;

	// The second Harry Potter title's special pause holds most actors.
	if (secondTitle && !actor->UpdateSpecialPause(deltaTime))
		return;

	actor->Tick(deltaTime);

	if (actor->Role() < 2)
		return;
	float& lifeSpan = actor->LifeSpan();
	if (lifeSpan != 0.0f || std::isnan(lifeSpan))
	{
		lifeSpan = std::max(0.0f, lifeSpan - deltaTime);
		if (lifeSpan == 0.0f)
		{
			CallEvent(actor, EventName::Expired);
			actor->Destroy();
		}
	}
}

GCBlock* ULevel::MarkReferences(GCBlock* head)
{
	head = ULevelBase::MarkReferences(head);
	head = GC::Mark(head, Model);
	for (UObject* block : TextBlocks)
		head = GC::Mark(head, block);
	return head;
}
