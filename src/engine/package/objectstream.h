#pragma once

#include "core/loadcharge.h"
#include "core/namestring.h"
#include "package/package.h"
#include "package/packageformat.h"
#include "package/packagelimits.h"
#include "package/uobject.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

class UClass;
struct PackageFileBytes;

// The serial data of one export, in memory. Every read is bounded by the
// export's data: a read past its end fails with "Unexpected end of file".
// The bytes are the stream's own or, for an export of a package file, a view
// into the file's bytes that keeps them alive.
//
// A stream is the load account of what its reading sets up (core/loadcharge.h):
// while a load scope of it stands, the engine's containers and value blocks
// are paid from its budget.
class ObjectStream final : public LoadAccount
{
public:
	// An empty stream (an export without data).
	ObjectStream(Package* package, NameString name, UClass* cls);
	// A stream over the export's bytes; offset is their absolute file position.
	ObjectStream(Package* package, std::unique_ptr<uint8_t[]> data, int32_t offset, int32_t size, NameString name, UClass* cls);
	// A stream over size bytes at data, shared with their owner.
	ObjectStream(Package* package, std::shared_ptr<const uint8_t> data, int32_t offset, int32_t size, NameString name, UClass* cls);
	// A stream over the data of an export of a package file: size (at least 1)
	// bytes at offset of the file's bytes, which lie within them and which the
	// stream keeps alive; fileSize is the file's size.
	ObjectStream(Package* package, const std::shared_ptr<const PackageFileBytes>& file, const uint8_t* bytes, int32_t offset, int32_t size,
		const NameString& name, UClass* cls, int32_t exportIndex, int64_t fileSize)
		: LoadAccount(&package->arrayMemory), package(package), data(file, bytes), offset(offset), size(size), name(name), cls(cls),
		  fileExport(exportIndex), fileSize(fileSize), fileBudget(true)
	{
	}
	ObjectStream(const ObjectStream&) = default;
	ObjectStream(ObjectStream&&) = default;
	ObjectStream& operator=(const ObjectStream&) = default;
	ObjectStream& operator=(ObjectStream&&) = default;
	~ObjectStream() = default;

	void ReadBytes(void* dest, uint64_t count)
	{
		if (count > uint64_t(size) - position)
			ThrowEndOfFile();
		if (count)
			std::memcpy(dest, data.get() + position, count);
		position += count;
	}

	// The next count bytes as a view into the stream's data, which lives as long
	// as the stream; a count past the end fails as ReadBytes does.
	std::string_view ReadView(uint64_t count)
	{
		if (count > uint64_t(size) - position)
			ThrowEndOfFile();
		std::string_view view(reinterpret_cast<const char*>(data.get()) + position, size_t(count));
		position += count;
		return view;
	}

	uint8_t ReadUInt8() { return ReadValue<uint8_t>(); }
	uint16_t ReadUInt16() { return ReadValue<uint16_t>(); }
	int16_t ReadInt16() { return ReadValue<int16_t>(); }
	int32_t ReadInt32() { return ReadValue<int32_t>(); }
	uint32_t ReadUInt32() { return ReadValue<uint32_t>(); }
	int64_t ReadInt64() { return ReadValue<int64_t>(); }
	uint64_t ReadUInt64() { return ReadValue<uint64_t>(); }
	float ReadFloat() { return ReadValue<float>(); }
	// A compact index; most are one or two bytes (magnitude below 8192), read
	// here.
	int32_t ReadIndex()
	{
		int32_t value;
		uint64_t left = uint64_t(size) - position;
		const uint8_t* bytes = data.get() + position;
		if (left >= 2 && DecodeShortIndex(bytes, value, position))
			return value;
		if (left == 1 && DecodeOneByteIndex(bytes[0], value))
		{
			position++;
			return value;
		}
		return ReadLongIndex();
	}
	NameString ReadName() { return package->GetName(ReadIndex()); }
	// Moves the read position count bytes on, within the data (a caller that
	// walked them in place through ReadPointer).
	void Advance(uint64_t count)
	{
		if (count > uint64_t(size) - position)
			ThrowEndOfFile();
		position += count;
	}
	std::string ReadString();
	// ReadString into text, whose storage is reused; on an error text is left
	// as it was.
	void ReadString(std::string& text);

	template<typename T>
	T* ReadObject()
	{
		return UObject::Cast<T>(ReadObjectRef());
	}
	UObject* ReadObjectRef() { return package->GetObjectByRef(ReadIndex()); }

	// position (absolute in the file) must lie inside the export's data; its end included.
	void Seek(int64_t absolutePosition);
	void Skip(int64_t count);
	// The absolute file position of the read position.
	int64_t Tell() const { return int64_t(offset) + int64_t(position); }

	// The bytes from the read position to the end of the export's data, for a
	// caller that walks them in place (they live as long as the stream); Skip
	// then moves the read position past what it used.
	const uint8_t* ReadPointer() const { return data.get() + position; }
	const uint8_t* EndPointer() const { return data.get() + size; }

	bool IsEmpty() const { return size == 0; }
	bool IsEnd() const { return position >= uint64_t(size); }
	uint64_t GetPosition() const { return position; }
	int32_t GetSize() const { return size; }
	int32_t GetOffset() const { return offset; }
	int32_t GetVersion() const { return package ? package->GetVersion() : 0; }
	Package* GetPackage() const { return package; }
	// For a stream over an export's bytes in its package file: the export's
	// index and the file's size when it was read; -1 and 0 for any other stream.
	int32_t GetFileExport() const { return fileExport; }
	int64_t GetFileSize() const { return fileSize; }
	void SetFileExport(int32_t exportIndex, int64_t size)
	{
		fileExport = exportIndex;
		fileSize = size;
	}
	// The owner of the stream's bytes, which a view of them kept past the
	// stream shares.
	const std::shared_ptr<const uint8_t>& GetDataOwner() const { return data; }
	const NameString& GetObjectName() const { return name; }
	UClass* GetClass() const { return cls; }

	// The memory that reading the stream may set up (its dynamic arrays, its
	// object's block and the copies of its class's defaults, what native
	// loads copy out of it): for an export's data, its package file's one
	// budget, which every export and every load of the file draw on; for
	// other data, a budget of its own, sized by its bytes. The stream takes
	// and gives back through its load scope (core/loadcharge.h); a claim past
	// what is left raises the refusal, naming the object and the file.
	void GiveArrayMemory(uint64_t bytes) { GiveLoadMemory(bytes); }
	// What reading this stream has taken and not given back.
	uint64_t ArrayMemoryTaken() const { return LoadMemoryTaken(); }
	const LoadBudget& GetArrayMemory() const { return Budget(); }
	// A stream without data whose load still sets up memory (a class's
	// defaults) draws on its package file's budget.
	void DrawOnFileBudget(Package* owner)
	{
		DrawOn(&owner->arrayMemory);
		fileBudget = true;
	}
	// The refusal of a claim of bytes past what is left: "<what> of object O
	// in P (file F) claims B bytes of memory, more than the L left of the T
	// that loading the file may set up" (for other data: "in P claims ...
	// that its data may set up"). With a property, "<what> <property> of
	// object ..."; with elements, "claims N elements of E bytes, B bytes of
	// memory, ...".
	[[noreturn, gnu::noinline, gnu::cold]] void ThrowOverBudget(
		const char* what, const NameString* property, uint64_t elements, uint64_t elementBytes, uint64_t bytes) const;

	[[noreturn]] static void ThrowEndOfFile();

private:
	[[noreturn]] void RefuseLoadMemory(uint64_t bytes, const char* what) const override;

	int32_t ReadLongIndex();

	template<typename T>
	T ReadValue()
	{
		T value;
		ReadBytes(&value, sizeof(T));
		return value;
	}

	Package* package = nullptr;
	std::shared_ptr<const uint8_t> data;
	int32_t offset = 0;
	int32_t size = 0;
	uint64_t position = 0;
	NameString name;
	UClass* cls = nullptr;
	int32_t fileExport = -1;
	int64_t fileSize = 0;
	bool fileBudget = false;

};
