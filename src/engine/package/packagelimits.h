#pragma once

#include <cstdint>
#include <string>

// The limits that the package reader sets on what it takes from a file, in one
// place: the package writer refuses what the reader would refuse, so that every
// file it writes (a saved game above all) reads back whole.
namespace PackageLimits
{
	// The length field of a string in object data (the count of bytes with the
	// terminator, or of UTF-16 code units) is at most 1,048,576: the bound of
	// the format's own reader, which files of every game keep to. Longer fields
	// come only from damaged files. The writer stores a string of n bytes with
	// the field n + 1, so it writes at most MaxStringLength - 1 bytes.
	constexpr int32_t MaxStringLength = 0x100000;

	// Whether a text of that many bytes can be stored as a string, and why
	// not, the place it was to be stored named ("property Title of ...").
	constexpr bool StringFits(uint64_t bytes) { return bytes < uint64_t(MaxStringLength); }
	inline std::string StringTooLongText(const std::string& where, uint64_t bytes)
	{
		return "Could not save " + where + ": its text of " + std::to_string(bytes) + " bytes is longer than the " +
			std::to_string(MaxStringLength - 1) + " bytes that a package string can hold";
	}

	// Object look-ups nest: an export being made looks up its class, its super
	// class and its outer, and each of those may have to be made first. Real
	// packages nest a few dozen levels at most. The bound keeps a long chain in
	// a damaged file (each export the outer of the next) from running the
	// stack out: 256 look-ups in progress at once at the most. What each step
	// of a look-up holds of it is told in package/referencenesting.h.
	constexpr int MaxReferenceNesting = 256;

	// Dynamic arrays in object data store their count before their elements,
	// and the reader sets up every element before it reads one. The memory
	// that count x element stride takes is bounded before anything is set up:
	// ArrayMemoryBase bytes, and ArrayMemoryPerByte bytes for each byte of the
	// object's data still to read.
	//
	// An element read from the file takes at least one byte of it, and no value
	// takes more than 32 bytes of memory per byte it reads: the widest are an
	// empty string or an empty dynamic array (32 bytes each, read from a
	// single zero byte); numbers, names and object references take at most 8
	// for their 1 to 4 bytes. Twice that leaves room for a struct's padding, so
	// a stored array always passes. The base is far above any array a real
	// package holds (the largest are a few MiB) and lets a short object hold a
	// few wide structs, which may reach 16 MiB each.
	constexpr uint64_t ArrayMemoryBase = 64ull * 1024 * 1024;
	constexpr uint64_t ArrayMemoryPerByte = 64;

	// Whether count elements of stride bytes each fit the budget of an array
	// with bytesLeft bytes of data still to read. Never overflows.
	constexpr bool ArrayFitsMemoryBudget(uint64_t count, uint64_t stride, uint64_t bytesLeft)
	{
		if (stride == 0 || bytesLeft >= (UINT64_MAX - ArrayMemoryBase) / ArrayMemoryPerByte)
			return true;
		const uint64_t budget = ArrayMemoryBase + ArrayMemoryPerByte * bytesLeft;
		return count <= budget / stride;
	}
}
