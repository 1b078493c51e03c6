#pragma once

#include "core/array.h"

#include <cstdint>
#include <initializer_list>
#include <memory>

// The pixel bytes of one mip level. Copies share one block: a texture's
// levels in use and its levels as stored are the same bytes until one of them
// changes. A level loaded from a package file may also share the file's bytes
// where they lie (a read-only mapping of the file). Whatever changes the
// bytes through this class (resizing, adding, the non-const element access
// and iterators) first gives the level a block of its own when another copy
// or the file shares it, so a change never shows in a copy or the file.
// Data may be read freely; code that writes through Data itself calls
// MutableData for it.
class MipData
{
public:
	uint8_t* Data = nullptr;
	uint64_t Count = 0;
	uint64_t Capacity = 0;

	MipData() = default;
	MipData(std::initializer_list<uint8_t> bytes);
	// A copy of the bytes in a block of its own.
	MipData(const Array<uint8_t>& bytes);
	MipData(const MipData& other) = default;
	MipData(MipData&& other) noexcept;
	~MipData() = default;

	MipData& operator=(const MipData& other) = default;
	MipData& operator=(MipData&& other) noexcept;
	MipData& operator=(const Array<uint8_t>& bytes);

	// A copy of the bytes as an engine array.
	operator Array<uint8_t>() const;

	bool IsEmpty() const { return Count == 0; }
	uint64_t Size() const { return Count; }
	// Another copy, or the file the bytes were loaded from, holds the same block.
	bool IsShared() const { return Block && (fileBytes || Block.use_count() > 1); }
	// The bytes are a package file's, shared where they lie.
	bool SharesFileBytes() const { return fileBytes; }

	// Data, with a block of this level's own.
	uint8_t* MutableData()
	{
		MakeUnique();
		return Data;
	}

	// Resizes; new bytes are zero.
	void Resize(uint64_t n);
	// Resizes; new bytes are left as they are (the caller fills them).
	void ResizeForOverwrite(uint64_t n);
	void Reserve(uint64_t n);
	// No bytes. An own block is kept; a shared one is let go.
	void Clear();
	void Add(uint8_t value);

	// A fresh block of n bytes whose contents the caller fills whole, cut for
	// a level read from a package: such blocks come from areas the system may
	// back with large pages, so that the pixels of a whole texture package
	// arrive with a few page faults instead of one per 4 kB page. The old
	// bytes are let go.
	void AllocateForLoad(uint64_t n);
	// The n bytes at data, which owner keeps alive (a package file's bytes),
	// taken where they lie instead of copied; the old bytes are let go. The
	// level gets a block of its own when it is first changed.
	void ShareForLoad(const std::shared_ptr<const uint8_t>& owner, const uint8_t* data, uint64_t n);

	uint8_t& operator[](uint64_t index) { return MutableData()[index]; }
	const uint8_t& operator[](uint64_t index) const { return Data[index]; }

	uint8_t* begin() { return MutableData(); }
	uint8_t* end() { return MutableData() + Count; }
	const uint8_t* begin() const { return Data; }
	const uint8_t* end() const { return Data + Count; }

private:
	void MakeUnique()
	{
		if (IsShared())
			Reallocate(Capacity);
	}
	// Moves the bytes into an own block of n bytes (at least Count).
	void Reallocate(uint64_t n);

	// Owns the block that Data points into; null when Data is null.
	std::shared_ptr<uint8_t> Block;
	// Block is a file's bytes (ShareForLoad), never written in place.
	bool fileBytes = false;
};
