#include "deusexclassesinmemory.h"

#include "core/gc.h"
#include "gamelaunch.h"
#include "native/propertybinding.h"
#include "package/objectproperties.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/properties.h"
#include "package/propertyoffset.h"
#include "package/ufield.h"
#include "scratch.h"
#include "vm/nativefunctions.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <stdexcept>

namespace enginetest
{
	namespace
	{
		// The property comes back without an offset or bit mask, which LayOutDeusExClasses sets. A
		// type name outside this chain throws, so a new type in the declarations needs a branch
		// here.
		UProperty* NewProperty(const StandInProperty& declared)
		{
			NameString name(declared.Name);
			const std::string& t = declared.Type;
			UProperty* property = nullptr;
			if (t == "IntProperty")
				property = GC::New<UIntProperty>(name, nullptr, ObjectFlags(0));
			else if (t == "FloatProperty")
				property = GC::New<UFloatProperty>(name, nullptr, ObjectFlags(0));
			else if (t == "BoolProperty")
				property = GC::New<UBoolProperty>(name, nullptr, ObjectFlags(0));
			else if (t == "ByteProperty")
				property = GC::New<UByteProperty>(name, nullptr, ObjectFlags(0));
			else if (t == "NameProperty")
				property = GC::New<UNameProperty>(name, nullptr, ObjectFlags(0));
			else if (t == "StrProperty")
				property = GC::New<UStrProperty>(name, nullptr, ObjectFlags(0));
			else if (t == "ObjectProperty")
				property = GC::New<UObjectProperty>(name, nullptr, ObjectFlags(0));
			else if (t == "ArrayProperty")
			{
				auto* array = GC::New<UArrayProperty>(name, nullptr, ObjectFlags(0));
				array->Inner = GC::New<UObjectProperty>(NameString(declared.Name + "Element"), nullptr, ObjectFlags(0));
				property = array;
			}
			else if (t == "StructProperty")
			{
				// The alliance table's entry: a name, the level, the agitation
				// and a bool, 20 bytes.
				UStruct* entry = GC::New<UStruct>(NameString("AllianceInfoEx"), nullptr, ObjectFlags(0));
				// Members are packed in list order without padding, so the running offset ends as
				// the struct's size.
				uint64_t offset = 0;
				for (UProperty* member : std::initializer_list<UProperty*>{ GC::New<UNameProperty>(NameString("AllianceName"), nullptr, ObjectFlags(0)),
						 GC::New<UFloatProperty>(NameString("AllianceLevel"), nullptr, ObjectFlags(0)),
						 GC::New<UFloatProperty>(NameString("AgitationLevel"), nullptr, ObjectFlags(0)),
						 GC::New<UBoolProperty>(NameString("bPermanent"), nullptr, ObjectFlags(0)) })
				{
					member->DataOffset = offset;
					offset += member->ElementSize();
					entry->Properties.Add(member);
				}
				entry->StructSize = offset;
				entry->Alignment = 4;
				auto* structProperty = GC::New<UStructProperty>(name, nullptr, ObjectFlags(0));
				structProperty->Struct = entry;
				property = structProperty;
			}
			else
				throw std::runtime_error("no stand-in properties of type " + t);
			property->ArrayDimension = declared.ArrayDimension;
			return property;
		}
	}

	std::map<std::string, UClass*> LayOutDeusExClasses(PackageManager& manager)
	{
		Package* transient = manager.GetPackage(NameString("Transient"));
		// Made under its own name, the class takes the intrinsic properties.
		UClass* object = GC::New<UClass>(NameString("Object"), nullptr, ObjectFlags(0));
		object->Package = transient;
		object->PropertyData.Init(object);

		std::map<std::string, UClass*> classes;
		for (const StandInPackage& package : DeusExStandInPackages())
		{
			for (const StandInClass& declared : package.Classes)
			{
				// "Engine.Decoration" gives "Decoration". Without a dot, find returns npos, npos +
				// 1 wraps to 0, and the whole name is kept.
				std::string baseName = declared.Base.substr(declared.Base.find('.') + 1);
				auto known = classes.find(baseName);
				UClass* base = known != classes.end() ? known->second : object;
				UClass* cls = GC::New<UClass>(NameString(declared.Name), nullptr, ObjectFlags(0));
				cls->Package = transient;
				cls->SuperField = base;
				cls->BaseStruct = base;
				// Starting from the base's list keeps inherited properties in front of the class's
				// own.
				cls->Properties = base->Properties;
				uint64_t size = base->StructSize;
				uint32_t bit = 0;
				for (const StandInProperty& own : declared.Properties)
				{
					if (cls->GetPropertyDataOffset(NameString(own.Name)).Offset >= 0)
						continue;
					UProperty* property = NewProperty(own);
					// The first bool of a run takes the branch below with mask 1 and leaves bit at
					// 1. The next shares its word, 4 bytes back from size, with mask 2. After 32
					// bools, or after another type, a new word starts. Since bit starts at 0 for
					// each class, a base's last word is not shared.
					if (own.Type == "BoolProperty" && bit != 0 && bit < 32)
					{
						property->DataOffset = size - 4;
						property->BitMask = 1u << bit++;
					}
					else
					{
						// Arrays start on 8 bytes, as records of pointers need.
						uint64_t alignment = std::max<uint64_t>(property->Alignment(), property->ArrayDimension > 1 ? 8 : 1);
						// Rounds up to the alignment: size 13 with alignment 8 gives (13 + 7) / 8
						// * 8 = 16.
						property->DataOffset = (size + alignment - 1) / alignment * alignment;
						property->BitMask = 1;
						// The last element adds its plain size and those before it a full stride,
						// so no padding follows the array.
						size = property->DataOffset + property->ElementSize() + uint64_t(property->ArrayDimension - 1) * property->GetElementStride();
						bit = own.Type == "BoolProperty" ? 1 : 0;
					}
					cls->Properties.Add(property);
				}
				cls->StructSize = size;
				cls->Alignment = 8;
				cls->PropertyData.Init(cls);
				classes[declared.Name] = cls;
			}
		}
		return classes;
	}

	void BindDeusExTables(const std::map<std::string, UClass*>& classes)
	{
		for (const BoundTable* table : BoundTables())
		{
			if (table->Condition != TableCondition::DeusEx)
				continue;
			auto found = classes.find(table->ClassName);
			if (found == classes.end())
			{
				std::memset(table->Table, 0xFF, table->TableSize);
				continue;
			}
			for (size_t i = 0; i < table->MemberCount; i++)
			{
				// The member's Offset is its byte position inside the native table, not inside the
				// object. The value stored there is the offset found in the class.
				PropertyOffset& member = *reinterpret_cast<PropertyOffset*>(static_cast<uint8_t*>(table->Table) + table->Members[i].Offset);
				member = FindPropertyOffset(found->second, table->Members[i].Name);
			}
		}
	}

	InMemoryDeusEx StartInMemoryDeusEx(const std::filesystem::path& folder)
	{
		PackageManager::InstallPropertyOffsetBinder(nullptr);
		std::filesystem::create_directories(folder / "System");
		// The temporary stream closes at the end of the statement, so the file is complete before
		// the manager is constructed.
		std::ofstream(folder / "System" / "Default.ini") << "[Engine.Engine]\r\n";
		std::ofstream(folder / "System" / "DefUser.ini") << "[Engine.Input]\r\n";
		InMemoryDeusEx deusEx;
		deusEx.Manager = std::make_unique<PackageManager>(DeusEx1112fmLaunch(folder));
		deusEx.Classes = LayOutDeusExClasses(*deusEx.Manager);
		BindDeusExTables(deusEx.Classes);
		return deusEx;
	}

	std::vector<std::string> NativesAnotherGameRegisters(const std::set<std::string>& classNames)
	{
		qetest::ScratchFolder utFolder;
		std::filesystem::create_directories(utFolder / "System");
		for (const char* ini : { "UnrealTournament.ini", "Default.ini" })
			std::ofstream(utFolder / "System" / ini) << "[Engine.Engine]\r\n";
		for (const char* ini : { "User.ini", "DefUser.ini" })
			std::ofstream(utFolder / "System" / ini) << "[Engine.Input]\r\n";
		std::vector<std::string> entries;
		// The observer refers to the local entries and to classNames, so it must be removed on
		// both ways out of this function, return and exception.
		NativeFunctions::SetRegistrationObserver([&](const NameString& cls, const NameString& function, int32_t index) {
			if (classNames.count(cls.ToString()))
				entries.push_back(cls.ToString() + "." + function.ToString() + " " + std::to_string(index));
		});
		try
		{
			PackageManager ut(UT469dLaunch(utFolder.Path()));
		}
		catch (...)
		{
			NativeFunctions::SetRegistrationObserver({});
			throw;
		}
		NativeFunctions::SetRegistrationObserver({});
		return entries;
	}
}
