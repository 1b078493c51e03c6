// Script classes: construction (with the intrinsic properties of "Object"),
// the stored class record, and property look-up by name.

#include "core/gc.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "core/runninggame.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
	// The last package version that stores LegacyInt and not StoredObjectRef
	// and ConfigName.
	constexpr int32_t LastLegacyClassVersion = 61;
	// Object flags that a class from such a package gains.
	constexpr ObjectFlags LegacyClassFlags = 0x80004;

	// Allocates one intrinsic property: no class, flagged native.
	template<typename T>
	T* AllocIntrinsicProperty(const char* name, int32_t arrayDimension = 1)
	{
		T* property = GC::New<T>(NameString(name), nullptr, ObjectFlag::Native);
		property->ArrayDimension = arrayDimension;
		return property;
	}

	uint64_t RemainingBytes(const ObjectStream* stream)
	{
		return uint64_t(stream->GetSize()) - stream->GetPosition();
	}

	uint64_t RoundUp(uint64_t value, uint64_t alignment)
	{
		return (value + alignment - 1) / alignment * alignment;
	}

	// The properties that every script object has, in the set of the running
	// game, in layout order.
	Array<UProperty*> IntrinsicProperties(const GameLaunchInfo& game)
	{
		bool unreal227Patch11 = game.IsUnreal227Patch11();
		Array<UProperty*> properties;
		if (game.IsUnrealTournament469())
			properties.Add(AllocIntrinsicProperty<UPointerProperty>("ObjectInternal", 6));
		else if (!unreal227Patch11)
			properties.Add(AllocIntrinsicProperty<UIntProperty>("ObjectInternal", 6));
		if (unreal227Patch11)
			properties.Add(AllocIntrinsicProperty<UIntProperty>("ObjectIndex"));
		properties.Add(AllocIntrinsicProperty<UObjectProperty>("Outer"));
		if (unreal227Patch11)
			properties.Add(AllocIntrinsicProperty<UObjectProperty>("ObjectArchetype"));
		properties.Add(AllocIntrinsicProperty<UIntProperty>("ObjectFlags"));
		properties.Add(AllocIntrinsicProperty<UNameProperty>("Name"));
		properties.Add(AllocIntrinsicProperty<UClassProperty>("Class"));
		return properties;
	}
}

UClass::UClass(NameString name, UClass* baseClass, ObjectFlags flags) : UState(name, nullptr, flags, baseClass)
{
	FieldKinds |= FieldKind::Class;
	if (baseClass)
		ClassFlags = baseClass->ClassFlags;

	if (Name != "Object")
		return;

	// None of the intrinsic properties is a bool, so the plain layout applies.
	Properties = IntrinsicProperties(RunningGame());
	uint64_t size = 0;
	uint64_t align = 1;
	for (UProperty* property : Properties)
	{
		uint64_t alignment = std::max<uint64_t>(property->Alignment(), 1);
		property->DataOffset = RoundUp(size, alignment);
		size = property->DataOffset + property->Size() + uint64_t(property->ArrayDimension - 1) * property->GetElementStride();
		align = std::max(align, alignment);
	}
	Alignment = align;
	StructSize = size;
}

UClass::~UClass()
{
	ClassFunctions.clear();
	States.clear();
	StoredNameIndices.Clear();
	Dependencies.Clear();
}

UClass* UClass::SuperClass() const
{
	return As<UClass>(BaseStruct);
}

UProperty* UClass::GetProperty(const NameString& name)
{
	// The defaults are laid out by the struct of the class's own block; a class
	// whose block is not built yet is searched through its own list.
	UStruct* layout = PropertyData.Struct ? PropertyData.Struct : this;
	for (uint64_t i = 0; i < layout->Properties.Count; i++)
	{
		UProperty* property = layout->Properties[i];
		if (property->Name == name)
			return property;
	}
	ThrowError("Class Property '" + Name.ToString() + "." + name.ToString() + "' not found");
}

void UClass::Load(ObjectStream* stream)
{
	UState::Load(stream);

	int32_t version = stream->GetVersion();
	if (version <= LastLegacyClassVersion)
	{
		LegacyInt = stream->ReadInt32();
		Flags |= LegacyClassFlags;
	}

	ClassFlags = stream->ReadUInt32();
	stream->ReadBytes(ClassGuid, sizeof(ClassGuid));

	// Counts are trusted for reservations only as far as the export's data
	// could hold that many records; every record read is bounded by it.
	int32_t dependencyCount = stream->ReadIndex();
	constexpr uint64_t MinDependencySize = 1 + 4 + 4;
	if (dependencyCount > 0)
		Dependencies.Reserve(Dependencies.Count + std::min<uint64_t>(uint64_t(dependencyCount), RemainingBytes(stream) / MinDependencySize));
	for (int32_t i = 0; i < dependencyCount; i++)
	{
		ClassDependency dependency;
		dependency.Class = stream->ReadObject<UClass>();
		dependency.Value1 = stream->ReadInt32();
		dependency.Value2 = stream->ReadInt32();
		Dependencies.Add(dependency);
	}

	int32_t nameCount = stream->ReadIndex();
	if (nameCount > 0)
		StoredNameIndices.Reserve(StoredNameIndices.Count + std::min<uint64_t>(uint64_t(nameCount), RemainingBytes(stream)));
	for (int32_t i = 0; i < nameCount; i++)
		StoredNameIndices.Add(stream->ReadIndex());

	if (version > LastLegacyClassVersion)
	{
		StoredObjectRef = stream->ReadIndex();
		ConfigName = stream->ReadName();
	}

	// The class defaults: the base's values, then the stored ones. The names
	// of the identity values are interned once, not for every class.
	static const NameString className("Class");
	static const NameString nameName("Name");
	static const NameString flagsName("ObjectFlags");
	PropertyData.Init(this);
	PropertyData.LoadTagged(stream);
	SetObjectPropertyByName(className, this);
	SetNamePropertyByName(nameName, Name);
	SetIntPropertyByName(flagsName, int32_t(Flags));

	// Then the ini and localisation values.
	LoadConfigDefaults(PropertyData);

	// Gathered in list order and sorted once; a later child of a name wins.
	size_t stateCount = 0;
	size_t functionCount = 0;
	for (UField* child = Children; child; child = child->Next)
	{
		if (child->FieldKinds & UState::FieldKindBit)
			stateCount++;
		else if (child->FieldKinds & UFunction::FieldKindBit)
			functionCount++;
	}
	std::vector<FieldsByName<UState>::value_type> states;
	std::vector<FieldsByName<UFunction>::value_type> functions;
	states.reserve(stateCount);
	functions.reserve(functionCount);
	for (UField* child = Children; child; child = child->Next)
	{
		if (UState* state = As<UState>(child))
			states.emplace_back(state->Name, state);
		else if (UFunction* function = As<UFunction>(child))
			functions.emplace_back(function->Name, function);
	}
	States.Assign(std::move(states));
	ClassFunctions.Assign(std::move(functions));
}

void UClass::Save(ObjectStreamWriter* stream)
{
	UState::Save(stream);

	int32_t version = stream->GetVersion();
	if (version <= LastLegacyClassVersion)
		stream->WriteInt32(LegacyInt);
	stream->WriteInt32(int32_t(ClassFlags));
	stream->WriteBytes(ClassGuid, sizeof(ClassGuid));

	stream->WriteIndex(int32_t(Dependencies.Count));
	for (const ClassDependency& dependency : Dependencies)
	{
		stream->WriteObject(dependency.Class);
		stream->WriteInt32(dependency.Value1);
		stream->WriteInt32(dependency.Value2);
	}

	stream->WriteIndex(int32_t(StoredNameIndices.Count));
	for (int32_t index : StoredNameIndices)
		stream->WriteIndex(index);

	if (version > LastLegacyClassVersion)
	{
		stream->WriteIndex(StoredObjectRef);
		stream->WriteName(ConfigName);
	}

	PropertyData.SaveTagged(stream, nullptr);
}
