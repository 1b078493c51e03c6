#pragma once

#include "core/array.h"
#include "core/namestring.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class File;
class PackageWriter;
class UObject;
struct PropertyTag;

// The output stream that every object's Save writes through. While a tagged
// property is open, writes collect in the property buffer; EndProperty then
// writes the tag and the buffered value.
class ObjectStreamWriter
{
public:
	ObjectStreamWriter(PackageWriter* writer, std::shared_ptr<File> file);

	void WriteBytes(const void* data, uint64_t size);
	void WriteUInt8(uint8_t value) { WriteBytes(&value, 1); }
	void WriteInt16(int16_t value) { WriteBytes(&value, 2); }
	void WriteInt32(int32_t value) { WriteBytes(&value, 4); }
	void WriteInt64(int64_t value) { WriteBytes(&value, 8); }
	void WriteFloat(float value) { WriteBytes(&value, 4); }
	void WriteIndex(int32_t value);
	void WriteName(const NameString& name);
	void WriteObject(UObject* object);
	// A string of object data, up to its first zero byte (what the reader
	// gives back): refused (ThrowError, naming the object and the property
	// being saved) when that is too long for the reader to take.
	void WriteString(const std::string& text);
	// A string of the name table, whose reader sets no length limit; up to
	// its first zero byte too.
	void WriteTableString(std::string_view text);

	void BeginProperty(const NameString& name);
	void EndProperty(PropertyTag& tag);

	void BeginSkipOffset();
	void EndSkipOffset();

	void Seek(int64_t position);
	int64_t Tell();
	int32_t GetVersion() const;

private:
	// A string already cut at its first zero byte, in the form of the
	// given version.
	void WriteStoredString(std::string_view text, int32_t version);
	// Room for size more bytes of the open property's value.
	uint8_t* Reserve(uint64_t size);

	PackageWriter* writer = nullptr;
	std::shared_ptr<File> file;
	int32_t skipPosition = 0;
	int32_t propertyPosition = -1;
	Array<uint8_t> propertyBuffer;
};
