#pragma once

// Script code built by hand for the machine's tests: a class with instance
// variables, script and native functions laid out by hand, and a small
// assembler that writes their bytecode in the in-memory form (object and name
// references as 32-bit values of the fixture package).

#include "vm/bytecode.h"
#include "vm/evalresult.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/nativefunctions.h"

#include "objectfixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace scripttest
{
	using objtest::Bytes;

	// Bytes of script code, joined with +.
	struct Code
	{
		Bytes B;

		Code() = default;
		Code(std::initializer_list<int> bytes)
		{
			for (int b : bytes)
				B.push_back(uint8_t(b));
		}
		size_t Size() const { return B.size(); }
	};

	inline Code operator+(Code a, const Code& b)
	{
		a.B.insert(a.B.end(), b.B.begin(), b.B.end());
		return a;
	}

	inline Code I16(int v) { return Code{ v & 0xFF, (v >> 8) & 0xFF }; }
	inline Code I32(int32_t v)
	{
		uint32_t u = uint32_t(v);
		return Code{ int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF), int(u >> 24) };
	}
	inline Code F32(float f)
	{
		uint32_t u;
		std::memcpy(&u, &f, 4);
		return I32(int32_t(u));
	}

	inline Code Int(int32_t v) { return Code{ 29 } + I32(v); }
	inline Code Float(float v) { return Code{ 30 } + F32(v); }
	inline Code Str(const std::string& s)
	{
		Code c{ 31 };
		for (char ch : s)
			c.B.push_back(uint8_t(ch));
		c.B.push_back(0);
		return c;
	}
	inline Code Nothing() { return Code{ 11 }; }
	inline Code True() { return Code{ 39 }; }
	inline Code False() { return Code{ 40 }; }
	inline Code Self() { return Code{ 23 }; }
	inline Code NoObject() { return Code{ 42 }; }
	inline Code Stop() { return Code{ 8 }; }
	inline Code Local(int32_t ref) { return Code{ 0 } + I32(ref); }
	inline Code Instance(int32_t ref) { return Code{ 1 } + I32(ref); }
	inline Code Let(const Code& target, const Code& value) { return Code{ 15 } + target + value; }
	inline Code Return(const Code& value) { return Code{ 4 } + value; }
	inline Code Jump(int offset) { return Code{ 6 } + I16(offset); }
	inline Code JumpIfNot(int offset, const Code& condition) { return Code{ 7 } + I16(offset) + condition; }
	inline Code NameConst(int32_t name) { return Code{ 33 } + I32(name); }
	inline Code Goto(int32_t name) { return Code{ 13 } + NameConst(name); }
	inline Code Switch(const Code& value) { return Code{ 5, 0 } + value; }
	inline Code Case(int next, const Code& value) { return Code{ 10 } + I16(next) + value; }
	inline Code Default() { return Code{ 10, 0xFF, 0xFF }; }
	inline Code Context(const Code& object, const Code& member) { return Code{ 25 } + object + Code{ 0, 0, 0 } + member; }
	inline Code IntToString(const Code& v) { return Code{ 83 } + v; }

	inline Code Args(std::initializer_list<Code> args)
	{
		Code c;
		for (const Code& a : args)
			c = c + a;
		return c + Code{ 22 };
	}
	inline Code Native(int index, std::initializer_list<Code> args)
	{
		Code head = index < 256 ? Code{ index } : Code{ 96 + index / 256, index % 256 };
		return head + Args(args);
	}
	inline Code Final(int32_t functionRef, std::initializer_list<Code> args) { return Code{ 28 } + I32(functionRef) + Args(args); }
	inline Code Virtual(int32_t name, std::initializer_list<Code> args) { return Code{ 27 } + I32(name) + Args(args); }
	inline Code Global(int32_t name, std::initializer_list<Code> args) { return Code{ 56 } + I32(name) + Args(args); }

	// Statements one after another; Offset(i) is where statement i begins.
	struct Program
	{
		std::vector<Code> Statements;

		int Offset(size_t index) const
		{
			int at = 0;
			for (size_t i = 0; i < index; i++)
				at += int(Statements[i].Size());
			return at;
		}

		Code Joined() const
		{
			Code all;
			for (const Code& s : Statements)
				all = all + s;
			return all;
		}
	};

	// One slot of 48 bytes per property.
	constexpr uint64_t Slot = 48;

	class ScriptFixture : public objtest::PackageFixture
	{
	public:
		ScriptFixture()
		{
			cls = GC::New<UClass>(NameString("ScriptTest"), nullptr, ObjectFlags(0));
			classRef = Export(cls);
		}

		// A property of the function (or class) at the next slot.
		template<typename T>
		T* AddProperty(UStruct* owner, const char* name, uint32_t flags = 0)
		{
			T* property = objtest::NewProperty<T>(name, owner->Properties.Count * Slot);
			property->PropertyFlags = flags;
			owner->Properties.Add(property);
			owner->StructSize = owner->Properties.Count * Slot;
			owner->Alignment = 8;
			return property;
		}

		// Lays out the class's block and makes an object of it.
		UObject* NewObject(const char* name)
		{
			cls->StructSize = std::max<uint64_t>(cls->Properties.Count * Slot, 8);
			cls->Alignment = 8;
			cls->PropertyData.Init(cls);
			UObject* object = GC::New<UObject>(NameString(name), cls, ObjectFlags(0));
			object->PropertyData.Init(cls);
			return object;
		}

		UFunction* NewFunction(const char* name, uint32_t functionFlags = 0)
		{
			UFunction* function = GC::New<UFunction>(NameString(name), nullptr, ObjectFlags(0));
			function->FunctionFlags = functionFlags;
			function->OuterStruct = cls;
			function->StructSize = 0;
			function->Alignment = 8;
			cls->ClassFunctions[function->Name] = function;
			return function;
		}

		int32_t Ref(UObject* object)
		{
			for (uint64_t i = 0; i < package->objects.size(); i++)
			{
				if (package->objects[i] == object)
					return int32_t(i + 1);
			}
			return Export(object);
		}

		void SetCode(UStruct* owner, const Code& code)
		{
			owner->Bytecode = std::make_shared<Bytecode>(code.B.data(), uint32_t(code.B.size()), package);
		}

		// A native function of the class with the index, its parameters made by
		// the caller; its body is the given function.
		UFunction* NewNative(const char* name, int32_t index, NativeFunc body)
		{
			UFunction* function = NewFunction(name, FunctionFlag::Native);
			function->NativeIndex = index;
			function->NativeArgs = true;
			function->NativeOwner = cls;
			NativeFunctions::RegisterNativeFunc(cls->Name, function->Name, index, std::move(body));
			if (index != 0)
				NativeFunctions::RegisterFunctionByIndex(function);
			return function;
		}

		UClass* cls = nullptr;
		int32_t classRef = 0;
	};

	// Runs a function on an object with argument values.
	inline ExpressionValue CallWith(UFunction* function, UObject* object, std::vector<ExpressionValue> args)
	{
		return Frame::Call(function, object, args.data(), args.size());
	}
}
