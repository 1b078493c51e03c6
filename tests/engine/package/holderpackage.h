#pragma once

// A package file, built byte by byte, of a class Holder (under Core's
// Object) with a dynamic array Rows of a 1 MiB struct Wide (32,768 strings,
// each read from one zero byte when empty), and objects of it, each of whose
// Rows claims Elements elements. It imports its classes from Core: it loads
// over the game data's Core, as a map is opened.

#include "packagefixture.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace pkgtest::HolderPackage
{
	constexpr int32_t Labels = 32768;
	constexpr uint64_t WideSize = uint64_t(1) << 20;
	constexpr int32_t Elements = 63;
	// The export of the first object; the struct, its member, the array's
	// element, the array and the class come before it.
	constexpr int32_t FirstObject = 6;
	// The bytes that follow a claim whose object's data ends short.
	constexpr size_t ShortClaimBytes = 99;

	// The name table's index of the text, added when new.
	inline int32_t NameOf(Fixture& f, const std::string& text)
	{
		for (size_t i = 0; i < f.Names.size(); i++)
		{
			if (f.Names[i] == text)
				return int32_t(i);
		}
		f.Names.push_back(text);
		return int32_t(f.Names.size() - 1);
	}

	// Core's package and the classes the files use, imported.
	constexpr int32_t StructClass = -2, StrClass = -3, ArrayClass = -4, StructPropertyClass = -5, ObjectClass = -6;
	inline void ImportCore(Fixture& f)
	{
		f.Names = { "None", "Core", "Package", "Class", "Struct", "StrProperty", "ArrayProperty", "StructProperty", "Object" };
		auto name = [&](const std::string& text) { return NameOf(f, text); };
		f.Imports = {
			{ name("Core"), name("Package"), 0, name("Core") },
			{ name("Core"), name("Class"), -1, name("Struct") },
			{ name("Core"), name("Class"), -1, name("StrProperty") },
			{ name("Core"), name("Class"), -1, name("ArrayProperty") },
			{ name("Core"), name("Class"), -1, name("StructProperty") },
			{ name("Core"), name("Class"), -1, name("Object") },
		};
	}

	// A property's record, of that many elements.
	inline Bytes PropertyRecord(int32_t dimension)
	{
		Bytes out;
		PutIndex(out, 0); // no tagged values
		PutIndex(out, 0); // super field
		PutIndex(out, 0); // next
		PutI32(out, dimension);
		PutI32(out, 0); // property flags
		PutIndex(out, 0); // category
		return out;
	}

	// Exports 1 to 4: the struct Wide, its member, the array's struct
	// elements and the array Rows. The class that holds Rows is export 5:
	// in this order the elements load first and the class last, so that the
	// array's elements are laid out when objects are read.
	inline void AddWideRows(Fixture& f)
	{
		auto name = [&](const std::string& text) { return NameOf(f, text); };
		Bytes wide;
		PutIndex(wide, 0);
		PutIndex(wide, 0);
		PutIndex(wide, 0);
		PutIndex(wide, 0);
		PutIndex(wide, 2);
		PutIndex(wide, name("Wide"));
		PutI32(wide, 10);
		PutI32(wide, 0);
		PutI32(wide, 0);
		f.Exports.push_back({ StructClass, 0, 0, name("Wide"), 0x00070004, wide });
		f.Exports.push_back({ StrClass, 0, 1, name("Cells"), 0x00070004, PropertyRecord(Labels) });
		Bytes element = PropertyRecord(1);
		PutIndex(element, 1);
		f.Exports.push_back({ StructPropertyClass, 0, 4, name("Rows"), 0x00070004, element });
		Bytes array = PropertyRecord(1);
		PutIndex(array, 3);
		f.Exports.push_back({ ArrayClass, 0, 5, name("Rows"), 0x00070004, array });
	}

	// Stored whole, each object's elements follow its count (empty strings);
	// otherwise ShortClaimBytes bytes follow, and the object's data ends there.
	inline Bytes Build(bool whole, int32_t objects)
	{
		Fixture f;
		ImportCore(f);
		AddWideRows(f);
		auto name = [&](const std::string& text) { return NameOf(f, text); };
		f.Exports.push_back({ 0, ObjectClass, 0, name("Holder"), 0x00070004, ClassRecord(ObjectClass, 0, 4, name("Holder")) });

		// The objects: a tag of Rows, its count, then what is stored.
		Bytes value;
		PutIndex(value, Elements);
		value.resize(value.size() + (whole ? size_t(Elements) * Labels : ShortClaimBytes), 0);
		for (int32_t i = 0; i < objects; i++)
		{
			Bytes data;
			PutIndex(data, name("Rows"));
			if (value.size() <= 0xFF)
			{
				PutU8(data, 0x59);
				PutU8(data, uint8_t(value.size()));
			}
			else
			{
				PutU8(data, 0x79);
				PutI32(data, int32_t(value.size()));
			}
			PutBytes(data, value);
			if (whole)
				PutIndex(data, 0);
			f.Exports.push_back({ 5, 0, 0, name("Thing" + std::to_string(i)), 0x00070004, data });
		}
		return f.Build();
	}
}
