/*
 * Binds the script functions of FlagBase to the flag store through thin wrappers, which pass the
 * script's arguments to the store and copy any answer into the out arguments. Two templates cover
 * the typed setters and getters, instantiated once per flag class; other natives take the flag
 * type as a byte. Iteration runs on an integer handle: CreateIterator hands it out,
 * GetNextFlagName or GetNextFlag moves it on to the next flag, and DestroyIterator takes it back.
 * RegisterFlagBaseNatives ties the wrappers to their script names and native numbers.
 */
#include "deusex/deusexregistrars.h"

#include "deusex/flags.h"
#include "vm/nativebinding.h"
#include "vm/scripterrors.h"

#include <optional>

// The natives of script class FlagBase: each casts Self to the store, takes
// its arguments as its binding converts them and calls the store's
// operation. An omitted add-if-missing creates the flag; an omitted
// expiration is the store's default.

namespace
{
	UFlagBase* Self(UObject* self)
	{
		UFlagBase* flags = UObject::Cast<UFlagBase>(self);
		// The wrappers dereference the result at once, so a null has to end in the raise here.
		if (!flags)
			RaiseScriptError("Accessed None");
		return flags;
	}

	// Both optionals reach the store unresolved, because omitted differs from given: an expiration
	// of 0 is stored as 0, while an omitted one becomes the default.
	template<typename T>
	void Set(UObject* self, NameString name, typename T::ValueType value, std::optional<bool> add, std::optional<int32_t> expiration, BitfieldBool& result)
	{
		result = Self(self)->SetFlag<T>(name, value, add, expiration);
	}

	// A missing flag yields the type's empty value, so GetInt gives 0 both for no flag and for a
	// flag that holds 0.
	template<typename T, typename Out>
	void Get(UObject* self, NameString name, Out& result)
	{
		result = Self(self)->GetFlag<T>(name);
	}

	void CheckFlag(UObject* self, NameString name, uint8_t type, BitfieldBool& result) { result = Self(self)->CheckFlag(name, type); }
	void DeleteFlag(UObject* self, NameString name, uint8_t type, BitfieldBool& result) { result = Self(self)->DeleteFlag(name, type); }
	void SetExpiration(UObject* self, NameString name, uint8_t type, int32_t expiration) { Self(self)->SetExpiration(name, type, expiration); }
	void GetExpiration(UObject* self, NameString name, uint8_t type, int32_t& result) { result = Self(self)->GetExpiration(name, type); }
	void DeleteExpiredFlags(UObject* self, int32_t criterion) { Self(self)->DeleteExpiredFlags(criterion); }
	void SetDefaultExpiration(UObject* self, int32_t expiration) { Self(self)->SetDefaultExpiration(expiration); }
	void CreateIterator(UObject* self, std::optional<uint8_t> typeFilter, int32_t& result) { result = Self(self)->CreateIterator(typeFilter); }

	void GetNextFlagName(UObject* self, int32_t handle, NameString& name, BitfieldBool& result)
	{
		UFlagBase* flags = Self(self);
		NameString found;
		// The out name is None whatever follows, also when the walk raises.
		name = found;
		// The null type pointer tells the store that nobody wants the type; the name goes to a
		// local first and reaches the script's variable after the walk.
		bool more = flags->GetNextFlag(handle, found, nullptr);
		name = found;
		result = more;
	}

	void GetNextFlag(UObject* self, int32_t handle, NameString& name, uint8_t& type, BitfieldBool& result)
	{
		UFlagBase* flags = Self(self);
		NameString found;
		uint8_t foundType = 0;
		name = found;
		bool more = flags->GetNextFlag(handle, found, &foundType);
		name = found;
		// At the end of the walk name is None but type keeps what the script had in it, so type
		// means something only when the result is true.
		if (more)
			type = foundType;
		result = more;
	}

	void DestroyIterator(UObject* self, int32_t handle) { Self(self)->DestroyIterator(handle); }
	void DeleteAllFlags(UObject* self) { Self(self)->DeleteAllFlags(); }
}

void RegisterFlagBaseNatives()
{
	const char* F = "FlagBase";
	// The digit in the registrar's name counts the parameters after self, the result included: Set
	// takes name, value, add, expiration and result, hence 5, while Get takes name and result,
	// hence 2.
	RegisterVMNativeFunc_5(F, "SetBool", &Set<UFlagBool>, 1100);
	RegisterVMNativeFunc_5(F, "SetByte", &Set<UFlagByte>, 1101);
	RegisterVMNativeFunc_5(F, "SetInt", &Set<UFlagInt>, 1102);
	RegisterVMNativeFunc_5(F, "SetFloat", &Set<UFlagFloat>, 1103);
	RegisterVMNativeFunc_5(F, "SetName", &Set<UFlagName>, 1104);
	RegisterVMNativeFunc_5(F, "SetVector", &Set<UFlagVector>, 1105);
	RegisterVMNativeFunc_5(F, "SetRotator", &Set<UFlagRotator>, 1106);
	RegisterVMNativeFunc_2(F, "GetBool", &Get<UFlagBool, BitfieldBool>, 1110);
	RegisterVMNativeFunc_2(F, "GetByte", &Get<UFlagByte, uint8_t>, 1111);
	RegisterVMNativeFunc_2(F, "GetInt", &Get<UFlagInt, int32_t>, 1112);
	RegisterVMNativeFunc_2(F, "GetFloat", &Get<UFlagFloat, float>, 1113);
	RegisterVMNativeFunc_2(F, "GetName", &Get<UFlagName, NameString>, 1114);
	RegisterVMNativeFunc_2(F, "GetVector", &Get<UFlagVector, vec3>, 1115);
	RegisterVMNativeFunc_2(F, "GetRotator", &Get<UFlagRotator, Rotator>, 1116);
	RegisterVMNativeFunc_3(F, "CheckFlag", &CheckFlag, 1120);
	RegisterVMNativeFunc_3(F, "DeleteFlag", &DeleteFlag, 1121);
	RegisterVMNativeFunc_3(F, "SetExpiration", &SetExpiration, 1122);
	RegisterVMNativeFunc_3(F, "GetExpiration", &GetExpiration, 1123);
	RegisterVMNativeFunc_1(F, "DeleteExpiredFlags", &DeleteExpiredFlags, 1124);
	RegisterVMNativeFunc_1(F, "SetDefaultExpiration", &SetDefaultExpiration, 1125);
	RegisterVMNativeFunc_2(F, "CreateIterator", &CreateIterator, 1126);
	RegisterVMNativeFunc_3(F, "GetNextFlagName", &GetNextFlagName, 1127);
	RegisterVMNativeFunc_4(F, "GetNextFlag", &GetNextFlag, 1128);
	RegisterVMNativeFunc_1(F, "DestroyIterator", &DestroyIterator, 1129);
	RegisterVMNativeFunc_0(F, "DeleteAllFlags", &DeleteAllFlags, 1130);
}
