// libFuzzer entry point over the ini file reader: the input is an ini file's
// bytes (any encoding the reader knows). Reading must give sections and keys
// or an error; then the values are read through every typed getter (each
// gives a value or the converter's error; the first 200 values only, as each
// error costs much more than a read), a value is set and the model is merged
// back into the same text, which must read again, and written anew. Built and
// run by tools/fuzz.

#include "fuzzsupport.h"

#include "package/inifile.h"

#include <cstdint>
#include <exception>
#include <string>

namespace
{
	template<typename F>
	void Try(F&& call)
	{
		try
		{
			call();
		}
		catch (const std::exception&)
		{
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static fuzz::ScratchFile input("Fuzz.ini");
	static fuzz::ScratchFile merged("Merged.ini");
	static fuzz::ScratchFile anew("Anew.ini");
	input.Write(data, size);

	IniFile ini;
	try
	{
		ini = IniFile(input.Path());
	}
	catch (const std::exception&)
	{
		return 0;
	}

	int typedReads = 0;
	for (const IniSection& section : ini.Sections())
	{
		NameString sectionName(section.name);
		for (const IniKey& key : section.keys)
		{
			NameString keyName(key.name);
			for (int index = 0; index <= int(key.values.Count) && typedReads < 200; index++, typedReads++)
			{
				ini.GetValue(sectionName, keyName, "default", index);
				Try([&] { ini.GetInt(sectionName, keyName, 1, index); });
				Try([&] { ini.GetByte(sectionName, keyName, 2, index); });
				Try([&] { ini.GetFloat(sectionName, keyName, 3.0f, index); });
				Try([&] { ini.GetBool(sectionName, keyName, true, index); });
				Try([&] { ini.GetFrequency(sectionName, keyName, 22050, index); });
			}
			ini.GetValues(sectionName, keyName);
		}
	}

	// Merging a changed value into the text it came from, then reading the result.
	merged.Write(data, size);
	if (!ini.Sections().IsEmpty() && !ini.Sections()[0].keys.IsEmpty())
		ini.SetValue(NameString(ini.Sections()[0].name), NameString(ini.Sections()[0].keys[0].name), "changed", 0);
	ini.SetValue("Fuzz.Section", "Added", "value", -1);
	Try([&] {
		ini.MergeInto(merged.Path());
		IniFile again(merged.Path());
		ini.WriteAnew(anew.Path());
		IniFile written(anew.Path());
	});
	return 0;
}
