#include "package/packagewriter.h"

#include "core/errors.h"
#include "core/ufield.h"
#include "core/uobject.h"
#include "package/package.h"

namespace
{
	// Flags of objects that are never saved: references to them are written as none.
	constexpr ObjectFlags NotSavedFlags = 0x00100000 | 0x00200000;
	constexpr int32_t NameFlags = 0x00070010;

	// References nest through classes, super classes and outers. Real chains are
	// a few levels deep; a chain that loops (only a hostile package makes one)
	// would recurse without end.
	constexpr int MaxReferenceDepth = 1000;

	UObject* OuterOf(UObject* object)
	{
		static const NameString outer("Outer");
		return object->HasProperty(outer) ? object->GetObjectPropertyByName(outer) : nullptr;
	}

	int32_t ObjectRef(PackageWriter& writer, UObject* object, int depth);

	int32_t NewExport(PackageWriter& writer, UObject* object, int depth)
	{
		UClass* asClass = UObject::TryCast<UClass>(object);
		ExportTableEntry entry;
		entry.ClassRef = asClass ? 0 : ObjectRef(writer, object->Class, depth);
		entry.SuperRef = asClass ? ObjectRef(writer, asClass->SuperClass(), depth) : 0;
		entry.ObjectName = writer.GetNameIndex(object->Name);
		entry.ObjectFlags = static_cast<int32_t>(object->Flags);
		entry.OuterRef = ObjectRef(writer, OuterOf(object), depth);
		entry.SerialSize = 0;
		entry.SerialOffset = 0;
		writer.exports.Add(entry);
		writer.objects.Add(object);
		return static_cast<int32_t>(writer.exports.Count);
	}

	int32_t PackageImport(PackageWriter& writer, const NameString& packageName)
	{
		auto it = writer.packageImportMap.find(packageName);
		if (it != writer.packageImportMap.end())
			return it->second;

		ImportTableEntry entry;
		entry.ClassPackage = writer.GetNameIndex("Core");
		entry.ClassName = writer.GetNameIndex("Package");
		entry.OuterRef = 0;
		entry.ObjectName = writer.GetNameIndex(packageName);
		writer.imports.Add(entry);
		int32_t ref = -static_cast<int32_t>(writer.imports.Count);
		writer.packageImportMap[packageName] = ref;
		return ref;
	}

	int32_t NewImport(PackageWriter& writer, UObject* object, int depth)
	{
		UClass* cls = object->Class;
		ImportTableEntry entry;
		entry.ClassName = writer.GetNameIndex(cls ? cls->Name : NameString());
		entry.ClassPackage = writer.GetNameIndex(cls && cls->Package ? cls->Package->GetPackageName() : NameString());
		UObject* outer = OuterOf(object);
		entry.OuterRef = outer ? ObjectRef(writer, outer, depth) : PackageImport(writer, object->Package->GetPackageName());
		entry.ObjectName = writer.GetNameIndex(object->Name);
		writer.imports.Add(entry);
		return -static_cast<int32_t>(writer.imports.Count);
	}

	int32_t ObjectRef(PackageWriter& writer, UObject* object, int depth)
	{
		static const NameString transient("Transient");

		if (!object)
			return 0;
		// An object outside every package cannot be referenced from a file either.
		if (!object->Package || object->Package->GetPackageName() == transient || (object->Flags & NotSavedFlags) == NotSavedFlags)
			return 0;

		if (depth >= MaxReferenceDepth)
			ThrowError("PackageWriter::GetObjectRef: reference chain too deep at " + object->Name.ToString());
		depth++;

		if (object->Class != object)
			ObjectRef(writer, object->Class, depth);

		auto known = writer.objectMap.find(object);
		if (known != writer.objectMap.end())
			return known->second;

		int32_t ref = object->Package == writer.package ? NewExport(writer, object, depth) : NewImport(writer, object, depth);
		writer.objectMap[object] = ref;
		return ref;
	}
}

PackageWriter::PackageWriter(Package* package) : package(package)
{
}

int32_t PackageWriter::GetNameIndex(const NameString& name)
{
	auto it = nameMap.find(name);
	if (it != nameMap.end())
		return it->second;

	int32_t index = static_cast<int32_t>(names.Count);
	names.Add(NameTableEntry{ name, NameFlags });
	nameMap[name] = index;
	return index;
}

int32_t PackageWriter::GetObjectRef(UObject* object)
{
	return ObjectRef(*this, object, 0);
}

int32_t PackageWriter::GetVersion() const
{
	return package->GetVersion();
}
