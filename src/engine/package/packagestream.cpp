#include "package/packagestream.h"
#include "package/package.h"
#include "core/errors.h"
#include "core/file.h"

#include <cstring>

std::shared_ptr<const PackageFileBytes> PackageFileBytes::Read(File& file)
{
	auto bytes = std::make_shared<PackageFileBytes>();
	bytes->Size = file.Size();
	if (bytes->Size > 0)
	{
		bytes->Data = std::make_unique_for_overwrite<uint8_t[]>(size_t(bytes->Size));
		file.Seek(0, 0);
		file.Read(bytes->Data.get(), uint64_t(bytes->Size));
	}
	return bytes;
}

PackageStream::PackageStream(Package* package, const std::shared_ptr<File>& file) : package(package), bytes(PackageFileBytes::Read(*file))
{
}

PackageStream::PackageStream(Package* package, std::shared_ptr<const PackageFileBytes> bytes) : package(package), bytes(std::move(bytes))
{
}

void PackageStream::ThrowPastEnd()
{
	ThrowError("ReadFile failed");
}

const std::string& PackageStream::PackageName() const
{
	static const std::string none = "None";
	return package ? package->GetPackageName().ToString() : none;
}

void PackageStream::ReadBytes(void* data, uint64_t size)
{
	if (size > uint64_t(Remaining()))
		ThrowPastEnd();
	if (size)
		std::memcpy(data, bytes->Data.get() + position, size_t(size));
	position += int64_t(size);
}

int32_t PackageStream::ReadIndex()
{
	return DecodeCompactIndex([this]() { return ReadByte(); });
}

int16_t PackageStream::ReadInt16()
{
	int16_t value;
	ReadBytes(&value, sizeof(value));
	return value;
}

int32_t PackageStream::ReadInt32()
{
	int32_t value;
	ReadBytes(&value, sizeof(value));
	return value;
}

std::string PackageStream::ReadString()
{
	return std::string(ReadStringView());
}

std::string_view PackageStream::ReadStringView()
{
	if (package->GetVersion() < 64)
	{
		// Zero-terminated: the end of the file ends the read with an error.
		int64_t available = Remaining();
		if (available == 0)
			ThrowPastEnd();
		const uint8_t* start = bytes->Data.get() + position;
		const void* end = std::memchr(start, 0, size_t(available));
		if (!end)
			ThrowPastEnd();
		size_t length = size_t(static_cast<const uint8_t*>(end) - start);
		position += int64_t(length) + 1;
		return std::string_view(reinterpret_cast<const char*>(start), length);
	}

	int32_t length = ReadIndex();
	if (length < 0)
		ThrowError("Negative name length in package file: " + PackageName());
	if (length > Remaining())
		ThrowError("Name length past the end of the file in package file: " + PackageName());
	if (length == 0)
		return std::string_view();
	const char* start = reinterpret_cast<const char*>(bytes->Data.get() + position);
	position += length;
	// The text ends at its first zero byte.
	return std::string_view(start, strnlen(start, size_t(length)));
}

void PackageStream::Seek(int64_t newPosition)
{
	if (newPosition < 0)
		ThrowError("SetFilePointerEx failed");
	position = newPosition;
}
