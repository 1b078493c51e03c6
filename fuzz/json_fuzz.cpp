// libFuzzer entry point over the JSON reader and writer: the input is a JSON
// text. Reading gives a value or one of the reader's errors with the offset of
// the fault inside the text. A value read is written in both layouts, and what
// the writer wrote must read back: the two layouts to the same value, and a
// second writing of it to the same text (the first may still change a lone
// surrogate into U+FFFD). Built and run by tools/fuzz.

#include "core/json.h"
#include "fuzzsupport.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace
{
	// One of the reader's messages with " at offset " and a number within the text.
	bool IsReaderError(const std::string& message, size_t size)
	{
		for (const char* known : { "Unexpected end of JSON data", "Unexpected character in JSON data", "Invalid unicode escape", "JSON data nested too deeply" })
		{
			std::string prefix = std::string(known) + " at offset ";
			if (message.compare(0, prefix.size(), prefix) != 0)
				continue;
			std::string offset = message.substr(prefix.size());
			if (offset.empty() || offset.size() > 20 || offset.find_first_not_of("0123456789") != std::string::npos)
				return false;
			return std::stoull(offset) <= size;
		}
		return false;
	}

	// Our own writing must always read back.
	JsonValue ReadOwn(const std::string& text)
	{
		try
		{
			return JsonValue::Parse(text);
		}
		catch (const std::exception&)
		{
			std::abort();
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string text(reinterpret_cast<const char*>(data), size);
	JsonValue value;
	try
	{
		value = JsonValue::Parse(text);
	}
	catch (const std::runtime_error& e)
	{
		fuzz::Report(e);
		std::string what = e.what();
		if (!IsReaderError(what.substr(0, what.find('\n')), size))
			std::abort();
		return 0;
	}

	std::string compact = value.ToJson(false);
	std::string indented = value.ToJson(true);
	std::string first = ReadOwn(compact).ToJson(false);
	if (ReadOwn(indented).ToJson(false) != first)
		std::abort();
	if (ReadOwn(first).ToJson(false) != first)
		std::abort();
	return 0;
}
