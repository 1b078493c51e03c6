// libFuzzer entry point over the ini writer: whatever values a script sets,
// the file written reads back as the model that was saved. The input is an
// ini file's bytes, then records, each after a byte 0x1E: a section name, a
// key name and a value, split by bytes 0x1F, and after a further 0x1F a byte
// whose remainder of 5, less one, is the value index (-1 appends). The file
// is read, each record is set (a name the writer refuses sets nothing), and
// every value set must be in the model; the model is merged back into the
// file and written anew into another, and each must read back as the model:
// the same sections, keys and values (the merged file by name, the new one
// in order and spelling too). A difference aborts. Built and run by
// tools/fuzz.

#include "fuzzsupport.h"

#include "package/inifile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{
	[[noreturn]] void Fail(const char* what)
	{
		std::fprintf(stderr, "ini round trip: %s\n", what);
		std::abort();
	}

	std::vector<std::string_view> Split(std::string_view text, char separator)
	{
		std::vector<std::string_view> pieces;
		size_t start = 0;
		while (true)
		{
			size_t end = text.find(separator, start);
			if (end == std::string_view::npos)
			{
				pieces.push_back(text.substr(start));
				return pieces;
			}
			pieces.push_back(text.substr(start, end - start));
			start = end + 1;
		}
	}

	// Sections by name hash, each with its keys by name hash and their
	// values; sections and keys without values are left out, as they are not
	// written.
	using Meaning = std::map<uint32_t, std::map<uint32_t, std::vector<std::string>>>;

	Meaning MeaningOf(const IniFile& ini)
	{
		Meaning meaning;
		for (const IniSection& section : ini.Sections())
		{
			for (const IniKey& key : section.keys)
			{
				if (!key.values.IsEmpty())
					meaning[section.nameHash][key.nameHash] = std::vector<std::string>(key.values.begin(), key.values.end());
			}
		}
		return meaning;
	}

	// Every section with values as its name, then its keys with values in
	// order, each with its name and values.
	std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>>> LayoutOf(const IniFile& ini)
	{
		std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>>> layout;
		for (const IniSection& section : ini.Sections())
		{
			std::vector<std::pair<std::string, std::vector<std::string>>> keys;
			for (const IniKey& key : section.keys)
			{
				if (!key.values.IsEmpty())
					keys.emplace_back(key.name, std::vector<std::string>(key.values.begin(), key.values.end()));
			}
			if (!keys.empty())
				layout.emplace_back(section.name, std::move(keys));
		}
		return layout;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static fuzz::ScratchFile merged("RoundTrip.ini");
	static fuzz::ScratchFile anew("RoundTripAnew.ini");
	const std::vector<std::string_view> records = Split(std::string_view(reinterpret_cast<const char*>(data), size), '\x1e');
	merged.Write(reinterpret_cast<const uint8_t*>(records[0].data()), records[0].size());

	IniFile ini;
	try
	{
		ini = IniFile(merged.Path());
	}
	catch (const std::exception& e)
	{
		fuzz::Report(e);
		return 0;
	}

	for (size_t r = 1; r < records.size(); r++)
	{
		const std::vector<std::string_view> fields = Split(records[r], '\x1f');
		const std::string section(fields[0]);
		const std::string key(fields.size() > 1 ? fields[1] : std::string_view("Key"));
		const std::string value(fields.size() > 2 ? fields[2] : std::string_view());
		const int index = fields.size() > 3 && !fields[3].empty() ? int(uint8_t(fields[3][0]) % 5) - 1 : -1;
		const NameString sectionName(section);
		const NameString keyName(key);
		ini.SetValue(sectionName, keyName, value, index);
		// The names as the model gets them: an empty text is the name None,
		// and a name keeps the spelling it was first made with.
		if (!IsWritableIniSectionName(sectionName.ToString()) || !IsWritableIniKeyName(keyName.ToString()))
			continue;
		const IniKey* set = ini.FindKey(sectionName, keyName);
		if (!set || set->values.IsEmpty())
			Fail("a value set is not in the model");
		const std::string& held = index < 0 ? set->values.Last() : set->values[uint64_t(index)];
		if (held != value)
			Fail("the model holds another value than the one set");
	}

	try
	{
		ini.Save();
		if (MeaningOf(IniFile(merged.Path())) != MeaningOf(ini))
			Fail("the merged file reads back as another model");
		ini.WriteAnew(anew.Path());
		if (LayoutOf(IniFile(anew.Path())) != LayoutOf(ini))
			Fail("the file written anew reads back as another model");
	}
	catch (const std::exception& e)
	{
		// Writing into the scratch folder does not fail.
		std::fprintf(stderr, "%s\n", e.what());
		Fail("writing or reading the file failed");
	}
	return 0;
}
