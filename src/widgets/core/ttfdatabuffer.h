#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

// The bytes of a whole font file, and a bounds-checked big-endian cursor over
// a range of them.

// A font file's bytes. The font reader only asks for the pointer and the size
// and never changes the bytes.
class TTFDataBuffer
{
public:
	virtual ~TTFDataBuffer() = default;

	virtual const void* data() const = 0;
	virtual void* data() = 0;
	virtual size_t size() const = 0;
	virtual size_t capacity() const = 0;
	virtual void resize(size_t count) = 0;
	virtual void reserve(size_t count) = 0;
};

// A buffer that owns its bytes in a vector.
class TTFDataBufferImpl : public TTFDataBuffer
{
public:
	TTFDataBufferImpl() = default;
	explicit TTFDataBufferImpl(std::vector<uint8_t> bytes) : Bytes(std::move(bytes)) {}

	const void* data() const override { return Bytes.data(); }
	void* data() override { return Bytes.data(); }
	size_t size() const override { return Bytes.size(); }
	size_t capacity() const override { return Bytes.capacity(); }
	void resize(size_t count) override { Bytes.resize(count); }
	void reserve(size_t count) override { Bytes.reserve(count); }

private:
	std::vector<uint8_t> Bytes;
};

// Reads big-endian values from one byte range. Every read checks that it
// stays inside the range and otherwise raises "Unexpected end of TTF file";
// seeking is unchecked (callers check before they seek).
class TTFDataReader
{
public:
	TTFDataReader() = default;
	TTFDataReader(const uint8_t* data, uint64_t size) : Data(data), Size(size) {}

	uint8_t ReadUInt8() { return (uint8_t)ReadUnsigned(1); }
	uint16_t ReadUInt16() { return (uint16_t)ReadUnsigned(2); }
	uint32_t ReadUInt24() { return (uint32_t)ReadUnsigned(3); }
	uint32_t ReadUInt32() { return (uint32_t)ReadUnsigned(4); }
	uint64_t ReadUInt64() { return ReadUnsigned(8); }
	int8_t ReadInt8() { return (int8_t)ReadUInt8(); }
	int16_t ReadInt16() { return (int16_t)ReadUInt16(); }
	int32_t ReadInt32() { return (int32_t)ReadUInt32(); }

	void Read(void* output, uint64_t count)
	{
		Check(count);
		if (count)
			std::memcpy(output, Data + Position, count);
		Position += count;
	}

	void Skip(uint64_t count)
	{
		Check(count);
		Position += count;
	}

	void Seek(uint64_t position) { Position = position; }
	uint64_t GetPosition() const { return Position; }
	uint64_t GetSize() const { return Size; }
	// Bytes left from the position to the end of the range (0 past the end).
	uint64_t Remaining() const { return Position < Size ? Size - Position : 0; }
	const uint8_t* GetData() const { return Data; }

private:
	void Check(uint64_t count) const
	{
		if (Position > Size || count > Size - Position)
			throw std::runtime_error("Unexpected end of TTF file");
	}

	uint64_t ReadUnsigned(int width)
	{
		Check((uint64_t)width);
		uint64_t value = 0;
		for (int i = 0; i < width; i++)
			value = (value << 8) | Data[Position + i];
		Position += width;
		return value;
	}

	const uint8_t* Data = nullptr;
	uint64_t Size = 0;
	uint64_t Position = 0;
};
