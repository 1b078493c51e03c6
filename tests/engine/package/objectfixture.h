#pragma once

// A package without a file whose name and export tables a test fills by hand,
// with streams over bytes a test builds and a writer whose output it reads
// back; and structs and classes laid out by hand (the tests place every
// property's DataOffset themselves, so no layout code is involved).

#include "core/file.h"
#include "core/gamelaunchinfo.h"
#include "core/gc.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "package/uobject.h"
#include "package/uproperty.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagewriter.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace objtest
{
	using Bytes = std::vector<uint8_t>;

	inline void Append(Bytes& bytes, std::initializer_list<int> values)
	{
		for (int value : values)
			bytes.push_back(static_cast<uint8_t>(value));
	}

	inline void Append(Bytes& bytes, const Bytes& more)
	{
		bytes.insert(bytes.end(), more.begin(), more.end());
	}

	template<typename T>
	void AppendRaw(Bytes& bytes, T value)
	{
		uint8_t raw[sizeof(T)];
		std::memcpy(raw, &value, sizeof(T));
		bytes.insert(bytes.end(), raw, raw + sizeof(T));
	}

	// The compact index form: sign and six bits, then seven bits a byte, each
	// byte but the last with its continuation bit.
	inline void AppendIndex(Bytes& bytes, int64_t value)
	{
		bool negative = value < 0;
		uint64_t m = negative ? uint64_t(-value) : uint64_t(value);
		uint8_t first = uint8_t(m % 64) | (negative ? 0x80 : 0);
		m /= 64;
		if (m > 0)
			first |= 0x40;
		bytes.push_back(first);
		while (m > 0)
		{
			uint8_t b = uint8_t(m % 128);
			m /= 128;
			if (m > 0)
				b |= 0x80;
			bytes.push_back(b);
		}
	}

	// The launch record of Unreal Tournament 469d.
	inline GameLaunchInfo UT469d()
	{
		GameLaunchInfo info;
		info.GameExecutableName = "UnrealTournament";
		info.GameName = "Unreal Tournament";
		info.EngineVersion = 469;
		info.MajorPatch = 469;
		info.MinorPatch = 4;
		info.VersionText = "469d";
		return info;
	}

	// A package without a file (version 69) whose name table starts with "None".
	class PackageFixture
	{
	public:
		PackageFixture() : manager(UT469d())
		{
			package = NewPackageFromStrings(&manager, "TestPackage", "");
			package->version = 69;
			package->names.Clear();
			Name("None");
		}

		// The index of a name in the name table, added when new.
		int32_t Name(const char* text)
		{
			NameString name(text);
			for (uint64_t i = 0; i < package->names.Count; i++)
			{
				if (package->names[i].Name == name)
					return int32_t(i);
			}
			package->names.Add(NameTableEntry{ name, 0 });
			return int32_t(package->names.Count - 1);
		}

		// Makes the object an export of the package (of class "Class" when it is a
		// class) and returns its object reference.
		int32_t Export(UObject* object)
		{
			return ExportTo(package, object);
		}

		int32_t ExportTo(Package* target, UObject* object)
		{
			object->Package = target;
			ExportTableEntry entry;
			entry.ObjectName = NameIn(target, object->Name);
			entry.ClassRef = 0;
			target->exports.Add(entry);
			target->objects.resize(target->exports.Count, nullptr);
			target->objects.back() = object;
			return int32_t(target->exports.Count);
		}

		// Another package without a file, open in the same manager.
		Package* OpenPackage(const char* name)
		{
			Package* other = NewPackageFromStrings(&manager, name, "");
			other->version = 69;
			other->names.Clear();
			NameIn(other, NameString("None"));
			auto root = std::make_unique<GCRoot>();
			root->Link();
			root->Object = other;
			manager.packages[other->GetPackageName()] = std::move(root);
			return other;
		}

		std::shared_ptr<ObjectStream> Stream(const Bytes& bytes)
		{
			auto data = std::make_unique<uint8_t[]>(bytes.size() + 1);
			if (!bytes.empty())
				std::memcpy(data.get(), bytes.data(), bytes.size());
			return std::make_shared<ObjectStream>(package, std::move(data), 0, int32_t(bytes.size()), NameString("Test"), nullptr);
		}

		// What the writes leave in a file, through the writer.
		Bytes Save(PackageWriter& writer, const std::function<void(ObjectStreamWriter&)>& write)
		{
			qetest::ScratchFolder folder;
			std::string path = (folder / "out.bin").string();
			{
				ObjectStreamWriter stream(&writer, File::CreateAlways(path));
				write(stream);
			}
			Array<uint8_t> bytes = File::ReadAllBytes(path);
			return Bytes(bytes.begin(), bytes.end());
		}

		// A writer of this package whose name 0 is "None".
		std::unique_ptr<PackageWriter> Writer()
		{
			auto writer = std::make_unique<PackageWriter>(package);
			writer->GetNameIndex(NameString());
			return writer;
		}

		PackageManager manager;
		Package* package = nullptr;

	private:
		static int32_t NameIn(Package* target, const NameString& name)
		{
			for (uint64_t i = 0; i < target->names.Count; i++)
			{
				if (target->names[i].Name == name)
					return int32_t(i);
			}
			target->names.Add(NameTableEntry{ name, 0 });
			return int32_t(target->names.Count - 1);
		}
	};

	// The bytes that every property description starts with when the property
	// has no class: an empty tagged list, no super field, no next field, then
	// ArrayDimension, PropertyFlags and Category "None".
	inline Bytes PropertyDescription(int32_t arrayDimension = 1)
	{
		Bytes bytes;
		Append(bytes, { 0, 0, 0 });
		AppendRaw<int32_t>(bytes, arrayDimension);
		AppendRaw<int32_t>(bytes, 0);
		Append(bytes, { 0 });
		return bytes;
	}

	template<typename T>
	T* NewProperty(const char* name, uint64_t offset = 0, int32_t arrayDimension = 1)
	{
		T* property = GC::New<T>(NameString(name), nullptr, ObjectFlags(0));
		property->DataOffset = offset;
		property->ArrayDimension = arrayDimension;
		return property;
	}

	// A struct laid out by hand: AddOwn declares a member (in the child chain and
	// the layout), AddInherited only places it in the layout, as a base struct's
	// member is.
	class StructLayout
	{
	public:
		explicit StructLayout(UStruct* target) : target(target) {}

		StructLayout& AddOwn(UProperty* property)
		{
			AddInherited(property);
			if (last)
				last->Next = property;
			else
				target->Children = property;
			last = property;
			return *this;
		}

		StructLayout& AddInherited(UProperty* property)
		{
			target->Properties.Add(property);
			return *this;
		}

		StructLayout& Size(uint64_t structSize, uint64_t alignment)
		{
			target->StructSize = structSize;
			target->Alignment = alignment;
			return *this;
		}

		UStruct* target;
		UField* last = nullptr;
	};

	inline UStruct* NewStruct(const char* name)
	{
		return GC::New<UStruct>(NameString(name), nullptr, ObjectFlags(0));
	}

	// X, Y and Z floats: the engine's vector struct.
	inline UStruct* NewVectorStruct(const char* name = "Vector")
	{
		UStruct* vector = NewStruct(name);
		StructLayout(vector)
			.AddOwn(NewProperty<UFloatProperty>("X", 0))
			.AddOwn(NewProperty<UFloatProperty>("Y", 4))
			.AddOwn(NewProperty<UFloatProperty>("Z", 8))
			.Size(12, 4);
		return vector;
	}

	// A class laid out by hand with the given properties and block size; its
	// defaults block is initialised.
	inline UClass* NewClass(const char* name, std::initializer_list<UProperty*> properties, uint64_t structSize)
	{
		UClass* cls = GC::New<UClass>(NameString(name), nullptr, ObjectFlags(0));
		StructLayout layout(cls);
		for (UProperty* property : properties)
			layout.AddOwn(property);
		layout.Size(structSize, 8);
		cls->PropertyData.Init(cls);
		return cls;
	}

	inline UObject* NewObjectOf(UClass* cls, const char* name)
	{
		UObject* object = GC::New<UObject>(NameString(name), cls, ObjectFlags(0));
		object->PropertyData.Init(cls);
		return object;
	}

	// Element i of a property in a block.
	template<typename T>
	T& ValueIn(UObject* object, UProperty* property, int index = 0)
	{
		return *reinterpret_cast<T*>(static_cast<uint8_t*>(object->PropertyData.Data) + property->DataOffset + uint64_t(index) * property->GetElementStride());
	}

	// One value of a property outside any block, constructed and destroyed
	// through the property (ArrayDimension elements).
	class Value
	{
	public:
		explicit Value(UProperty* property) : property(property)
		{
			size_t size = property->GetElementStride() * size_t(property->ArrayDimension);
			storage = ::operator new(size ? size : 1, std::align_val_t(16));
			std::memset(storage, 0, size ? size : 1);
			property->ConstructValues(storage);
		}
		~Value()
		{
			property->DestroyValues(storage);
			::operator delete(storage, std::align_val_t(16));
		}
		Value(const Value&) = delete;
		Value& operator=(const Value&) = delete;

		void* Get() const { return storage; }
		template<typename T>
		T& As(uint64_t offset = 0) const { return *reinterpret_cast<T*>(static_cast<uint8_t*>(storage) + offset); }

	private:
		UProperty* property;
		void* storage = nullptr;
	};

	// Marks nothing for longer than a test: the unmarked flag of the block goes
	// back on when the scope ends.
	class MarkScope
	{
	public:
		MarkScope() = default;
		~MarkScope()
		{
			for (GCBlock* block = head; block; block = block->MarkNext)
				block->Header |= 1;
		}
		MarkScope(const MarkScope&) = delete;
		MarkScope& operator=(const MarkScope&) = delete;

		// The chain of marked blocks, newest first.
		std::vector<GCObject*> Marked() const
		{
			std::vector<GCObject*> result;
			for (GCBlock* block = head; block; block = block->MarkNext)
				result.push_back(block->Object());
			return result;
		}

		GCBlock* head = nullptr;
	};

	// An int value that counts its live copies and can be told to fail on a
	// later copy, to show what a failure midway leaves behind; a destroyed value
	// is overwritten with -999.
	class TrackedIntProperty : public UPropertyT<int32_t>
	{
		QE_NATIVE_CLASS(TrackedIntProperty)
	public:
		TrackedIntProperty(NameString name, UClass* cls, ObjectFlags flags) : UPropertyT<int32_t>(name, cls, flags, ValueKind::Int) {}

		void Construct(void* value) override
		{
			*static_cast<int32_t*>(value) = 0;
			live++;
		}
		void CopyConstruct(void* dest, const void* src) override
		{
			if (copiesBeforeFailure == 0)
				throw std::runtime_error("copy failed");
			if (copiesBeforeFailure > 0)
				copiesBeforeFailure--;
			*static_cast<int32_t*>(dest) = *static_cast<const int32_t*>(src);
			live++;
		}
		void Destroy(void* value) override
		{
			*static_cast<int32_t*>(value) = -999;
			live--;
		}

		int live = 0;
		int copiesBeforeFailure = -1; // -1: never fail
	};
}
