#include "package/objectstream.h"
#include "package/package.h"
#include "package/packageformat.h"
#include "package/packagelimits.h"
#include "core/errors.h"
#include "core/textencoding.h"

#include <cstring>
#include <string>

namespace
{
	std::string NameOf(Package* package)
	{
		return package ? package->GetPackageName().ToString() : std::string("None");
	}
}

ObjectStream::ObjectStream(Package* package, NameString name, UClass* cls)
	: LoadAccount(nullptr, PackageLimits::ArrayMemoryFor(0)), package(package), name(name), cls(cls)
{
}

ObjectStream::ObjectStream(Package* package, std::unique_ptr<uint8_t[]> data, int32_t offset, int32_t size, NameString name, UClass* cls)
	: ObjectStream(package, std::shared_ptr<const uint8_t>(data.release(), std::default_delete<uint8_t[]>()), offset, size, name, cls)
{
}

ObjectStream::ObjectStream(Package* package, std::shared_ptr<const uint8_t> data, int32_t offset, int32_t size, NameString name, UClass* cls)
	: package(package), data(std::move(data)), offset(offset), size(size), name(name), cls(cls)
{
	if (size < 0 || (size > 0 && !this->data))
	{
		this->data.reset();
		this->offset = 0;
		this->size = 0;
	}
	own = LoadBudget(PackageLimits::ArrayMemoryFor(uint64_t(this->size)));
}

void ObjectStream::RefuseLoadMemory(uint64_t bytes, const char* what) const
{
	ThrowOverBudget(what, nullptr, 0, 0, bytes);
}

void ObjectStream::ThrowOverBudget(const char* what, const NameString* property, uint64_t elements, uint64_t elementBytes, uint64_t bytes) const
{
	std::string text = what;
	if (property)
		text += " " + property->ToString();
	text += " of object " + name.ToString() + " in " + NameOf(package);
	if (package && fileBudget)
		text += " (file " + package->GetPath() + ")";
	text += " claims ";
	if (elements)
		text += std::to_string(elements) + " elements of " + std::to_string(elementBytes) + " bytes, ";
	const LoadBudget& budget = GetArrayMemory();
	text += std::to_string(bytes) + " bytes of memory, more than the " + std::to_string(budget.Left()) + " left of the " + std::to_string(budget.Total()) +
		" that " + (package && fileBudget ? "loading the file" : "its data") + " may set up";
	ThrowError(text);
}

void ObjectStream::ThrowEndOfFile()
{
	ThrowError("Unexpected end of file");
}

int32_t ObjectStream::ReadLongIndex()
{
	if (uint64_t(size) - position >= 5)
	{
		int32_t value;
		position += uint64_t(DecodeCompactIndexAt(data.get() + position, value));
		return value;
	}
	return DecodeCompactIndex([this]() -> uint8_t {
		if (position >= uint64_t(size))
			ThrowEndOfFile();
		return data.get()[position++];
	});
}

void ObjectStream::ReadString(std::string& text)
{
	// Most strings of object data are empty: one zero byte, as a length of
	// zero or (in older packages) as the terminator at once. They are read
	// before the frame that the other forms need is set up.
	if (position < uint64_t(size) && data.get()[position] == 0)
	{
		position++;
		text.clear();
		return;
	}

	auto read = [this, &text]() __attribute__((noinline)) {
		uint64_t available = uint64_t(size) - position;
		if (GetVersion() < 64)
		{
			if (available == 0)
				ThrowEndOfFile();
			const uint8_t* start = data.get() + position;
			const void* end = std::memchr(start, 0, available);
			if (!end)
				ThrowEndOfFile();
			size_t length = static_cast<const uint8_t*>(end) - start;
			text.assign(reinterpret_cast<const char*>(start), length);
			position += length + 1;
			return;
		}

		int32_t length = ReadIndex();
		available = uint64_t(size) - position;
		if (length >= 0 && length <= PackageLimits::MaxStringLength)
		{
			if (uint64_t(length) > available)
				ThrowEndOfFile();
			if (length == 0)
			{
				text.clear();
				return;
			}
			const char* start = reinterpret_cast<const char*>(data.get() + position);
			text.assign(start, strnlen(start, size_t(length)));
			position += uint64_t(length);
			return;
		}
		if (length < 0 && length >= -PackageLimits::MaxStringLength)
		{
			uint64_t units = uint64_t(-int64_t(length));
			if (units * 2 > available)
				ThrowEndOfFile();
			// Up to the first zero code unit, as the 8-bit form reads up to
			// its first zero byte: the writer stores no more than that. The
			// units after it are passed over with the rest. Most such texts
			// are ASCII, whose low bytes are the text itself; others are
			// copied to aligned room (on the stack for a short string) and
			// converted.
			const uint8_t* start = data.get() + position;
			position += units * 2;
			size_t kept = 0;
			uint8_t wide = 0;
			for (; kept < units; kept++)
			{
				const uint8_t low = start[kept * 2], high = start[kept * 2 + 1];
				if ((low | high) == 0)
					break;
				wide |= uint8_t(high | (low & 0x80));
			}
			if (!wide)
			{
				text.resize(kept);
				for (size_t i = 0; i < kept; i++)
					text[i] = char(start[i * 2]);
				return;
			}
			auto convert = [&](char16_t* room) {
				std::memcpy(room, start, kept * 2);
				text = ToUtf8(std::u16string_view(room, kept));
			};
			constexpr uint64_t ShortUnits = 256;
			if (kept <= ShortUnits)
			{
				char16_t room[ShortUnits];
				convert(room);
			}
			else
			{
				std::u16string room(kept, u'\0');
				convert(room.data());
			}
			return;
		}
		ThrowError("ObjectStream::ReadString: Invalid size in " + NameOf(package) + " (length " + std::to_string(length) + " at offset " +
			std::to_string(position) + " of object " + name.ToString() + ")");
	};
	read();
}

std::string ObjectStream::ReadString()
{
	std::string text;
	ReadString(text);
	return text;
}

void ObjectStream::Seek(int64_t absolutePosition)
{
	// Where the object's data lies, for the messages.
	auto where = [&]() {
		return " (position " + std::to_string(absolutePosition) + ", object " + name.ToString() + " at " + std::to_string(offset) + ", " +
			std::to_string(size) + " bytes)";
	};
	if (absolutePosition < int64_t(offset))
		ThrowError("ObjectStream::Seek: Seeking outside object in " + NameOf(package) + where());
	if (absolutePosition - int64_t(offset) > int64_t(size))
		ThrowError("ObjectStream::Seek: Unexpected end of file in " + NameOf(package) + where());
	position = uint64_t(absolutePosition - int64_t(offset));
}

void ObjectStream::Skip(int64_t count)
{
	// A negative count would move backwards: hostile data could loop forever.
	if (count < 0 || uint64_t(count) > uint64_t(size) - position)
	{
		ThrowError("ObjectStream::Skip: Unexpected end of file in " + NameOf(package) + " (" + std::to_string(count) + " bytes at offset " +
			std::to_string(position) + " of the " + std::to_string(size) + " bytes of object " + name.ToString() + ")");
	}
	position += uint64_t(count);
}
