// The compiler's type model: the built-in types, classes and operator
// signatures every compiler starts with.
#include "vm/compiler/types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	// Names the visitor operation a type calls.
	class TypeRecorder : public TypeVisitor
	{
	public:
		virtual ~TypeRecorder() = default;
		// Stays empty until one of the visit operations below runs, so an empty value after Accept
		// means that none of them was called.
		std::string Called;
		void VisitStringType(StringType*) override { Called = "String"; }
		void VisitNameType(NameType*) override { Called = "Name"; }
		void VisitBooleanType(BooleanType*) override { Called = "Boolean"; }
		void VisitSingleType(SingleType*) override { Called = "Single"; }
		void VisitIntType(IntType*) override { Called = "Int"; }
		void VisitByteType(ByteType*) override { Called = "Byte"; }
		void VisitArrayType(ArrayType*) override { Called = "Array"; }
		void VisitClassType(ClassType*) override { Called = "Class"; }
		void VisitPointerType(PointerType*) override { Called = "Pointer"; }
		void VisitVoidType(VoidType*) override { Called = "Void"; }
	};

	TEST(CompilerTypes, RegistersTheBuiltInTypesAndClasses)
	{
		TypeTable table;
		std::vector<std::string> names;
		for (TypeName* type : table.Registered())
			names.push_back(type->GetFullName());
		// Compared as a whole vector, so the order of registration counts too. The "Object."
		// prefix is the outer's name, which GetFullName puts in front.
		const std::vector<std::string> expected = { "void", "byte", "int", "float", "bool", "name", "string", "Array",
			"Object", "Object.Class", "Object.Texture", "Object.Sound", "Object.Font", "Object.Animation", "Object.Level",
			"Object.Mesh", "Object.Model", "Object.Viewport", "Object.Primitive", "Object.Client", "Object.RenderBase",
			"Object.AudioSubsystem", "Object.Music" };
		EXPECT_EQ(names, expected);
		// The 23 names above are all different, so the map by name has as many entries as the
		// list.
		EXPECT_EQ(table.ByName().size(), 23u);

		// The pointer type exists as a member of the table but is not registered, so a lookup by
		// its name finds nothing.
		EXPECT_EQ(table.Find(NameString("pointer")), nullptr);
		EXPECT_EQ(table.Pointer->Name, "pointer");
		// Lookup ignores case and takes the short name: "texture" finds the class whose full name
		// is "Object.Texture".
		EXPECT_EQ(table.Find(NameString("INT")), table.Int);
		EXPECT_EQ(table.Find(NameString("texture"))->GetFullName(), "Object.Texture");
		EXPECT_EQ(table.Class->Outer, table.Object);
		EXPECT_FALSE(table.Object->Flag);
	}

	TEST(CompilerTypes, FullNameSkipsAnUnnamedOuter)
	{
		TypeTable table;
		ClassType unnamed(nullptr, "", false);
		ClassType inner(&unnamed, "Inner", false);
		ClassType deeper(table.Class, "Deeper", false);
		// An outer with an empty name adds neither text nor a dot, so the result is not ".Inner".
		EXPECT_EQ(inner.GetFullName(), "Inner");
		// The chain is followed to its end: Deeper, then Class, then Object.
		EXPECT_EQ(deeper.GetFullName(), "Object.Class.Deeper");
	}

	TEST(CompilerTypes, ALaterRegistrationReplacesTheName)
	{
		TypeTable table;
		// Differs from the built-in "int" in case alone, so it takes over that key instead of
		// adding one.
		ClassType replacement(nullptr, "Int", false);
		ClassType unnamed(nullptr, "", false);
		table.Register(&replacement);
		table.Register(&unnamed);
		EXPECT_EQ(table.Find(NameString("int")), &replacement);
		// The list keeps every registration, 23 + 2 = 25, with the replaced type still in it. The
		// map stays at 23, because "Int" reuses a key and the unnamed class gets none.
		EXPECT_EQ(table.Registered().size(), 25u);
		EXPECT_EQ(table.ByName().size(), 23u);
	}

	TEST(CompilerTypes, OperatorSignatures)
	{
		TypeTable table;
		struct Signature
		{
			TypeName* Result;
			std::vector<TypeName*> Parameters;
		};
		// The index is part of the check, since entry i is compared with Operators[i]: 0 to 3 take
		// one parameter, 4 to 11 take two. Entries 6 and 10 have the same signature but are
		// separate operators.
		const Signature expected[12] = {
			{ table.Byte, { table.Byte } }, { table.Int, { table.Int } }, { table.Float, { table.Float } },
			{ table.Bool, { table.Bool } }, { table.Int, { table.Int, table.Int } },
			{ table.Float, { table.Float, table.Float } }, { table.Bool, { table.Bool, table.Bool } },
			{ table.String, { table.String, table.String } }, { table.Bool, { table.Int, table.Int } },
			{ table.Bool, { table.Float, table.Float } }, { table.Bool, { table.Bool, table.Bool } },
			{ table.Bool, { table.String, table.String } },
		};
		for (int i = 0; i < 12; i++)
		{
			SCOPED_TRACE(i);
			FunctionMember* member = table.Operators[i];
			// An assert and not an expect, as the lines below dereference the member.
			ASSERT_NE(member, nullptr);
			EXPECT_EQ(member->Name, "");
			EXPECT_EQ(member->ReturnType, expected[i].Result);
			std::vector<TypeName*> parameters;
			for (MethodFixedParameter* parameter : member->Parameters)
			{
				parameters.push_back(parameter->Type);
				EXPECT_EQ(parameter->Name, "");
			}
			EXPECT_EQ(parameters, expected[i].Parameters);
		}
		// Each signature has parameters of its own.
		EXPECT_NE(table.Operators[4]->Parameters[0], table.Operators[4]->Parameters[1]);
	}

	TEST(CompilerTypes, EachTypeCallsItsOwnVisitorOperation)
	{
		TypeTable table;
		// Some operation names differ from the table's own names: Float calls Single, Bool calls
		// Boolean and Object calls Class.
		const std::pair<Type*, const char*> cases[] = {
			{ table.String, "String" }, { table.Name, "Name" }, { table.Bool, "Boolean" }, { table.Float, "Single" },
			{ table.Int, "Int" }, { table.Byte, "Byte" }, { table.Array, "Array" }, { table.Object, "Class" },
			{ table.Pointer, "Pointer" }, { table.Void, "Void" },
		};
		for (const auto& [type, operation] : cases)
		{
			// A new recorder for each type, so that a type that calls nothing cannot pass on the
			// name left by the one before.
			TypeRecorder recorder;
			type->Accept(&recorder);
			EXPECT_EQ(recorder.Called, operation) << type->Name;
		}
		TypeRecorder recorder;
		// An operator accepts the visitor too, but calls none of the type operations.
		table.Operators[0]->Accept(&recorder);
		EXPECT_EQ(recorder.Called, "");
	}
}
