// The stored forms of functions, states, constants, enumerations and text
// buffers. Field widths depend on the package version.

#include "core/errors.h"
#include "core/logger.h"
#include "core/scriptruntime.h"
#include "package/ufield.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagestream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{
	// Packages below this version store the parameter size, the parameter count
	// and the return value offset of a function.
	constexpr int32_t FirstVersionWithoutParamsInfo = 64;
}

void UFunction::Load(ObjectStream* stream)
{
	UStruct::Load(stream);

	bool paramsInfo = stream->GetVersion() < FirstVersionWithoutParamsInfo;
	if (paramsInfo)
		ParamsSize = stream->ReadUInt16();
	NativeIndex = stream->ReadUInt16();
	if (paramsInfo)
		NumParams = stream->ReadUInt8();
	OperatorPrecedence = stream->ReadUInt8();
	if (paramsInfo)
		ReturnValueOffset = stream->ReadUInt16();
	FunctionFlags = stream->ReadUInt32();
	if (FunctionFlags & FunctionFlag::NetReliable)
		RepOffset = stream->ReadUInt16();

	// A native function's parameter block holds one script value per property.
	if (FunctionFlags & FunctionFlag::Native)
	{
		Alignment = 8;
		StructSize = Properties.Count * ScriptRuntime::Get().ScriptValueSize();
		NativeArgs = true;
	}
}

void UFunction::Save(ObjectStreamWriter* stream)
{
	UStruct::Save(stream);

	bool paramsInfo = stream->GetVersion() < FirstVersionWithoutParamsInfo;
	if (paramsInfo)
		stream->WriteInt16(int16_t(ParamsSize));
	stream->WriteInt16(int16_t(NativeIndex));
	if (paramsInfo)
		stream->WriteUInt8(uint8_t(NumParams));
	stream->WriteUInt8(OperatorPrecedence);
	if (paramsInfo)
		stream->WriteInt16(int16_t(ReturnValueOffset));
	stream->WriteInt32(int32_t(FunctionFlags));
	if (FunctionFlags & FunctionFlag::NetReliable)
		stream->WriteInt16(int16_t(RepOffset));
}

/////////////////////////////////////////////////////////////////////////////

void UState::Load(ObjectStream* stream)
{
	UStruct::Load(stream);
	ProbeEventMask = stream->ReadUInt64();
	IgnoredEventMask = stream->ReadUInt64();
	LabelTableOffset = stream->ReadUInt16();
	StateFlags = stream->ReadUInt32();

	// A class keeps its functions in ClassFunctions alone (UClass::Load).
	if (FieldKinds & FieldKind::Class)
		return;
	std::vector<FieldsByName<UFunction>::value_type> functions;
	ForEachChild([&](UField* child) {
		if (UFunction* function = As<UFunction>(child))
			functions.emplace_back(function->Name, function);
	});
	Functions.Assign(std::move(functions));
}

void UState::Save(ObjectStreamWriter* stream)
{
	UStruct::Save(stream);
	stream->WriteInt64(int64_t(ProbeEventMask));
	stream->WriteInt64(int64_t(IgnoredEventMask));
	stream->WriteInt16(int16_t(LabelTableOffset));
	stream->WriteInt32(int32_t(StateFlags));
}

UFunction* UState::FindFunction(const NameString& name)
{
	UFunction* found = nullptr;
	AnyOnBaseChain(this, [&](UStruct* s) {
		UState* state = As<UState>(s);
		if (!state)
			return true; // the chain of states ends here
		UClass* cls = As<UClass>(s);
		FieldsByName<UFunction>& functions = cls ? cls->ClassFunctions : state->Functions;
		auto it = functions.find(name);
		if (it == functions.end())
			return false;
		found = it->second;
		return true;
	});
	return found;
}

/////////////////////////////////////////////////////////////////////////////

void UConst::Load(ObjectStream* stream)
{
	UField::Load(stream);
	Value = stream->ReadString();
}

void UConst::Save(ObjectStreamWriter* stream)
{
	UField::Save(stream);
	stream->WriteString(Value);
}

/////////////////////////////////////////////////////////////////////////////

void UEnum::Load(ObjectStream* stream)
{
	UField::Load(stream);
	// Each name read is bounded by the export's data; the count is trusted for
	// a reservation only as far as that data could hold names of one byte.
	int32_t count = stream->ReadIndex();
	if (count > 0)
		Names.Reserve(Names.Count + std::min<uint64_t>(uint64_t(count), uint64_t(stream->GetSize()) - stream->GetPosition()));
	for (int32_t i = 0; i < count; i++)
		Names.Add(stream->ReadName());
}

void UEnum::Save(ObjectStreamWriter* stream)
{
	UField::Save(stream);
	stream->WriteIndex(int32_t(Names.Count));
	for (const NameString& name : Names)
		stream->WriteName(name);
}

/////////////////////////////////////////////////////////////////////////////

void UTextBuffer::Load(ObjectStream* stream)
{
	// The failures of the text's class are the class's own.
	if (Class)
		Class->LoadNow();
	try
	{
		UObject::Load(stream);
		Pos = stream->ReadInt32();
		Top = stream->ReadInt32();
		int32_t length = stream->ReadIndex();
		if (length < 1)
			return;
		if (uint64_t(length) > uint64_t(stream->GetSize()) - stream->GetPosition())
			ObjectStream::ThrowEndOfFile();
		int64_t start = stream->Tell();
		std::string_view text = stream->ReadView(uint64_t(length));
		if (text.back() == '\0')
			text.remove_suffix(1);
		if (stream->GetFileExport() >= 0 && stream->GetPackage())
		{
			// Kept in the file until asked for.
			Text.clear();
			source = TextSource{ stream->GetPackage(), stream->GetFileSize(), EdgeHash(text), stream->GetFileExport(), int32_t(start), int32_t(text.size()) };
			return;
		}
		Text.assign(text);
	}
	catch (const std::runtime_error& e)
	{
		std::string message = ErrorMessageOf(e);
		SetUnreadable(message.substr(0, message.find('\n')));
	}
}

uint64_t UTextBuffer::EdgeHash(std::string_view text)
{
	// Taken eight bytes at a time: each step is a bijection of the word it
	// takes in, so any one word changed changes the hash.
	constexpr size_t EdgeWords = 4;
	constexpr size_t EdgeBytes = EdgeWords * sizeof(uint64_t);
	uint64_t hash = 14695981039346656037ull ^ uint64_t(text.size());
	auto add = [&](uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
	if (text.size() < EdgeBytes)
	{
		for (char c : text)
			add(uint8_t(c));
		return hash;
	}
	for (const char* edge : { text.data(), text.data() + text.size() - EdgeBytes })
	{
		for (size_t i = 0; i < EdgeWords; i++)
		{
			uint64_t word;
			std::memcpy(&word, edge + i * sizeof(word), sizeof(word));
			add(word);
		}
	}
	return hash;
}

void UTextBuffer::ReadTextFromFile()
{
	TextSource from = std::exchange(source, TextSource());
	try
	{
		// The file as the package reads it now: the same bytes while its stream
		// is held, else read again, so it may have changed or gone since.
		std::shared_ptr<PackageStream> stream = from.Package->GetPackageManager()->GetPackageStream(from.Package);
		if (stream->Size() != from.FileSize)
			ThrowError("the package file changed since it was loaded");
		const ExportTableEntry& entry = from.Package->GetExport(from.Export);
		int64_t exportStart = entry.SerialOffset;
		int64_t exportEnd = exportStart + int64_t(entry.SerialSize);
		if (exportStart < 0 || entry.SerialSize < 1 || exportEnd > stream->Size() || from.Offset < exportStart || int64_t(from.Offset) + from.Length > exportEnd)
			ThrowError("the text lies outside its object's data");
		const std::shared_ptr<const PackageFileBytes>& bytes = stream->GetBytes();
		std::string_view text(reinterpret_cast<const char*>(bytes->Data.get()) + from.Offset, size_t(from.Length));
		if (EdgeHash(text) != from.EdgeHash)
			ThrowError("the package file changed since it was loaded");
		Text.assign(text);
	}
	catch (const std::exception& e)
	{
		std::string message = ErrorMessageOf(e);
		SetUnreadable(message.substr(0, message.find('\n')));
	}
}

void UTextBuffer::SetUnreadable(const std::string& reason)
{
	source = TextSource();
	Pos = 0;
	Top = 0;
	Text.clear();
	if (Unreadable)
		return;
	Unreadable = true;
	LogMessage("The script text " + GetPathName() + " could not be read (" + reason + "); its class loads without source text");
}

void UTextBuffer::Save(ObjectStreamWriter* stream)
{
	// A text that can no longer be read is saved as none.
	const std::string& text = GetText();
	UObject::Save(stream);
	stream->WriteInt32(Pos);
	stream->WriteInt32(Top);
	stream->WriteIndex(int32_t(text.size() + 1));
	stream->WriteBytes(text.data(), text.size());
	stream->WriteUInt8(0);
}
