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
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <unordered_map>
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

	// A number that changes whenever the native tables change or a function
	// is destroyed (each of the two only grows, so their sum does too).
	[[gnu::always_inline]] inline uint64_t CurrentStamp()
	{
		return NativeFunctions::Generation() + UFunction::DestroyedCount;
	}

	// What a call needs of its function's parameters and, for a native, of the
	// native tables: made on the function's first call and kept, in one place
	// per function, while the function and the tables stay as they were. A
	// plan is made again in its place when they change, which may happen
	// while a call that read it runs: a call reads what it needs of its plan
	// before the code it calls runs.
	struct CallPlan
	{
		UFunction* Function = nullptr;
		uint64_t Stamp = 0;
		UProperty* const* Properties = nullptr;
		uint64_t PropertyCount = 0;
		int32_t NativeIndex = 0;
		// The fixed event id of the function's name (-1: none).
		int32_t EventId = -1;

		// The parameters in declaration order, the slot of the
		// first return value (SIZE_MAX: none), that value's property, and that
		// same property when it is a parameter.
		std::vector<UProperty*> Parms;
		size_t ReturnSlot = SIZE_MAX;
		UProperty* ReturnProperty = nullptr;
		UProperty* ReturnParm = nullptr;
		// Whether a parameter is an out parameter, and one that is not
		// optional either.
		bool HasOut = false;
		bool RequiredOut = false;

		// A native's direct entry or else its body, and the values it reads.
		const NativeThunk* Thunk = nullptr;
		const NativeFunc* Body = nullptr;
		uint64_t ValueCount = 0;
		// The argument count for which the thunk's fast entry makes the call
		// (the parameters before the return value, which is the last one);
		// SIZE_MAX when it has none or cannot make it.
		size_t FastArgs = SIZE_MAX;
		// The same count when the thunk has its word entry as well.
		size_t WordArgs = SIZE_MAX;

		// For a script function: how many of the leading parameters (at most
		// NativeThunk::MaxWordArgs) are bytes, ints or floats, their value types
		// one a byte (see ReadWordArguments), and the first parameter from which
		// on every one is of a kind a fresh local holds the default of.
		size_t ScriptWordArgs = 0;
		uint32_t ScriptWordTypes = 0;
		size_t ZeroParmsFrom = 0;
	};

	[[gnu::always_inline]] inline bool Holds(const CallPlan& plan, UFunction* func)
	{
		return plan.Function == func && plan.Stamp == CurrentStamp() && plan.Properties == func->Properties.Data && plan.PropertyCount == func->Properties.Count &&
			plan.NativeIndex == func->NativeIndex;
	}

	void MakePlan(CallPlan& plan, UFunction* func)
	{
		// Made afresh in its place; the parameter list keeps its storage.
		std::vector<UProperty*> parms = std::move(plan.Parms);
		parms.clear();
		plan = CallPlan();
		plan.Parms = std::move(parms);
		plan.Function = func;
		plan.Stamp = CurrentStamp();
		plan.EventId = EventIdOf(func->Name);
		plan.Properties = func->Properties.Data;
		plan.PropertyCount = func->Properties.Count;
		plan.NativeIndex = func->NativeIndex;
		for (UProperty* property : func->Properties)
		{
			uint32_t flags = property->PropertyFlags;
			if ((flags & PropertyFlag::ReturnParm) && !plan.ReturnProperty)
			{
				plan.ReturnProperty = property;
				plan.ReturnSlot = plan.Parms.size();
				if (flags & PropertyFlag::Parm)
					plan.ReturnParm = property;
			}
			if (!(flags & PropertyFlag::Parm))
				continue;
			if (flags & PropertyFlag::OutParm)
			{
				plan.HasOut = true;
				if (!(flags & PropertyFlag::ReturnParm) && !(flags & PropertyFlag::OptionalParm))
					plan.RequiredOut = true;
			}
			plan.Parms.push_back(property);
		}
		if (!(func->FunctionFlags & FunctionFlag::Native))
		{
			for (UProperty* property : plan.Parms)
			{
				const int32_t kind = property->ValueKind;
				if (plan.ScriptWordArgs == NativeThunk::MaxWordArgs || (kind != ValueKind::Byte && kind != ValueKind::Int && kind != ValueKind::Float))
					break;
				plan.ScriptWordTypes |= uint32_t(kind) << (8 * plan.ScriptWordArgs);
				plan.ScriptWordArgs++;
			}
			plan.ZeroParmsFrom = plan.Parms.size();
			while (plan.ZeroParmsFrom > 0 && Frame::ZeroWhenConstructed(plan.Parms[plan.ZeroParmsFrom - 1]))
				plan.ZeroParmsFrom--;
			return;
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
		if (thunk && thunk->Fast && plan.ReturnParm && !plan.RequiredOut && plan.ReturnSlot + 1 == plan.Parms.size() && plan.Parms.size() == thunk->ValueCount &&
			int32_t(plan.ReturnParm->ValueKind) == thunk->FastResult)
			plan.FastArgs = plan.ReturnSlot;
		if (plan.FastArgs != SIZE_MAX && thunk->Words)
			plan.WordArgs = plan.FastArgs;
	}

	// The plans of the functions called last, by a hash of the function.
	CallPlan* RecentPlans[256];

	CallPlan*& RecentPlan(UFunction* func)
	{
		return RecentPlans[(reinterpret_cast<uintptr_t>(func) >> 6) & 255];
	}

	// PlanOf for a function whose plan is not among the recent ones: the one
	// place that holds its plan, made again when it no longer holds.
	[[gnu::noinline]] const CallPlan& FindPlan(UFunction* func)
	{
		static std::unordered_map<UFunction*, std::unique_ptr<CallPlan>> plans;
		// The functions of objects given back take their plans with them.
		static GCReclaimWatch reclaims;
		if (reclaims.ObjectsWereGivenBack())
		{
			std::fill(std::begin(RecentPlans), std::end(RecentPlans), nullptr);
			plans.clear();
		}
		std::unique_ptr<CallPlan>& plan = plans[func];
		if (!plan)
			plan = std::make_unique<CallPlan>();
		if (!Holds(*plan, func))
			MakePlan(*plan, func);
		RecentPlan(func) = plan.get();
		return *plan;
	}

	// The plan of a function.
	[[gnu::always_inline]] inline const CallPlan& PlanOf(UFunction* func)
	{
		CallPlan* recent = RecentPlan(func);
		if (recent && Holds(*recent, func))
			return *recent;
		return FindPlan(func);
	}

	// False when the function's name is a disabled event of the object.
	bool EventEnabled(UObject* object, UFunction* func, const CallPlan& plan)
	{
		if (plan.EventId >= 0)
			return object->IsEventEnabled(plan.EventId);
		return object->DisabledEvents.empty() || !object->IsEventDisabled(func->Name);
	}

	[[gnu::noinline]] bool NoObjectOrFunction(UFunction* func)
	{
		if (!func)
			RaiseScriptError("Call of a function that no package has loaded");
		LogOnce(CurrentStatement, "Accessed None when calling " + func->Name.ToString());
		return false;
	}

	// A call of no function raises; a call on no object is logged and does
	// not happen.
	inline bool HasObject(UFunction* func, UObject* object)
	{
		return (func && object) || NoObjectOrFunction(func);
	}

	// Pushes None values until the stack holds count values from slot base,
	// made in place.
	void PushNonesUpTo(int base, uint64_t count)
	{
		if (uint64_t(ValueCount - base) >= count)
			return;
		if (count > uint64_t(StackSize - base))
			StackFull("value");
		ExpressionValue* slots = ValueSlots();
		int top = ValueCount;
		const int end = base + int(count);
		for (; top < end; top++)
			new (&slots[top]) ExpressionValue();
		ValueCount = top;
	}

	// The frames of natives of plain values, one per depth of the call stack,
	// made on first use and kept: such a frame holds nothing but its object
	// and function (no locals, no iterators, nothing that changes while it
	// runs), so the frame of a depth is set again for each native that runs
	// there. A deeper native has a frame of its own.
	constexpr uint64_t PooledNativeFrames = 256;
	alignas(Frame) unsigned char NativeFrameStorage[PooledNativeFrames * sizeof(Frame)];
	// The frames made in that storage, by depth (null: not yet made).
	Frame* NativeFramePool[PooledNativeFrames] = {};

	// Keeps a native's frame on FrameStack for its lifetime, popping it on
	// every way out.
	class NativeFrameEntry
	{
	public:
		[[gnu::always_inline]] NativeFrameEntry(UObject* object, UFunction* func)
		{
			const uint64_t depth = FrameStack.Count;
			Frame* frame = depth < PooledNativeFrames ? NativeFramePool[depth] : nullptr;
			if (frame && depth < FrameStack.Capacity) [[likely]]
			{
				frame->Object = object;
				frame->Func = func;
				FrameStack.Data[depth] = frame;
				FrameStack.Count = depth + 1;
				return;
			}
			PushOther(object, func);
		}
		[[gnu::always_inline]] ~NativeFrameEntry()
		{
			FrameStack.Count--;
			if (own) [[unlikely]]
				delete own;
		}
		NativeFrameEntry(const NativeFrameEntry&) = delete;
		NativeFrameEntry& operator=(const NativeFrameEntry&) = delete;

	private:
		[[gnu::noinline]] void PushOther(UObject* object, UFunction* func)
		{
			const uint64_t depth = FrameStack.Count;
			Frame* frame;
			if (depth < PooledNativeFrames)
			{
				if (!NativeFramePool[depth])
					NativeFramePool[depth] = new (NativeFrameStorage + depth * sizeof(Frame)) Frame(Frame::NativeFrame{}, nullptr, nullptr);
				frame = NativeFramePool[depth];
				frame->Object = object;
				frame->Func = func;
			}
			else
			{
				own = new Frame(Frame::NativeFrame{}, object, func);
				frame = own;
			}
			try
			{
				FrameStack.Add(frame);
			}
			catch (...)
			{
				delete own;
				throw;
			}
		}

		Frame* own = nullptr;
	};

	// A native that raised: its error is logged and the script goes on.
	void ReportNativeError(const std::string& text)
	{
		LogMessage("Script error: " + text);
		BreakState = 0;
	}

	// The same for a native on the value stack, whose result is then None.
	void NativeFailed(int base, const std::string& text)
	{
		ReportNativeError(text);
		LeaveResult(base, ExpressionValue());
	}

	// The native's fast entry on its argCount arguments at slot base of the
	// value stack (see CallPlan::FastArgs); its result is left at base.
	void CallFastEntry(const NativeThunk* thunk, UObject* object, int base, size_t argCount)
	{
		// The result's slot, when there is no argument to take its place.
		if (argCount == 0)
			PushNone();
		ExpressionValue* values = ValueSlots() + base;
		thunk->Fast(thunk->Function, object, values, values[0]);
		DropValues(ValueCount - base - 1);
	}

	// The call of a native through its fast entry, on its native frame.
	void RunFast(const NativeThunk* thunk, UFunction* func, UObject* object, int base, size_t argCount)
	{
		NativeFrameEntry entry(object, func);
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

	// The same on arguments that stay where they are, the result returned.
	ExpressionValue RunFastOn(const NativeThunk* thunk, UFunction* func, UObject* object, const ExpressionValue* args)
	{
		NativeFrameEntry entry(object, func);
		std::string error;
		try
		{
			ExpressionValue result;
			thunk->Fast(thunk->Function, object, args, result);
			return result;
		}
		catch (const std::exception& e)
		{
			error = e.what();
		}
		catch (...)
		{
			error = "Unknown error";
		}
		ReportNativeError(error);
		return ExpressionValue();
	}

	// CallWordsAtOnce with the result's word given back: the result's value
	// type; -1 when the native failed (its error logged, its result None); 0
	// when the call cannot be made so, with nothing done but the arguments
	// that ReadWordArguments took up.
	[[gnu::always_inline]] inline int32_t CallWords(Registers& r, Expression* node, uint16_t& refusedAt, UFunction* func, UObject* object, Expression* const* args,
		uint64_t count, uint32_t& result)
	{
		// (the caller saw no note that the call cannot be made so; one made
		// here holds while the tables stay as they were, and a wrong match of
		// the stamp's low bits only sends a call the long way)
		// As CallWithStackArguments runs a native of plain values through its
		// fast entry, with room on the stack for what that pushes.
		if (!func || !object || !(func->FunctionFlags & FunctionFlag::Native) || !func->NativeArgs || !object->DisabledEvents.empty() ||
			ValueCount >= StackSize - int(std::max<uint64_t>(count, 1) - 1))
			return 0;
		const CallPlan& plan = PlanOf(func);
		if (plan.WordArgs != count || plan.EventId >= 0)
		{
			refusedAt = WordsStamp();
			return 0;
		}
		const NativeThunk* thunk = plan.Thunk;
		uint32_t words[NativeThunk::MaxWordArgs];
		const WordArguments read = ReadWordArguments(r, args, count, thunk->WordArgTypes, words);
		if (read != WordArguments::Read)
		{
			if (read == WordArguments::Refused)
				refusedAt = WordsStamp();
			return 0;
		}
		CurrentStatement = node;

		NativeFrameEntry entry(object, func);
		try
		{
			result = thunk->Words(thunk->Function, object, words);
			return thunk->FastResult;
		}
		catch (const std::exception& e)
		{
			ReportNativeError(e.what());
		}
		catch (...)
		{
			ReportNativeError("Unknown error");
		}
		return -1;
	}

	// Runs a native on the value array at slot base of the evaluator's value
	// stack: argCount argument values, each parameter then set as the native
	// expects it, and None values up to the count the native reads. Afterwards
	// the native's result (None when it has none or failed) lies at slot base
	// and the values above it are dropped.
	void RunNative(const CallPlan& plan, UFunction* func, UObject* object, int base, size_t argCount)
	{
		Frame frame(Frame::NativeFrame{}, object, func);
		FrameStackEntry entry(&frame);

		try
		{
			if (!func->NativeArgs)
				RaiseScriptError("Native function " + func->Name.ToString() + " has no native value array");
			// Everything of the plan is read before the native runs: it may
			// run script that changes the tables, and the plan with them.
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
			while (size_t(ValueCount - base) < plan.Parms.size())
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
			for (size_t k = plan.Parms.size(); k < argCount; k++)
				values[k].Reset();

			if (!plan.Thunk && !plan.Body)
			{
				NameString declaringClass = func->NativeOwner ? func->NativeOwner->Name : NameString();
				RaiseScriptError("Unknown native function " + declaringClass.ToString() + "." + func->Name.ToString());
			}

			PushNonesUpTo(base, plan.ValueCount);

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
	// for it; the stack is left as it was. A native of plain values that has
	// its fast entry reads them where they are.
	ExpressionValue RunNativeOnCopies(const CallPlan& plan, UFunction* func, UObject* object, const ExpressionValue* args, size_t argCount)
	{
		if (plan.FastArgs == argCount && func->NativeArgs)
			return RunFastOn(plan.Thunk, func, object, args);
		const int base = ValueCount;
		try
		{
			for (size_t i = 0; i < argCount; i++)
				PushCopy(args[i]);
		}
		catch (const std::exception& e)
		{
			DropValues(ValueCount - base);
			ReportNativeError(e.what());
			return ExpressionValue();
		}
		RunNative(plan, func, object, base, argCount);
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

	// Runs a script function on the arguments; the run's value is its result:
	// the function's return value, its type's default when the function
	// returns nothing, or None.
	void CallScript(const CallPlan& plan, UFunction* func, UObject* object, ExpressionValue* args, size_t argCount, EvalResult& run)
	{
		// Script code reads and writes its locals as a block laid out by the
		// properties; a function whose locals are native values has none.
		if (func->NativeArgs)
			RaiseScriptError("Script function " + func->Name.ToString() + " has native values in place of script locals");

		// Read before the code runs (see CallPlan).
		UProperty* const returnProperty = plan.ReturnProperty;
		const bool singular = (func->FunctionFlags & FunctionFlag::Singular) != 0;
		if (singular && !SingularSet().insert(object).second)
		{
			run.Clear();
			if (returnProperty)
				run.Value = ExpressionValue::DefaultForProperty(returnProperty);
			return;
		}
		SingularScope singularScope(singular ? object : nullptr);

		// The frame's locals are checked against the function's properties
		// (each lies inside the block) as they are made.
		Frame frame(Frame::CallFrame{}, object, func);
		const size_t parmCount = plan.Parms.size();
		UProperty* const* parms = plan.Parms.data();
		for (size_t i = 0; i < parmCount; i++)
		{
			UProperty* property = parms[i];
			if (i < argCount)
				StoreParameter(frame.Locals, property, args[i]);
			else if (!Frame::ZeroWhenConstructed(property))
				ExpressionValue::PropertyRef(frame.Locals, property).Store(ExpressionValue::DefaultForProperty(property));
			// (a fresh local of those kinds holds its type's default already)
		}

		// The out parameters are written back after the run, so they are
		// copied before it.
		UProperty* outsOnStack[8];
		std::vector<UProperty*> outsOnHeap;
		UProperty** outs = outsOnStack;
		size_t outCount = 0;
		if (plan.HasOut)
		{
			if (parmCount > std::size(outsOnStack))
			{
				outsOnHeap.resize(parmCount);
				outs = outsOnHeap.data();
			}
			for (size_t i = 0; i < parmCount && i < argCount; i++)
				outs[outCount++] = Has(parms[i]->PropertyFlags, PropertyFlag::Parm | PropertyFlag::OutParm) ? parms[i] : nullptr;
		}

		frame.Run(run);
		run.Value.Detach();

		for (size_t i = 0; i < outCount; i++)
		{
			if (outs[i])
				args[i].Store(ExpressionValue::PropertyRef(frame.Locals, outs[i]));
		}
		if (returnProperty && run.Value.IsNone())
			run.Value = ExpressionValue::DefaultForProperty(returnProperty);
	}
}

ExpressionValue Frame::Call(UFunction* func, UObject* object, ExpressionValue* args, size_t argCount)
{
	if (!HasObject(func, object))
		return ExpressionValue();
	const CallPlan& plan = PlanOf(func);
	if (!EventEnabled(object, func, plan))
		return ExpressionValue();
	if (func->FunctionFlags & FunctionFlag::Native)
		return RunNativeOnCopies(plan, func, object, args, argCount);
	EvalResult run;
	CallScript(plan, func, object, args, argCount, run);
	return std::move(run.Value);
}

void Frame::CallWithStackArguments(UFunction* func, UObject* object, size_t argCount)
{
	const int base = ValueCount - int(argCount);
	if (!HasObject(func, object))
	{
		LeaveResult(base, ExpressionValue());
		return;
	}
	const CallPlan& plan = PlanOf(func);
	if (func->FunctionFlags & FunctionFlag::Native)
	{
		// A native of plain values whose name is no event, on an object with
		// no disabled events, goes ahead and runs through its fast entry.
		if (plan.FastArgs == argCount && plan.EventId < 0 && func->NativeArgs && object->DisabledEvents.empty())
			RunFast(plan.Thunk, func, object, base, argCount);
		else if (!EventEnabled(object, func, plan))
			LeaveResult(base, ExpressionValue());
		else
			RunNative(plan, func, object, base, argCount);
		return;
	}
	if (!EventEnabled(object, func, plan))
	{
		LeaveResult(base, ExpressionValue());
		return;
	}
	EvalResult run;
	CallScript(plan, func, object, ValueSlots() + base, argCount, run);
	LeaveResult(base, std::move(run.Value));
}

WordArguments Evaluator::ReadAnyWordArgument(Registers& r, Expression* node, uint32_t type, uint32_t& word)
{
	// Arguments are read in self's context, as the call's arguments are made.
	UObject* const context = r.Self;
	const uint8_t kind = node ? node->Kind : 255;
	WordArguments read = WordArguments::Read;
	switch (kind)
	{
	case LocalVariableExpression::KindNumber:
		read = ReadVariableWord(static_cast<LocalVariableExpression*>(node), r.Locals, r.LocalsSize, type, word);
		break;
	case InstanceVariableExpression::KindNumber:
		read = context ? ReadVariableWord(static_cast<InstanceVariableExpression*>(node), context->PropertyData.Data, context->PropertyData.Size, type, word) :
						 WordArguments::NotNow;
		break;
	case IntConstExpression::KindNumber:
		if (type != uint32_t(ExpressionValueType::Int))
			return WordArguments::Refused;
		word = uint32_t(static_cast<IntConstExpression*>(node)->Value);
		break;
	case IntZeroExpression::KindNumber:
	case IntOneExpression::KindNumber:
		if (type != uint32_t(ExpressionValueType::Int))
			return WordArguments::Refused;
		word = node->Kind == IntOneExpression::KindNumber ? 1 : 0;
		break;
	case FloatConstExpression::KindNumber:
		if (type != uint32_t(ExpressionValueType::Float))
			return WordArguments::Refused;
		std::memcpy(&word, &static_cast<FloatConstExpression*>(node)->Value, 4);
		break;
	case ByteConstExpression::KindNumber:
	case IntConstByteExpression::KindNumber:
		if (type != uint32_t(ExpressionValueType::Byte))
			return WordArguments::Refused;
		word = node->Kind == ByteConstExpression::KindNumber ? static_cast<ByteConstExpression*>(node)->Value : static_cast<IntConstByteExpression*>(node)->Value;
		break;
	case TrueExpression::KindNumber:
	case FalseExpression::KindNumber:
		if (type != uint32_t(ExpressionValueType::Bool))
			return WordArguments::Refused;
		word = node->Kind == TrueExpression::KindNumber ? 1 : 0;
		break;
	default:
		return WordArguments::Refused;
	}
	return read;
}

bool Evaluator::CallWordsAtOnce(Registers& r, Expression* node, uint16_t& refusedAt, UFunction* func, UObject* object, Expression* const* args, uint64_t count)
{
	uint32_t word = 0;
	const int32_t type = CallWords(r, node, refusedAt, func, object, args, count, word);
	if (type == 0)
		return false;
	PushWordValue(type, word);
	return true;
}

int32_t Evaluator::NativeWordAtOnce(Registers& r, Expression* node, uint32_t& word)
{
	auto* expr = static_cast<NativeFunctionExpression*>(node);
	const Array<UFunction*>& table = NativeFunctions::FunctionTable();
	const uint64_t count = expr->Args.Count;
	if (expr->NativeIndex == BooleanAndIndex || expr->NativeIndex == BooleanOrIndex ||
		count > NativeThunk::MaxWordArgs || uint64_t(uint32_t(expr->NativeIndex)) >= table.Count)
		return 0;
	CurrentStatement = node;
	return CallWords(r, node, expr->WordsRefusedAt, table.Data[uint32_t(expr->NativeIndex)], r.Context, expr->Args.Data, count, word);
}

namespace
{
	// CallScriptWordsAtOnce with the run's value left in run (its return value
	// detached, or its type's default): true when the function ran.
	[[gnu::always_inline]] inline bool CallScriptWords(Registers& r, Expression* node, uint16_t& refusedAt, UFunction* func, UObject* object, Expression* const* args,
		uint64_t count, EvalResult& run)
	{
		// (as for CallWords, the caller saw no note that the call cannot be made
		// so, and one is made here)
		// As CallWithStackArguments runs a script function whose arguments are
		// all bytes, ints and floats, and whose other parameters a fresh local
		// holds the defaults of.
		if (!func || !object || ValueCount >= StackSize)
			return false;
		constexpr uint32_t refusedFlags = FunctionFlag::Native | FunctionFlag::Singular;
		if ((func->FunctionFlags & refusedFlags) || func->NativeArgs)
		{
			refusedAt = WordsStamp();
			return false;
		}
		const CallPlan& plan = PlanOf(func);
		if (count > plan.ScriptWordArgs || count < plan.ZeroParmsFrom || plan.HasOut)
		{
			refusedAt = WordsStamp();
			return false;
		}
		if (!EventEnabled(object, func, plan))
			return false;
		uint32_t words[NativeThunk::MaxWordArgs];
		const WordArguments read = ReadWordArguments(r, args, count, plan.ScriptWordTypes, words);
		if (read != WordArguments::Read)
		{
			if (read == WordArguments::Refused)
				refusedAt = WordsStamp();
			return false;
		}
		CurrentStatement = node;

		// Read before the code runs (see CallPlan); nothing runs before the
		// parameters are set.
		UProperty* const returnProperty = plan.ReturnProperty;
		UProperty* const* parms = plan.Parms.data();
		{
			Frame frame(Frame::CallFrame{}, object, func);
			uint8_t* locals = static_cast<uint8_t*>(frame.Locals);
			for (uint64_t i = 0; i < count; i++)
			{
				uint8_t* data = locals + parms[i]->DataOffset;
				if (parms[i]->ValueKind == ValueKind::Byte)
					*data = uint8_t(words[i]);
				else
					std::memcpy(data, &words[i], 4);
			}
			frame.RunCall(run);
			run.Value.Detach();
		}
		if (returnProperty && run.Value.IsNone())
			run.Value = ExpressionValue::DefaultForProperty(returnProperty);
		return true;
	}
}

bool Evaluator::CallScriptWordsAtOnce(Registers& r, Expression* node, uint16_t& refusedAt, UFunction* func, UObject* object, Expression* const* args, uint64_t count)
{
	EvalResult run;
	if (!CallScriptWords(r, node, refusedAt, func, object, args, count, run))
		return false;
	PushValue(std::move(run.Value));
	return true;
}

int32_t Evaluator::FinalWordAtOnce(Registers& r, Expression* node, uint32_t& word)
{
	auto* expr = static_cast<FinalFunctionExpression*>(node);
	UFunction* called = expr->CalledFunction;
	Expression* const* args = expr->Args.Data;
	const uint64_t count = expr->Args.Count;
	CurrentStatement = node;
	if (called->FunctionFlags & FunctionFlag::Native)
		return CallWords(r, node, expr->WordsRefusedAt, called, r.Context, args, count, word);
	EvalResult run;
	if (!CallScriptWords(r, node, expr->WordsRefusedAt, called, r.Context, args, count, run))
		return 0;
	// (the run's value is owned: a reference was detached)
	const ExpressionValueType type = run.Value.GetType();
	if (type == ExpressionValueType::Int || type == ExpressionValueType::Float)
	{
		std::memcpy(&word, run.Value.GetValuePtr(), 4);
		return int32_t(type);
	}
	if (type == ExpressionValueType::Byte)
	{
		word = run.Value.ToByte();
		return int32_t(type);
	}
	PushValue(std::move(run.Value));
	return ResultPushed;
}

ExpressionValue Frame::CallNative(UFunction* func, UObject* object, ExpressionValue* args, size_t argCount)
{
	if (!func)
		RaiseScriptError("Call of a function that no package has loaded");
	return RunNativeOnCopies(PlanOf(func), func, object, args, argCount);
}
