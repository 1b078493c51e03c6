/*
 * Builds small packages in memory and saves them as .u files in a game folder's System folder.
 * WriteStandInPackage gets Core and Engine from that folder, makes the classes with their
 * properties, then the objects, and saves last, so a missing class raises before anything is
 * written. WriteStandInBotpack is the plain case without properties or objects, and the class
 * lists at the end have the form it takes. HasPackageFile stands apart and only inspects a folder.
 */
#include "standinbotpack.h"

#include "core/directory.h"
#include "core/logger.h"
#include "core/namestring.h"
#include "gamelaunch.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/objectproperties.h"
#include "package/packagewriter.h"
#include "package/properties.h"
#include "package/ufield.h"

#include <map>

namespace enginetest
{
	bool HasPackageFile(const std::filesystem::path& folder, const std::string& fileName)
	{
		// An absent folder counts as one without the file and is never listed.
		if (!Directory::IsFolder(folder))
			return false;
		const std::string_view stem = Directory::FileNameStem(fileName);
		const std::string_view extension = Directory::FileNameExtension(fileName);
		for (const std::string& file : Directory::ListFileNames(folder))
		{
			if (CaseInsensitiveEquals(Directory::FileNameStem(file), stem) && CaseInsensitiveEquals(Directory::FileNameExtension(file), extension))
				return true;
		}
		return false;
	}

	void WriteStandInBotpack(const std::filesystem::path& gameFolder, const std::vector<std::pair<std::string, std::string>>& classes)
	{
		std::vector<StandInClass> standIns;
		for (const auto& [name, baseName] : classes)
			standIns.push_back(StandInClass{ name, baseName, {} });
		WriteStandInPackage(gameFolder, "Botpack", standIns);
	}

	namespace
	{
		// Public, standalone, loaded for edit as a compiled class is.
		constexpr ObjectFlags CompiledFlags = 0x00080000 | 0x00000001 | 0x00000004;

		UProperty* NewStandInProperty(Package* core, const StandInProperty& declared)
		{
			// The three dynamic array names share Core's ArrayProperty as their class; what sets
			// them apart is the inner property made further down.
			const bool dynamicArray = declared.Type == "ObjectArrayProperty" || declared.Type == "StrArrayProperty" || declared.Type == "ByteArrayArrayProperty";
			UClass* type = core->GetUClass(NameString(dynamicArray ? std::string("ArrayProperty") : declared.Type));
			if (!type)
				ThrowError("No property class Core." + declared.Type + " for " + declared.Name);
			NameString name(declared.Name);
			const std::string& t = declared.Type;
			UProperty* property = nullptr;
			if (t == "IntProperty")
				property = GC::New<UIntProperty>(name, type, CompiledFlags);
			else if (t == "FloatProperty")
				property = GC::New<UFloatProperty>(name, type, CompiledFlags);
			else if (t == "BoolProperty")
				property = GC::New<UBoolProperty>(name, type, CompiledFlags);
			else if (t == "ByteProperty")
				property = GC::New<UByteProperty>(name, type, CompiledFlags);
			else if (t == "NameProperty")
				property = GC::New<UNameProperty>(name, type, CompiledFlags);
			else if (t == "StrProperty")
				property = GC::New<UStrProperty>(name, type, CompiledFlags);
			else if (t == "ObjectProperty")
			{
				UObjectProperty* object = GC::New<UObjectProperty>(name, type, CompiledFlags);
				// The reference is typed as Core's Object, the root class, so it is not narrowed
				// to a particular kind of object.
				object->PropertyClass = core->GetUClass(NameString("Object"));
				property = object;
			}
			else if (dynamicArray)
			{
				// A real dynamic array, its inner property an object of the
				// package under the array: of object references, of strings,
				// or of dynamic arrays of bytes.
				auto arrayOf = [&](UProperty* inner) {
					// Wraps a property in an array and returns that array, so calls can nest:
					// arrayOf(arrayOf(bytes)) gives an array whose inner property is itself an
					// array of bytes. The arrays and their inner properties all carry the declared
					// name.
					UArrayProperty* array = GC::New<UArrayProperty>(name, type, CompiledFlags);
					if (inner->HasProperty(NameString("Outer")))
						inner->SetObjectPropertyByName(NameString("Outer"), array);
					array->Inner = inner;
					return array;
				};
				if (t == "ObjectArrayProperty")
				{
					UObjectProperty* inner = GC::New<UObjectProperty>(name, core->GetUClass(NameString("ObjectProperty")), CompiledFlags);
					inner->PropertyClass = core->GetUClass(NameString("Object"));
					property = arrayOf(inner);
				}
				else if (t == "StrArrayProperty")
					property = arrayOf(GC::New<UStrProperty>(name, core->GetUClass(NameString("StrProperty")), CompiledFlags));
				else
					property = arrayOf(arrayOf(GC::New<UByteProperty>(name, core->GetUClass(NameString("ByteProperty")), CompiledFlags)));
			}
			else if (t == "StructProperty" || t == "ArrayProperty")
			{
				// Written as ints: the packages' readers look at these
				// properties' names only, and the tests that read their
				// values lay the classes out in memory.
				property = GC::New<UIntProperty>(name, core->GetUClass(NameString("IntProperty")), CompiledFlags);
			}
			else
				ThrowError("The stand-in classes have no properties of type " + t);
			// Applies to the property returned, so for a dynamic array the dimension lands on the
			// outermost array and the inner properties are left as they were made.
			property->ArrayDimension = declared.ArrayDimension;
			return property;
		}
	}

	void WriteStandInPackage(const std::filesystem::path& gameFolder, const std::string& packageName, const std::vector<StandInClass>& classes,
		const std::vector<StandInObject>& objects)
	{
		PackageManager manager(UT469dLaunch(gameFolder));
		Package* core = manager.GetPackage("Core");
		Package* engine = manager.GetPackage("Engine");
		Package* standIn = NewPackageFromStrings(&manager, packageName.c_str(), "");
		// The new package takes Engine's version number, the package its classes usually extend.
		standIn->version = engine->version;
		// Holds the classes made so far, by exact name including letter case. A base listed later
		// than the class that names it is not found here and is sought in Engine instead.
		std::map<std::string, UClass*> made;
		for (const StandInClass& declared : classes)
		{
			UClass* base = nullptr;
			// A base is resolved in three steps. "Core.Object" splits at the first dot into
			// package Core and class Object; a bare name is matched against the classes made
			// earlier in this call; what remains is looked up in Engine. An earlier class
			// therefore hides an Engine class of the same name.
			size_t dot = declared.Base.find('.');
			if (dot != std::string::npos)
				base = manager.GetPackage(NameString(declared.Base.substr(0, dot)))->GetUClass(NameString(declared.Base.substr(dot + 1)));
			else if (auto known = made.find(declared.Base); known != made.end())
				base = known->second;
			else
				base = engine->GetUClass(NameString(declared.Base));
			if (!base)
				ThrowError("No class " + (dot != std::string::npos ? declared.Base : "Engine." + declared.Base) + " for the stand-in " + packageName);
			UClass* cls = GC::New<UClass>(NameString(declared.Name), base->Class, CompiledFlags);
			cls->Package = standIn;
			cls->SuperField = base;
			cls->BaseStruct = base;
			cls->FriendlyName = NameString(declared.Name);
			// The base's layout is copied before PropertyData.Init is handed the class. The
			// declared properties are chained only afterwards, so StructSize here does not count
			// them.
			cls->Properties = base->Properties;
			cls->Alignment = base->Alignment;
			cls->StructSize = base->StructSize;
			cls->ClassFlags = base->ClassFlags;
			cls->PropertyData.Init(cls);
			// The declared properties, chained as the class's own fields; the
			// loader lays them out behind the base's.
			UField* last = nullptr;
			for (const StandInProperty& declaredProperty : declared.Properties)
			{
				// A negative offset means that the base has no property of this name. Skipping one
				// leaves last untouched, so the next property still links to the previous one that
				// was kept.
				if (base->GetPropertyDataOffset(NameString(declaredProperty.Name)).Offset >= 0)
					continue;
				UProperty* property = NewStandInProperty(core, declaredProperty);
				property->Package = standIn;
				for (auto* array = UObject::TryCast<UArrayProperty>(property); array && array->Inner; array = UObject::TryCast<UArrayProperty>(array->Inner))
					array->Inner->Package = standIn;
				// The first property kept becomes Children and each later one hangs on the Next of
				// the one before it, which preserves the declared order.
				if (last)
					last->Next = property;
				else
					cls->Children = property;
				last = property;
			}
			// A repeated name replaces the earlier entry, so classes listed after it extend the
			// newer one.
			made[declared.Name] = cls;
		}
		for (const StandInObject& declared : objects)
		{
			size_t dot = declared.Class.find('.');
			// Unlike a base, an object's class has to be qualified: a name without a dot gives
			// null and raises below, even if a class of that name was just made.
			UClass* cls = dot == std::string::npos ? nullptr
												   : manager.GetPackage(NameString(declared.Class.substr(0, dot)))->GetUClass(NameString(declared.Class.substr(dot + 1)));
			if (!cls)
				ThrowError("No class " + declared.Class + " for the object " + declared.Name + " of the stand-in " + packageName);
			UObject* object = standIn->NewObject(NameString(declared.Name), cls, CompiledFlags, true);
			(void)object;
		}
		PackageWriter writer(standIn);
		writer.Save(nullptr, (gameFolder / "System" / (packageName + ".u")).string());
	}

	std::vector<std::pair<std::string, std::string>> EntryMapBotpackClasses()
	{
		return { { "SpectatorCam", "Keypoint" }, { "UTIntro", "GameInfo" }, { "TMale1", "PlayerPawn" } };
	}

	std::vector<std::pair<std::string, std::string>> RunBotpackClasses()
	{
		// Starts from the entry map's list, so a class added there is also part of this one.
		auto classes = EntryMapBotpackClasses();
		classes.emplace_back("TMale2", "PlayerPawn");
		return classes;
	}
}
