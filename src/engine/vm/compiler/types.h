#pragma once

#include "core/namestring.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// The type model of the script language: the built-in types, the built-in
// object classes and the signatures of the built-in operators. Every compiler
// builds one; the line tables do not consult it.

class TypeVisitor;

class TypeName
{
public:
	TypeName(TypeName* outer, std::string name) : Outer(outer), Name(std::move(name)) {}
	virtual ~TypeName() = default;
	TypeName(const TypeName&) = delete;
	TypeName& operator=(const TypeName&) = delete;

	// The name, after the outer's full name and a dot when there is an outer
	// with a name.
	virtual std::string GetFullName() const;

	TypeName* Outer = nullptr;
	std::string Name;
};

class Type : public TypeName
{
public:
	using TypeName::TypeName;
	virtual void Accept(TypeVisitor* visitor) = 0;
};

class VoidType;
class PointerType;
class ByteType;
class IntType;
class SingleType;
class BooleanType;
class NameType;
class StringType;
class ClassType;
class ArrayType;

class TypeVisitor
{
public:
	virtual void VisitStringType(StringType* type) = 0;
	virtual void VisitNameType(NameType* type) = 0;
	virtual void VisitBooleanType(BooleanType* type) = 0;
	virtual void VisitSingleType(SingleType* type) = 0;
	virtual void VisitIntType(IntType* type) = 0;
	virtual void VisitByteType(ByteType* type) = 0;
	virtual void VisitArrayType(ArrayType* type) = 0;
	virtual void VisitClassType(ClassType* type) = 0;
	virtual void VisitPointerType(PointerType* type) = 0;
	virtual void VisitVoidType(VoidType* type) = 0;

protected:
	~TypeVisitor() = default;
};

#define QE_TYPE_CLASS(Name, Base) \
	class Name : public Base \
	{ \
	public: \
		using Base::Base; \
		void Accept(TypeVisitor* visitor) override { visitor->Visit##Name(this); } \
	};

class ValueType : public Type
{
public:
	using Type::Type;
};

class ReferenceType : public Type
{
public:
	using Type::Type;
};

QE_TYPE_CLASS(VoidType, Type)
QE_TYPE_CLASS(PointerType, Type)
QE_TYPE_CLASS(ByteType, ValueType)
QE_TYPE_CLASS(IntType, ValueType)
QE_TYPE_CLASS(SingleType, ValueType)
QE_TYPE_CLASS(BooleanType, ValueType)
QE_TYPE_CLASS(NameType, ValueType)
QE_TYPE_CLASS(StringType, ValueType)
QE_TYPE_CLASS(ArrayType, ReferenceType)

#undef QE_TYPE_CLASS

class ClassType : public ReferenceType
{
public:
	ClassType(TypeName* outer, std::string name, bool flag) : ReferenceType(outer, std::move(name)), Flag(flag) {}
	void Accept(TypeVisitor* visitor) override { visitor->VisitClassType(this); }

	bool Flag = false; // false for every built-in class
};

class MethodFixedParameter
{
public:
	int32_t Value = 0;
	bool Flags[4] = {};
	TypeName* Type = nullptr;
	std::string Name;
};

class TypeMember : public TypeName
{
public:
	using TypeName::TypeName;
	virtual void Accept(TypeVisitor*) {}
};

class FunctionMember : public TypeMember
{
public:
	using TypeMember::TypeMember;

	TypeName* ReturnType = nullptr;
	std::vector<MethodFixedParameter*> Parameters;
};

class TypeTable
{
public:
	TypeTable();
	TypeTable(const TypeTable&) = delete;
	TypeTable& operator=(const TypeTable&) = delete;

	// Lists the type and, when it has a name, makes it the one found by that
	// name.
	void Register(TypeName* type);

	// The type registered last under the name (letter case ignored); null when
	// none is.
	TypeName* Find(const NameString& name) const;

	const std::vector<TypeName*>& Registered() const { return registered; }
	const std::map<NameString, TypeName*>& ByName() const { return byName; }

	PointerType* Pointer = nullptr;
	VoidType* Void = nullptr;
	ByteType* Byte = nullptr;
	IntType* Int = nullptr;
	SingleType* Float = nullptr;
	BooleanType* Bool = nullptr;
	NameType* Name = nullptr;
	StringType* String = nullptr;
	ArrayType* Array = nullptr;
	ClassType* Object = nullptr;
	ClassType* Class = nullptr;

	// The signatures of the built-in operators: unary byte, int, float, bool;
	// binary int, float, bool, string; comparisons of int, float, bool, string.
	FunctionMember* Operators[12] = {};

private:
	template<typename T, typename... Args>
	T* Own(Args&&... args);
	FunctionMember* Signature(TypeName* result, std::initializer_list<TypeName*> parameters);

	std::vector<TypeName*> registered;
	std::map<NameString, TypeName*> byName;
	std::vector<std::unique_ptr<TypeName>> owned;
	std::vector<std::unique_ptr<MethodFixedParameter>> ownedParameters;
};
