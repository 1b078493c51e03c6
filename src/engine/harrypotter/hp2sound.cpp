// The second story title's own natives: its sounds over the titles' hearing
// rule with fading stops, bone rotations, key states of the game window,
// animation channels, and DrawText with the arguments it adds.
#include "harrypotter/hp2sound.h"

#include "harrypotter/hp1pose.h"
#include "harrypotter/hp2music.h"

#include "level/actor.h"
#include "level/axesrotation.h"
#include "level/storyhooks.h"
#include "package/meshes.h"
#include "package/sounds.h"
#include "render/canvasnatives.h"
#include "render/renderhost.h"
#include "vm/nativebinding.h"
#include "vm/nativefunctions.h"
#include "widgets/core/inputkey.h"
#include "widgets/core/widget.h"

#include <optional>
#include <string>

namespace
{
	// Answers script calls for this title's natives: each small function in this namespace casts
	// the calling object, fills in omitted optional arguments and passes the work on to the actor,
	// the canvas code, the animation code or HP2Natives. Results go back through a trailing
	// reference parameter. Nothing here keeps state between calls. HP2Sound::RegisterNatives puts
	// these functions in place of the entries with the same numbers, then lets the music natives
	// register.
	const char* const ActorClass = "Actor";
	const char* const CanvasClass = "Canvas";

	// Used by both PlaySound and StopSound, so a stop without a slot addresses the slot a play
	// without one used.
	constexpr uint8_t DefaultSlot = 1;
	// The last key the game window knows; the script's 255 asks for it.
	constexpr uint8_t LastKey = 254;

	void BoneRotNative(UObject* self, NameString bone, Rotator& result)
	{
		result = HP2Natives::BoneRot(UObject::Cast<UActor>(self), bone);
	}

	void IsSoftwareRenderingNative(UObject* /*self*/, BitfieldBool& result)
	{
		result = false;
	}

	void GetCurrentKeyStateNative(UObject* /*self*/, uint8_t key, BitfieldBool& result)
	{
		result = HP2Natives::GetCurrentKeyState(key);
	}

	void CreateAnimChannelNative(UObject* self, UObject* channelClass, uint8_t mode, NameString bone, std::optional<bool> transient,
		std::optional<bool> notReplaceable, UObject*& result)
	{
		UClass* cls = UObject::Cast<UClass>(channelClass);
		result = HP1Anim::GetOrCreateChannel(UObject::Cast<UActor>(self), cls, mode, bone, transient.value_or(false), notReplaceable.value_or(false));
	}

	void StopSoundNative(UObject* self, std::optional<UObject*> soundObject, std::optional<uint8_t> slot, std::optional<float> fadeTime)
	{
		// A given object that is no sound raises; none stops any sound.
		USound* sound = UObject::Cast<USound>(soundObject.value_or(nullptr));
		if (UActor* actor = UObject::Cast<UActor>(self))
			actor->StopSoundWithFade(sound, slot.value_or(DefaultSlot), fadeTime.value_or(0.0f));
	}

	void PlaySoundNative(UObject* self, UObject* soundObject, std::optional<uint8_t> slot, std::optional<float> volume, std::optional<bool> noOverride,
		std::optional<float> radius, std::optional<float> pitch, std::optional<bool> followListener, std::optional<bool> loop)
	{
		UActor* actor = UObject::Cast<UActor>(self);
		// An object of another class counts as no sound, and plays nothing.
		USound* sound = UObject::TryCast<USound>(soundObject);
		if (!actor || !sound)
			return;
		// Volume, radius and pitch fall back on the actor's own transient values, not on
		// constants. A call with just a sound thus plays in slot 1 at the actor's values, with all
		// three flags false.
		actor->BroadcastSound(sound, slot.value_or(DefaultSlot), volume ? *volume : actor->TransientSoundVolume(), noOverride.value_or(false),
			radius ? *radius : actor->TransientSoundRadius(), pitch ? *pitch : actor->GetTransientSoundPitch(), followListener.value_or(false),
			loop.value_or(false));
	}

	void DrawTextNative(UObject* self, std::string text, std::optional<bool> newLine, std::optional<int32_t> /*unused*/, std::optional<bool> /*unused*/)
	{
		CanvasNatives::DrawText(self, text, newLine);
	}
}

Rotator HP2Natives::BoneRot(UActor* actor, const NameString& bone)
{
	// The actor is read at once, so it must not be null. A mesh that isn't skeletal, or no mesh at
	// all, skips the block and ends at the actor's Rotation.
	if (auto* mesh = UObject::TryCast<USkeletalMesh>(actor->Mesh()))
	{
		vec3 origin;
		vec3 axes[3];
		// False means there is no frame to convert, so control falls through to the actor's
		// Rotation. On success the three axes become one rotator.
		if (HP1Anim::GetBoneCoords(actor, mesh, mesh->FindBone(bone), origin, axes))
			return RotatorFromDirectionAndUp(axes[0], axes[1], axes[2]);
	}
	return actor->Rotation();
}

bool HP2Natives::GetCurrentKeyState(uint8_t key)
{
	Widget* window = RenderHost::Get().GameWindowWidget();
	if (!window)
		return false;
	return window->GetKeyState(InputKey(key == 255 ? LastKey : key));
}

void HP2Sound::RegisterNatives()
{
	// The digit ending each RegisterVMNativeFunc name counts the handler's parameters after self,
	// including the result: BoneRot takes a bone and a result, so 2. The number appears twice, for
	// the entry to replace and for the new registration, and both must agree.
	NativeFunctions::ReplaceNative(328, [] { RegisterVMNativeFunc_2(ActorClass, "BoneRot", &BoneRotNative, 328); });
	NativeFunctions::ReplaceNative(329, [] { RegisterVMNativeFunc_1(ActorClass, "IsSoftwareRendering", &IsSoftwareRenderingNative, 329); });
	NativeFunctions::ReplaceNative(330, [] { RegisterVMNativeFunc_2(ActorClass, "GetCurrentKeyState", &GetCurrentKeyStateNative, 330); });
	NativeFunctions::ReplaceNative(265, [] { RegisterVMNativeFunc_6(ActorClass, "CreateAnimChannel", &CreateAnimChannelNative, 265); });
	NativeFunctions::ReplaceNative(568, [] { RegisterVMNativeFunc_3(ActorClass, "StopSound", &StopSoundNative, 568); });
	NativeFunctions::ReplaceNative(264, [] { RegisterVMNativeFunc_8(ActorClass, "PlaySound", &PlaySoundNative, 264); });
	// By name: the entry of the pair is replaced.
	RegisterVMNativeFunc_8(ActorClass, "PlayOwnedSound", &PlaySoundNative, 0);
	NativeFunctions::ReplaceNative(465, [] { RegisterVMNativeFunc_4(CanvasClass, "DrawText", &DrawTextNative, 465); });
	HP2Music::RegisterNatives();
}
