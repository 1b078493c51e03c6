// Class defaults from the game's configuration: after a class has taken its
// stored values, its configuration properties take their values from the ini
// files and its localised properties from the localisation files. Saving the
// configuration of an object (or of a class's own defaults) writes the values
// back through the PackageManager and refreshes every loaded class they reach.
#include "core/directory.h"
#include "core/gc.h"
#include "core/logger.h"
#include "core/numbertext.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/propertyoffsets_core.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "package/inifile.h"
#include "package/localization.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/scriptarray.h"
#include "package/classconfignatives.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <vector>

namespace
{
	// The manager that serves the class's ini and localisation values: the one
	// of the package that holds the class. A class that no package holds has
	// no configuration.
	PackageManager* ManagerOf(UClass* cls)
	{
		return cls->Package ? cls->Package->GetPackageManager() : nullptr;
	}

	NameString SectionOf(UClass* cls)
	{
		return NameString(cls->Package->GetPackageName().ToString() + "." + cls->Name.ToString());
	}

	NameString IniOf(UClass* cls)
	{
		return cls->ConfigName.IsNone() ? NameString("system") : cls->ConfigName;
	}

	// A property whose values do not lie inside the block of the class.
	[[noreturn]] void ThrowOffsetOutOfBounds(UClass* cls, UProperty* property, uint64_t offset, uint64_t length, uint64_t blockSize)
	{
		ThrowError("Property offset out of bounds!: " + SectionOf(cls).ToString() + "." + property->Name.ToString() + ", " + std::to_string(length) +
			" bytes at offset " + std::to_string(int64_t(offset)) + " in a block of " + std::to_string(blockSize) + " bytes");
	}

	// The script type of a property ("IntProperty"), or empty for a property
	// that no package declared.
	std::string TypeOf(UProperty* property)
	{
		return property->Class ? property->Class->Name.ToString() + " " : std::string();
	}

	// The class and property whose configuration or localised values are read,
	// for the messages of what cannot be read.
	struct ConfigRead
	{
		UClass* Class;
		UProperty* Property;
		PackageManager* Manager;
	};

	// A value that the ini or localisation text cannot set (an object
	// reference, a map, an array of them, ...) keeps its value. It is logged
	// once per class, property and member, and never fails the class.
	void LogUnsupportedType(const ConfigRead& read, UProperty* typed, UProperty* member)
	{
		static std::set<std::tuple<const void*, const void*, const void*>> logged;
		static GCReclaimWatch reclaims;
		if (reclaims.ObjectsWereGivenBack())
			logged.clear();
		if (!logged.insert({ read.Class, read.Property, member }).second)
			return;
		bool config = (read.Property->PropertyFlags & (PropertyFlag::Config | PropertyFlag::GlobalConfig)) != 0;
		std::string text = std::string(config ? "config" : "localize") + " keyword used on unsupported " + (member ? "struct member " : "") +
			"property type " + TypeOf(typed) + "(";
		if (member)
			text += "member " + member->Name.ToString() + " of ";
		else if (typed != read.Property)
			text += "elements of ";
		text += "property " + read.Property->Name.ToString() + " of class " + SectionOf(read.Class).ToString() + "); the value is left as it is";
		LogMessage(text);
	}

	uint64_t ElementCount(UProperty* property)
	{
		return property->ArrayDimension > 1 ? uint64_t(property->ArrayDimension) : 1;
	}

	NameString KeyOf(UProperty* property, uint64_t element)
	{
		if (property->ArrayDimension > 1)
			return NameString(property->Name.ToString() + "[" + std::to_string(element) + "]");
		return property->Name;
	}

	// IniNameHash of a name's spelling, kept by spelling: a class's properties
	// are asked for at every load of its defaults, and the spellings never
	// change once made. A hash of 0 is just worked out again.
	uint32_t NameHashOf(const NameString& name)
	{
		static std::vector<uint32_t> known;
		size_t index = size_t(uint32_t(name.TextIndex));
		if (index < known.size() && known[index] != 0)
			return known[index];
		uint32_t hash = IniNameHash(name.ToString());
		if (index >= known.size())
			known.resize(std::max(index + 1, known.size() * 2), 0);
		known[index] = hash;
		return hash;
	}

	// The hash of SectionOf's text.
	uint32_t SectionHashOf(UClass* cls)
	{
		IniNameHasher hasher;
		hasher.Add(cls->Package->GetPackageName().ToString());
		hasher.Add(".");
		hasher.Add(cls->Name.ToString());
		return hasher.Finish();
	}

	// The hashes of KeyOf's texts for the elements of one property, without
	// making a name of each: the keys of a static array's elements share
	// "Name[", which is hashed once.
	class ElementKeyHashes
	{
	public:
		explicit ElementKeyHashes(UProperty* property) : property(property) {}

		uint32_t Of(uint64_t element)
		{
			if (property->ArrayDimension <= 1)
				return NameHashOf(property->Name);
			if (!prefixAdded)
			{
				prefix.Add(property->Name.ToString());
				prefix.Add("[");
				prefixAdded = true;
			}
			char digits[24];
			char* end = std::to_chars(digits, digits + sizeof(digits) - 1, element).ptr;
			*end++ = ']';
			IniNameHasher hasher = prefix;
			hasher.Add(std::string_view(digits, size_t(end - digits)));
			return hasher.Finish();
		}

	private:
		UProperty* property;
		IniNameHasher prefix;
		bool prefixAdded = false;
	};

	// The key of the section (by hash) in the ini file, or null. The section is
	// looked up anew for each value: applying a value may open packages, and
	// with them files. A section found missing stays missing until a value is
	// applied (Forget): most classes have none, and their every value asks.
	class IniKeyFinder
	{
	public:
		const IniKey* Find(const IniFile& file, uint32_t sectionHash, ElementKeyHashes& keyHashes, uint64_t element)
		{
			if (&file == missingFile && sectionHash == missingHash)
				return nullptr;
			const IniSection* section = file.FindSection(sectionHash);
			if (!section)
			{
				missingFile = &file;
				missingHash = sectionHash;
				return nullptr;
			}
			return section->FindKey(keyHashes.Of(element));
		}

		// Whether Find has found the section missing, and still takes it so.
		bool IsMissing(const IniFile& file, uint32_t sectionHash) const { return &file == missingFile && sectionHash == missingHash; }

		void Forget() { missingFile = nullptr; }

	private:
		const IniFile* missingFile = nullptr;
		uint32_t missingHash = 0;
	};

	// The class that declares a global-configuration property: the property's
	// own "Outer", through the bound offset table (by name where it is not
	// bound); null when that is not a class.
	UClass* DeclaringClass(UProperty* property)
	{
		const PropertyDataBlock& block = property->PropertyData;
		const PropertyOffset& bound = PropOffsets_Object.Outer;
		UObject* outer = nullptr;
		if (block.Data && block.Size >= sizeof(UObject*) && bound.DataOffset <= block.Size - sizeof(UObject*))
			outer = PropertyRef<UObject*>(property, bound);
		else
		{
			static const NameString outerName("Outer");
			if (property->HasProperty(outerName))
				outer = property->GetObjectPropertyByName(outerName);
		}
		return UObject::TryCast<UClass>(outer);
	}

	// The C library's atof, in the "C" locale whatever the process's locale is
	// (a decimal point, never a comma); values beyond the float range become
	// infinities.
	float TextToFloat(const std::string& text)
	{
		static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
		double value = cLocale ? strtod_l(text.c_str(), nullptr, cLocale) : std::strtod(text.c_str(), nullptr);
		if (value > double(FLT_MAX))
			return std::numeric_limits<float>::infinity();
		if (value < -double(FLT_MAX))
			return -std::numeric_limits<float>::infinity();
		return float(value);
	}

	bool TextToBool(const std::string& text)
	{
		std::string lower = text;
		for (char& c : lower)
		{
			if (c >= 'A' && c <= 'Z')
				c = char(c - 'A' + 'a');
		}
		return lower == "1" || lower == "true" || lower == "yes";
	}

	bool StartsWithDigit(const std::string& text)
	{
		return !text.empty() && text[0] >= '0' && text[0] <= '9';
	}

	// A byte: a number, or the name of one of its enumeration's values (any
	// case); anything else leaves it as it is.
	void ApplyByteText(UByteProperty* property, void* value, const std::string& text)
	{
		if (StartsWithDigit(text))
		{
			*static_cast<uint8_t*>(value) = uint8_t(uint32_t(LeadingInteger(text)) & 0xFF);
			return;
		}
		UEnum* enumeration = property->Enum;
		if (!enumeration)
			return;
		// The enumeration may still wait in its package's load queue.
		enumeration->LoadNow();
		NameString name(text);
		for (uint64_t i = 0; i < enumeration->Names.Count; i++)
		{
			if (enumeration->Names[i] == name)
			{
				*static_cast<uint8_t*>(value) = uint8_t(i);
				return;
			}
		}
	}

	// A class reference written Package.Class: the class that the package
	// exports (null when it exports none). A text without "." changes nothing,
	// and so does any failure to open the package or load the class.
	void ApplyClassText(void* value, const std::string& text, PackageManager* manager)
	{
		size_t dot = text.find('.');
		if (dot == std::string::npos)
			return;
		// A package the game lacks names no class: asking for it would only
		// build the error that is dropped below.
		NameString packageName(text.substr(0, dot));
		if (!manager->HasPackage(packageName))
			return;
		try
		{
			Package* package = manager->GetPackage(packageName, NameString());
			UObject* cls = package->GetUObject(NameString("Class"), NameString(text.substr(dot + 1)), NameString(), true);
			*static_cast<UObject**>(value) = cls;
		}
		catch (...)
		{
		}
	}

	// One member of a struct value; the text may be empty, which gives the
	// member its empty value. False for a member type that text cannot set.
	bool ApplyMemberText(UProperty* member, void* value, const std::string& text, PackageManager* manager)
	{
		if (UByteProperty* byteProperty = UObject::TryCast<UByteProperty>(member))
		{
			ApplyByteText(byteProperty, value, text);
		}
		else if (UObject::TryCast<UIntProperty>(member))
		{
			*static_cast<int32_t*>(value) = LeadingInteger(text);
		}
		else if (UObject::TryCast<UFloatProperty>(member))
		{
			*static_cast<float*>(value) = TextToFloat(text);
		}
		else if (UObject::TryCast<UNameProperty>(member))
		{
			*static_cast<NameString*>(value) = NameString(text);
		}
		else if (UObject::TryCast<UStrProperty>(member) || UObject::TryCast<UStringProperty>(member))
		{
			*static_cast<std::string*>(value) = text;
		}
		else if (UBoolProperty* boolProperty = UObject::TryCast<UBoolProperty>(member))
		{
			boolProperty->SetBool(value, TextToBool(text));
		}
		else if (UObject::TryCast<UClassProperty>(member))
		{
			ApplyClassText(value, text, manager);
		}
		else if (UObject::TryCast<UObjectProperty>(member))
		{
			// Object references are not configurable.
		}
		else
		{
			return false;
		}
		return true;
	}

	// The kinds of value that ApplyText sets, in the order it asks for them.
	enum class TextKind : uint8_t
	{
		Byte,
		Int,
		Float,
		Name,
		String,
		Bool,
		Class,
		Struct,
		Other
	};

	// The first of ApplyText's kinds that the property casts to. A cast's
	// answer depends on the property's type alone, and the casts cost far more
	// than the conversions: each type is cast once, and its kind kept.
	TextKind TextKindOf(UProperty* property)
	{
		static std::vector<std::pair<const std::type_info*, TextKind>> kinds;
		if (!property)
			return TextKind::Other;
		const std::type_info& type = typeid(*property);
		for (const auto& [known, kind] : kinds)
		{
			if (*known == type)
				return kind;
		}
		TextKind kind = TextKind::Other;
		if (UObject::TryCast<UByteProperty>(property))
			kind = TextKind::Byte;
		else if (UObject::TryCast<UIntProperty>(property))
			kind = TextKind::Int;
		else if (UObject::TryCast<UFloatProperty>(property))
			kind = TextKind::Float;
		else if (UObject::TryCast<UNameProperty>(property))
			kind = TextKind::Name;
		else if (UObject::TryCast<UStrProperty>(property) || UObject::TryCast<UStringProperty>(property))
			kind = TextKind::String;
		else if (UObject::TryCast<UBoolProperty>(property))
			kind = TextKind::Bool;
		else if (UObject::TryCast<UClassProperty>(property))
			kind = TextKind::Class;
		else if (UObject::TryCast<UStructProperty>(property))
			kind = TextKind::Struct;
		kinds.push_back({ &type, kind });
		return kind;
	}

	// One value of a configuration or localised property (of the element type
	// for a dynamic array); text is not empty.
	void ApplyText(const ConfigRead& read, UProperty* property, void* value, const std::string& text)
	{
		PackageManager* manager = read.Manager;
		switch (TextKindOf(property))
		{
		case TextKind::Byte:
			ApplyByteText(static_cast<UByteProperty*>(property), value, text);
			break;
		case TextKind::Int:
			*static_cast<int32_t*>(value) = LeadingInteger(text);
			break;
		case TextKind::Float:
			*static_cast<float*>(value) = TextToFloat(text);
			break;
		case TextKind::Name:
			*static_cast<NameString*>(value) = NameString(text);
			break;
		case TextKind::String:
			*static_cast<std::string*>(value) = text;
			break;
		case TextKind::Bool:
			static_cast<UBoolProperty*>(property)->SetBool(value, TextToBool(text));
			break;
		case TextKind::Class:
			ApplyClassText(value, text, manager);
			break;
		case TextKind::Struct:
		{
			UStructProperty* structProperty = static_cast<UStructProperty*>(property);
			UStruct* layout = structProperty->Struct;
			if (!layout)
				return;
			std::map<NameString, std::string> fields = UClass::ParseStructValue(text);
			uint64_t size = structProperty->Size();
			for (UProperty* member : layout->Properties)
			{
				if (member->DataOffset >= size || member->Size() > size - member->DataOffset)
				{
					ThrowError("Property offset out of bounds!: " + layout->Name.ToString() + "." + member->Name.ToString() + ", " +
						std::to_string(member->Size()) + " bytes at offset " + std::to_string(int64_t(member->DataOffset)) + " in a value of " +
						std::to_string(size) + " bytes of " + SectionOf(read.Class).ToString() + "." + read.Property->Name.ToString());
				}
				auto field = fields.find(member->Name);
				const std::string& memberText = field != fields.end() ? field->second : std::string();
				if (!ApplyMemberText(member, static_cast<uint8_t*>(value) + member->DataOffset, memberText, manager))
					LogUnsupportedType(read, member, member);
			}
			break;
		}
		case TextKind::Other:
			LogUnsupportedType(read, property, nullptr);
			break;
		}
	}

	// Whether ApplyText can set a value of the type: the element types of
	// dynamic arrays that the ini and localisation files can fill.
	bool IsTextType(UProperty* property)
	{
		return UObject::TryCast<UByteProperty>(property) || UObject::TryCast<UIntProperty>(property) || UObject::TryCast<UFloatProperty>(property) ||
			UObject::TryCast<UNameProperty>(property) || UObject::TryCast<UStrProperty>(property) || UObject::TryCast<UStringProperty>(property) ||
			UObject::TryCast<UBoolProperty>(property) || UObject::TryCast<UClassProperty>(property) || UObject::TryCast<UStructProperty>(property);
	}

	// A dynamic array takes one element per value of its key, in order: an
	// empty value gives an element of the empty value of its type.
	void ApplyArrayTexts(const ConfigRead& read, void* value, const Array<std::string>& texts)
	{
		ScriptArray& array = *static_cast<ScriptArray*>(value);
		UProperty* element = array.ElementProperty;
		if (!element || !IsTextType(element))
		{
			LogUnsupportedType(read, element ? element : read.Property, nullptr);
			return;
		}
		// The element type may still wait in its package's load queue.
		element->LoadNow();
		array.Clear();
		array.SetSize(int64_t(texts.Count));
		for (uint64_t i = 0; i < texts.Count; i++)
		{
			if (!texts[i].empty())
				ApplyText(read, element, array.Element(i), texts[i]);
		}
	}

	// The types whose values ValueText writes.
	bool IsSavedType(UProperty* property)
	{
		return UObject::TryCast<UByteProperty>(property) || UObject::TryCast<UIntProperty>(property) || UObject::TryCast<UFloatProperty>(property) ||
			UObject::TryCast<UNameProperty>(property) || UObject::TryCast<UStrProperty>(property) || UObject::TryCast<UStringProperty>(property) ||
			UObject::TryCast<UBoolProperty>(property);
	}

	// The ini text of one element; false for a type whose values are not saved.
	bool ValueText(UProperty* property, const void* value, std::string& text)
	{
		if (UObject::TryCast<UByteProperty>(property))
			text = IniByteToString(*static_cast<const uint8_t*>(value));
		else if (UObject::TryCast<UIntProperty>(property))
			text = IniIntToString(*static_cast<const int32_t*>(value));
		else if (UObject::TryCast<UFloatProperty>(property))
			text = IniFloatToString(*static_cast<const float*>(value));
		else if (UObject::TryCast<UNameProperty>(property))
			text = static_cast<const NameString*>(value)->ToString();
		else if (UObject::TryCast<UStrProperty>(property) || UObject::TryCast<UStringProperty>(property))
			text = *static_cast<const std::string*>(value);
		else if (UBoolProperty* boolProperty = UObject::TryCast<UBoolProperty>(property))
			text = IniBoolToString(boolProperty->GetBool(value));
		else
			return false;
		return true;
	}

	// The ini texts of a dynamic array's elements; false for an element type
	// whose values are not saved.
	bool ArrayValueTexts(const void* value, Array<std::string>& texts)
	{
		const ScriptArray& array = *static_cast<const ScriptArray*>(value);
		UProperty* element = array.ElementProperty;
		// The type decides, also for an array without elements.
		if (!element || !IsSavedType(element))
			return false;
		for (uint64_t i = 0; i < array.Count; i++)
		{
			std::string text;
			ValueText(element, array.Element(i), text);
			texts.Add(std::move(text));
		}
		return true;
	}

	// True when the class is one of the classes or has one on its base chain.
	// A chain that loops (only a hostile package makes one) ends the walk.
	bool DerivesFromAny(UClass* cls, const std::vector<UClass*>& classes)
	{
		return AnyOnBaseChain(cls, [&](UStruct* s) {
			for (UClass* wanted : classes)
			{
				if (s == wanted)
					return true;
			}
			return false;
		});
	}
}

std::map<NameString, std::string> UClass::ParseStructValue(const std::string& text)
{
	// The same form as the fields of a localisation file's Object= records.
	return ParseParenthesizedKeyValues(text);
}

void UClass::LoadConfigDefaults(PropertyDataBlock& defaults)
{
	PackageManager* manager = ManagerOf(this);
	if (!manager)
		return;

	// The class's own ini file and section, found when a property first reads
	// them: most classes have no configuration, and most sections are missing.
	IniFile* ownIni = nullptr;
	uint32_t ownSectionHash = 0;
	// The same for the declarer of the last global-configuration property:
	// a class's global properties mostly share one.
	UClass* lastDeclarer = nullptr;
	IniFile* declarerIni = nullptr;
	uint32_t declarerSectionHash = 0;
	const NameString& packageName = Package->GetPackageName();
	IniKeyFinder keys;

	// Inherited properties too: a subclass reads them under its own section.
	// The layout's facts name the properties that have one of the flags;
	// without them every property is asked.
	const LayoutFacts* facts = CurrentLayoutFacts();
	UProperty* const* list = Properties.begin();
	const uint32_t* configIndices = facts ? facts->ConfigIndices.begin() : nullptr;
	uint64_t candidates = facts ? facts->ConfigIndices.Count : Properties.Count;
	for (uint64_t candidate = 0; candidate < candidates; candidate++)
	{
		UProperty* property = list[configIndices ? configIndices[candidate] : candidate];
		uint32_t flags = property->PropertyFlags;
		if (!(flags & PropertyFlag::ConfigOrLocalized))
			continue;
		if (property->DataOffset >= defaults.Size)
			ThrowOffsetOutOfBounds(this, property, property->DataOffset, property->Size(), defaults.Size);

		UClass* readClass = this;
		bool fromIni = (flags & (PropertyFlag::Config | PropertyFlag::GlobalConfig)) != 0;
		if (flags & PropertyFlag::GlobalConfig)
		{
			// Read under the declaring class, so every subclass shares the value.
			UClass* declarer = DeclaringClass(property);
			if (!declarer || !declarer->Package)
				continue;
			readClass = declarer;
		}
		// The ini file is asked for at the property's first value; the
		// manager keeps every file it opens for its own life.
		IniFile* readIni = nullptr;
		uint32_t sectionHash = 0;

		ConfigRead read{ this, property, manager };
		ElementKeyHashes keyHashes(property);
		bool dynamicArray = TryCast<UArrayProperty>(property) != nullptr;
		uint64_t stride = property->GetElementStride();
		for (uint64_t i = 0; i < ElementCount(property); i++)
		{
			uint64_t offset = property->DataOffset + i * stride;
			if (offset + property->Size() > defaults.Size)
				ThrowOffsetOutOfBounds(this, property, offset, property->Size(), defaults.Size);
			void* value = defaults.ValueRef(offset, property->Size());

			if (fromIni)
			{
				if (!readIni)
				{
					if (readClass != this)
					{
						if (readClass != lastDeclarer)
						{
							declarerIni = &manager->GetIniFile(IniOf(readClass));
							declarerSectionHash = SectionHashOf(readClass);
							lastDeclarer = readClass;
						}
						readIni = declarerIni;
						sectionHash = declarerSectionHash;
					}
					else
					{
						if (!ownIni)
						{
							ownIni = &manager->GetIniFile(IniOf(this));
							ownSectionHash = SectionHashOf(this);
						}
						readIni = ownIni;
						sectionHash = ownSectionHash;
					}
				}
				// A missing key, or a first value that is missing or empty,
				// keeps what the block holds; a dynamic array takes every line
				// of its key.
				const IniKey* found = keys.Find(*readIni, sectionHash, keyHashes, i);
				if (!found)
				{
					// A missing section has none of the property's keys: once
					// every element is known to lie in the block, the rest of
					// them are passed over.
					uint64_t count = ElementCount(property);
					if (i + 1 < count && keys.IsMissing(*readIni, sectionHash))
					{
						uint64_t last = property->DataOffset + (count - 1) * stride;
						if (last < defaults.Size && last + property->Size() <= defaults.Size)
							break;
					}
					continue;
				}
				if (dynamicArray)
				{
					Array<std::string> texts = found->values;
					keys.Forget();
					ApplyArrayTexts(read, value, texts);
					continue;
				}
				if (found->values.Count == 0 || found->values[0].empty())
					continue;
				std::string text = found->values[0];
				keys.Forget();
				ApplyText(read, property, value, text);
				continue;
			}

			if (dynamicArray)
			{
				// Every line of the key is an element; a key that the files
				// lack leaves the array as it is.
				Array<std::string> texts = manager->LocalizeValues(packageName, Name, KeyOf(property, i));
				if (texts.IsEmpty())
					continue;
				keys.Forget();
				ApplyArrayTexts(read, value, texts);
				continue;
			}

			std::string text;
			if (property->ArrayDimension > 1)
			{
				// An element's key is found by its hash, without making a name
				// of it: no such key is one that Localize answers by itself.
				const IniSection* section = manager->LocalizedSection(packageName, Name);
				text = LocalizedValue(section ? section->FindKey(keyHashes.Of(i)) : nullptr, 0);
			}
			else
				text = manager->Localize(packageName, Name, property->Name, 0);
			if (text.empty())
				continue;
			keys.Forget();
			ApplyText(read, property, value, text);
		}
	}
}

void UClass::SaveObjectConfig(PropertyDataBlock& block)
{
	if (!(ClassFlags & ClassFlag::Config))
		return;
	PackageManager* manager = ManagerOf(this);
	// Only a block laid out by this class holds its values where its properties say.
	if (!manager || block.Struct != this)
		return;

	NameString section = SectionOf(this);
	NameString ini = IniOf(this);
	std::vector<UClass*> affected{ this };

	// Localised values are never written back.
	for (UProperty* property : Properties)
	{
		uint32_t flags = property->PropertyFlags;
		if (!(flags & (PropertyFlag::Config | PropertyFlag::GlobalConfig)))
			continue;
		if (property->DataOffset >= block.Size)
			ThrowOffsetOutOfBounds(this, property, property->DataOffset, property->Size(), block.Size);

		NameString writeIni = ini;
		NameString writeSection = section;
		if (flags & PropertyFlag::GlobalConfig)
		{
			UClass* declarer = DeclaringClass(property);
			if (!declarer || !declarer->Package)
				continue;
			writeIni = IniOf(declarer);
			writeSection = SectionOf(declarer);
			bool known = false;
			for (UClass* cls : affected)
				known = known || cls == declarer;
			if (!known)
				affected.push_back(declarer);
		}

		bool dynamicArray = TryCast<UArrayProperty>(property) != nullptr;
		uint64_t stride = property->GetElementStride();
		for (uint64_t i = 0; i < ElementCount(property); i++)
		{
			uint64_t offset = property->DataOffset + i * stride;
			if (offset + property->Size() > block.Size)
				ThrowOffsetOutOfBounds(this, property, offset, property->Size(), block.Size);
			const void* value = block.ValueRef(offset, property->Size());
			if (dynamicArray)
			{
				// One key line per element, in order.
				Array<std::string> texts;
				if (ArrayValueTexts(value, texts))
					manager->SetIniValues(writeIni, writeSection, KeyOf(property, i), texts);
				continue;
			}
			std::string text;
			if (ValueText(property, value, text))
				manager->SetIniValue(writeIni, writeSection, KeyOf(property, i), text, 0);
		}
	}

	// The class's own defaults take values saved from an object.
	if (&block != &PropertyData)
		LoadConfigDefaults(PropertyData);

	// Every other loaded class that the saved sections reach reads them again.
	// The classes are gathered first: a refresh may open packages, whose new
	// objects go to the front of the heap's list.
	std::vector<UClass*> refresh;
	for (GCBlock* heapBlock = GC::FirstBlock(); heapBlock; heapBlock = heapBlock->LiveNext)
	{
		UClass* cls = dynamic_cast<UClass*>(heapBlock->Object());
		if (!cls || cls == this || !cls->PropertyData.Data || cls->PropertyData.Struct != cls)
			continue;
		if (DerivesFromAny(cls, affected))
			refresh.push_back(cls);
	}
	for (UClass* cls : refresh)
		cls->LoadConfigDefaults(cls->PropertyData);
}

void UClass::SaveConfig()
{
	SaveObjectConfig(PropertyData);
}

void ObjectSaveConfig(UObject* self)
{
	if (self)
		self->SaveConfig();
}

void ObjectStaticSaveConfig(UObject* self)
{
	if (self)
		self->SaveConfig();
}

namespace
{
	// The class whose configuration a call names: the class itself for a
	// class object (a static call), else the object's class.
	UClass* ConfigClassOf(UObject* object)
	{
		if (!object)
			return nullptr;
		if (UClass* cls = UObject::TryCast<UClass>(object))
			return cls;
		return object->Class;
	}

	// The ini and section a configuration property of the class is kept
	// under (a global one under the class that declares it); false when
	// the property is no configuration property or has no such place.
	bool ConfigPlaceOf(UClass* cls, UProperty* property, NameString& ini, NameString& section)
	{
		const uint32_t flags = property->PropertyFlags;
		if (!(flags & (PropertyFlag::Config | PropertyFlag::GlobalConfig)))
			return false;
		UClass* owner = cls;
		if (flags & PropertyFlag::GlobalConfig)
		{
			owner = DeclaringClass(property);
			if (!owner || !owner->Package)
				return false;
		}
		ini = IniOf(owner);
		section = SectionOf(owner);
		return true;
	}

	UProperty* PropertyNamed(UClass* cls, const NameString& name)
	{
		for (UProperty* property : cls->Properties)
		{
			if (property && property->Name == name)
				return property;
		}
		return nullptr;
	}
}

void ObjectClearConfig(UObject* self, const std::string& propertyName)
{
	UClass* cls = ConfigClassOf(self);
	if (!cls || !(cls->ClassFlags & ClassFlag::Config))
		return;
	PackageManager* manager = ManagerOf(cls);
	if (!manager)
		return;
	const std::optional<NameString> only = propertyName.empty() ? std::nullopt : std::optional<NameString>(NameString(propertyName));
	for (UProperty* property : cls->Properties)
	{
		NameString ini, section;
		if (!property || (only && property->Name != *only) || !ConfigPlaceOf(cls, property, ini, section))
			continue;
		IniFile& file = manager->GetIniFile(ini);
		for (uint64_t i = 0; i < ElementCount(property); i++)
		{
			const NameString key = KeyOf(property, i);
			// Only keys that are there: no empty section is made.
			if (file.FindKey(section, key))
				manager->SetIniValues(ini, section, key, {});
		}
	}
}

bool ObjectGetDefaultValue(UObject* object, const std::string& propertyName, int32_t index, std::string& value)
{
	value.clear();
	UClass* cls = ConfigClassOf(object);
	if (!cls || index < 0)
		return false;
	UProperty* property = PropertyNamed(cls, NameString(propertyName));
	if (!property)
		return false;
	const bool dynamicArray = UObject::TryCast<UArrayProperty>(property) != nullptr;
	if (!dynamicArray && uint64_t(index) >= ElementCount(property))
		return false;

	// A configuration property: its value in the game's default ini.
	NameString ini, section;
	PackageManager* manager = ManagerOf(cls);
	if (manager && (cls->ClassFlags & ClassFlag::Config) && ConfigPlaceOf(cls, property, ini, section))
	{
		const char* defaultFile = nullptr;
		IniFile& file = manager->GetIniFile(ini);
		if (&file == &manager->GetSystemIni())
			defaultFile = "Default.ini";
		else if (ini == "user" && &file == &manager->GetUserIni())
			defaultFile = "DefUser.ini";
		if (defaultFile)
		{
			const std::filesystem::path path = Directory::ResolvePathCase(manager->systemFolder / defaultFile);
			if (Directory::IsRegularFile(path))
			{
				const IniFile defaults(path.string());
				const NameString key = dynamicArray ? property->Name : KeyOf(property, uint64_t(index));
				const int valueIndex = dynamicArray ? index : 0;
				std::string text = defaults.GetValue(section, key, std::string(), valueIndex);
				if (!text.empty())
				{
					value = std::move(text);
					return true;
				}
			}
		}
	}

	// Otherwise the class's default value of that element.
	const PropertyDataBlock& defaults = cls->PropertyData;
	if (!defaults.Data || defaults.Struct != cls)
		return false;
	const uint64_t offset = property->DataOffset + (dynamicArray ? 0 : uint64_t(index) * property->GetElementStride());
	const void* data = defaults.ValueRef(offset, property->Size());
	if (dynamicArray)
	{
		Array<std::string> texts;
		if (!ArrayValueTexts(data, texts) || uint64_t(index) >= texts.Count)
			return false;
		value = texts[uint64_t(index)];
		return true;
	}
	if (ValueText(property, data, value))
		return true;
	if (index != 0)
		return false;
	value = cls->GetPropertyAsString(property->Name);
	return true;
}
