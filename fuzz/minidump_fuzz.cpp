// libFuzzer entry point over the crash-report viewer's dump reading: any input
// must give records within the format's limits or a reader error, with no read
// outside the input. The modules that hold its frames are loaded from this
// machine, as the viewer does. Built and run by tools/fuzz.

#include "launcher/minidumpreader.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	MinidumpFile file(data, size);
	if (auto record = file.ReadException(); record && record->Parameters.size() > 15)
		std::abort();
	if (auto frames = file.ReadReturnAddresses(); frames && frames->Count > 16)
		std::abort();
	file.ReadThreadList();
	file.ExceptionContext();

	MinidumpReader reader;
	try
	{
		reader.OpenBytes(data, size);
		std::string text = reader.ExceptionText();
		for (uint32_t i = 0; i < reader.ReturnAddresses().Count; i++)
			reader.DescribeAddress(reader.ReturnAddresses().Addresses[i]);
	}
	catch (const std::runtime_error&)
	{
	}
	return 0;
}
