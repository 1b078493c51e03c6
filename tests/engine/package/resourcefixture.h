#pragma once

// Loading and saving one resource object of an in-memory package in tests:
// the object made the package's next export, its data read from bytes built by
// the test and written back to bytes.

#include "core/file.h"
#include "package/ufield.h"
#include "package/uobject.h"
#include "package/nativeclass.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packagewriter.h"

#include "packagefixture.h"
#include "scratch.h"

#include <cstring>
#include <memory>
#include <string>

namespace pkgtest
{
	// Adds a property at the offset to the class's layout.
	template<typename T>
	T* AddProperty(UClass* cls, const char* name, uint64_t offset, uint32_t flags = 0)
	{
		T* property = AllocNativeObject<T>(NameString(name), nullptr, 0);
		property->DataOffset = offset;
		property->PropertyFlags = flags;
		cls->Properties.Add(property);
		return property;
	}

	// Makes a new object of the class the package's next export.
	template<typename T>
	T* AddExport(Package* package, const char* name, UClass* cls)
	{
		T* object = AllocNativeObject<T>(NameString(name), cls, 0);
		object->Package = package;
		object->ExportIndex = int32_t(package->exports.Count);
		object->PropertyData.Init(cls);
		package->exports.Add(ExportTableEntry{});
		package->objects.push_back(object);
		return object;
	}

	// Loads the object from the bytes; true when the whole data was read.
	inline bool LoadObjectFrom(UObject* object, const Bytes& bytes)
	{
		auto data = std::make_unique<uint8_t[]>(bytes.size() + 1);
		if (!bytes.empty())
			std::memcpy(data.get(), bytes.data(), bytes.size());
		ObjectStream stream(object->Package, std::move(data), 0, int32_t(bytes.size()), object->Name, object->Class);
		object->Load(&stream);
		return stream.IsEnd();
	}

	// What the object's Save writes, from file position 0. The writer numbers
	// exports in the order of first reference.
	inline Bytes SavedObject(UObject* object)
	{
		qetest::ScratchFolder folder("qe-resource");
		std::string path = (folder / "object.bin").string();
		PackageWriter writer(object->Package);
		{
			ObjectStreamWriter out(&writer, File::CreateAlways(path));
			object->Save(&out);
		}
		Array<uint8_t> bytes = File::ReadAllBytes(path);
		return Bytes(bytes.begin(), bytes.end());
	}
}
