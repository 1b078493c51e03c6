// Deus Ex's extended string: one text loaded from a package or built up by
// scripts, and the operations behind its natives.

#include "deusex/extension.h"

#include "core/errors.h"
#include "core/logger.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"

#include <algorithm>

void UDXExtString::Load(ObjectStream* stream)
{
	UObject::Load(stream);
	std::string text = stream->ReadString();
	std::string& value = Text();
	if (!value.empty())
		LogMessage("ExtString already has text content in its Text property!");
	value = std::move(text);
	if (!stream->IsEnd())
		ThrowError("Unexpected bytes at end of object stream");
}

void UDXExtString::Save(ObjectStreamWriter* stream)
{
	// The text goes after the list only, as the game's packages hold it: left
	// in the list too, every load of the saved object would log it twice over.
	std::string& value = Text();
	std::string text = std::move(value);
	value.clear();
	try
	{
		UObject::Save(stream);
	}
	catch (...)
	{
		value = std::move(text);
		throw;
	}
	value = std::move(text);
	stream->WriteString(value);
}

void UDXExtString::SetText(const std::string& text)
{
	LogMessage("Usage check: ExtString.SetText");
	Text() = text;
}

void UDXExtString::AppendText(const std::string& text)
{
	LogMessage("Usage check: ExtString.AppendText");
	Text() += text;
}

std::string UDXExtString::GetText()
{
	LogMessage("Usage check: ExtString.GetText");
	return Text();
}

int32_t UDXExtString::GetTextLength()
{
	LogMessage("Usage check: ExtString.GetTextLength");
	return static_cast<int32_t>(Text().size());
}

int32_t UDXExtString::GetTextPart(int32_t start, int32_t count, std::string& part)
{
	LogMessage("Usage check: ExtString.GetTextPart");
	const std::string& text = Text();
	if (start < 0 || static_cast<size_t>(start) > text.size())
		ThrowError("invalid string position");
	part = count < 0 ? text.substr(static_cast<size_t>(start)) : text.substr(static_cast<size_t>(start), static_cast<size_t>(count));
	return static_cast<int32_t>(part.size());
}

int32_t UDXExtString::GetFirstTextPart(std::string& part)
{
	const std::string& text = Text();
	if (text.empty())
		part.clear();
	else
		part = text.substr(0, std::min<size_t>(text.size(), 240) - 1);
	speechPage() = 0;
	return 0;
}

int32_t UDXExtString::GetNextTextPart(std::string& part)
{
	LogUnimplemented("ExtString.GetNextTextPart");
	part.clear();
	return 0;
}
