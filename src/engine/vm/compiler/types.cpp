/*
 * Creates the built-in types and the operator signatures, owns them, and finds types by name. The
 * constructor fills the table in order: a type must exist before a class names it as its outer or
 * a signature refers to it. The owned lists hold the objects, while the name map, the registered
 * list and the signatures hold plain pointers into them, valid only as long as the table lives.
 */
#include "vm/compiler/types.h"

std::string TypeName::GetFullName() const
{
	if (!Outer)
		return Name;
	std::string outerName = Outer->GetFullName();
	// An outer with an empty name adds no dot. Otherwise the names join from the outside in: C
	// inside B inside A gives "A.B.C".
	if (outerName.empty())
		return Name;
	return outerName + "." + Name;
}

template<typename T, typename... Args>
T* TypeTable::Own(Args&&... args)
{
	auto type = std::make_unique<T>(std::forward<Args>(args)...);
	T* result = type.get();
	owned.push_back(std::move(type));
	return result;
}

FunctionMember* TypeTable::Signature(TypeName* result, std::initializer_list<TypeName*> parameters)
{
	// The signature has no outer and no name and is not registered, so Find does not return it.
	FunctionMember* member = Own<FunctionMember>(nullptr, std::string());
	member->ReturnType = result;
	for (TypeName* type : parameters)
	{
		auto parameter = std::make_unique<MethodFixedParameter>();
		parameter->Type = type;
		member->Parameters.push_back(parameter.get());
		ownedParameters.push_back(std::move(parameter));
	}
	return member;
}

TypeTable::TypeTable()
{
	Void = Own<VoidType>(nullptr, "void");
	Pointer = Own<PointerType>(nullptr, "pointer");
	Byte = Own<ByteType>(nullptr, "byte");
	Int = Own<IntType>(nullptr, "int");
	Float = Own<SingleType>(nullptr, "float");
	Bool = Own<BooleanType>(nullptr, "bool");
	Name = Own<NameType>(nullptr, "name");
	String = Own<StringType>(nullptr, "string");
	Array = Own<ArrayType>(nullptr, "Array");

	// "pointer" has no script name.
	for (TypeName* type : std::initializer_list<TypeName*>{ Void, Byte, Int, Float, Bool, Name, String, Array })
		Register(type);

	Object = Own<ClassType>(nullptr, "Object", false);
	Register(Object);
	Class = Own<ClassType>(Object, "Class", false);
	Register(Class);
	for (const char* name : { "Texture", "Sound", "Font", "Animation", "Level", "Mesh", "Model", "Viewport",
		"Primitive", "Client", "RenderBase", "AudioSubsystem", "Music" })
	{
		Register(Own<ClassType>(Object, name, false));
	}

	// Operators are told apart by index, so the order matters: 0 to 3 take one operand, 4 to 7
	// take two and return their type, 8 to 11 take two and return Bool.
	Operators[0] = Signature(Byte, { Byte });
	Operators[1] = Signature(Int, { Int });
	Operators[2] = Signature(Float, { Float });
	Operators[3] = Signature(Bool, { Bool });
	Operators[4] = Signature(Int, { Int, Int });
	Operators[5] = Signature(Float, { Float, Float });
	Operators[6] = Signature(Bool, { Bool, Bool });
	Operators[7] = Signature(String, { String, String });
	Operators[8] = Signature(Bool, { Int, Int });
	Operators[9] = Signature(Bool, { Float, Float });
	Operators[10] = Signature(Bool, { Bool, Bool });
	Operators[11] = Signature(Bool, { String, String });
}

void TypeTable::Register(TypeName* type)
{
	registered.push_back(type);
	// A later type with an equal name replaces the earlier one in the map, while the registered
	// list keeps both.
	if (!type->Name.empty())
		byName[NameString(type->Name)] = type;
}

TypeName* TypeTable::Find(const NameString& name) const
{
	auto it = byName.find(name);
	return it != byName.end() ? it->second : nullptr;
}
