// The natives of the conversation classes ConEvent, ConEventRandomLabel and
// Conversation: each casts Self to its class and calls its operation.
#include "deusex/deusexregistrars.h"

#include "deusex/consys.h"
#include "package/sounds.h"
#include "vm/nativebinding.h"
#include "vm/scripterrors.h"

#include <string>

namespace
{
	template<typename T>
	T* Self(UObject* self)
	{
		T* object = UObject::Cast<T>(self);
		if (!object)
			RaiseScriptError("Accessed None");
		return object;
	}

	// Offered under the index that Conversation.ClearBindEvents holds: the
	// native table drops it, so ConEvent.GetSoundLength has no native.
	void GetSoundLength(UObject* self, UObject* sound, float& result)
	{
		Self<UConEvent>(self);
		USound* found = UObject::Cast<USound>(sound);
		result = found ? found->GetDuration() : 1.0f;
	}

	void GetLabelCount(UObject* self, int32_t& result) { result = Self<UConEventRandomLabel>(self)->GetLabelCount(); }
	void GetLabel(UObject* self, int32_t index, std::string& result) { result = Self<UConEventRandomLabel>(self)->GetLabel(index); }
	void GetRandomLabel(UObject* self, std::string& result) { result = Self<UConEventRandomLabel>(self)->GetRandomLabel(); }

	// An omitted name is None, an omitted value false.
	void CreateFlagRef(UObject* self, NameString flagName, bool value, UObject*& result)
	{
		result = Self<UConversation>(self)->CreateFlagRef(flagName, value);
	}

	void CreateConCamera(UObject* self, UObject*& result) { result = Self<UConversation>(self)->CreateConCamera(); }

	// The first argument is a variable the script passes, never looked at.
	void BindEvents(UObject* self, UObject** /*unused*/, UObject* invokeActor) { Self<UConversation>(self)->BindEvents(invokeActor); }
	void BindActorEvents(UObject* self, UObject* actor) { Self<UConversation>(self)->BindActorEvents(actor); }
	void ClearBindEvents(UObject* self) { Self<UConversation>(self)->ClearBindEvents(); }
	void GetSpeechAudio(UObject* self, int32_t soundID, UObject*& result) { result = Self<UConversation>(self)->GetSpeechAudio(soundID); }
	void GetSpeechLength(UObject* self, int32_t soundID, float& result) { result = Self<UConversation>(self)->GetSpeechLength(soundID); }
}

void RegisterConEventNatives()
{
	RegisterVMNativeFunc_2("ConEvent", "GetSoundLength", &GetSoundLength, 2054);
}

void RegisterConEventRandomLabelNatives()
{
	const char* C = "ConEventRandomLabel";
	RegisterVMNativeFunc_1(C, "GetLabelCount", &GetLabelCount, 2060);
	RegisterVMNativeFunc_2(C, "GetLabel", &GetLabel, 2061);
	RegisterVMNativeFunc_1(C, "GetRandomLabel", &GetRandomLabel, 2062);
}

void RegisterConversationNatives()
{
	const char* C = "Conversation";
	RegisterVMNativeFunc_3(C, "CreateFlagRef", &CreateFlagRef, 2050);
	RegisterVMNativeFunc_1(C, "CreateConCamera", &CreateConCamera, 2051);
	RegisterVMNativeFunc_2(C, "BindEvents", &BindEvents, 2052);
	RegisterVMNativeFunc_1(C, "BindActorEvents", &BindActorEvents, 2053);
	RegisterVMNativeFunc_0(C, "ClearBindEvents", &ClearBindEvents, 2054);
	RegisterVMNativeFunc_2(C, "GetSpeechAudio", &GetSpeechAudio, 2055);
	RegisterVMNativeFunc_2(C, "GetSpeechLength", &GetSpeechLength, 2056);
}
