// The natives of script class Object that deal with objects and classes,
// with an object's script state and with dynamic arrays.

#include "natives/objectnatives.h"

#include "core/errors.h"
#include "core/gc.h"
#include "core/logger.h"
#include "package/propertyoffset.h"
#include "package/propertyoffsets_core.h"
#include "core/runninggame.h"
#include "package/scriptarray.h"
#include "package/ufield.h"
#include "package/uobject.h"
#include "level/actor.h"
#include "natives/objectiterators.h"
#include "natives/objectservices.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "level/model.h"
#include "vm/nativebinding.h"
#include "vm/nativefunctions.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <set>
#include <string>

namespace
{
	const char* const ObjectClass = "Object";

	/////////////////////////////////////////////////////////////////////////
	// Objects and classes

	void EqualEqual_ObjectObject(UObject* a, UObject* b, BitfieldBool& result)
	{
		result = a == b;
	}

	void NotEqual_ObjectObject(UObject* a, UObject* b, BitfieldBool& result)
	{
		result = a != b;
	}

	void ClassIsChildOf(UObject* testClass, UObject* parentClass, BitfieldBool& result)
	{
		UClass* cls = UObject::Cast<UClass>(testClass);
		// Compares classes by address along the base chain, where IsA below goes by class name.
		// None on either side gives false.
		result = cls && parentClass && AnyOnBaseChain(cls, [&](UStruct* s) { return s == parentClass; });
	}

	void IsA(UObject* self, NameString className, BitfieldBool& result)
	{
		result = self->IsA(className);
	}

	void GetEnum(UObject* enumObject, int32_t index, NameString& result)
	{
		UEnum* enumeration = UObject::Cast<UEnum>(enumObject);
		// The sign is tested before the cast to unsigned, which would turn -1 into a huge index.
		// An enum of 3 names accepts 0 to 2; anything else, or no enum, gives the default name.
		if (enumeration && index >= 0 && uint64_t(index) < enumeration->Names.Count)
			result = enumeration->Names[uint64_t(index)];
		else
			result = NameString();
	}

	void GetParentClass(UObject* self, std::optional<UObject*> object, UObject*& result)
	{
		// An omitted object and an explicit None both fall back to self. The answer is the
		// superclass of that object's class, so passing a class asks about the class of the class
		// object, not about its own parent.
		UObject* of = object && *object ? *object : self;
		result = of && of->Class ? of->Class->SuperClass() : nullptr;
	}

	void GetClassFlags(UObject* object, int32_t& result)
	{
		// Reads the flags of the object's class, not of the object itself; None gives 0.
		result = object && object->Class ? int32_t(object->Class->ClassFlags) : 0;
	}

	// Packages whose absence DynamicLoadObject has logged with the folder list.
	std::set<NameString>& ReportedMissingPackages()
	{
		// One set for the whole run, created on first use, so a package reported in one call stays
		// reported for later ones.
		static std::set<NameString> reported;
		return reported;
	}

	// The reason of a failed load from the error's text: never the call stacks
	// that follow the message; a missing package is described with the folders
	// looked in only the first time it is logged.
	std::string LoadFailureReason(const std::string& text, const std::string& packageName, bool logged)
	{
		// The order of the && matters: a quiet failure skips the insert, so the package's first
		// logged failure still gets the long description. insert().second is true just the first
		// time a name goes in.
		bool firstReport = logged && ReportedMissingPackages().insert(NameString(packageName)).second;
		size_t check = text.find("\nCheck that");
		// For the text "A\nB\nCheck that..." the first report keeps "A\nB" and later ones keep
		// "A". Text without a line break is returned whole, because find then gives npos.
		if (check != std::string::npos && firstReport)
			return text.substr(0, check);
		return text.substr(0, text.find('\n'));
	}

	// Package.Name or Package.Group.Name: Name of the class (or a class derived
	// from one of its name) in any group of the package. Failures are logged
	// unless quiet and give None; nothing is raised.
	UObject* LoadObjectByName(UObject* self, const std::string& name, UObject* classObject, bool quiet)
	{
		UClass* cls = UObject::Cast<UClass>(classObject);
		UObject* result = nullptr;
		std::string reason;
		size_t firstDot = name.find('.');
		// A name with no dot, or with a leading one, names no package. It skips the load with an
		// empty reason, so the log line ends after the quoted name.
		if (firstDot != std::string::npos && firstDot != 0)
		{
			std::string packageName = name.substr(0, firstDot);
			// Splits at the first and the last dot: "Pack.Group.Item" gives package "Pack" and
			// object "Item". The group in between is dropped and plays no part in the search.
			std::string objectName = name.substr(name.rfind('.') + 1);
			// Tested before the package is opened, since the lookup needs the class's name.
			if (!cls)
			{
				reason = "no class to load it as";
			}
			else
			{
				try
				{
					Package* package = RunningPackageManager(self).GetPackage(NameString(packageName));
					result = package->GetUObject(cls->Name, NameString(objectName), NameString(), true);
					if (!result)
						reason = "package " + packageName + " has no " + cls->Name.ToString() + " named " + objectName;
				}
				catch (const std::exception& e)
				{
					// An error while opening the package or finding the object ends here as a
					// reason for the log, so the script sees None and keeps running.
					result = nullptr;
					reason = LoadFailureReason(ErrorMessageOf(e), packageName, !quiet);
				}
			}
		}

		// A quiet caller gets no log line at all, whatever the reason was.
		if (!result && !quiet)
		{
			std::string line = "Object.DynamicLoadObject: could not load '" + name + "'";
			if (!reason.empty())
				line += ": " + reason;
			LogMessage(line);
		}
		return result;
	}

	void DynamicLoadObject(UObject* self, std::string name, UObject* cls, std::optional<bool> mayFail, UObject*& result)
	{
		// An omitted mayFail counts as false, so failures are logged unless the script asks for
		// silence.
		result = LoadObjectByName(self, name, cls, mayFail.value_or(false));
	}

	// The form for engine versions up to 219, whose declaration has no mayFail parameter; its
	// failures are logged.
	void DynamicLoadObjectOld(UObject* self, std::string name, UObject* cls, UObject*& result)
	{
		result = LoadObjectByName(self, name, cls, false);
	}

	// The first actor of the level being played with the name (the text after
	// the last "." of a path) whose class is the given class or derives from
	// it; the class of an object that is not a class stands for it.
	void FindObject(UObject* classObject, std::string objectName, UObject*& result)
	{
		// Cleared up front so that the early return and a search without a match both give None.
		result = nullptr;
		UClass* cls = UObject::TryCast<UClass>(classObject);
		// Reached when the argument is an object but not a class; its own class then becomes the
		// filter. With None there is no filter class and the search ends below.
		if (!cls && classObject)
			cls = classObject->Class;
		ULevelBase* level = ObjectNativesHost::Get().CurrentLevel();
		if (!cls || !level)
			return;
		size_t dot = objectName.rfind('.');
		// "Entry.Light5" is searched as "Light5"; the part before the last dot is not checked
		// against the level.
		NameString name(dot == std::string::npos ? objectName : objectName.substr(dot + 1));
		for (UActor* actor : level->Actors)
		{
			// Entries of the actor list can be null, so the pointer is tested first. The name
			// comparison comes before the walk up the base chain, which then runs just for actors
			// with the right name.
			if (actor && actor->Name == name && AnyOnBaseChain(actor->Class, [&](UStruct* s) { return s == cls; }))
			{
				result = actor;
				return;
			}
		}
	}

	// The newest live object whose ObjectIndex is the index.
	void FindObjectIndex(int32_t index, UObject*& result)
	{
		result = nullptr;
		const PropertyOffset& offset = PropOffsets_Object.ObjectIndex;
		// An offset the running game does not bind raises before the walk, rather than being used
		// to read each object's data.
		if (offset.DataOffset == ~uint64_t(0))
			ThrowPropertyOffsetOutOfBounds();
		// Follows the heap's live list from its head and stops at the first match, so a failed
		// lookup costs a pass over the whole list.
		for (GCBlock* block = GC::FirstBlock(); block; block = block->LiveNext)
		{
			UObject* object = dynamic_cast<UObject*>(block->Object());
			if (!object)
				continue;
			// Objects without a property block (a bare property, say) have no index.
			const PropertyDataBlock& data = object->PropertyData;
			// Same order as in the iterators' Outer lookup: size first, because the unsigned
			// subtraction would wrap. In a 16-byte block, offset 12 is the last that holds the
			// 4-byte index.
			if (data.Size < sizeof(int32_t) || offset.DataOffset > data.Size - sizeof(int32_t))
				continue;
			if (PropertyRef<int32_t>(object, offset) == index)
			{
				result = object;
				return;
			}
		}
	}

	void AllObjects(UObject* baseClass, UObject*& variable, UObject* outer)
	{
		// The iterator keeps variable by reference and writes it on each step, so the script
		// variable must stay in place until the loop ends. Ownership passes to the pending slot.
		SetPendingIterator(new AllObjectsIterator(UObject::Cast<UClass>(baseClass), variable, outer));
	}

	void AllObjectsDeusEx(UObject* baseClass, UObject*& variable)
	{
		// This declaration has no outer parameter; a null filter makes the iterator accept any
		// Outer.
		SetPendingIterator(new AllObjectsIterator(UObject::Cast<UClass>(baseClass), variable, nullptr));
	}

	void AllFiles(UObject* self, std::string extension, std::string prefix, std::string& variable)
	{
		SetPendingIterator(new AllFilesIterator(RunningPackageManager(self), extension, prefix, variable));
	}

	// Accepts the call and does nothing; the object stays as it is.
	void CriticalDelete(UObject*)
	{
	}

	/////////////////////////////////////////////////////////////////////////
	// States

	void GetStateName(UObject* self, NameString& result)
	{
		result = self->GetStateName();
	}

	void IsInState(UObject* self, NameString stateName, BitfieldBool& result)
	{
		// Compares with the name of the current state alone, so asking for a state that the
		// current one extends gives false.
		result = self->GetStateName() == stateName;
	}

	void GotoState(UObject* self, const std::optional<NameString>& stateName, const std::optional<NameString>& label)
	{
		// Omitting the state keeps the current one, which lets a script jump to another label
		// within it. An omitted label is passed on as the default name.
		NameString target = stateName ? *stateName : self->GetStateName();
		self->GotoState(target, label.value_or(NameString()));
	}

	void Enable(UObject* self, NameString eventName)
	{
		self->EnableEvent(eventName);
	}

	void Disable(UObject* self, NameString eventName)
	{
		self->DisableEvent(eventName);
	}

	/////////////////////////////////////////////////////////////////////////
	// Dynamic arrays

	int32_t CountOf(const ScriptArray& array)
	{
		// Count is 64-bit while script integers are 32-bit; a larger count is reported as
		// 2147483647 instead of wrapping to a wrong or negative number.
		return array.Count > uint64_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int32_t(array.Count);
	}

	void Array_Size(ScriptArray& array, std::optional<int32_t> newSize, int32_t& result)
	{
		// An omitted or negative size makes this a plain query, while 0 does resize. The result is
		// read afterwards, so it gives the new size.
		if (newSize && *newSize >= 0)
			array.SetSize(*newSize);
		result = CountOf(array);
	}

	// Positions outside the array are refused: the array stays as it is.
	bool RefuseOutside(const char* function, const ScriptArray& array, int64_t index, int64_t count, bool removing)
	{
		int64_t size = int64_t(array.Count);
		// With 5 elements and index 3, removing 2 passes and removing 3 is refused. Index 5 is
		// allowed, which lets an insert append at the end. Comparing count with size - index
		// avoids adding the two, and the 64-bit parameters keep negative script values negative
		// for the tests.
		bool inside = index >= 0 && index <= size && count >= 0 && (!removing || count <= size - index);
		if (!inside)
		{
			LogMessage(std::string("Object.") + function + ": index " + std::to_string(index) + " and count " + std::to_string(count) +
				" lie outside the array of " + std::to_string(size) + " elements; the array is unchanged");
		}
		return !inside;
	}

	void Array_Insert(ScriptArray& array, int32_t index, std::optional<int32_t> count, BitfieldBool& result)
	{
		// An omitted count inserts one element. The check must come before Insert, as it is what
		// keeps a negative index or count from reaching the array.
		int32_t n = count.value_or(1);
		if (RefuseOutside("Array_Insert", array, index, n, false))
		{
			result = false;
			return;
		}
		array.Insert(index, n);
		result = true;
	}

	void Array_Remove(ScriptArray& array, int32_t index, std::optional<int32_t> count, BitfieldBool& result)
	{
		int32_t n = count.value_or(1);
		// Passing true also limits the count to the elements from index onward; an insert has no
		// such limit.
		if (RefuseOutside("Array_Remove", array, index, n, true))
		{
			result = false;
			return;
		}
		array.Remove(index, n);
		result = true;
	}

	/////////////////////////////////////////////////////////////////////////

	void RegisterEveryGame()
	{
		RegisterVMNativeFunc_3(ObjectClass, "ClassIsChildOf", &ClassIsChildOf, 258);
		RegisterVMNativeFunc_1(ObjectClass, "Disable", &Disable, 118);
		// The two forms take four and three values under one name, so the binding has to follow
		// the parameter list that the engine version's scripts declare.
		if (RunningGame().EngineVersion > 219)
			RegisterVMNativeFunc_4(ObjectClass, "DynamicLoadObject", &DynamicLoadObject, 0);
		else
			RegisterVMNativeFunc_3(ObjectClass, "DynamicLoadObject", &DynamicLoadObjectOld, 0);
		RegisterVMNativeFunc_1(ObjectClass, "Enable", &Enable, 117);
		RegisterVMNativeFunc_3(ObjectClass, "EqualEqual_ObjectObject", &EqualEqual_ObjectObject, 114);
		RegisterVMNativeFunc_3(ObjectClass, "GetEnum", &GetEnum, 0);
		RegisterVMNativeFunc_1(ObjectClass, "GetStateName", &GetStateName, 284);
		RegisterVMNativeFunc_2(ObjectClass, "GotoState", &GotoState, 113);
		RegisterVMNativeFunc_2(ObjectClass, "IsA", &IsA, 303);
		RegisterVMNativeFunc_2(ObjectClass, "IsInState", &IsInState, 281);
		RegisterVMNativeFunc_3(ObjectClass, "NotEqual_ObjectObject", &NotEqual_ObjectObject, 119);
	}

	void RegisterUnreal227()
	{
		RegisterVMNativeFunc_3(ObjectClass, "AllFiles", &AllFiles, 603);
		// Script can't tell an empty loop from a missing one; an error would end the function.
		NativeFunctions::RegisterNativeFunc(NameString(ObjectClass), NameString("AllLinkers"), 636, [](UObject*, ExpressionValue*) {
			// Registered directly rather than through the typed binders, and the arguments are
			// never read, so the declared parameter list does not matter.
			LogUnimplemented("Object.AllLinkersIterator [U227]");
			SetPendingIterator(new EmptyIterator());
		});
		RegisterVMNativeFunc_3(ObjectClass, "AllObjects", &AllObjects, 602);
		RegisterVMNativeFunc_4(ObjectClass, "Array_Insert", &Array_Insert, 641);
		RegisterVMNativeFunc_4(ObjectClass, "Array_Remove", &Array_Remove, 642);
		RegisterVMNativeFunc_3(ObjectClass, "Array_Size", &Array_Size, 640);
		RegisterObjectStub("ExecFunctionStr", 390, "Object.ExecFunctionStr() [U227]");
		RegisterObjectStub("FindFunction", 646, "Object.FindFunction() [U227]");
		RegisterVMNativeFunc_3(ObjectClass, "FindObject", &FindObject, 600);
		RegisterVMNativeFunc_2(ObjectClass, "FindObjectIndex", &FindObjectIndex, 644);
		RegisterVMNativeFunc_2(ObjectClass, "GetClassFlags", &GetClassFlags, 649);
		RegisterVMNativeFunc_2(ObjectClass, "GetParentClass", &GetParentClass, 601);
		RegisterObjectStub("SortArray", 240, "Object.SortArray() [U227]");
		RegisterObjectStub("SortStaticArray", 241, "Object.SortStaticArray() [U227]");
	}

	void RegisterDeusEx()
	{
		// Binds the two-value form under its own index, where Unreal 227 uses 602 and a third
		// value for the outer filter.
		RegisterVMNativeFunc_2(ObjectClass, "AllObjects", &AllObjectsDeusEx, 1001);
		RegisterVMNativeFunc_1(ObjectClass, "CriticalDelete", &CriticalDelete, 751);
	}
}

void RegisterObjectObjectNatives(ObjectNativeBlock block)
{
	// Blocks that have no rows in this group fall through to the default and register nothing, so
	// the caller may pass any block.
	switch (block)
	{
	case ObjectNativeBlock::EveryGame:
		RegisterEveryGame();
		break;
	case ObjectNativeBlock::Unreal227:
		RegisterUnreal227();
		break;
	case ObjectNativeBlock::DeusEx:
		RegisterDeusEx();
		break;
	default:
		break;
	}
}
