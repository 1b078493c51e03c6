// Script calls: a function called on an object with a span of argument
// values, through a call frame for script code or a native frame for engine
// code.

#include "vm/frame.h"

#include "core/eventnames.h"
#include "core/logger.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "vm/evalresult.h"
#include "vm/evaluatorstate.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"
#include "vm/scripterrors.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_set>
#include <vector>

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

	using namespace Evaluator;

	UProperty* ReturnProperty(UStruct* func)
	{
		for (UProperty* property : func->Properties)
		{
			if (property->PropertyFlags & PropertyFlag::ReturnParm)
				return property;
		}
		return nullptr;
	}

	// DefaultForProperty, made inline for the kinds that own no data.
	ExpressionValue DefaultOf(UProperty* property)
	{
		switch (property->ValueKind)
		{
		case ValueKind::Byte: return ExpressionValue::FromByte(0);
		case ValueKind::Int: return ExpressionValue::FromInt(0);
		case ValueKind::Bool: return ExpressionValue::FromBool(false);
		case ValueKind::Float: return ExpressionValue::FromFloat(0.0f);
		case ValueKind::Object: return ExpressionValue::FromObject(nullptr);
		default: return ExpressionValue::DefaultForProperty(property);
		}
	}

	// The fixed event id of each name, by the name's folded index, found once
	// per name: -1 for a name that is no fixed event, -2 not yet looked up.
	std::vector<int32_t> EventIds;

	int32_t EventIdOf(const NameString& name)
	{
		uint64_t index = uint64_t(uint32_t(name.FoldedIndex));
		if (index < EventIds.size() && EventIds[index] != -2)
			return EventIds[index];
		if (index >= EventIds.size())
			EventIds.resize(std::max<uint64_t>(index + 1, EventIds.size() * 2), -2);
		int32_t found = 0;
		EventIds[index] = FindEventIndex(name, found) ? found : -1;
		return EventIds[index];
	}

	// UObject::IsEventEnabledByName without a look-up of the name on every call.
	bool EventEnabled(UObject* object, const NameString& name)
	{
		int32_t id = EventIdOf(name);
		if (id >= 0)
			return object->IsEventEnabled(id);
		return object->DisabledEvents.empty() || !object->IsEventDisabled(name);
	}

	// False (after logging) when the call does not happen: no object, or the
	// function's name is a disabled event of the object.
	bool CallGoesAhead(UFunction* func, UObject* object)
	{
		if (!func)
			RaiseScriptError("Call of a function that no package has loaded");
		if (!object)
		{
			LogOnce(CurrentStatement, "Accessed None when calling " + func->Name.ToString());
			return false;
		}
		return EventEnabled(object, func->Name);
	}

	// The result of a native at slot base of the value stack, with nothing
	// above it.
	void LeaveResult(int base, ExpressionValue&& result)
	{
		if (ValueCount > base)
		{
			ValueSlots()[base] = std::move(result);
			DropValues(ValueCount - base - 1);
		}
		else
		{
			PushValue(std::move(result));
		}
	}

	// What a native function needs of its parameters and of the native tables,
	// found on its first call and kept while the function and the tables stay
	// as they were.
	struct NativePlan
	{
		UFunction* Function = nullptr;
		uint64_t Generation = 0;
		uint64_t FunctionsDestroyed = 0;
		UProperty* const* Properties = nullptr;
		uint64_t PropertyCount = 0;
		int32_t NativeIndex = 0;

		// The parameter count, the slot of the return value (SIZE_MAX: none)
		// and its property when it is a parameter, and whether a parameter is
		// an out parameter that is not optional.
		size_t ParmCount = 0;
		size_t ReturnSlot = SIZE_MAX;
		UProperty* ReturnParm = nullptr;
		bool RequiredOut = false;
		const NativeThunk* Thunk = nullptr;
		const NativeFunc* Body = nullptr;
		uint64_t ValueCount = 0;
		// The argument count for which the thunk's fast entry makes the call
		// (the parameters before the return value, which is the last one);
		// SIZE_MAX when it has none or cannot make it.
		size_t FastArgs = SIZE_MAX;
		// The fixed event id of the function's name (-1: none).
		int32_t EventId = -1;
	};

	NativePlan MakePlan(UFunction* func)
	{
		NativePlan plan;
		plan.Function = func;
		plan.Generation = NativeFunctions::Generation();
		plan.FunctionsDestroyed = UFunction::DestroyedCount;
		plan.EventId = EventIdOf(func->Name);
		plan.Properties = func->Properties.Data;
		plan.PropertyCount = func->Properties.Count;
		plan.NativeIndex = func->NativeIndex;
		for (UProperty* property : func->Properties)
		{
			uint32_t flags = property->PropertyFlags;
			if ((flags & PropertyFlag::ReturnParm) && plan.ReturnSlot == SIZE_MAX)
			{
				plan.ReturnSlot = plan.ParmCount;
				if (flags & PropertyFlag::Parm)
					plan.ReturnParm = property;
			}
			if (!(flags & PropertyFlag::Parm))
				continue;
			if (!(flags & PropertyFlag::ReturnParm) && (flags & PropertyFlag::OutParm) && !(flags & PropertyFlag::OptionalParm))
				plan.RequiredOut = true;
			plan.ParmCount++;
		}

		// The declaring class files the natives registered by name.
		if (func->NativeIndex != 0)
		{
			plan.Thunk = NativeFunctions::FindThunk(func->NativeIndex);
			if (!plan.Thunk)
				plan.Body = NativeFunctions::FindNative(func->NativeIndex);
		}
		else
		{
			NameString declaringClass = func->NativeOwner ? func->NativeOwner->Name : NameString();
			plan.Thunk = NativeFunctions::FindThunk(func->Name, declaringClass);
			if (!plan.Thunk)
				plan.Body = NativeFunctions::FindNative(func->Name, declaringClass);
		}
		if (plan.Body && !*plan.Body)
			plan.Body = nullptr;
		plan.ValueCount = std::max<uint64_t>(func->Properties.Count, plan.Thunk ? plan.Thunk->ValueCount : Frame::MinNativeValues);

		// The fast entry gives what the thunk gives when every parameter but
		// the return value has its argument, the return value is the last
		// parameter and of the entry's result type, and no out parameter needs
		// a default.
		const NativeThunk* thunk = plan.Thunk;
		if (thunk && thunk->Fast && plan.ReturnParm && !plan.RequiredOut && plan.ReturnSlot + 1 == plan.ParmCount && plan.ParmCount == thunk->ValueCount &&
			int32_t(plan.ReturnParm->ValueKind) == thunk->FastResult)
			plan.FastArgs = plan.ReturnSlot;
		return plan;
	}

	// The plan of a native, from a small cache by function.
	const NativePlan& PlanOf(UFunction* func)
	{
		static NativePlan plans[256];
		NativePlan& plan = plans[(reinterpret_cast<uintptr_t>(func) >> 6) & 255];
		if (plan.Function != func || plan.Generation != NativeFunctions::Generation() || plan.FunctionsDestroyed != UFunction::DestroyedCount ||
			plan.Properties != func->Properties.Data ||
			plan.PropertyCount != func->Properties.Count || plan.NativeIndex != func->NativeIndex)
			plan = MakePlan(func);
		return plan;
	}

	// A native that raised: its error is logged and its result is None.
	void NativeFailed(int base, const std::string& text)
	{
		LogMessage("Script error: " + text);
		LeaveResult(base, ExpressionValue());
		BreakState = 0;
	}

	// The native's fast entry on its argCount arguments at slot base of the
	// value stack (see NativePlan::FastArgs); its result is left at base.
	void CallFastEntry(const NativeThunk* thunk, UObject* object, int base, size_t argCount)
	{
		// The result's slot, when there is no argument to take its place.
		if (argCount == 0)
			PushNone();
		thunk->Fast(thunk->Function, object, ValueSlots() + base);
		DropValues(ValueCount - base - 1);
	}

	// The call of a native through its fast entry, on its native frame.
	void RunFast(const NativeThunk* thunk, UFunction* func, UObject* object, int base, size_t argCount)
	{
		Frame frame(Frame::NativeFrame{}, object, func);
		FrameStackEntry entry(&frame);
		try
		{
			CallFastEntry(thunk, object, base, argCount);
		}
		catch (const std::exception& e)
		{
			NativeFailed(base, e.what());
		}
		catch (...)
		{
			NativeFailed(base, "Unknown error");
		}
	}

	// Runs a native on the value array at slot base of the evaluator's value
	// stack: argCount argument values, each parameter then set as the native
	// expects it, and None values up to the count the native reads. Afterwards
	// the native's result (None when it has none or failed) lies at slot base
	// and the values above it are dropped.
	void RunNative(UFunction* func, UObject* object, int base, size_t argCount)
	{
		Frame frame(Frame::NativeFrame{}, object, func);
		FrameStackEntry entry(&frame);

		try
		{
			if (!func->NativeArgs)
				RaiseScriptError("Native function " + func->Name.ToString() + " has no native value array");
			// Read before the native runs: it may run script whose natives
			// take the plan's place in the cache.
			const NativePlan& plan = PlanOf(func);
			if (plan.FastArgs == argCount)
			{
				CallFastEntry(plan.Thunk, object, base, argCount);
				return;
			}

			// A parameter without an argument is None, the return value the
			// default of its type, and a None argument of an out parameter that
			// is not optional the default of its type too.
			ExpressionValue* values = ValueSlots() + base;
			if (plan.ReturnParm && plan.ReturnSlot < size_t(ValueCount - base))
				values[plan.ReturnSlot] = DefaultOf(plan.ReturnParm);
			while (size_t(ValueCount - base) < plan.ParmCount)
			{
				if (plan.ReturnParm && size_t(ValueCount - base) == plan.ReturnSlot)
					PushValue(DefaultOf(plan.ReturnParm));
				else
					PushNone();
			}
			if (plan.RequiredOut)
			{
				size_t j = 0;
				for (UProperty* property : func->Properties)
				{
					uint32_t flags = property->PropertyFlags;
					if (!(flags & PropertyFlag::Parm))
						continue;
					if (j < argCount && !(flags & PropertyFlag::ReturnParm) && (flags & PropertyFlag::OutParm) && !(flags & PropertyFlag::OptionalParm) && values[j].IsNone())
						values[j] = DefaultOf(property);
					j++;
				}
			}
			// Arguments beyond the parameters are not the native's.
			for (size_t k = plan.ParmCount; k < argCount; k++)
				values[k].Reset();

			if (!plan.Thunk && !plan.Body)
			{
				NameString declaringClass = func->NativeOwner ? func->NativeOwner->Name : NameString();
				RaiseScriptError("Unknown native function " + declaringClass.ToString() + "." + func->Name.ToString());
			}

			while (uint64_t(ValueCount - base) < plan.ValueCount)
				PushNone();

			const size_t returnSlot = plan.ReturnSlot;
			if (const NativeThunk* thunk = plan.Thunk)
				thunk->Call(thunk->Function, object, values);
			else
				(*plan.Body)(object, values);

			if (returnSlot == SIZE_MAX)
			{
				LeaveResult(base, ExpressionValue());
			}
			else
			{
				// The value must not refer into the native's values, which end here.
				values[returnSlot].Detach();
				if (returnSlot != 0)
					values[0] = std::move(values[returnSlot]);
				DropValues(ValueCount - base - 1);
			}
		}
		catch (const std::exception& e)
		{
			NativeFailed(base, e.what());
		}
		catch (...)
		{
			NativeFailed(base, "Unknown error");
		}
	}

	// RunNative on copies of the arguments (references stay references) pushed
	// for it; the stack is left as it was.
	ExpressionValue RunNativeOnCopies(UFunction* func, UObject* object, const ExpressionValue* args, size_t argCount)
	{
		const int base = ValueCount;
		try
		{
			for (size_t i = 0; i < argCount; i++)
				PushCopy(args[i]);
		}
		catch (const std::exception& e)
		{
			LogMessage(std::string("Script error: ") + e.what());
			DropValues(ValueCount - base);
			BreakState = 0;
			return ExpressionValue();
		}
		RunNative(func, object, base, argCount);
		ExpressionValue result = std::move(ValueSlots()[base]);
		DropValues(ValueCount - base);
		return result;
	}

	// Stores an argument in a parameter, as a reference to the parameter would
	// store it, written at once for the kinds of plain values.
	void StoreParameter(void* locals, UProperty* property, const ExpressionValue& arg)
	{
		uint8_t* data = static_cast<uint8_t*>(locals) + property->DataOffset;
		switch (property->ValueKind)
		{
		case ValueKind::Byte: *data = arg.ToByte(); return;
		case ValueKind::Int: *reinterpret_cast<int32_t*>(data) = arg.ToInt(); return;
		case ValueKind::Float: *reinterpret_cast<float*>(data) = arg.ToFloat(); return;
		case ValueKind::Object: *reinterpret_cast<UObject**>(data) = arg.ToObject(); return;
		default: ExpressionValue::PropertyRef(locals, property).Store(arg); return;
		}
	}

	// What a script call needs of its function's parameters, found on its
	// first call and kept while the function's properties stay as they were.
	struct ScriptPlan
	{
		UFunction* Function = nullptr;
		uint64_t FunctionsDestroyed = 0;
		UProperty* const* Properties = nullptr;
		uint64_t PropertyCount = 0;
		// The parameters in declaration order, the first return value, and
		// whether a parameter is an out parameter.
		std::vector<UProperty*> Parms;
		UProperty* ReturnProperty = nullptr;
		bool HasOut = false;
	};

	const ScriptPlan& ScriptPlanOf(UFunction* func)
	{
		static ScriptPlan plans[256];
		ScriptPlan& plan = plans[(reinterpret_cast<uintptr_t>(func) >> 6) & 255];
		if (plan.Function == func && plan.FunctionsDestroyed == UFunction::DestroyedCount && plan.Properties == func->Properties.Data &&
			plan.PropertyCount == func->Properties.Count)
			return plan;
		plan.Function = func;
		plan.FunctionsDestroyed = UFunction::DestroyedCount;
		plan.Properties = func->Properties.Data;
		plan.PropertyCount = func->Properties.Count;
		plan.Parms.clear();
		plan.ReturnProperty = nullptr;
		plan.HasOut = false;
		for (UProperty* property : func->Properties)
		{
			uint32_t flags = property->PropertyFlags;
			if ((flags & PropertyFlag::ReturnParm) && !plan.ReturnProperty)
				plan.ReturnProperty = property;
			if (!(flags & PropertyFlag::Parm))
				continue;
			plan.Parms.push_back(property);
			if (flags & PropertyFlag::OutParm)
				plan.HasOut = true;
		}
		return plan;
	}

	ExpressionValue CallScript(UFunction* func, UObject* object, ExpressionValue* args, size_t argCount)
	{
		// Script code reads and writes its locals as a block laid out by the
		// properties; a function whose locals are native values has none.
		if (func->NativeArgs)
			RaiseScriptError("Script function " + func->Name.ToString() + " has native values in place of script locals");

		bool singular = (func->FunctionFlags & FunctionFlag::Singular) != 0;
		if (singular && !SingularSet().insert(object).second)
		{
			UProperty* returnProperty = ReturnProperty(func);
			return returnProperty ? ExpressionValue::DefaultForProperty(returnProperty) : ExpressionValue();
		}
		SingularScope singularScope(singular ? object : nullptr);

		// The frame's locals are checked against the function's properties
		// (each lies inside the block) as they are made.
		Frame frame(Frame::CallFrame{}, object, func);
		// Copied: the code that runs may call functions whose plans take this
		// one's place in the cache.
		const ScriptPlan& cached = ScriptPlanOf(func);
		UProperty* parmsOnStack[8];
		std::vector<UProperty*> parmsOnHeap;
		UProperty** parms = parmsOnStack;
		const size_t parmCount = cached.Parms.size();
		if (parmCount > std::size(parmsOnStack))
		{
			parmsOnHeap = cached.Parms;
			parms = parmsOnHeap.data();
		}
		else
		{
			std::copy(cached.Parms.begin(), cached.Parms.end(), parmsOnStack);
		}
		UProperty* returnProperty = cached.ReturnProperty;
		const bool hasOut = cached.HasOut;

		for (size_t i = 0; i < parmCount; i++)
		{
			UProperty* property = parms[i];
			if (i < argCount)
				StoreParameter(frame.Locals, property, args[i]);
			else if (!Frame::ZeroWhenConstructed(property))
				ExpressionValue::PropertyRef(frame.Locals, property).Store(ExpressionValue::DefaultForProperty(property));
			// (a fresh local of those kinds holds its type's default already)
		}

		ExpressionValue result;
		{
			EvalResult run;
			frame.Run(run);
			result = std::move(run.Value);
		}
		result.Detach();

		if (hasOut)
		{
			for (size_t i = 0; i < parmCount && i < argCount; i++)
			{
				if (Has(parms[i]->PropertyFlags, PropertyFlag::Parm | PropertyFlag::OutParm))
					args[i].Store(ExpressionValue::PropertyRef(frame.Locals, parms[i]));
			}
		}
		if (returnProperty && result.IsNone())
			result = ExpressionValue::DefaultForProperty(returnProperty);
		return result;
	}
}

ExpressionValue Frame::Call(UFunction* func, UObject* object, ExpressionValue* args, size_t argCount)
{
	if (!CallGoesAhead(func, object))
		return ExpressionValue();
	if (func->FunctionFlags & FunctionFlag::Native)
		return RunNativeOnCopies(func, object, args, argCount);
	return CallScript(func, object, args, argCount);
}

void Frame::CallWithStackArguments(UFunction* func, UObject* object, size_t argCount)
{
	const int base = ValueCount - int(argCount);
	// A native of plain values whose name is no event, on an object with no
	// disabled events, goes ahead and runs through its fast entry.
	if (func && object && (func->FunctionFlags & FunctionFlag::Native) && func->NativeArgs)
	{
		const NativePlan& plan = PlanOf(func);
		if (plan.FastArgs == argCount && plan.EventId < 0 && object->DisabledEvents.empty())
		{
			RunFast(plan.Thunk, func, object, base, argCount);
			return;
		}
	}
	if (!CallGoesAhead(func, object))
	{
		LeaveResult(base, ExpressionValue());
		return;
	}
	if (func->FunctionFlags & FunctionFlag::Native)
	{
		RunNative(func, object, base, argCount);
		return;
	}
	ExpressionValue result = CallScript(func, object, ValueSlots() + base, argCount);
	LeaveResult(base, std::move(result));
}

ExpressionValue Frame::CallNative(UFunction* func, UObject* object, ExpressionValue* args, size_t argCount)
{
	return RunNativeOnCopies(func, object, args, argCount);
}
