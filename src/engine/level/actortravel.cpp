/*
 * Writes a pawn and the objects it carries as one text, and builds them again from that text.
 * Collect gives each reachable object a travel name, MakeTravelObject turns its properties into
 * strings, and FormatTravelText joins the records. Accept parses the text, creates the objects,
 * and only then fills in their properties. References between objects travel as those names, which
 * mean something only within one text, so both directions must agree on names, keys and escaping.
 */
#include "level/actortravel.h"

#include "level/actor.h"

#include "core/errors.h"
#include "core/logger.h"
#include "package/objectproperties.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/ufield.h"
#include "package/uobject.h"

#include <unordered_map>

namespace
{
	// Collecting and accepting both build their keys here, so the two stay matched. A single
	// property is just its name; element 2 of an array called Slots is "Slots[2]".
	std::string TravelKey(UProperty* property, int index)
	{
		std::string key = property->Name.ToString();
		if (property->ArrayDimension > 1)
			key += "[" + std::to_string(index) + "]";
		return key;
	}

	void* TravelElement(UObject* object, UProperty* property, int index)
	{
		uint8_t* base = static_cast<uint8_t*>(object->PropertyValueRef(property));
		return base + size_t(index) * property->GetElementStride();
	}

	int TravelElementCount(UProperty* property)
	{
		return property->ArrayDimension > 0 ? property->ArrayDimension : 1;
	}

	// Goes by the name of each struct in the base chain, starting with the class itself. A null
	// class is no actor.
	bool IsTravelActorClass(UClass* cls)
	{
		// The base chain of hostile data may loop: stop after a generous depth.
		NameString actorName("Actor");
		int depth = 0;
		for (UStruct* s = cls; s && depth < 1000; s = s->BaseStruct, depth++)
		{
			if (s->Name == actorName)
				return true;
		}
		return false;
	}

	int HexValue(char c)
	{
		if (c >= '0' && c <= '9')
			return c - '0';
		if (c >= 'a' && c <= 'z')
			return c - 'a' + 10;
		if (c >= 'A' && c <= 'Z')
			return c - 'A' + 10;
		// Other characters count as zero, so a malformed escape still yields a byte and raises no
		// error.
		return 0;
	}
}

std::string ActorTravelInfo::EscapeValue(const std::string& value)
{
	static const char* digits = "0123456789abcdef";
	std::string out;
	out.reserve(value.size());
	for (char c : value)
	{
		// The byte must be unsigned: a negative char would give a negative index into digits. The
		// separators of the travel text are among the escaped characters, so ':' (0x3a) becomes
		// "%3a" and the text can be split before its values are decoded.
		unsigned char b = static_cast<unsigned char>(c);
		if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_')
			out.push_back(c);
		else if (b == ' ')
			out.push_back('+');
		else
		{
			out.push_back('%');
			out.push_back(digits[b >> 4]);
			out.push_back(digits[b & 15]);
		}
	}
	return out;
}

std::string ActorTravelInfo::UnescapeValue(const std::string& text)
{
	std::string out;
	out.reserve(text.size());
	size_t i = 0;
	while (i < text.size())
	{
		char c = text[i];
		if (c == '+')
		{
			out.push_back(' ');
			i++;
		}
		else if (c == '%' && text.size() - i >= 3)
		{
			// "%3a" gives 3 * 16 + 10 = 58, which is ':'. A '%' with fewer than two characters
			// behind it is copied as it stands.
			int value = HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]);
			out.push_back(static_cast<char>(value & 0xff));
			i += 3;
		}
		else
		{
			out.push_back(c);
			i++;
		}
	}
	return out;
}

ActorTravelObject ActorTravelInfo::MakeTravelObject(UObject* object, const std::string& travelName, const std::map<UObject*, std::string>& travelNames)
{
	ActorTravelObject result;
	result.ClassName = object->GetQualifiedClassName().ToString();
	result.ObjectName = travelName;
	Array<UProperty*> properties = object->GetTravelProperties();
	for (uint64_t p = 0; p < properties.Count; p++)
	{
		UProperty* property = properties[p];
		int count = TravelElementCount(property);
		// Class properties are sorted out first because they travel as value text, while other
		// object properties travel as travel names.
		bool isClass = UObject::TryCast<UClassProperty>(property) != nullptr;
		bool isObject = !isClass && UObject::TryCast<UObjectProperty>(property) != nullptr;
		if (isObject)
		{
			for (int i = 0; i < count; i++)
			{
				UObject* target = *static_cast<UObject**>(TravelElement(object, property, i));
				// A null reference, or one to an object that does not travel, writes no key.
				// Accept then leaves that element as the new object has it.
				auto it = target ? travelNames.find(target) : travelNames.end();
				if (it != travelNames.end())
					result.Properties[TravelKey(property, i)] = it->second;
			}
		}
		else if (isClass || count > 1)
		{
			for (int i = 0; i < count; i++)
				result.Properties[TravelKey(property, i)] = property->ValueToString(TravelElement(object, property, i));
		}
		else
		{
			result.Properties[TravelKey(property, 0)] = object->GetPropertyAsString(property->Name);
		}
	}
	return result;
}

// A pawn of class P.C with two values gives "P.C#player:A=1;B=x+y?". Only the values are escaped;
// class names, object names and keys go in as they are. An object without properties still gets
// its header and colon.
std::string ActorTravelInfo::FormatTravelText(const Array<ActorTravelObject>& objects)
{
	std::string text;
	for (uint64_t i = 0; i < objects.Count; i++)
	{
		const ActorTravelObject& object = objects[i];
		text += object.ClassName;
		text += '#';
		text += object.ObjectName;
		text += ':';
		bool first = true;
		for (const auto& [key, value] : object.Properties)
		{
			if (!first)
				text += ';';
			first = false;
			text += key;
			text += '=';
			text += EscapeValue(value);
		}
		text += '?';
	}
	return text;
}

std::string ActorTravelInfo::Collect(UObject* pawn, bool items)
{
	if (!pawn)
		return {};

	std::vector<UObject*> list;
	std::map<UObject*, std::string> names;
	list.push_back(pawn);
	names[pawn] = "player";

	if (items)
	{
		// The list grows while it is walked, which makes the search breadth first. It is walked by
		// index because push_back may move the elements.
		for (size_t index = 0; index < list.size(); index++)
		{
			UObject* object = list[index];
			Array<UProperty*> properties = object->GetTravelProperties();
			for (uint64_t p = 0; p < properties.Count; p++)
			{
				UProperty* property = properties[p];
				if (!UObject::TryCast<UObjectProperty>(property) || UObject::TryCast<UClassProperty>(property))
					continue;
				int count = TravelElementCount(property);
				for (int i = 0; i < count; i++)
				{
					UObject* target = *static_cast<UObject**>(TravelElement(object, property, i));
					// The name map doubles as the visited set, so objects that refer to each
					// other, or back to the pawn, are listed once and the search ends.
					if (target && names.find(target) == names.end())
					{
						// The size is taken before the push and the pawn is entry 0, so the first
						// object found is "item1".
						names[target] = "item" + std::to_string(list.size());
						list.push_back(target);
					}
				}
			}
		}
	}

	Array<ActorTravelObject> objects;
	// Without items the map holds only the pawn, so its references to other objects are left out
	// of the record.
	for (UObject* object : list)
		objects.Add(MakeTravelObject(object, names[object], names));
	return FormatTravelText(objects);
}

// The '?' ends a record, so "a?b?" is two records and not three, and a last record may lack it.
// Empty text gives an empty list, but an empty record between two marks raises the missing class
// error.
Array<ActorTravelObject> ActorTravelInfo::ParseTravelText(const std::string& text)
{
	Array<ActorTravelObject> objects;
	size_t start = 0;
	while (start < text.size())
	{
		size_t end = text.find('?', start);
		if (end == std::string::npos)
			end = text.size();
		objects.Add(ParseTravelObject(text.substr(start, end - start)));
		start = end + 1;
	}
	return objects;
}

ActorTravelObject ActorTravelInfo::ParseTravelObject(const std::string& record)
{
	size_t colon = record.find(':');
	if (colon == std::string::npos)
		ThrowError("No Class name found while parsing " + record);
	std::string header = record.substr(0, colon);
	size_t hash = header.find('#');
	if (hash == std::string::npos)
		ThrowError("No # discriminator found while parsing " + record);

	ActorTravelObject object;
	object.ClassName = header.substr(0, hash);
	object.ObjectName = header.substr(hash + 1);

	std::string body = record.substr(colon + 1);
	size_t start = 0;
	// An empty body is valid and gives no properties. If a key occurs twice, the later value wins.
	while (start < body.size())
	{
		size_t end = body.find(';', start);
		if (end == std::string::npos)
			end = body.size();
		std::string piece = body.substr(start, end - start);
		// The first '=' ends the key; the rest of the piece is the value.
		size_t equals = piece.find('=');
		if (equals == std::string::npos)
			ThrowError("No = found while parsing property text: " + piece);
		object.Properties[piece.substr(0, equals)] = UnescapeValue(piece.substr(equals + 1));
		start = end + 1;
	}
	return object;
}

Array<UObject*> ActorTravelInfo::Accept(UActor* pawn, const std::string& text, PackageManager* manager)
{
	Array<ActorTravelObject> records = ParseTravelText(text);
	if (!manager && pawn && pawn->Package)
		manager = pawn->Package->GetPackageManager();

	Array<UObject*> result;
	std::unordered_map<NameString, UObject*> byName;
	// The pairs point into records, so that array must stay unchanged until the second pass is
	// done.
	std::vector<std::pair<UObject*, const ActorTravelObject*>> pairs;

	// Objects are created in a first pass and filled in a second, because a record may refer to
	// one that comes later, as the player's record does with "item1".
	for (uint64_t r = 0; r < records.Count; r++)
	{
		const ActorTravelObject& record = records[r];
		UObject* object = nullptr;
		if (record.ObjectName == "player")
		{
			object = pawn;
		}
		else
		{
			UClass* cls = manager ? manager->FindClass(NameString(record.ClassName)) : nullptr;
			if (!cls)
			{
				// An unknown class costs only its own object. References to it are reported in the
				// second pass and keep their present value.
				LogMessage("Warning: could not spawn travel object with class name: " + record.ClassName);
				continue;
			}
			if (IsTravelActorClass(cls))
			{
				// The pawn does the spawning, so without one an actor record creates nothing and
				// is skipped below.
				if (pawn)
					object = pawn->Spawn(cls, pawn, nullptr, nullptr, nullptr);
			}
			else
			{
				// The manager cannot be null here, since the class was found through it.
				object = manager->GetPackage("Transient")->NewObject(NameString(), cls, ObjectFlags(0x4000), true);
			}
		}
		if (!object)
			continue;
		// If two records share a name, references resolve to the later one, though each object
		// still gets its own properties.
		byName[NameString(record.ObjectName)] = object;
		result.Add(object);
		pairs.emplace_back(object, &record);
	}

	NameString inventory("Inventory");
	for (auto& [object, record] : pairs)
	{
		Array<UProperty*> properties = object->GetTravelProperties();
		for (uint64_t p = 0; p < properties.Count; p++)
		{
			UProperty* property = properties[p];
			// An Inventory property without the Travel flag is not restored, even when the text
			// holds a value for it.
			if (property->Name == inventory && !(property->PropertyFlags & PropertyFlag::Travel))
				continue;
			int count = TravelElementCount(property);
			bool isClass = UObject::TryCast<UClassProperty>(property) != nullptr;
			bool isObject = !isClass && UObject::TryCast<UObjectProperty>(property) != nullptr;
			for (int i = 0; i < count; i++)
			{
				auto it = record->Properties.find(TravelKey(property, i));
				// A missing key means no change, not a reset to null or zero.
				if (it == record->Properties.end())
					continue;
				const std::string& value = it->second;
				void* element = TravelElement(object, property, i);
				if (isObject)
				{
					// MakeTravelObject leaves null references out, but a text that does say None
					// clears the element.
					if (value == "None")
					{
						*static_cast<UObject**>(element) = nullptr;
						continue;
					}
					auto found = byName.find(NameString(value));
					if (found == byName.end())
						LogMessage("Warning: could not find travel object: " + value);
					else
						*static_cast<UObject**>(element) = found->second;
				}
				else if (isClass && value == "None")
				{
					*static_cast<UObject**>(element) = nullptr;
				}
				else
				{
					property->SetValueFromString(element, value);
				}
			}
		}
	}
	return result;
}
