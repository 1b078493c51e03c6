/*
 * Looks a script function up by name along the chain of base classes, the object's state first and
 * the classes' own functions second.
 */
#include "vm/functionlookup.h"

#include "package/ufield.h"

namespace
{
	UClass* ClassOf(UObject* target)
	{
		UClass* cls = UObject::TryCast<UClass>(target);
		return cls ? cls : target->Class;
	}

	UFunction* ClassFunction(UClass* cls, const NameString& name)
	{
		UFunction* found = nullptr;
		AnyOnBaseChain(cls, [&](UStruct* s) {
			UClass* c = UObject::TryCast<UClass>(s);
			if (!c)
				return false;
			auto it = c->ClassFunctions.find(name);
			// A null entry counts as absent, so the walk goes on to the base class.
			if (it == c->ClassFunctions.end() || !it->second)
				return false;
			found = it->second;
			return true;
		});
		return found;
	}

	UFunction* StateFunction(UClass* cls, const NameString& stateName, const NameString& name)
	{
		if (stateName.IsNone())
			return nullptr;
		UFunction* found = nullptr;
		AnyOnBaseChain(cls, [&](UStruct* s) {
			UClass* c = UObject::TryCast<UClass>(s);
			if (!c)
				return false;
			auto it = c->States.find(stateName);
			if (it == c->States.end() || !it->second)
				return false;
			// A state that lacks the function does not end the walk: a base class may have a state
			// of the same name that has it.
			found = it->second->FindFunction(name);
			return found != nullptr;
		});
		return found;
	}

}

UFunction* FindVirtualFunction(UObject* target, const NameString& name)
{
	if (!target)
		return nullptr;
	UClass* cls = ClassOf(target);
	// The state goes first over the whole chain, so a base class's state function wins even over a
	// function the derived class declares outside states.
	UFunction* function = StateFunction(cls, target->GetStateName(), name);
	return function ? function : ClassFunction(cls, name);
}

UFunction* FindGlobalFunction(UObject* target, const NameString& name)
{
	return target ? ClassFunction(ClassOf(target), name) : nullptr;
}
