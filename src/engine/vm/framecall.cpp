// Script calls: a function called on an object with a span of argument
// values, through a call frame for script code or a native frame for engine
// code.

#include "vm/frame.h"

#include "core/logger.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "vm/evalresult.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"
#include "vm/scripterrors.h"

#include <unordered_set>

namespace
{
	// The objects inside a call of a singular function.
	std::unordered_set<UObject*>& SingularSet()
	{
		static std::unordered_set<UObject*> set;
		return set;
	}

	bool Has(uint32_t flags, uint32_t bits) { return (flags & bits) == bits; }

	// Removes the object from the singular set on every way out.
	class SingularScope
	{
	public:
		explicit SingularScope(UObject* object) : object(object) {}
		~SingularScope()
		{
			if (object)
				SingularSet().erase(object);
		}
		SingularScope(const SingularScope&) = delete;
		SingularScope& operator=(const SingularScope&) = delete;

	private:
		UObject* object;
	};

	UProperty* ReturnProperty(UStruct* func)
	{
		for (UProperty* property : func->Properties)
		{
			if (property->PropertyFlags & PropertyFlag::ReturnParm)
				return property;
		}
		return nullptr;
	}
}

ExpressionValue Frame::Call(UFunction* func, UObject* object, ExpressionValue* args, size_t argCount)
{
	if (!func)
		RaiseScriptError("Call of a function that no package has loaded");
	if (!object)
	{
		LogOnce(CurrentStatement, "Accessed None when calling " + func->Name.ToString());
		return ExpressionValue();
	}
	if (!object->IsEventEnabledByName(func->Name))
		return ExpressionValue();
	if (func->FunctionFlags & FunctionFlag::Native)
		return CallNative(func, object, args, argCount);

	bool singular = (func->FunctionFlags & FunctionFlag::Singular) != 0;
	if (singular && !SingularSet().insert(object).second)
	{
		UProperty* returnProperty = ReturnProperty(func);
		return returnProperty ? ExpressionValue::DefaultForProperty(returnProperty) : ExpressionValue();
	}
	SingularScope singularScope(singular ? object : nullptr);

	Frame frame(CallFrame{}, object, func);

	size_t i = 0;
	for (UProperty* property : func->Properties)
	{
		if (!(property->PropertyFlags & PropertyFlag::Parm))
			continue;
		ExpressionValue local = ExpressionValue::PropertyRef(frame.Locals, property);
		if (i < argCount)
			local.Store(args[i]);
		else
			local.Store(ExpressionValue::DefaultForProperty(property));
		i++;
	}

	ExpressionValue result;
	{
		EvalResult run;
		frame.Run(run);
		result = std::move(run.Value);
	}
	result.Detach();

	i = 0;
	for (UProperty* property : func->Properties)
	{
		uint32_t flags = property->PropertyFlags;
		if (Has(flags, PropertyFlag::Parm | PropertyFlag::OutParm) && i < argCount)
			args[i].Store(ExpressionValue::PropertyRef(frame.Locals, property));
		if ((flags & PropertyFlag::ReturnParm) && result.IsNone())
			result = ExpressionValue::DefaultForProperty(property);
		if (flags & PropertyFlag::Parm)
			i++;
	}
	return result;
}

ExpressionValue Frame::CallNative(UFunction* func, UObject* object, ExpressionValue* args, size_t argCount)
{
	Frame frame(CallFrame{}, object, func);
	FrameStackEntry entry(&frame);
	ExpressionValue* slots = static_cast<ExpressionValue*>(frame.Locals);

	ExpressionValue result;
	try
	{
		if (!slots || !func->NativeArgs)
			RaiseScriptError("Native function " + func->Name.ToString() + " has no native value array");

		size_t j = 0;
		for (UProperty* property : func->Properties)
		{
			uint32_t flags = property->PropertyFlags;
			if (!(flags & PropertyFlag::Parm))
				continue;
			if (flags & PropertyFlag::ReturnParm)
				slots[j] = ExpressionValue::DefaultForProperty(property);
			else if (j < argCount)
			{
				if (!args[j].IsNone() || !(flags & PropertyFlag::OutParm) || (flags & PropertyFlag::OptionalParm))
					slots[j] = args[j];
				else
					slots[j] = ExpressionValue::DefaultForProperty(property);
			}
			j++;
		}

		// The declaring class files the natives registered by name.
		NameString declaringClass = func->NativeOwner ? func->NativeOwner->Name : NameString();
		const NativeFunc* native = nullptr;
		if (func->NativeIndex != 0)
			native = NativeFunctions::FindNative(func->NativeIndex);
		else
			native = NativeFunctions::FindNative(func->Name, declaringClass);
		if (!native || !*native)
			RaiseScriptError("Unknown native function " + declaringClass.ToString() + "." + func->Name.ToString());
		(*native)(object, slots);

		size_t slot = 0;
		for (UProperty* property : func->Properties)
		{
			if (property->PropertyFlags & PropertyFlag::ReturnParm)
			{
				result = slots[slot];
				break;
			}
			if (property->PropertyFlags & PropertyFlag::Parm)
				slot++;
		}
		// The value must not refer into the native's frame, which ends here.
		result.Detach();
	}
	catch (const std::exception& e)
	{
		LogMessage(std::string("Script error: ") + e.what());
		result = ExpressionValue();
		BreakState = 0;
	}
	catch (...)
	{
		LogMessage("Script error: Unknown error");
		result = ExpressionValue();
		BreakState = 0;
	}
	return result;
}
