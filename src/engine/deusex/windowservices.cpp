/*
 * Window-side services that work through the player pawn and the window host. Actor references are
 * counted in a list stored on the pawn, not on the window, so windows with the same player share
 * it. The add, remove and validity calls each fetch the pawn, clamp its count and scan the records
 * from the front, which relies on those in use staying packed at the start. Sound also needs the
 * pawn, while key state and the graphics context come from the host.
 */
#include "deusex/windows.h"

#include "core/logger.h"
#include "deusex/propertyoffsets_deusex.h"
#include "deusex/windowhost.h"
#include "level/actor.h"
#include "level/actoraudio.h"
#include "package/sounds.h"

#include <algorithm>

UPlayerPawnExt::ActorRefList& UPlayerPawnExt::actorList()
{
	return PropertyRef<ActorRefList>(this, PropOffsets_PlayerPawnExt.actorList);
}

int32_t& UPlayerPawnExt::actorCount()
{
	return PropertyRef<int32_t>(this, PropOffsets_PlayerPawnExt.actorCount);
}

namespace
{
	UPlayerPawnExt* PlayerOf(UWindow* window)
	{
		return UObject::TryCast<UPlayerPawnExt>(window->GetPlayerPawn());
	}

	// The records in use; a count that a script or a save set out of range
	// is taken within the list.
	int32_t CountInUse(UPlayerPawnExt* player)
	{
		return std::clamp(player->actorCount(), 0, int32_t(std::size(player->actorList())));
	}

	// Matches by identity, but an actor already marked bDeleteMe never matches.
	bool Live(UObject* object, UActor* actor)
	{
		UActor* held = UObject::TryCast<UActor>(object);
		return held == actor && !(held && held->bDeleteMe());
	}
}

void UWindow::AddActorRef(UObject* object)
{
	UActor* actor = UObject::Cast<UActor>(object);
	UPlayerPawnExt* player = PlayerOf(this);
	if (!actor || !player)
		return;
	auto& list = player->actorList();
	int32_t count = CountInUse(player);
	for (int32_t i = 0; i < count; i++)
	{
		if (Live(list[i].Actor, actor))
		{
			list[i].RefCount++;
			return;
		}
	}
	// With a full list, the records shift down one and record 0 is dropped whatever its RefCount.
	// Lowering count keeps the write below inside the array.
	if (count >= int32_t(std::size(list)))
	{
		for (int32_t i = 1; i < count; i++)
			list[i - 1] = list[i];
		count--;
	}
	list[count] = { actor, 1 };
	player->actorCount() = count + 1;
}

void UWindow::RemoveActorRef(UObject* object)
{
	UActor* actor = UObject::Cast<UActor>(object);
	UPlayerPawnExt* player = PlayerOf(this);
	if (!actor || !player)
		return;
	auto& list = player->actorList();
	int32_t count = CountInUse(player);
	for (int32_t i = 0; i < count; i++)
	{
		if (!Live(list[i].Actor, actor))
			continue;
		// The test sees the value before the decrement: 2 becomes 1 and the record stays, while 1
		// becomes 0 and it is removed. Removing B from A, B, C leaves A, C, a cleared slot and a
		// count of 2.
		if (list[i].RefCount-- == 1)
		{
			for (int32_t j = i + 1; j < count; j++)
				list[j - 1] = list[j];
			list[count - 1] = { nullptr, 0 };
			player->actorCount() = count - 1;
		}
		return;
	}
}

bool UWindow::IsActorValid(UObject* object)
{
	UActor* actor = UObject::Cast<UActor>(object);
	UPlayerPawnExt* player = PlayerOf(this);
	if (!actor || !player)
		return false;
	auto& list = player->actorList();
	int32_t count = CountInUse(player);
	for (int32_t i = 0; i < count; i++)
	{
		if (list[i].Actor == actor)
			return true;
	}
	return false;
}

void UWindow::PlaySound(UObject* object, float volume, float pitch, std::optional<float> posX, std::optional<float> posY)
{
	USound* sound = UObject::Cast<USound>(object);
	UPlayerPawnExt* player = PlayerOf(this);
	if (!sound || !player)
		return;
	ActorAudioHost& audio = ActorAudioHost::Get();
	uint32_t id = audio.MakeSoundId(player, 1, false);
	vec3 location = player->Location();
	// Each given coordinate replaces the pawn's own separately; z is always the pawn's.
	if (posX)
		location.x = *posX;
	if (posY)
		location.y = *posY;
	// A SoundRadius of 31 gives (31 + 1) * 25 = 800.
	float radius = (float(player->SoundRadius()) + 1.0f) * 25.0f;
	audio.PlaySound(player, id, sound, location, volume, radius, pitch, false, false);
}

bool UWindow::IsKeyDown(uint8_t key)
{
	WindowHost* host = GetWindowHost();
	return host && host->IsKeyHeld(key);
}

UObject* UWindow::GetGC()
{
	WindowHost* host = GetWindowHost();
	return host ? host->GraphicsContext() : nullptr;
}

float UWindow::GetTickOffset()
{
	LogUnimplemented("Window.GetTickOffset");
	return 0.0f;
}

void UWindow::SetChildVisibility()
{
	LogUnimplemented("Window.SetChildVisibility");
}
