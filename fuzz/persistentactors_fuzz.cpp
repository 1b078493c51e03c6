// libFuzzer entry point over a persistent-actor file of the second story
// title, read as the map load reads it: the header (magic, map name, map size
// and time, actor count), then each record's names and block size and its
// property block, the stored Location looked up first on a copy of the
// reader, and last the end token. A record of the class "Thing" (any letter
// case) is read into an object of a class built in memory with a property of
// every kind the file stores (bools, a byte, ints with a fixed dimension,
// a float, object and class references, a name, strings, dynamic arrays of
// bytes, references, arrays, structs and wide structs of 64 references (512
// bytes each in memory, none in the file), a Location struct, a struct holding
// a nested struct and an array) and the kinds it never stores or must skip
// (a transient, a native XLevel, a pointer, the second string class); other
// records are skipped by their block size, as a class the game lacks is.
// Reading must succeed or fail by the reader's flag, its work bounded by the
// input, and what it sets up by the reader's memory budget. A block that
// reads whole is written again and read back into a new object, which must
// write the same bytes; the writer must have known as it wrote whether that
// block reads back. Built and run by tools/fuzz.

#include "fuzzsupport.h"
#include "propertylayout.h"

#include "core/logger.h"
#include "core/namestring.h"
#include "level/persistentactors.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "package/uobject.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace
{
	using fuzzprops::ArrayOf;
	using fuzzprops::Laid;
	using fuzzprops::NewProperty;
	using fuzzprops::StructOf;

	struct World
	{
		UClass* cls = nullptr;

		World()
		{
			UStruct* vector = Laid(GC::New<UStruct>(NameString("Vector"), nullptr, ObjectFlags(0)),
				{ NewProperty<UFloatProperty>("X"), NewProperty<UFloatProperty>("Y"), NewProperty<UFloatProperty>("Z") });
			UStruct* pair = Laid(GC::New<UStruct>(NameString("Pair"), nullptr, ObjectFlags(0)),
				{ NewProperty<UObjectProperty>("A"), NewProperty<UObjectProperty>("B") });
			std::vector<UProperty*> wideFields;
			for (int i = 0; i < 64; i++)
				wideFields.push_back(NewProperty<UObjectProperty>(("R" + std::to_string(i)).c_str()));
			UStruct* wide = Laid(GC::New<UStruct>(NameString("Wide"), nullptr, ObjectFlags(0)), wideFields);
			UStruct* span = Laid(GC::New<UStruct>(NameString("Span"), nullptr, ObjectFlags(0)),
				{ NewProperty<UStrProperty>("Label"), ArrayOf("Values", NewProperty<UIntProperty>("Values")), StructOf("Origin", vector),
					NewProperty<UNameProperty>("Tag"), NewProperty<UBoolProperty>("bOn"), NewProperty<UIntProperty>("Steps", 3),
					NewProperty<UIntProperty>("Cached", 1, PropertyFlag::Transient) });

			cls = GC::New<UClass>(NameString("Thing"), nullptr, ObjectFlags(0));
			UObjectProperty* target = NewProperty<UObjectProperty>("Target");
			target->PropertyClass = cls;
			UClassProperty* kind = NewProperty<UClassProperty>("Kind");
			kind->MetaClass = cls;
			Laid(cls, { NewProperty<UObjectProperty>("Class", 1, PropertyFlag::Native), NewProperty<UNameProperty>("Name", 1, PropertyFlag::Native),
				NewProperty<UObjectProperty>("XLevel", 1, PropertyFlag::Native), NewProperty<UBoolProperty>("bLit"), NewProperty<UBoolProperty>("bHidden"),
				NewProperty<UByteProperty>("Shade"), NewProperty<UIntProperty>("Count", 4), NewProperty<UFloatProperty>("Speed"),
				NewProperty<UNameProperty>("Label"), NewProperty<UStrProperty>("Title"), NewProperty<UStrProperty>("Lines", 2), target, kind,
				StructOf("Location", vector), StructOf("Rotation", vector), StructOf("Spans", span, 2),
				ArrayOf("Items", NewProperty<UByteProperty>("Items")), ArrayOf("Refs", NewProperty<UObjectProperty>("Refs")),
				ArrayOf("Pairs", StructOf("Pairs", pair)), ArrayOf("Wides", StructOf("Wides", wide)), ArrayOf("Nested", ArrayOf("Nested", NewProperty<UIntProperty>("Nested"))),
				ArrayOf("Words", NewProperty<UStrProperty>("Words")), ArrayOf("Points", StructOf("Points", vector)),
				NewProperty<UIntProperty>("Hidden", 1, PropertyFlag::Transient), NewProperty<UPointerProperty>("Handle"),
				NewProperty<UStringProperty>("Fixed") });
			cls->PropertyData.Init(cls);
		}

		UObject* NewThing(const char* name) const
		{
			UObject* object = GC::New<UObject>(NameString(name), cls, ObjectFlags(0));
			object->PropertyData.Init(cls);
			return object;
		}
	};

	std::vector<uint8_t> Written(UObject* object)
	{
		PersistentActorWriter writer;
		writer.WriteProperties(object);
		return writer.Bytes;
	}

	// A block read whole writes what it read; read again, it writes the
	// same. Only arrays past the memory the shorter block may set up are
	// refused then, and the writer knew as it wrote them: it vouches for
	// exactly the blocks that read back. What it logs is added to
	// linesLogged: the file's own read counts its lines without it.
	void CheckRoundTrip(const World& world, UObject* object, size_t& linesLogged)
	{
		const size_t linesBefore = Logger::Instance().LineCount();
		PersistentActorWriter writer;
		writer.WriteProperties(object);
		const std::vector<uint8_t>& first = writer.Bytes;
		UObject* again = world.NewThing("Again");
		PersistentActorReader reader(first, 0);
		const bool read = reader.ReadProperties(again);
		if (read != writer.SureToReadBack())
			std::abort();
		if (read && (reader.Remaining() != 0 || Written(again) != first))
			std::abort();
		if (!read && !reader.ArraysTooLarge())
			std::abort();
		again->PropertyData.DestroyValuesAndFree();
		linesLogged += Logger::Instance().LineCount() - linesBefore;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static World* world = new World;
	fuzz::LogScope log;
	fuzz::HeapScope heap;
	// Exactly the input's bytes, so that a read past them shows.
	const std::vector<uint8_t> bytes(data, data + size);
	PersistentActorReader reader(bytes, 0);
	const size_t linesBefore = Logger::Instance().LineCount();
	size_t roundTripLines = 0;
	const int32_t count = reader.ReadFileHeader();
	if (reader.Failed())
		return 0;

	[&] {
		for (int32_t i = 0; i < count; i++)
		{
			reader.ReadString();
			const std::string className = reader.ReadString();
			const int32_t blockSize = reader.ReadInt32();
			if (reader.Failed())
				return;
			if (!CaseInsensitiveEquals(className, "Thing"))
			{
				reader.Skip(blockSize);
				continue;
			}
			vec3 location(0.0f);
			reader.FindLocation(world->cls, location);
			UObject* object = world->NewThing("Thing0");
			const bool read = reader.ReadProperties(object);
			if (read != !reader.Failed())
				std::abort();
			if (read)
				CheckRoundTrip(*world, object, roundTripLines);
			object->PropertyData.DestroyValuesAndFree();
			if (!read)
				return;
		}
		reader.ReadString();
	}();
	// However many tags can't be applied, the file logs at most the cap of
	// their lines, the line that counts the rest, and the line of a refused
	// array.
	reader.TellUntold();
	if (Logger::Instance().LineCount() - linesBefore - roundTripLines > PersistentActorReader::MaxToldLines + 2)
		std::abort();
	return 0;
}
