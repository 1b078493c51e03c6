#pragma once

#include "vm/expressionvalue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The adapters that turn one value of a native's frame into one parameter of a
// typed native. The typed binding (vm/nativebinding.h) calls them, and so do
// hand-written natives that read their values themselves.
//
// By-value adapters convert with the value conversions: None gives the type's
// default, a value they do not take raises the conversion's message.
//
// Reference adapters give the storage the value designates (the caller's
// variable for an out parameter, the value's own storage otherwise): a None
// value raises "Accessed None", a value of another type "Accessed mismatched
// value type". ExpressionValue::ToIntRef, ToBoolRef, ToObjectRef and
// ToStructRef are the members of this family that live on the value itself.
namespace NativeArg
{
	bool Bool(const ExpressionValue& value);
	const NameString& Name(const ExpressionValue& value);
	const vec3& Vector(const ExpressionValue& value);
	const ::Rotator& Rotator(const ExpressionValue& value);
	// Empty for None (an omitted optional argument), else the float.
	std::optional<float> OptionalFloat(const ExpressionValue& value);

	uint8_t& ByteRef(const ExpressionValue& value);
	float& FloatRef(const ExpressionValue& value);
	vec3& VectorRef(const ExpressionValue& value);
	::Rotator& RotatorRef(const ExpressionValue& value);
	std::string& StringRef(const ExpressionValue& value);
	NameString& NameRef(const ExpressionValue& value);
	::Color& ColorRef(const ExpressionValue& value);
	::Coords& CoordsRef(const ExpressionValue& value);
	quaternionT<float>& QuaternionRef(const ExpressionValue& value);
	ScriptArray& ArrayRef(const ExpressionValue& value);

	// ExpressionValue::ToStructRef for a native record of nativeSize bytes that
	// mirrors the script struct: a struct smaller than the record raises
	// "Accessed mismatched value type", so that the native never writes past
	// the struct's data.
	void* StructRef(const ExpressionValue& value, size_t nativeSize);
}
