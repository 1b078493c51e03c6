#include "package/packagestream.h"
#include "package/package.h"
#include "core/errors.h"
#include "core/file.h"

#include <algorithm>
#include <cstring>

PackageStream::PackageStream(Package* package, std::shared_ptr<File> file) : package(package), file(std::move(file))
{
	fileSize = this->file->Size();
	bufferStart = this->file->Tell();
	buffer = std::make_unique_for_overwrite<uint8_t[]>(BufferSize);
}

const std::string& PackageStream::PackageName() const
{
	static const std::string none = "None";
	return package ? package->GetPackageName().ToString() : none;
}

void PackageStream::ReadBytes(void* data, uint64_t size)
{
	uint8_t* dest = static_cast<uint8_t*>(data);
	uint64_t buffered = std::min<uint64_t>(size, bufferLength - bufferPos);
	if (buffered)
	{
		std::memcpy(dest, buffer.get() + bufferPos, buffered);
		bufferPos += uint32_t(buffered);
		dest += buffered;
		size -= buffered;
	}
	if (size == 0)
		return;

	// The buffer is used up: the file's own position is the read position.
	bufferStart += bufferLength;
	bufferLength = 0;
	bufferPos = 0;

	int64_t available = std::max<int64_t>(fileSize - bufferStart, 0);
	if (size >= BufferSize || uint64_t(available) < size)
	{
		// Large reads go straight to the file; so does a read past the end, so
		// that the file layer reports it.
		file->Read(dest, size);
		bufferStart += int64_t(size);
		return;
	}

	uint32_t fill = uint32_t(std::min<int64_t>(available, BufferSize));
	file->Read(buffer.get(), fill);
	bufferLength = fill;
	std::memcpy(dest, buffer.get(), size);
	bufferPos = uint32_t(size);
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
	std::string text;
	if (package->GetVersion() < 64)
	{
		// Zero-terminated: the end of the file ends the read with the file layer's error.
		while (true)
		{
			uint8_t c = ReadByte();
			if (c == 0)
				break;
			text.push_back(char(c));
		}
		return text;
	}

	int32_t length = ReadIndex();
	if (length < 0)
		ThrowError("Negative name length in package file: " + PackageName());
	if (length > Remaining())
		ThrowError("Name length past the end of the file in package file: " + PackageName());
	text.resize(size_t(length));
	if (length)
		ReadBytes(text.data(), uint64_t(length));
	text.resize(std::strlen(text.c_str()));
	return text;
}

void PackageStream::Seek(int64_t position)
{
	if (position >= bufferStart && position <= bufferStart + int64_t(bufferLength))
	{
		bufferPos = uint32_t(position - bufferStart);
		return;
	}
	file->Seek(position, 0);
	bufferStart = position;
	bufferLength = 0;
	bufferPos = 0;
}

int64_t PackageStream::Tell()
{
	return bufferStart + int64_t(bufferPos);
}

int64_t PackageStream::Size()
{
	return fileSize;
}

int64_t PackageStream::Remaining()
{
	return std::max<int64_t>(fileSize - Tell(), 0);
}
