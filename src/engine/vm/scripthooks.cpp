#include "vm/scripthooks.h"

#include "core/errors.h"
#include "core/scriptruntime.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"

#include <cstring>
#include <string>
#include <utility>

namespace
{
	// The copy keeps the signature and shares the original's property objects, while the original
	// itself stays unmodified and can still be run.
	UFunction* MakeReplacement(UFunction* replaced, UStruct* owner)
	{
		UFunction* function = GC::New<UFunction>(replaced->Name, replaced->Class, replaced->Flags);
		function->Package = replaced->Package;
		function->ExportIndex = replaced->ExportIndex;
		function->BaseStruct = replaced->BaseStruct;
		function->OuterStruct = replaced->OuterStruct;
		function->FriendlyName = replaced->FriendlyName;
		function->Line = replaced->Line;
		function->TextPos = replaced->TextPos;
		function->Properties = replaced->Properties;
		function->ParamsSize = replaced->ParamsSize;
		function->NumParams = replaced->NumParams;
		function->ReturnValueOffset = replaced->ReturnValueOffset;
		function->OperatorPrecedence = replaced->OperatorPrecedence;
		function->RepOffset = replaced->RepOffset;
		function->FunctionFlags = replaced->FunctionFlags | FunctionFlag::Native;
		// Index 0 matches the by-name registration in HookScriptFunction, which files the callback
		// under the function's and owner's names.
		function->NativeIndex = 0;
		// One script value per property, as every native's call block.
		function->Alignment = 8;
		function->StructSize = function->Properties.Count * ScriptRuntime::Get().ScriptValueSize();
		function->NativeArgs = true;
		function->NativeOwner = owner;
		return function;
	}

	[[noreturn]] void ThrowOutOfBounds(UObject* object, const NameString& name, int64_t offset)
	{
		ThrowError("Property offset out of bounds!: " + object->Name.ToString() + "." + name.ToString() + " at offset " + std::to_string(offset) +
			" in a block of " + std::to_string(object->PropertyData.Size) + " bytes");
	}

	// The 32-bit word that holds a bool property, or null when the object or
	// the property is missing.
	uint8_t* BoolWord(UObject* object, const NameString& name, uint32_t& mask)
	{
		if (!object || !object->HasProperty(name))
			return nullptr;
		PropertyOffsetAndMask at = object->GetPropertyDataOffset(name);
		// The order of the tests matters: the subtraction is unsigned and would wrap if the offset
		// passed the size. With a block of 10 bytes and offset 8, only 2 remain, too few for the
		// word, so it throws.
		if (at.Offset < 0 || uint64_t(at.Offset) >= object->PropertyData.Size || object->PropertyData.Size - uint64_t(at.Offset) < sizeof(uint32_t))
			ThrowOutOfBounds(object, name, at.Offset);
		mask = at.BitMask;
		return static_cast<uint8_t*>(object->PropertyData.Data) + at.Offset;
	}
}

UFunction* HookScriptFunction(UClass* cls, const char* stateName, const char* functionName, ScriptHookCallback callback)
{
	if (!cls || !functionName)
		return nullptr;

	FieldsByName<UFunction>* functions = &cls->ClassFunctions;
	UStruct* owner = cls;
	if (stateName)
	{
		auto state = cls->States.find(NameString(stateName));
		if (state == cls->States.end() || !state->second)
			return nullptr;
		functions = &state->second->Functions;
		// The state becomes the owner, so the callback is filed under the state's name rather than
		// the class's.
		owner = state->second;
	}

	auto entry = functions->find(NameString(functionName));
	if (entry == functions->end() || !entry->second)
		return nullptr;
	UFunction* replaced = entry->second;
	if (replaced->FunctionFlags & FunctionFlag::Native)
		return nullptr;

	UFunction* replacement = MakeReplacement(replaced, owner);
	NativeFunctions::RegisterNativeFunc(owner->Name, replaced->Name, 0, std::move(callback));
	entry->second = replacement;
	return replaced;
}

// Counts the leading arguments up to the first None. With three parameters and None in the second
// place the result is 1, even if the third holds a value. Properties without the Parm flag consume
// no argument.
size_t CountPassedArguments(UFunction* function, const ExpressionValue* args, size_t argCount)
{
	size_t count = 0;
	for (UProperty* property : function->Properties)
	{
		if (!(property->PropertyFlags & PropertyFlag::Parm))
			continue;
		// The bound is tested first, so args is not read past argCount.
		if (count >= argCount || args[count].IsNone())
			break;
		count++;
	}
	return count;
}

// Trailing None arguments are dropped from the count, so the original sees them as not passed. Its
// return value is discarded.
void CallReplacedFunction(UFunction* replaced, UObject* self, ExpressionValue* args, size_t argCount)
{
	if (!replaced)
		return;
	size_t count = CountPassedArguments(replaced, args, argCount);
	ExpressionValue result = Frame::Call(replaced, self, args, count);
	(void)result;
}

bool GetBoolPropertyByName(UObject* object, const NameString& name)
{
	uint32_t mask = 0;
	uint8_t* at = BoolWord(object, name, mask);
	if (!at)
		return false;
	uint32_t word;
	std::memcpy(&word, at, sizeof(word));
	return (word & mask) != 0;
}

void SetBoolPropertyByName(UObject* object, const NameString& name, bool value)
{
	uint32_t mask = 0;
	uint8_t* at = BoolWord(object, name, mask);
	if (!at)
		return;
	uint32_t word;
	std::memcpy(&word, at, sizeof(word));
	// Only the masked bits change, because other bools may share the word: with word 5 and mask 2,
	// true stores 7, and false leaves 5.
	word = value ? (word | mask) : (word & ~mask);
	std::memcpy(at, &word, sizeof(word));
}

UObject* GetObjectPropertyByName(UObject* object, const NameString& name)
{
	if (!object || !object->HasProperty(name))
		return nullptr;
	void* at = object->PropertyValueRefByName(name);
	if (!at)
		return nullptr;
	// The stored bytes are copied out as a pointer without testing the property's type, so the
	// name must belong to an object property.
	UObject* value;
	std::memcpy(&value, at, sizeof(value));
	return value;
}
