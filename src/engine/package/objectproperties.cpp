// Object and class references: loaded by resolving the package's object
// references, saved as references of the package being written, and marked
// when the heap marks.

#include "package/objectproperties.h"

#include "core/errors.h"
#include "package/ufield.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include <exception>

namespace
{
	UObject*& ObjectOf(void* value)
	{
		return *static_cast<UObject**>(value);
	}

	UObject* ObjectOf(const void* value)
	{
		return *static_cast<UObject* const*>(value);
	}

	// A class by its "Package.Class" path (the class name may hold further
	// dots), its package opened on first use; null for a path without both
	// parts and for anything that goes wrong on the way (a missing or damaged
	// package, a missing class, an object that is no class).
	UClass* FindClassByPath(PackageManager* manager, const std::string& path)
	{
		if (!manager || path.empty() || path.front() == '.' || path.back() == '.')
			return nullptr;
		size_t dot = path.find('.');
		if (dot == std::string::npos)
			return nullptr;

		try
		{
			Package* package = manager->GetPackage(NameString(path.substr(0, dot)));
			UObject* found = package->GetUObject(NameString("Class"), NameString(path.substr(dot + 1)), NameString(), true);
			return UObject::Cast<UClass>(found);
		}
		catch (const std::exception&)
		{
			return nullptr;
		}
	}

	bool StartsWithClassQuote(const std::string& text)
	{
		return text.compare(0, 6, "Class'") == 0 || text.compare(0, 6, "class'") == 0;
	}
}

void UObjectProperty::Load(ObjectStream* stream)
{
	UProperty::Load(stream);
	PropertyClass = stream->ReadObject<UClass>();
}

void UObjectProperty::Save(ObjectStreamWriter* stream)
{
	UProperty::Save(stream);
	stream->WriteObject(PropertyClass);
}

void UObjectProperty::LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag)
{
	if (tag.Type != PropertyTagType::Object)
		ThrowTagTypeMismatch(tag, PropertyTagType::Object);
	ObjectOf(value) = stream->ReadObject<UObject>();
}

void UObjectProperty::LoadStructMemberValue(void* value, ObjectStream* stream)
{
	ObjectOf(value) = stream->ReadObject<UObject>();
}

void UObjectProperty::SaveHeader(const void*, PropertyTag& tag)
{
	tag.Type = PropertyTagType::Object;
}

void UObjectProperty::SaveValue(const void* value, ObjectStreamWriter* stream)
{
	stream->WriteObject(ObjectOf(value));
}

GCBlock* UObjectProperty::MarkValue(GCBlock* head, void* value)
{
	return GC::Mark(head, ObjectOf(value));
}

bool UObjectProperty::IsDefaultValue(const void* value)
{
	return ObjectOf(value) == nullptr;
}

std::string UObjectProperty::ValueToString(const void* value)
{
	UObject* object = ObjectOf(value);
	if (!object)
		return "None";
	return object->GetClassName().ToString() + "'" + object->Name.ToString() + "'";
}

void UObjectProperty::SetValueFromString(void* value, const std::string& text)
{
	if (text.empty())
		return;

	if (StartsWithClassQuote(text))
	{
		// Class'Package.Name': the path runs up to the closing quote.
		std::string path = text.size() > 7 ? text.substr(6, text.size() - 7) : std::string();
		ObjectOf(value) = FindClassByPath(Package ? Package->GetPackageManager() : nullptr, path);
		return;
	}

	// Any other text sets properties of the referenced object; the reference stays.
	UObject* object = ObjectOf(value);
	if (!object)
		return;
	for (const auto& [key, pairText] : ParseStructText(text))
		object->SetPropertyFromString(key, pairText);
}

void UClassProperty::Load(ObjectStream* stream)
{
	UObjectProperty::Load(stream);
	MetaClass = stream->ReadObject<UClass>();
}

void UClassProperty::Save(ObjectStreamWriter* stream)
{
	UObjectProperty::Save(stream);
	stream->WriteObject(MetaClass);
}

std::string UClassProperty::ValueToString(const void* value)
{
	UObject* object = ObjectOf(value);
	if (!object)
		return "None";
	std::string packageName = object->Package ? object->Package->GetPackageName().ToString() : NameString().ToString();
	return "Class'" + packageName + "." + object->Name.ToString() + "'";
}
