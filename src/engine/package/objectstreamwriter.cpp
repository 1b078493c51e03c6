/*
 * Turns the values that objects save into package bytes, with names and object references written
 * as indices obtained from the PackageWriter. A property's tag comes before its value but holds
 * the value's size, so the value is gathered in memory first and the tag is written once the size
 * is known. The sign of propertyPosition decides where WriteBytes and WriteStoredString send their
 * bytes: negative means the file, otherwise the buffer. BeginProperty and EndProperty must
 * therefore alternate, as must BeginSkipOffset and EndSkipOffset.
 */
#include "package/objectstreamwriter.h"

#include "core/errors.h"
#include "core/file.h"
#include "package/propertytag.h"
#include "package/packageformat.h"
#include "package/packagelimits.h"
#include "package/packagewriter.h"
#include "package/textlength.h"

#include <cstring>
#include <limits>

ObjectStreamWriter::ObjectStreamWriter(PackageWriter* writer, std::shared_ptr<File> file) : writer(writer), file(std::move(file))
{
}

void ObjectStreamWriter::WriteBytes(const void* data, uint64_t size)
{
	if (propertyPosition < 0)
	{
		file->Write(data, size);
		return;
	}
	uint8_t* out = Reserve(size);
	if (size)
		std::memcpy(out, data, size);
}

// The pointer holds only until the next call, since growing the buffer may move it. Callers must
// fill all size bytes, which already count as written.
uint8_t* ObjectStreamWriter::Reserve(uint64_t size)
{
	uint64_t needed = uint64_t(propertyPosition) + size;
	if (needed > uint64_t(std::numeric_limits<int32_t>::max()))
		ThrowError("Property value too large to save");
	// Growing to twice the need keeps a run of small writes from resizing each time: needing 100
	// bytes makes room for 200. EndProperty leaves the buffer's size alone, so later properties
	// reuse it.
	if (needed > propertyBuffer.Count)
		propertyBuffer.Resize(needed * 2);
	uint8_t* out = propertyBuffer.Data + propertyPosition;
	propertyPosition = static_cast<int32_t>(needed);
	return out;
}

void ObjectStreamWriter::WriteIndex(int32_t value)
{
	uint8_t bytes[5];
	int count = EncodeCompactIndex(value, bytes);
	WriteBytes(bytes, static_cast<uint64_t>(count));
}

void ObjectStreamWriter::WriteName(const NameString& name)
{
	WriteIndex(writer->GetNameIndex(name));
}

void ObjectStreamWriter::WriteObject(UObject* object)
{
	WriteIndex(writer->GetObjectRef(object));
}

void ObjectStreamWriter::WriteString(const std::string& text)
{
	// The reader gives a text back up to its first zero byte, whatever the
	// version, so only that much is stored: what follows would otherwise be
	// read as the data after the string (older versions have no length).
	const size_t length = TextLength(text.data(), text.size());
	// The length field counts the terminator; the reader takes none above its
	// limit, so a longer string would make a file that never loads.
	const int32_t version = GetVersion();
	if (version >= 64 && !PackageLimits::StringFits(length))
		ThrowError(PackageLimits::StringTooLongText(writer ? writer->DescribeSaving() : std::string("no object"), length));
	WriteStoredString(std::string_view(text.data(), length), version);
}

void ObjectStreamWriter::WriteTableString(std::string_view text)
{
	WriteStoredString(text.substr(0, TextLength(text.data(), text.size())), GetVersion());
}

void ObjectStreamWriter::WriteStoredString(std::string_view text, int32_t version)
{
	// The length field (from version 64 on), the text and its terminator
	// go out in one write.
	uint8_t head[5];
	int headSize = 0;
	if (version >= 64)
	{
		if (text.size() >= uint64_t(std::numeric_limits<int32_t>::max()))
			ThrowError("String too long to save");
		// The terminator is counted: "abc" gets length 4, and an empty string gets length 1
		// followed by its zero byte.
		headSize = EncodeCompactIndex(static_cast<int32_t>(text.size() + 1), head);
	}
	const uint64_t size = uint64_t(headSize) + text.size() + 1;
	if (propertyPosition >= 0)
	{
		uint8_t* out = Reserve(size);
		std::memcpy(out, head, size_t(headSize));
		std::memcpy(out + headSize, text.data(), text.size());
		out[size - 1] = 0;
		return;
	}
	constexpr size_t ShortText = 256;
	if (text.size() <= ShortText)
	{
		uint8_t bytes[sizeof(head) + ShortText + 1];
		std::memcpy(bytes, head, size_t(headSize));
		std::memcpy(bytes + headSize, text.data(), text.size());
		bytes[size - 1] = 0;
		file->Write(bytes, size);
		return;
	}
	// Longer text is written from where it lies instead of being copied. Before version 64
	// headSize is 0, so this write is empty.
	file->Write(head, uint64_t(headSize));
	file->Write(text.data(), text.size());
	const uint8_t terminator = 0;
	file->Write(&terminator, 1);
}

void ObjectStreamWriter::BeginProperty(const NameString& name)
{
	if (propertyPosition >= 0)
		ThrowError("BeginProperty called inside BeginProperty");
	// Written while propertyPosition is still negative, so the name reaches the file and not the
	// value's buffer.
	WriteIndex(writer->GetNameIndex(name));
	propertyPosition = 0;
	writer->savingProperty = name;
}

void ObjectStreamWriter::EndProperty(PropertyTag& tag)
{
	if (propertyPosition < 0)
		ThrowError("EndProperty called without BeginProperty");

	int32_t size = propertyPosition;
	// Closed before the tag is written; otherwise the tag's bytes would land in the buffer behind
	// the value.
	propertyPosition = -1;
	writer->savingProperty = NameString();
	tag.Size = size;

	bool isBool = tag.Type == PropertyTagType::Bool;
	// Codes 0 to 4 imply the size; 5, 6 and 7 announce a size field of one, two or four bytes. A
	// 12-byte value takes code 3 and no field, a 300-byte value code 6 and two bytes.
	uint8_t sizeCode;
	if (isBool)
		sizeCode = 5;
	else if (size == 1)
		sizeCode = 0;
	else if (size == 2)
		sizeCode = 1;
	else if (size == 4)
		sizeCode = 2;
	else if (size == 12)
		sizeCode = 3;
	else if (size == 16)
		sizeCode = 4;
	else if (size <= 0xFF)
		sizeCode = 5;
	else if (size <= 0xFFFF)
		sizeCode = 6;
	else
		sizeCode = 7;

	// The top bit has two meanings: a Bool's value, or for other types that an array index
	// follows. Element 0 is written without an index.
	bool arrayFlag = isBool ? tag.BoolValue != 0 : tag.ArrayIndex > 0;
	WriteUInt8(static_cast<uint8_t>((tag.Type & 0x0F) | (sizeCode << 4) | (arrayFlag ? 0x80 : 0)));

	if (tag.Type == PropertyTagType::Struct)
		WriteIndex(writer->GetNameIndex(tag.StructName));

	if (sizeCode == 5)
		WriteUInt8(static_cast<uint8_t>(size));
	else if (sizeCode == 6)
		WriteInt16(static_cast<int16_t>(static_cast<uint16_t>(size)));
	else if (sizeCode == 7)
		WriteInt32(size);

	if (!isBool && tag.ArrayIndex > 0)
	{
		// The first byte's top bits give the index's length, high byte first: 0 for one byte, 10
		// for two, 11 for four. Index 300 (0x012C) becomes 0x81 0x2C.
		uint32_t index = static_cast<uint32_t>(tag.ArrayIndex);
		if (index < 0x80)
		{
			WriteUInt8(static_cast<uint8_t>(index));
		}
		else if (index < 0x4000)
		{
			uint8_t bytes[2] = { static_cast<uint8_t>((index >> 8) | 0x80), static_cast<uint8_t>(index) };
			WriteBytes(bytes, 2);
		}
		else
		{
			uint8_t bytes[4] = { static_cast<uint8_t>((index >> 24) | 0xC0), static_cast<uint8_t>(index >> 16), static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index) };
			WriteBytes(bytes, 4);
		}
	}

	if (size > 0)
		WriteBytes(propertyBuffer.Data, static_cast<uint64_t>(size));
}

void ObjectStreamWriter::BeginSkipOffset()
{
	// One member holds the position, so these pairs cannot nest. Tell gives the file's position,
	// so no property may be open here.
	skipPosition = static_cast<int32_t>(Tell());
	WriteInt32(-1);
}

void ObjectStreamWriter::EndSkipOffset()
{
	int64_t position = Tell();
	Seek(skipPosition);
	// The stored value is an absolute end position, not a length: a placeholder at 100 followed by
	// 50 bytes of data receives 154.
	WriteInt32(static_cast<int32_t>(position));
	// Back to the end, or the next write would overwrite the data just skipped over.
	Seek(position);
}

void ObjectStreamWriter::Seek(int64_t position)
{
	file->Seek(position, 0);
}

int64_t ObjectStreamWriter::Tell()
{
	return file->Tell();
}

int32_t ObjectStreamWriter::GetVersion() const
{
	return writer->GetVersion();
}
