// The evaluator's handlers that make values: variables, constants, contexts,
// struct members, array elements, assignment, object creation, casts and the
// conversions.

#include "vm/evaluatorstate.h"

#include "core/errors.h"
#include "core/logger.h"
#include "package/objectproperties.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "vm/scriptconversions.h"
#include "vm/scripterrors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Evaluator;

namespace
{
	// The bytes all elements of a property cover from its offset.
	uint64_t ValueExtent(UProperty* property)
	{
		// A dimension of 0 is treated as a single element. Without this branch, the subtraction
		// below would turn 0 into an enormous count.
		if (property->ArrayDimension <= 1)
			return property->Size();
		// The last element adds its own size, not a whole stride, so padding after it is not
		// demanded of the block. Four elements of size 4 with stride 8 cover 3 * 8 + 4 = 28 bytes,
		// not 32. The count is widened first so that the product is formed in 64 bits.
		return uint64_t(property->ArrayDimension - 1) * property->GetElementStride() + property->Size();
	}

	// A reference to a property in a block of the size; the property comes
	// from script code, so it must lie inside the block.
	ExpressionValue CheckedRef(void* data, uint64_t size, UProperty* property)
	{
		// Missing data or a missing property is no error here: the result is the empty value,
		// None. Only a property that does not fit its block throws.
		if (!data || !property)
			return ExpressionValue();
		uint64_t extent = ValueExtent(property);
		// The offset is tested first so that the subtraction cannot wrap. Adding offset and extent
		// instead could overflow and let a bad property pass. In a block of 16 bytes, offset 12
		// leaves 4: an extent of 4 is accepted and an extent of 8 throws. An offset equal to the
		// size is refused as well.
		if (property->DataOffset >= size || extent > size - property->DataOffset)
			ThrowError("Property offset out of bounds!");
		return ExpressionValue::PropertyRef(data, property);
	}

	// A block without data gives None through the null test in CheckedRef.
	ExpressionValue BlockRef(const PropertyDataBlock& block, UProperty* property)
	{
		return CheckedRef(block.Data, block.Size, property);
	}

	// The last step of a handler with operands. The operands must already be popped, so that the
	// result takes their place on the value stack and the parent node finds exactly one value for
	// this node.
	void Done(ExpressionValue&& value)
	{
		PushValue(std::move(value));
		PopNode();
	}

	// Keeps in the node the extent and value type of the property it now
	// names; returns the extent. An extent too large to keep is found again
	// next time.
	template<typename T>
	uint64_t LayOut(T* node, UProperty* property)
	{
		uint64_t extent = ValueExtent(property);
		// PushCheckedRef and the two variable stores read the type back from the node, which
		// spares them asking the property at each use. It holds only for the property laid out
		// here, so a node whose Property changes must be laid out again.
		node->PropertyValueType = int32_t(ExpressionValue::TypeOfProperty(property));
		// The kept field has 16 bits, so the extent is capped before it is narrowed. A plain cast
		// would wrap, for example 65540 to 4, and make a large array look tiny to a bounds check.
		node->PropertyExtent = uint16_t(std::min(extent, MaxKeptExtent));
		// A capped extent is smaller than the real one and must not be trusted later, so the node
		// is then left marked as not laid out. The return value is the uncapped extent, which is
		// the one to check against for this use.
		node->LaidOutProperty = extent <= MaxKeptExtent ? property : nullptr;
		return extent;
	}

	// Kept out of line so that each forced inlining of PushCheckedRef carries just a call for its
	// rare branch.
	[[gnu::noinline]] void PushNoneValue()
	{
		PushNone();
	}

	// Pushes CheckedRef with the property's extent and value type kept in the
	// node.
	template<typename T>
	[[gnu::always_inline]] inline void PushCheckedRef(T* node, void* data, uint64_t size)
	{
		// PropertyValueType, read further down, is filled in by LayOut. The address check
		// therefore comes first; reading the type before it could pick up one that is unset or
		// belongs to another property.
		void* address = CheckedAddress(node, data, size);
		if (!address) [[unlikely]]
		{
			// None is pushed in place of the reference, so the value stack grows by one on this
			// path too and the parent node's pops stay matched.
			PushNoneValue();
			return;
		}
		UProperty* property = node->Property;
		PushReference(address, property, ExpressionValueType(node->PropertyValueType), property->BitMask);
	}

	// The leaves: variables and constants, pushed at once.
	void LocalVariable(Registers& r, Expression* node)
	{
		PushCheckedRef(static_cast<LocalVariableExpression*>(node), r.Locals, r.LocalsSize);
	}

	// The block is that of r.Context, not of r.Self. This is what lets ContextHandler redirect a
	// member to another object simply by swapping r.Context. With no context the variable reads as
	// None.
	void InstanceVariable(Registers& r, Expression* node)
	{
		if (r.Context)
			PushCheckedRef(static_cast<InstanceVariableExpression*>(node), r.Context->PropertyData.Data, r.Context->PropertyData.Size);
		else
			PushNone();
	}

	// When the context is itself a class, the defaults are read from that class's own block; for
	// any other object they come from the block of its class. With no context there is no class
	// either, and the result is None.
	ExpressionValue DefaultVariable(Registers& r, Expression* node)
	{
		UProperty* property = static_cast<DefaultVariableExpression*>(node)->Property;
		UClass* cls = UObject::TryCast<UClass>(r.Context);
		if (!cls && r.Context)
			cls = r.Context->Class;
		return cls ? BlockRef(cls->PropertyData, property) : ExpressionValue();
	}

	// Not a leaf, since it has a child node. Step 0 queues the child; when the child is done the
	// handler is entered again and only removes its own entry, leaving the child's value on the
	// value stack as the value of this node.
	void BoolVariable(Registers&, Expression* node, int32_t step)
	{
		if (step == 0)
			PushNode(static_cast<BoolVariableExpression*>(node)->Value);
		else
			PopNode();
	}

	// r.Self is not changed by ContextHandler, so inside a context expression this still gives the
	// executing object, while instance variables follow r.Context.
	ExpressionValue Self(Registers& r, Expression*) { return ExpressionValue::FromObject(r.Self); }
	// An object value holding null, made with FromObject like other object values, rather than the
	// empty value ExpressionValue() that stands for None elsewhere here.
	ExpressionValue NoObject(Registers&, Expression*) { return ExpressionValue::FromObject(nullptr); }
	ExpressionValue ObjectConst(Registers&, Expression* node) { return ExpressionValue::FromObject(static_cast<ObjectConstExpression*>(node)->Value); }
	ExpressionValue IntConst(Registers&, Expression* node) { return ExpressionValue::FromInt(static_cast<IntConstExpression*>(node)->Value); }
	ExpressionValue IntZero(Registers&, Expression*) { return ExpressionValue::FromInt(0); }
	ExpressionValue IntOne(Registers&, Expression*) { return ExpressionValue::FromInt(1); }
	// The result is a byte value although the node is named for an int. A consumer that needs an
	// int gets it through ToInt or a conversion.
	ExpressionValue IntConstByte(Registers&, Expression* node) { return ExpressionValue::FromByte(static_cast<IntConstByteExpression*>(node)->Value); }
	ExpressionValue ByteConst(Registers&, Expression* node) { return ExpressionValue::FromByte(static_cast<ByteConstExpression*>(node)->Value); }
	ExpressionValue FloatConst(Registers&, Expression* node) { return ExpressionValue::FromFloat(static_cast<FloatConstExpression*>(node)->Value); }
	ExpressionValue True(Registers&, Expression*) { return ExpressionValue::FromBool(true); }
	ExpressionValue False(Registers&, Expression*) { return ExpressionValue::FromBool(false); }
	// The text is copied into a new string each time, so the constant in the node stays untouched
	// by whatever happens to the value.
	ExpressionValue StringConst(Registers&, Expression* node) { return ExpressionValue::FromString(std::string(static_cast<StringConstExpression*>(node)->Value)); }
	ExpressionValue UnicodeStringConst(Registers&, Expression* node) { return ExpressionValue::FromString(UnicodeToScriptString(static_cast<UnicodeStringConstExpression*>(node)->Value)); }
	ExpressionValue NameConst(Registers&, Expression* node) { return ExpressionValue::FromName(static_cast<NameConstExpression*>(node)->Value); }
	ExpressionValue RotationConst(Registers&, Expression* node) { return ExpressionValue::FromRotator(static_cast<RotationConstExpression*>(node)->Value); }
	ExpressionValue VectorConst(Registers&, Expression* node) { return ExpressionValue::FromVector(static_cast<VectorConstExpression*>(node)->Value); }

	// A leaf pushing the value the function makes.
	template<ExpressionValue (*Make)(Registers&, Expression*)>
	void PushMade(Registers& r, Expression* node)
	{
		// Gives a function that returns a value the signature of a LeafPusher. The variables above
		// do without it because they push their reference directly.
		PushValue(Make(r, node));
	}

	// The handler of a leaf: its value, and the entry is done.
	template<LeafPusher Push>
	void Leaf(Registers& r, Expression* node, int32_t)
	{
		// The step is ignored: a leaf queues no children, so its first visit is also its last.
		Push(r, node);
		PopNode();
	}

	// Runs a leaf that has no entry on the node stack, so there is nothing to pop. It sets
	// CurrentStatement itself and leaves it on the leaf, which is why the assignments below set it
	// back to their own node before they store.
	template<LeafPusher Push>
	bool LeafAtOnce(Registers& r, Expression* node)
	{
		CurrentStatement = node;
		Push(r, node);
		return true;
	}

	// Enters a leaf kind in the tables.
	template<LeafPusher Push>
	void AddLeaf(Handler* table, uint8_t kind)
	{
		// The three tables must agree on a kind. LetAtOnce takes a non-null LeafPushers entry as
		// proof that the target can be pushed without a node entry, so a kind with children must
		// not be entered through here.
		table[kind] = Leaf<Push>;
		LeafPushers[kind] = Push;
		AtOnce[kind] = LeafAtOnce<Push>;
	}

	// Object and class contexts: the member is evaluated with the object as the
	// context; a None object (or, for a class context, no class) ends the
	// member with None and an AccessedNone report.
	template<typename T, bool ClassOnly>
	void ContextHandler(Registers& r, Expression* node, int32_t step)
	{
		auto* expr = static_cast<T*>(node);
		// Three visits: step 0 queues the object, step 1 takes it and queues the member, and step
		// 2 restores the context after the member is done.
		if (step == 0)
		{
			PushNode(expr->ObjectExpr);
			return;
		}
		if (step == 1)
		{
			UObject* object = PopValue().ToObject();
			// For a class context, an object that is not a class becomes null here and is then
			// handled just like None.
			if (ClassOnly)
				object = UObject::TryCast<UClass>(object);
			if (!object)
			{
				// The member is not evaluated at all, so calls and assignments inside it do not
				// happen. Nothing is thrown: the result kind records the event, and None is pushed
				// so that the parent still finds its value.
				r.Result->Kind = EvalResultKind::AccessedNone;
				Done(ExpressionValue());
				return;
			}
			// The old context must be saved before it is overwritten. Nested contexts stack up, so
			// each one restores what its own surroundings had.
			PushContext(r.Context);
			r.Context = object;
			PushNode(expr->MemberExpr);
			return;
		}
		// The member's value is already on the value stack and serves as the value of this node;
		// only the context has to be put back.
		r.Context = PopContext();
		PopNode();
	}

	void StructMember(Registers&, Expression* node, int32_t step)
	{
		auto* expr = static_cast<StructMemberExpression*>(node);
		if (step == 0)
		{
			// Checked before the struct expression is queued, so a node without a field fails
			// before any of its operands run.
			if (!expr->Property)
				RaiseScriptError("Null field encountered in struct member expression");
			PushNode(expr->Value);
			return;
		}
		ExpressionValue structValue = PopValue();
		UStruct* structType = structValue.GetStruct();
		// A value that is no struct gets size 0. If it has data, every offset then fails the
		// bounds check in CheckedRef and throws; if it has no data pointer, the member is None.
		uint64_t size = structType ? structType->StructSize : 0;
		ExpressionValue member = CheckedRef(structValue.GetValuePtr(), size, expr->Property);
		// A struct that is not a reference, such as a call's result, lives in the local
		// structValue, and the member points into it. Detach must come before that local is
		// destroyed, or the pushed value would refer to dead storage. For a reference the member
		// stays a reference, so it can still be assigned to.
		if (!structValue.IsReference())
			member.Detach();
		Done(std::move(member));
	}

	void ArrayElement(Registers&, Expression* node, int32_t step)
	{
		auto* expr = static_cast<ArrayElementExpression*>(node);
		if (step == 0)
		{
			// Nodes run last in, first out: the base is evaluated before the index. The index
			// value therefore ends up on top and is popped first in the next step. Swapping these
			// two pushes would swap the operands.
			PushNode(expr->Index);
			PushNode(expr->Base);
			return;
		}
		int32_t index = PopValue().ToInt();
		ExpressionValue array = PopValue();
		// The element is handed on as a place inside the array, so the array has to be a variable;
		// a temporary one would be gone when this handler returns.
		if (!array.IsReference())
			RaiseScriptError("Array is not a variable in ArrayElementExpression");
		Done(array.StaticArrayElement(index));
	}

	void DynArrayElement(Registers&, Expression* node, int32_t step)
	{
		auto* expr = static_cast<DynArrayElementExpression*>(node);
		if (step == 0)
		{
			// Same order as in ArrayElement: the base runs first and the index value lies on top.
			PushNode(expr->Index);
			PushNode(expr->Base);
			return;
		}
		int32_t index = PopValue().ToInt();
		ExpressionValue array = PopValue();
		if (!array.IsReference())
			RaiseScriptError("Array is not a variable in DynArrayElementExpression");
		// A negative index is logged and yields None, and the script goes on. As the target of an
		// assignment that None makes StoreIntoTarget skip the store.
		if (index < 0)
		{
			LogMessage("Negative index used");
			Done(ExpressionValue());
			return;
		}
		Done(array.DynArrayElement(index));
	}

	void DynArrayToInt(Registers&, Expression* node, int32_t step)
	{
		if (step == 0)
		{
			PushNode(static_cast<DynArrayToIntExpression*>(node)->Value);
			return;
		}
		// The node's value is the element count, narrowed to a script int.
		ScriptArray array = PopValue().ToArray();
		Done(ExpressionValue::FromInt(int32_t(array.Count)));
	}

	// In place on the stack: the value below, the target on top. The target
	// takes the value, and the value's slot becomes the target (the node's
	// value), or stays the value when there is no target; the top is dropped.
	void StoreIntoTarget()
	{
		ExpressionValue& target = TopValue();
		// The values lie side by side on the stack, so the assigned value is the slot just below
		// the top. This relies on the value having been pushed before the target.
		ExpressionValue& value = (&target)[-1];
		if (!target.IsNone())
		{
			// The store has to come before the move, because the move overwrites the slot that
			// holds the assigned value. The stack goes from value, target to just target; with a
			// None target it goes to just value. Either way one value is left.
			target.Store(value);
			value = std::move(target);
		}
		DropValues(1);
	}

	template<typename T>
	void Let(Registers& r, Expression* node, int32_t step)
	{
		auto* expr = static_cast<T*>(node);
		if (step == 0)
		{
			// The value first, then the target, each at once when it can be.
			if (!TryEvaluateAtOnce(r, expr->Value))
			{
				// The target is pushed first so that the value, on top of the node stack, runs
				// first.
				PushNode(expr->Target);
				PushNode(expr->Value);
				return;
			}
			// The value is already on the stack at this point, so only the target may be queued.
			// Queuing the value again would evaluate it twice, along with any side effects.
			if (!TryPushLeaf(r, expr->Target))
			{
				PushNode(expr->Target);
				return;
			}
			// Evaluating the operands at once can leave CurrentStatement on one of them, so it is
			// set back to the assignment before the store.
			CurrentStatement = node;
		}
		StoreIntoTarget();
		PopNode();
	}

	// An assignment whose target is a leaf and whose value can be made at
	// once, made at once; false, with nothing done, for any other.
	template<typename T>
	bool LetAtOnce(Registers& r, Expression* node)
	{
		auto* expr = static_cast<T*>(node);
		// The target is judged before the value is evaluated. Once the value had been made,
		// returning false would leave it on the stack, and the caller would evaluate the
		// expression a second time.
		if (!expr->Target || !LeafPushers[expr->Target->Kind])
			return false;
		CurrentStatement = node;
		if (!TryEvaluateAtOnce(r, expr->Value))
			return false;
		// The result can be ignored: the LeafPushers test above has already established that the
		// target is a leaf.
		TryPushLeaf(r, expr->Target);
		CurrentStatement = node;
		StoreIntoTarget();
		return true;
	}

	// Stores the value into the variable a local or instance variable node
	// names in the block, unless it names None. The node is CurrentStatement
	// while its variable is found, the assignment while the value is stored.
	template<typename V>
	[[gnu::always_inline]] inline void StoreIntoVariable(V* variable, void* data, uint64_t size, Expression* node, const ExpressionValue& value)
	{
		CurrentStatement = variable;
		void* address = CheckedAddress(variable, data, size);
		CurrentStatement = node;
		// A null address means the variable names None, so the store is skipped without an error
		// and the value stays as it was.
		if (!address)
			return;
		// A number into a variable of its own type is a copy of its bytes.
		const ExpressionValueType type = ExpressionValueType(variable->PropertyValueType);
		// Both types must match exactly. A byte assigned to an int variable needs converting, and
		// a bool may be one bit among others selected by BitMask, so these and all other types go
		// through Store.
		if (type == value.GetType() && (type == ExpressionValueType::Int || type == ExpressionValueType::Float))
		{
			std::memcpy(address, value.GetValuePtr(), 4);
			return;
		}
		UProperty* property = variable->Property;
		// This reference is a C++ local and not an entry on the value stack, so the stack is the
		// same before and after the store.
		ExpressionValue reference(ExpressionValue::ReferenceTo{}, address, property, type, property->BitMask);
		reference.Store(value);
	}

	// StoreIntoVariable for a word call's result (see WordValue), a number
	// into a variable of its own type copied without the value made.
	template<typename V>
	[[gnu::always_inline]] inline void StoreWordIntoVariable(V* variable, void* data, uint64_t size, Expression* node, int32_t type, uint32_t word)
	{
		CurrentStatement = variable;
		void* address = CheckedAddress(variable, data, size);
		CurrentStatement = node;
		if (!address)
			return;
		const int32_t variableType = variable->PropertyValueType;
		// As in StoreIntoVariable, only equal int or float types are copied as raw bytes. The type
		// is the one TryWordAtOnce returned for the word.
		if (variableType == type && (type == int32_t(ExpressionValueType::Int) || type == int32_t(ExpressionValueType::Float)))
		{
			std::memcpy(address, &word, 4);
			return;
		}
		UProperty* property = variable->Property;
		ExpressionValue reference(ExpressionValue::ReferenceTo{}, address, property, ExpressionValueType(variableType), property->BitMask);
		// Only this slower path builds a value from the word, for a result whose type differs from
		// the variable's or is neither int nor float.
		reference.Store(WordValue(type, word));
	}

	// Stores a word call's result into a local or instance variable target.
	[[gnu::always_inline]] inline void StoreWordIntoTargetVariable(Registers& r, Expression* node, Expression* target, int32_t type, uint32_t word)
	{
		// The target must be a local or an instance variable: any kind other than local is cast to
		// an instance variable unchecked. LetStatementAtOnce tests this before it calls. Without a
		// context the result is dropped, but CurrentStatement still returns to the assignment, as
		// it does on the other paths.
		if (target->Kind == LocalVariableExpression::KindNumber)
			StoreWordIntoVariable(static_cast<LocalVariableExpression*>(target), r.Locals, r.LocalsSize, node, type, word);
		else if (r.Context)
			StoreWordIntoVariable(static_cast<InstanceVariableExpression*>(target), r.Context->PropertyData.Data, r.Context->PropertyData.Size, node, type, word);
		else
			CurrentStatement = node;
	}

	// Stores the value into a local or instance variable target.
	[[gnu::always_inline]] inline void StoreIntoTargetVariable(Registers& r, Expression* node, Expression* target, const ExpressionValue& value)
	{
		// The same precondition on the target's kind holds here. The value is only read, so it
		// stays on the stack for the caller.
		if (target->Kind == LocalVariableExpression::KindNumber)
			StoreIntoVariable(static_cast<LocalVariableExpression*>(target), r.Locals, r.LocalsSize, node, value);
		else if (r.Context)
			StoreIntoVariable(static_cast<InstanceVariableExpression*>(target), r.Context->PropertyData.Data, r.Context->PropertyData.Size, node, value);
		else
			CurrentStatement = node;
	}

	// LetAtOnce for an assignment statement whose value nobody takes: a local
	// or instance variable as the target takes the value without a reference
	// to it on the stack, and the one value left, if any, is the assigned one
	// (a call that gives its result as a word leaves none: its result is
	// stored as it comes).
	template<typename T>
	bool LetStatementAtOnce(Registers& r, Expression* node)
	{
		auto* expr = static_cast<T*>(node);
		Expression* target = expr->Target;
		// Other targets, such as a default variable, need a real reference and go through
		// LetAtOnce, which in turn refuses those that are not leaves.
		if (!target || (target->Kind != LocalVariableExpression::KindNumber && target->Kind != InstanceVariableExpression::KindNumber))
			return LetAtOnce<T>(r, node);
		CurrentStatement = node;
		Expression* value = expr->Value;
		{
			uint32_t word = 0;
			// There are three outcomes. ResultPushed means the result is on the value stack, any
			// other nonzero number is the type of the result held in word, and 0 means the value
			// has not been evaluated, so the general attempt further down may still run it.
			const int32_t type = TryWordAtOnce(r, value, word);
			if (type == ResultPushed)
			{
				// The pushed result stays on the stack as the one value left behind. The word path
				// below leaves nothing there, so a caller must not assume a fixed number of
				// values.
				StoreIntoTargetVariable(r, node, target, TopValue());
				return true;
			}
			if (type != 0)
			{
				StoreWordIntoTargetVariable(r, node, target, type, word);
				return true;
			}
		}
		// Nothing has been stored yet when this returns false, so the assignment can still run
		// through the step handler.
		if (!TryEvaluateAtOnce(r, value))
			return false;
		StoreIntoTargetVariable(r, node, target, TopValue());
		return true;
	}

	void New(Registers&, Expression* node, int32_t step)
	{
		auto* expr = static_cast<NewExpression*>(node);
		if (step == 0)
		{
			// Pushed in reverse: the class is evaluated first, then the flags, the name and the
			// parent. The parent's value ends up on top, which is why the pops below start with
			// it.
			PushNode(expr->ParentExpr);
			PushNode(expr->NameExpr);
			PushNode(expr->FlagsExpr);
			PushNode(expr->ClassExpr);
			return;
		}
		ExpressionValue parent = PopValue();
		ExpressionValue name = PopValue();
		ExpressionValue flags = PopValue();
		ExpressionValue classValue = PopValue();

		UClass* cls = UObject::Cast<UClass>(classValue.ToObject());
		if (!cls || !cls->Package)
			ThrowError("Package.NewObject called with a null objclass!");
		// The new object is made by the package named Engine, reached through the class's own
		// package manager, and not by the package the class came from. That is why a class without
		// a package is refused above.
		Package* engine = cls->Package->GetPackageManager()->GetPackage(NameString("Engine"), NameString());
		// An operand that was left out arrives as None and gets a default: no flags, and an empty
		// name. Converting is done only when there is something to convert.
		int32_t objectFlags = flags.IsNone() ? 0 : flags.ToInt();
		NameString objectName = name.IsNone() ? NameString() : name.ToName();
		UObject* object = engine->NewObject(objectName, cls, ObjectFlags(objectFlags), true);
		// Outer is written after creation and only for a parent that was given; otherwise the
		// property keeps what NewObject left in it.
		if (!parent.IsNone())
			object->SetObjectPropertyByName(NameString("Outer"), parent.ToObject());
		Done(ExpressionValue::FromObject(object));
	}

	void DynamicCast(Registers&, Expression* node, int32_t step)
	{
		auto* expr = static_cast<DynamicCastExpression*>(node);
		if (step == 0)
		{
			PushNode(expr->Value);
			return;
		}
		UObject* object = PopValue().ToObject();
		// The class is matched by name through IsA. A failed cast is no error: it gives a null
		// object, which a script can test for. A node without a class to cast to also gives null.
		if (object && (!expr->CastClass || !object->IsA(expr->CastClass->Name)))
			object = nullptr;
		Done(ExpressionValue::FromObject(object));
	}

	void MetaCast(Registers&, Expression* node, int32_t step)
	{
		auto* expr = static_cast<MetaCastExpression*>(node);
		if (step == 0)
		{
			PushNode(expr->Value);
			return;
		}
		UObject* object = PopValue().ToObject();
		// Here the value is itself a class, compared by identity and not by name. The very class
		// asked for passes at once, and null stays null.
		if (object && object != expr->CastClass)
		{
			UClass* cls = UObject::TryCast<UClass>(object);
			// With B derived from A, casting B to A finds A on the chain and keeps B, while
			// casting A to B finds nothing and gives null. An object that is not a class gives
			// null too.
			bool derived = cls && expr->CastClass && AnyOnBaseChain(cls, [&](UStruct* s) { return s == expr->CastClass; });
			if (!derived)
				object = nullptr;
		}
		Done(ExpressionValue::FromObject(object));
	}

	template<bool Equal>
	void StructCmp(Registers&, Expression* node, int32_t step)
	{
		using T = std::conditional_t<Equal, StructCmpEqExpression, StructCmpNeExpression>;
		auto* expr = static_cast<T*>(node);
		if (step == 0)
		{
			// The right operand is evaluated first, since it is pushed last, and the left value is
			// then on top. The pops below depend on this order, and so does the order of any side
			// effects in the operands.
			PushNode(expr->Left);
			PushNode(expr->Right);
			return;
		}
		ExpressionValue left = PopValue();
		ExpressionValue right = PopValue();
		// Both node types share this one comparison, so the unequal form is exactly the negation
		// of the equal one.
		bool equal = left.Equals(right);
		Done(ExpressionValue::FromBool(Equal ? equal : !equal));
	}

	// A conversion node: its one operand, read and converted by the function.
	template<typename T, ExpressionValue (*Convert)(const ExpressionValue&)>
	void Conversion(Registers&, Expression* node, int32_t step)
	{
		// Step 0 queues the operand; the next visit replaces its value with the converted one. T
		// supplies only the node type whose Value is read, so it must be the type registered under
		// the same kind.
		if (step == 0)
		{
			PushNode(static_cast<T*>(node)->Value);
			return;
		}
		ExpressionValue value = PopValue();
		Done(Convert(value));
	}

	ExpressionValue ByteToInt(const ExpressionValue& v) { return ExpressionValue::FromInt(v.ToByte()); }
	ExpressionValue ByteToBool(const ExpressionValue& v) { return ExpressionValue::FromBool(v.ToByte() != 0); }
	ExpressionValue ByteToFloat(const ExpressionValue& v) { return ExpressionValue::FromFloat(float(v.ToByte())); }
	// Only the low 8 bits are kept, so values out of range wrap instead of being clamped: 300
	// gives 44 and -1 gives 255. The cast to unsigned makes the mask work on well-defined bits for
	// negative numbers.
	ExpressionValue IntToByte(const ExpressionValue& v) { return ExpressionValue::FromByte(uint8_t(uint32_t(v.ToInt()) & 0xFF)); }
	ExpressionValue IntToBool(const ExpressionValue& v) { return ExpressionValue::FromBool(v.ToInt() != 0); }
	// A float has 24 bits of precision, so large ints are rounded: 16777217 becomes 16777216.
	ExpressionValue IntToFloat(const ExpressionValue& v) { return ExpressionValue::FromFloat(float(v.ToInt())); }
	ExpressionValue BoolToByte(const ExpressionValue& v) { return ExpressionValue::FromByte(v.ToBool() ? 1 : 0); }
	ExpressionValue BoolToInt(const ExpressionValue& v) { return ExpressionValue::FromInt(v.ToBool() ? 1 : 0); }
	ExpressionValue BoolToFloat(const ExpressionValue& v) { return ExpressionValue::FromFloat(v.ToBool() ? 1.0f : 0.0f); }
	// Goes through ScriptFloatToInt and then wraps like IntToByte. Casting the float directly to a
	// byte would be undefined in C++ for values out of range.
	ExpressionValue FloatToByte(const ExpressionValue& v) { return ExpressionValue::FromByte(uint8_t(uint32_t(ScriptFloatToInt(v.ToFloat())) & 0xFF)); }
	ExpressionValue FloatToInt(const ExpressionValue& v) { return ExpressionValue::FromInt(ScriptFloatToInt(v.ToFloat())); }
	// The float is compared without going through an int, so 0.25 is true. Negative zero is false.
	ExpressionValue FloatToBool(const ExpressionValue& v) { return ExpressionValue::FromBool(v.ToFloat() != 0.0f); }
	ExpressionValue ObjectToBool(const ExpressionValue& v) { return ExpressionValue::FromBool(v.ToObject() != nullptr); }
	ExpressionValue NameToBool(const ExpressionValue& v) { return ExpressionValue::FromBool(!v.ToName().IsNone()); }
	ExpressionValue StringToByte(const ExpressionValue& v) { return ExpressionValue::FromByte(uint8_t(uint32_t(ScriptAtoi(v.ToString())) & 0xFF)); }
	ExpressionValue StringToInt(const ExpressionValue& v) { return ExpressionValue::FromInt(ScriptAtoi(v.ToString())); }
	// The text is read as a number and not as a word, which matches BoolToString: its "1" and "0"
	// come back as true and false.
	ExpressionValue StringToBool(const ExpressionValue& v) { return ExpressionValue::FromBool(ScriptAtoi(v.ToString()) != 0); }
	ExpressionValue StringToFloat(const ExpressionValue& v) { return ExpressionValue::FromFloat(float(ScriptAtof(v.ToString()))); }
	// The suffix in the name keeps this wrapper apart from the StringToVector helper it calls. The
	// other wrappers ending in Value follow the same pattern.
	ExpressionValue StringToVectorValue(const ExpressionValue& v) { return ExpressionValue::FromVector(StringToVector(v.ToString())); }
	ExpressionValue StringToRotatorValue(const ExpressionValue& v) { return ExpressionValue::FromRotator(StringToRotator(v.ToString())); }
	ExpressionValue VectorToBoolValue(const ExpressionValue& v) { return ExpressionValue::FromBool(VectorToBool(v.ToVector())); }
	ExpressionValue VectorToRotatorValue(const ExpressionValue& v) { return ExpressionValue::FromRotator(VectorToRotator(v.ToVector())); }
	ExpressionValue RotatorToBoolValue(const ExpressionValue& v) { return ExpressionValue::FromBool(RotatorToBool(v.ToRotator())); }
	ExpressionValue RotatorToVectorValue(const ExpressionValue& v) { return ExpressionValue::FromVector(RotatorToVector(v.ToRotator())); }
	// std::to_string promotes the byte to int, so 65 gives the text "65" and not a character.
	ExpressionValue ByteToString(const ExpressionValue& v) { return ExpressionValue::FromString(std::to_string(v.ToByte())); }
	ExpressionValue IntToString(const ExpressionValue& v) { return ExpressionValue::FromString(std::to_string(v.ToInt())); }
	ExpressionValue BoolToString(const ExpressionValue& v) { return ExpressionValue::FromString(v.ToBool() ? "1" : "0"); }
	ExpressionValue FloatToString(const ExpressionValue& v) { return ExpressionValue::FromString(FloatToScriptString(v.ToFloat())); }
	ExpressionValue ObjectToString(const ExpressionValue& v) { return ExpressionValue::FromString(ObjectToScriptString(v.ToObject())); }
	ExpressionValue NameToString(const ExpressionValue& v) { return ExpressionValue::FromString(std::string(v.ToName().ToString())); }
	ExpressionValue VectorToString(const ExpressionValue& v) { return ExpressionValue::FromString(VectorToScriptString(v.ToVector())); }
	ExpressionValue RotatorToString(const ExpressionValue& v) { return ExpressionValue::FromString(RotatorToScriptString(v.ToRotator())); }
	ExpressionValue StringToName(const ExpressionValue& v) { return ExpressionValue::FromName(NameString(v.ToString())); }
}

// Fills the given table and also writes the shared tables LeafPushers, AtOnce and
// AtOnceAsStatement. The given table needs room for every KindNumber used below.
void Evaluator::AddValueHandlers(Handler* table)
{
	AddLeaf<LocalVariable>(table, LocalVariableExpression::KindNumber);
	AddLeaf<InstanceVariable>(table, InstanceVariableExpression::KindNumber);
	AddLeaf<PushMade<DefaultVariable>>(table, DefaultVariableExpression::KindNumber);
	// Entered only as a step handler, because it has a child to evaluate. Its LeafPushers slot is
	// not set here.
	table[BoolVariableExpression::KindNumber] = BoolVariable;
	AddLeaf<PushMade<Self>>(table, SelfExpression::KindNumber);
	AddLeaf<PushMade<NoObject>>(table, NoObjectExpression::KindNumber);
	AddLeaf<PushMade<ObjectConst>>(table, ObjectConstExpression::KindNumber);
	AddLeaf<PushMade<IntConst>>(table, IntConstExpression::KindNumber);
	AddLeaf<PushMade<IntZero>>(table, IntZeroExpression::KindNumber);
	AddLeaf<PushMade<IntOne>>(table, IntOneExpression::KindNumber);
	AddLeaf<PushMade<IntConstByte>>(table, IntConstByteExpression::KindNumber);
	AddLeaf<PushMade<ByteConst>>(table, ByteConstExpression::KindNumber);
	AddLeaf<PushMade<FloatConst>>(table, FloatConstExpression::KindNumber);
	AddLeaf<PushMade<True>>(table, TrueExpression::KindNumber);
	AddLeaf<PushMade<False>>(table, FalseExpression::KindNumber);
	AddLeaf<PushMade<StringConst>>(table, StringConstExpression::KindNumber);
	AddLeaf<PushMade<UnicodeStringConst>>(table, UnicodeStringConstExpression::KindNumber);
	AddLeaf<PushMade<NameConst>>(table, NameConstExpression::KindNumber);
	AddLeaf<PushMade<RotationConst>>(table, RotationConstExpression::KindNumber);
	AddLeaf<PushMade<VectorConst>>(table, VectorConstExpression::KindNumber);
	table[ContextExpression::KindNumber] = ContextHandler<ContextExpression, false>;
	table[ClassContextExpression::KindNumber] = ContextHandler<ClassContextExpression, true>;
	table[StructMemberExpression::KindNumber] = StructMember;
	table[ArrayElementExpression::KindNumber] = ArrayElement;
	table[DynArrayElementExpression::KindNumber] = DynArrayElement;
	table[DynArrayToIntExpression::KindNumber] = DynArrayToInt;
	// Assignments are entered three ways: Let can queue operands and handles every case, while the
	// two at-once forms may return false and leave the work to it. The statement form may leave no
	// value, so it belongs only in the table for statements whose value nobody takes.
	table[LetExpression::KindNumber] = Let<LetExpression>;
	table[LetBoolExpression::KindNumber] = Let<LetBoolExpression>;
	AtOnce[LetExpression::KindNumber] = LetAtOnce<LetExpression>;
	AtOnce[LetBoolExpression::KindNumber] = LetAtOnce<LetBoolExpression>;
	AtOnceAsStatement[LetExpression::KindNumber] = LetStatementAtOnce<LetExpression>;
	AtOnceAsStatement[LetBoolExpression::KindNumber] = LetStatementAtOnce<LetBoolExpression>;
	table[NewExpression::KindNumber] = New;
	table[DynamicCastExpression::KindNumber] = DynamicCast;
	table[MetaCastExpression::KindNumber] = MetaCast;
	table[StructCmpEqExpression::KindNumber] = StructCmp<true>;
	table[StructCmpNeExpression::KindNumber] = StructCmp<false>;

	// In each conversion entry the kind and the template's node type must name the same
	// expression. Conversion casts the node without a check, so a mismatch would compile and read
	// Value through the wrong type.
	table[RotatorToVectorExpression::KindNumber] = Conversion<RotatorToVectorExpression, RotatorToVectorValue>;
	table[ByteToIntExpression::KindNumber] = Conversion<ByteToIntExpression, ByteToInt>;
	table[ByteToBoolExpression::KindNumber] = Conversion<ByteToBoolExpression, ByteToBool>;
	table[ByteToFloatExpression::KindNumber] = Conversion<ByteToFloatExpression, ByteToFloat>;
	table[IntToByteExpression::KindNumber] = Conversion<IntToByteExpression, IntToByte>;
	table[IntToBoolExpression::KindNumber] = Conversion<IntToBoolExpression, IntToBool>;
	table[IntToFloatExpression::KindNumber] = Conversion<IntToFloatExpression, IntToFloat>;
	table[BoolToByteExpression::KindNumber] = Conversion<BoolToByteExpression, BoolToByte>;
	table[BoolToIntExpression::KindNumber] = Conversion<BoolToIntExpression, BoolToInt>;
	table[BoolToFloatExpression::KindNumber] = Conversion<BoolToFloatExpression, BoolToFloat>;
	table[FloatToByteExpression::KindNumber] = Conversion<FloatToByteExpression, FloatToByte>;
	table[FloatToIntExpression::KindNumber] = Conversion<FloatToIntExpression, FloatToInt>;
	table[FloatToBoolExpression::KindNumber] = Conversion<FloatToBoolExpression, FloatToBool>;
	table[ObjectToBoolExpression::KindNumber] = Conversion<ObjectToBoolExpression, ObjectToBool>;
	table[NameToBoolExpression::KindNumber] = Conversion<NameToBoolExpression, NameToBool>;
	table[StringToByteExpression::KindNumber] = Conversion<StringToByteExpression, StringToByte>;
	table[StringToIntExpression::KindNumber] = Conversion<StringToIntExpression, StringToInt>;
	table[StringToBoolExpression::KindNumber] = Conversion<StringToBoolExpression, StringToBool>;
	table[StringToFloatExpression::KindNumber] = Conversion<StringToFloatExpression, StringToFloat>;
	table[StringToVectorExpression::KindNumber] = Conversion<StringToVectorExpression, StringToVectorValue>;
	table[StringToRotatorExpression::KindNumber] = Conversion<StringToRotatorExpression, StringToRotatorValue>;
	table[VectorToBoolExpression::KindNumber] = Conversion<VectorToBoolExpression, VectorToBoolValue>;
	table[VectorToRotatorExpression::KindNumber] = Conversion<VectorToRotatorExpression, VectorToRotatorValue>;
	table[RotatorToBoolExpression::KindNumber] = Conversion<RotatorToBoolExpression, RotatorToBoolValue>;
	table[ByteToStringExpression::KindNumber] = Conversion<ByteToStringExpression, ByteToString>;
	table[IntToStringExpression::KindNumber] = Conversion<IntToStringExpression, IntToString>;
	table[BoolToStringExpression::KindNumber] = Conversion<BoolToStringExpression, BoolToString>;
	table[FloatToStringExpression::KindNumber] = Conversion<FloatToStringExpression, FloatToString>;
	table[ObjectToStringExpression::KindNumber] = Conversion<ObjectToStringExpression, ObjectToString>;
	table[NameToStringExpression::KindNumber] = Conversion<NameToStringExpression, NameToString>;
	table[VectorToStringExpression::KindNumber] = Conversion<VectorToStringExpression, VectorToString>;
	table[RotatorToStringExpression::KindNumber] = Conversion<RotatorToStringExpression, RotatorToString>;
	table[StringToNameExpression::KindNumber] = Conversion<StringToNameExpression, StringToName>;
}

// The LayOut template is private to this source file; these two overloads make it reachable from
// elsewhere for the two variable node types.
uint64_t Evaluator::LayOutVariable(LocalVariableExpression* node)
{
	return LayOut(node, node->Property);
}

uint64_t Evaluator::LayOutVariable(InstanceVariableExpression* node)
{
	return LayOut(node, node->Property);
}

// Throws the same message as CheckedRef, so a property that does not fit is reported alike
// whichever check finds it.
void Evaluator::PropertyOutOfBounds()
{
	ThrowError("Property offset out of bounds!");
}
