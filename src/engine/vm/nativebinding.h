#pragma once

#include "package/propertyoffset.h"
#include "vm/expressionvalue.h"
#include "vm/nativeargs.h"
#include "vm/nativefunctions.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

// The typed native binding: RegisterVMNativeFunc_0 to RegisterVMNativeFunc_13
// (the number is the count of script values the native reads) wrap an ordinary
// engine function with typed parameters in a native body of the one shape the
// native table stores, and register it by class name, function name and native
// index (0: by name).
//
// Each comes in two forms, told apart by the function pointer:
//   member form: void fn(UObject* self, A1, ..., AN), given the object the
//                script function runs on, then the converted values;
//   free form:   void fn(A1, ..., AN), for natives without a self object
//                (static functions and operators).
// The template arguments, when given, are A1 ... AN; they can also be deduced
// from the function.
//
// On each call value i of the frame becomes parameter i, converted by its
// type, value 0 first; a conversion that raises stops the call before the
// function runs, and no out parameter is written. Typed natives return
// nothing: results and out parameters are reference parameters, written
// straight into the caller's variables.
//
// Parameter kinds:
//   by value: bool, uint8_t, int32_t, float, UObject*, NameString, std::string,
//     vec3, Rotator, Color, Coords and quaternionT<float> (the class types also
//     as const T&): the value conversions, None giving the type's default;
//   std::optional<T> of those: empty for None (an omitted optional argument);
//   out references: uint8_t&, int32_t&, BitfieldBool&, float&, UObject*&,
//     vec3&, Rotator&, std::string&, NameString&, Color&, Coords&,
//     quaternionT<float>&, ScriptArray&, and any other trivially copyable
//     struct record T& that mirrors a script struct: None raises "Accessed
//     None", another type "Accessed mismatched value type";
//   T* for an optional out parameter of any out-reference kind: null for None.
// Another subsystem adds a kind of its own by specialising NativeBinding::Param.
namespace NativeBinding
{
	template<typename T>
	inline constexpr bool NoBindingFor = false;

	// One parameter: constructed from its value (the conversion, which may
	// raise), handed to the function by Get().
	template<typename T, typename Enable = void>
	struct Param
	{
		static_assert(NoBindingFor<T>, "This parameter type has no native binding");
	};

	// A conversion of ExpressionValue; Stored is a reference when the
	// conversion yields one.
	template<typename T, typename Stored, Stored (ExpressionValue::*Convert)() const>
	struct ConvertedParam
	{
		explicit ConvertedParam(const ExpressionValue& value) : stored((value.*Convert)()) {}
		T Get() { return stored; }
		Stored stored;
	};

	template<typename T, T& (*Adapter)(const ExpressionValue&)>
	struct RefParam
	{
		explicit RefParam(const ExpressionValue& value) : ref(Adapter(value)) {}
		T& Get() { return ref; }
		T& ref;
	};

#define QE_CONVERTED_PARAM(Type, Stored, Convert) \
	template<> \
	struct Param<Type> : ConvertedParam<Type, Stored, &ExpressionValue::Convert> \
	{ \
		using ConvertedParam::ConvertedParam; \
	};

	QE_CONVERTED_PARAM(bool, bool, ToBool)
	QE_CONVERTED_PARAM(uint8_t, uint8_t, ToByte)
	QE_CONVERTED_PARAM(int32_t, int32_t, ToInt)
	QE_CONVERTED_PARAM(float, float, ToFloat)
	QE_CONVERTED_PARAM(UObject*, UObject*, ToObject)
	QE_CONVERTED_PARAM(const NameString&, const NameString&, ToName)
	QE_CONVERTED_PARAM(NameString, const NameString&, ToName)
	QE_CONVERTED_PARAM(const std::string&, const std::string&, ToString)
	QE_CONVERTED_PARAM(std::string, const std::string&, ToString)
	QE_CONVERTED_PARAM(const vec3&, const vec3&, ToVector)
	QE_CONVERTED_PARAM(vec3, const vec3&, ToVector)
	QE_CONVERTED_PARAM(const Rotator&, const Rotator&, ToRotator)
	QE_CONVERTED_PARAM(Rotator, const Rotator&, ToRotator)
	QE_CONVERTED_PARAM(const Color&, const Color&, ToColor)
	QE_CONVERTED_PARAM(Color, const Color&, ToColor)
	QE_CONVERTED_PARAM(const Coords&, const Coords&, ToCoords)
	QE_CONVERTED_PARAM(Coords, const Coords&, ToCoords)
	QE_CONVERTED_PARAM(const quaternionT<float>&, const quaternionT<float>&, ToQuaternion)
	QE_CONVERTED_PARAM(quaternionT<float>, const quaternionT<float>&, ToQuaternion)

#undef QE_CONVERTED_PARAM

#define QE_REF_PARAM(Type, Adapter) \
	template<> \
	struct Param<Type&> : RefParam<Type, Adapter> \
	{ \
		using RefParam::RefParam; \
	};

	QE_REF_PARAM(uint8_t, NativeArg::ByteRef)
	QE_REF_PARAM(int32_t, ExpressionValue::ToIntRef)
	QE_REF_PARAM(float, NativeArg::FloatRef)
	QE_REF_PARAM(UObject*, ExpressionValue::ToObjectRef)
	QE_REF_PARAM(vec3, NativeArg::VectorRef)
	QE_REF_PARAM(Rotator, NativeArg::RotatorRef)
	QE_REF_PARAM(std::string, NativeArg::StringRef)
	QE_REF_PARAM(NameString, NativeArg::NameRef)
	QE_REF_PARAM(Color, NativeArg::ColorRef)
	QE_REF_PARAM(Coords, NativeArg::CoordsRef)
	QE_REF_PARAM(quaternionT<float>, NativeArg::QuaternionRef)
	QE_REF_PARAM(ScriptArray, NativeArg::ArrayRef)

#undef QE_REF_PARAM

	// A bool out parameter: the value's own word and bit.
	template<>
	struct Param<BitfieldBool&>
	{
		explicit Param(const ExpressionValue& value) : bits(ExpressionValue::ToBoolRef(value)) {}
		BitfieldBool& Get() { return bits; }
		BitfieldBool bits;
	};

	template<>
	struct Param<BitfieldBool*>
	{
		explicit Param(const ExpressionValue& value)
		{
			if (!value.IsNone())
				bits.emplace(ExpressionValue::ToBoolRef(value));
		}
		BitfieldBool* Get() { return bits ? &*bits : nullptr; }
		std::optional<BitfieldBool> bits;
	};

	// A native record that mirrors a script struct (PointRegion, BoundingBox,
	// ...), by reference into the struct's data.
	template<typename T>
	inline constexpr bool IsOptional = false;
	template<typename T>
	inline constexpr bool IsOptional<std::optional<T>> = true;

	template<typename T>
	inline constexpr bool IsStructRecord = std::is_class_v<T> && std::is_trivially_copyable_v<T> && !std::is_const_v<T> && !IsOptional<T>;

	template<typename T>
	struct Param<T&, std::enable_if_t<IsStructRecord<T>>>
	{
		explicit Param(const ExpressionValue& value) : ref(*static_cast<T*>(NativeArg::StructRef(value, sizeof(T)))) {}
		T& Get() { return ref; }
		T& ref;
	};

	// An optional out parameter: null for None, else what T& would give.
	template<typename T>
	struct Param<T*>
	{
		explicit Param(const ExpressionValue& value) : pointer(value.IsNone() ? nullptr : &Param<T&>(value).Get()) {}
		T* Get() { return pointer; }
		T* pointer;
	};

	template<typename T>
	struct Param<std::optional<T>>
	{
		explicit Param(const ExpressionValue& value) : stored(value.IsNone() ? std::optional<T>() : std::optional<T>(Param<T>(value).Get())) {}
		// Built member by member: copying a disengaged optional whole would read
		// its unset payload.
		std::optional<T> Get() { return stored ? std::optional<T>(std::move(*stored)) : std::nullopt; }
		std::optional<T> stored;
	};

	template<typename T>
	struct Param<const std::optional<T>&>
	{
		explicit Param(const ExpressionValue& value) : inner(value) {}
		const std::optional<T>& Get() { return inner.stored; }
		Param<std::optional<T>> inner;
	};

	// Parameter I of a native, converted from value I.
	template<size_t I, typename T>
	struct ParamSlot
	{
		explicit ParamSlot(const ExpressionValue* values) : param(values[I]) {}
		Param<T> param;
	};

	template<typename Indices, typename... Args>
	struct ParamList;

	// All parameters of one call. Base classes are built in the order they are
	// listed, so the values convert from the first to the last and the first
	// failing one raises.
	template<size_t... I, typename... Args>
	struct ParamList<std::index_sequence<I...>, Args...> : ParamSlot<I, Args>...
	{
		explicit ParamList([[maybe_unused]] const ExpressionValue* values) : ParamSlot<I, Args>(values)... {}
	};

	template<typename... Args, size_t... I>
	inline void CallMember(void (*function)(UObject*, Args...), UObject* self, ExpressionValue* values, std::index_sequence<I...>)
	{
		ParamList<std::index_sequence<I...>, Args...> params(values);
		function(self, static_cast<ParamSlot<I, Args>&>(params).param.Get()...);
	}

	template<typename... Args, size_t... I>
	inline void CallFree(void (*function)(Args...), ExpressionValue* values, std::index_sequence<I...>)
	{
		ParamList<std::index_sequence<I...>, Args...> params(values);
		function(static_cast<ParamSlot<I, Args>&>(params).param.Get()...);
	}

	// The native body around a typed function. It holds the function pointer
	// and nothing else, so the NativeFunc keeps it without a heap block.
	template<typename... Args>
	NativeFunc MakeMemberAdapter(void (*function)(UObject*, Args...))
	{
		auto adapter = [function](UObject* self, ExpressionValue* values) { CallMember(function, self, values, std::index_sequence_for<Args...>()); };
		static_assert(sizeof(adapter) == sizeof(function) && std::is_trivially_copyable_v<decltype(adapter)>);
		return NativeFunc(adapter);
	}

	template<typename... Args>
	NativeFunc MakeFreeAdapter(void (*function)(Args...))
	{
		auto adapter = [function](UObject*, ExpressionValue* values) { CallFree(function, values, std::index_sequence_for<Args...>()); };
		static_assert(sizeof(adapter) == sizeof(function) && std::is_trivially_copyable_v<decltype(adapter)>);
		return NativeFunc(adapter);
	}

	// The direct entries: the same calls as the adapters, through a plain
	// function that gets the engine function back from its generic pointer.
	template<typename... Args>
	void MemberThunk(NativeThunk::Generic generic, UObject* self, ExpressionValue* values)
	{
		CallMember(reinterpret_cast<void (*)(UObject*, Args...)>(generic), self, values, std::index_sequence_for<Args...>());
	}

	template<typename... Args>
	void FreeThunk(NativeThunk::Generic generic, UObject*, ExpressionValue* values)
	{
		CallFree(reinterpret_cast<void (*)(Args...)>(generic), values, std::index_sequence_for<Args...>());
	}

	// The fast entries of natives of plain values with a plain result: the
	// arguments converted as Param converts them, the result taken in a local
	// and left in the result value once the function has returned.
	template<typename T>
	inline constexpr bool IsPlainArg = std::is_same_v<T, bool> || std::is_same_v<T, uint8_t> || std::is_same_v<T, int32_t> || std::is_same_v<T, float>;

	template<typename T>
	struct PlainResult
	{
		static constexpr bool Fits = false;
	};

	template<typename T, void (ExpressionValue::*Set)(T), ExpressionValueType Kind>
	struct PlainResultOf
	{
		static constexpr bool Fits = true;
		static constexpr ExpressionValueType Type = Kind;
		T value{};
		T& Ref() { return value; }
		void Leave(ExpressionValue& slot) const { (slot.*Set)(value); }
	};

	template<>
	struct PlainResult<int32_t&> : PlainResultOf<int32_t, &ExpressionValue::SetInt, ExpressionValueType::Int>
	{
	};
	template<>
	struct PlainResult<float&> : PlainResultOf<float, &ExpressionValue::SetFloat, ExpressionValueType::Float>
	{
	};
	template<>
	struct PlainResult<uint8_t&> : PlainResultOf<uint8_t, &ExpressionValue::SetByte, ExpressionValueType::Byte>
	{
	};
	template<>
	struct PlainResult<BitfieldBool&>
	{
		static constexpr bool Fits = true;
		static constexpr ExpressionValueType Type = ExpressionValueType::Bool;
		PlainResult() = default;
		PlainResult(const PlainResult&) = delete;
		PlainResult& operator=(const PlainResult&) = delete;
		uint32_t word = 0;
		BitfieldBool bits{ &word, 1 };
		BitfieldBool& Ref() { return bits; }
		void Leave(ExpressionValue& slot) const { slot.SetBool((word & 1) != 0); }
	};

	template<typename... Args>
	using LastOf = std::tuple_element_t<sizeof...(Args) - 1, std::tuple<Args...>>;

	template<typename... Args>
	constexpr bool FitsFastEntry()
	{
		if constexpr (sizeof...(Args) == 0)
			return false;
		else
		{
			constexpr bool plainArgs = [] {
				bool all = true;
				size_t i = 0;
				((all = all && (i++ == sizeof...(Args) - 1 || IsPlainArg<Args>)), ...);
				return all;
			}();
			return plainArgs && PlainResult<LastOf<Args...>>::Fits;
		}
	}

	template<bool Member, typename... Args, size_t... I>
	inline void CallFast(NativeThunk::Generic generic, [[maybe_unused]] UObject* self, const ExpressionValue* args, ExpressionValue& out, std::index_sequence<I...>)
	{
		using Tuple = std::tuple<Args...>;
		ParamList<std::index_sequence<I...>, std::tuple_element_t<I, Tuple>...> params(args);
		PlainResult<LastOf<Args...>> result;
		if constexpr (Member)
			reinterpret_cast<void (*)(UObject*, Args...)>(generic)(self, static_cast<ParamSlot<I, std::tuple_element_t<I, Tuple>>&>(params).param.Get()..., result.Ref());
		else
			reinterpret_cast<void (*)(Args...)>(generic)(static_cast<ParamSlot<I, std::tuple_element_t<I, Tuple>>&>(params).param.Get()..., result.Ref());
		result.Leave(out);
	}

	template<bool Member, typename... Args>
	void FastThunk(NativeThunk::Generic generic, UObject* self, const ExpressionValue* args, ExpressionValue& result)
	{
		CallFast<Member, Args...>(generic, self, args, result, std::make_index_sequence<sizeof...(Args) - 1>());
	}

	// The word entries: a plain argument from its word, a plain result to it.
	template<typename T>
	inline T FromWord(uint32_t word)
	{
		if constexpr (std::is_same_v<T, bool>)
			return word != 0;
		else if constexpr (std::is_same_v<T, uint8_t>)
			return uint8_t(word);
		else
			return std::bit_cast<T>(word);
	}

	template<typename T>
	constexpr ExpressionValueType PlainArgType()
	{
		if constexpr (std::is_same_v<T, bool>)
			return ExpressionValueType::Bool;
		else if constexpr (std::is_same_v<T, uint8_t>)
			return ExpressionValueType::Byte;
		else if constexpr (std::is_same_v<T, int32_t>)
			return ExpressionValueType::Int;
		else
			return ExpressionValueType::Float;
	}

	template<typename T>
	inline uint32_t ResultWord(const PlainResult<T>& result)
	{
		if constexpr (std::is_same_v<T, BitfieldBool&>)
			return result.word & 1;
		else if constexpr (std::is_same_v<T, uint8_t&>)
			return result.value;
		else
			return std::bit_cast<uint32_t>(result.value);
	}

	template<bool Member, typename... Args, size_t... I>
	inline uint32_t CallWords(NativeThunk::Generic generic, [[maybe_unused]] UObject* self, [[maybe_unused]] const uint32_t* args, std::index_sequence<I...>)
	{
		using Tuple = std::tuple<Args...>;
		PlainResult<LastOf<Args...>> result;
		if constexpr (Member)
			reinterpret_cast<void (*)(UObject*, Args...)>(generic)(self, FromWord<std::tuple_element_t<I, Tuple>>(args[I])..., result.Ref());
		else
			reinterpret_cast<void (*)(Args...)>(generic)(FromWord<std::tuple_element_t<I, Tuple>>(args[I])..., result.Ref());
		return ResultWord<LastOf<Args...>>(result);
	}

	template<bool Member, typename... Args>
	uint32_t WordThunk(NativeThunk::Generic generic, UObject* self, const uint32_t* args)
	{
		return CallWords<Member, Args...>(generic, self, args, std::make_index_sequence<sizeof...(Args) - 1>());
	}

	template<typename... Args, size_t... I>
	constexpr uint32_t WordTypesOf(std::index_sequence<I...>)
	{
		using Tuple = std::tuple<Args...>;
		return (0u | ... | (uint32_t(PlainArgType<std::tuple_element_t<I, Tuple>>()) << (8 * I)));
	}

	template<bool Member, typename... Args>
	NativeThunk WithFastEntry(NativeThunk thunk)
	{
		if constexpr (FitsFastEntry<Args...>())
		{
			thunk.Fast = &FastThunk<Member, Args...>;
			thunk.FastResult = int32_t(PlainResult<LastOf<Args...>>::Type);
			if constexpr (sizeof...(Args) - 1 <= NativeThunk::MaxWordArgs)
			{
				thunk.Words = &WordThunk<Member, Args...>;
				thunk.WordArgTypes = WordTypesOf<Args...>(std::make_index_sequence<sizeof...(Args) - 1>());
			}
		}
		return thunk;
	}

	template<typename... Args>
	NativeThunk MakeMemberThunk(void (*function)(UObject*, Args...))
	{
		return WithFastEntry<true, Args...>(NativeThunk{ &MemberThunk<Args...>, reinterpret_cast<NativeThunk::Generic>(function), uint32_t(sizeof...(Args)) });
	}

	template<typename... Args>
	NativeThunk MakeFreeThunk(void (*function)(Args...))
	{
		return WithFastEntry<false, Args...>(NativeThunk{ &FreeThunk<Args...>, reinterpret_cast<NativeThunk::Generic>(function), uint32_t(sizeof...(Args)) });
	}

	// A hand-written body that is a plain function reads its values itself, up
	// to the fourteen every native frame has.
	inline void BodyThunk(NativeThunk::Generic generic, UObject* self, ExpressionValue* values)
	{
		reinterpret_cast<void (*)(UObject*, ExpressionValue*)>(generic)(self, values);
	}

	inline NativeThunk MakeBodyThunk(void (*body)(UObject*, ExpressionValue*))
	{
		return NativeThunk{ &BodyThunk, reinterpret_cast<NativeThunk::Generic>(body), 14 };
	}

	// Interns the names (function first, then class) and enters the body
	// without a direct entry; a clash raises and destroys the body.
	inline void Register(const std::string& className, const std::string& funcName, NativeFunc&& body, int32_t nativeIndex)
	{
		NameString function(funcName);
		NameString cls(className);
		NativeFunctions::RegisterNativeFunc(cls, function, nativeIndex, std::move(body));
	}

	// The same with the body's direct entry.
	inline void Register(const std::string& className, const std::string& funcName, NativeFunc&& body, const NativeThunk& thunk, int32_t nativeIndex)
	{
		NameString function(funcName);
		NameString cls(className);
		NativeFunctions::RegisterNativeFunc(cls, function, nativeIndex, std::move(body), thunk);
	}
}

#define QE_REGISTER_VM_NATIVE_FUNC(N) \
	template<typename... Args> \
		requires(sizeof...(Args) == N) \
	void RegisterVMNativeFunc_##N(const std::string& className, const std::string& funcName, void (*function)(UObject*, Args...), int32_t nativeIndex) \
	{ \
		NativeBinding::Register(className, funcName, NativeBinding::MakeMemberAdapter(function), NativeBinding::MakeMemberThunk(function), nativeIndex); \
	} \
	template<typename... Args> \
		requires(sizeof...(Args) == N) \
	void RegisterVMNativeFunc_##N(const std::string& className, const std::string& funcName, void (*function)(Args...), int32_t nativeIndex) \
	{ \
		NativeBinding::Register(className, funcName, NativeBinding::MakeFreeAdapter(function), NativeBinding::MakeFreeThunk(function), nativeIndex); \
	}

QE_REGISTER_VM_NATIVE_FUNC(0)
QE_REGISTER_VM_NATIVE_FUNC(1)
QE_REGISTER_VM_NATIVE_FUNC(2)
QE_REGISTER_VM_NATIVE_FUNC(3)
QE_REGISTER_VM_NATIVE_FUNC(4)
QE_REGISTER_VM_NATIVE_FUNC(5)
QE_REGISTER_VM_NATIVE_FUNC(6)
QE_REGISTER_VM_NATIVE_FUNC(7)
QE_REGISTER_VM_NATIVE_FUNC(8)
QE_REGISTER_VM_NATIVE_FUNC(9)
QE_REGISTER_VM_NATIVE_FUNC(10)
QE_REGISTER_VM_NATIVE_FUNC(11)
QE_REGISTER_VM_NATIVE_FUNC(12)
QE_REGISTER_VM_NATIVE_FUNC(13)

#undef QE_REGISTER_VM_NATIVE_FUNC
