/*
 * Turns script values into what typed natives take: converted values, or references into the
 * storage a value designates. Most reference adapters go through RefOf and DataOf, which check the
 * type and then the pointer before the cast. Bools and structs need more than that and have their
 * own steps. The references own nothing, so they are good only as long as the storage behind them.
 */
#include "vm/nativeargs.h"

#include "core/errors.h"
#include "package/propertyoffset.h"
#include "package/ufield.h"

namespace
{
	// The data of a value of the expected type. An owned Struct or Array value
	// without storage has no data: it counts as None, so that no native writes
	// through a null pointer.
	void* DataOf(const ExpressionValue& value, ExpressionValueType expected)
	{
		// The type is checked before the pointer is fetched, since the pointer is untyped and
		// nothing later would catch a mismatch.
		value.CheckType(expected);
		void* data = value.GetValuePtr();
		if (!data)
			ThrowError("Accessed None");
		return data;
	}

	template<typename T>
	T& RefOf(const ExpressionValue& value, ExpressionValueType expected)
	{
		// The cast is unchecked: T must be the storage type that belongs to the expected value
		// type, and each adapter pairs the two by hand.
		return *static_cast<T*>(DataOf(value, expected));
	}
}

int32_t& ExpressionValue::ToIntRef(const ExpressionValue& value)
{
	return RefOf<int32_t>(value, ExpressionValueType::Int);
}

BitfieldBool ExpressionValue::ToBoolRef(const ExpressionValue& value)
{
	// A bool is reached by a word and a mask instead of a data pointer, so it cannot use RefOf and
	// makes the same two checks itself.
	value.CheckType(ExpressionValueType::Bool);
	if (!value.BoolWord)
		ThrowError("Accessed None");
	return BitfieldBool(value.BoolWord, value.BoolMask);
}

UObject*& ExpressionValue::ToObjectRef(const ExpressionValue& value)
{
	return RefOf<UObject*>(value, ExpressionValueType::Object);
}

void* ExpressionValue::ToStructRef(const ExpressionValue& value)
{
	return DataOf(value, ExpressionValueType::Struct);
}

namespace NativeArg
{
	bool Bool(const ExpressionValue& value)
	{
		return value.ToBool();
	}

	const NameString& Name(const ExpressionValue& value)
	{
		return value.ToName();
	}

	const vec3& Vector(const ExpressionValue& value)
	{
		return value.ToVector();
	}

	const ::Rotator& Rotator(const ExpressionValue& value)
	{
		return value.ToRotator();
	}

	std::optional<float> OptionalFloat(const ExpressionValue& value)
	{
		// Tested before converting, because ToFloat would turn None into the default, which the
		// native could not tell from a float that was passed.
		if (value.IsNone())
			return std::nullopt;
		return value.ToFloat();
	}

	uint8_t& ByteRef(const ExpressionValue& value)
	{
		return RefOf<uint8_t>(value, ExpressionValueType::Byte);
	}

	float& FloatRef(const ExpressionValue& value)
	{
		return RefOf<float>(value, ExpressionValueType::Float);
	}

	vec3& VectorRef(const ExpressionValue& value)
	{
		return RefOf<vec3>(value, ExpressionValueType::Vector);
	}

	::Rotator& RotatorRef(const ExpressionValue& value)
	{
		return RefOf<::Rotator>(value, ExpressionValueType::Rotator);
	}

	std::string& StringRef(const ExpressionValue& value)
	{
		return RefOf<std::string>(value, ExpressionValueType::String);
	}

	NameString& NameRef(const ExpressionValue& value)
	{
		return RefOf<NameString>(value, ExpressionValueType::Name);
	}

	::Color& ColorRef(const ExpressionValue& value)
	{
		return RefOf<::Color>(value, ExpressionValueType::Color);
	}

	::Coords& CoordsRef(const ExpressionValue& value)
	{
		return RefOf<::Coords>(value, ExpressionValueType::Coords);
	}

	quaternionT<float>& QuaternionRef(const ExpressionValue& value)
	{
		return RefOf<quaternionT<float>>(value, ExpressionValueType::Quaternion);
	}

	ScriptArray& ArrayRef(const ExpressionValue& value)
	{
		return RefOf<ScriptArray>(value, ExpressionValueType::Array);
	}

	void* StructRef(const ExpressionValue& value, size_t nativeSize)
	{
		void* data = ExpressionValue::ToStructRef(value);
		UStruct* layout = value.GetStruct();
		// Without a layout the size cannot be checked, so that raises too. For a 12-byte record, a
		// 16-byte struct passes and an 8-byte one raises; only sizes are compared, not members.
		if (!layout || layout->StructSize < nativeSize)
			ThrowError("Accessed mismatched value type");
		return data;
	}
}
