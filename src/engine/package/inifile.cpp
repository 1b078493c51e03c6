#include "package/inifile.h"

#include "core/errors.h"
#include "core/file.h"
#include "core/logger.h"
#include "core/numbertext.h"
#include "core/textencoding.h"
#include "core/windows1252.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale.h>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
	bool IsSpaceOrTab(char c)
	{
		return c == ' ' || c == '\t';
	}

	bool IsLineBlank(char c)
	{
		return c == ' ' || c == '\t' || c == '\r' || c == '\n';
	}

	std::string_view TrimLine(std::string_view line)
	{
		size_t start = 0;
		size_t end = line.size();
		while (start < end && (IsSpaceOrTab(line[start]) || line[start] == '\r'))
			start++;
		while (end > start && (IsSpaceOrTab(line[end - 1]) || line[end - 1] == '\r'))
			end--;
		return line.substr(start, end - start);
	}

	// One trimmed line as the parser sees it.
	struct IniLine
	{
		enum Kind
		{
			Other, // ignored: comments, lines without "=", lines with an empty key
			Header,
			Key
		};
		Kind kind = Other;
		std::string_view name;
		std::string_view value;
	};

	IniLine ClassifyLine(std::string_view line)
	{
		IniLine result;
		if (line.starts_with(';') || line.starts_with("//"))
			return result;
		if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
		{
			result.kind = IniLine::Header;
			result.name = line.substr(1, line.size() - 2);
			return result;
		}
		size_t equals = line.find('=');
		if (equals == std::string_view::npos)
			return result;
		std::string_view key = line.substr(0, equals);
		while (!key.empty() && IsSpaceOrTab(key.back()))
			key.remove_suffix(1);
		if (key.empty())
			return result;
		std::string_view value = line.substr(equals + 1);
		while (!value.empty() && IsSpaceOrTab(value.front()))
			value.remove_prefix(1);
		result.kind = IniLine::Key;
		result.name = key;
		result.value = value;
		return result;
	}

	[[noreturn]] void ThrowConversionError(const char* what, const std::string& text)
	{
		ThrowError(std::string(what) + " (value = " + text + ")");
	}

	// The white space of the C library's isspace in the "C" locale.
	bool IsCSpace(char c)
	{
		return c == ' ' || (c >= '\t' && c <= '\r');
	}

	// The position of the first wanted byte from i on, or the size: blocks of
	// 16 bytes first, then eight bytes at a time (a wanted byte is a zero byte
	// of the word XOR-ed with it, and the lowest zero byte that the borrow
	// trick finds is the first one), then byte by byte. A block that holds a
	// wanted byte gives its position at once: the words only look at the last
	// bytes, too few for a block.
	template<char... Wanted>
	size_t FindFirstOf(const char* data, size_t size, size_t i)
	{
#if defined(__SSE2__)
		while (size - i >= 16)
		{
			const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
			__m128i hits = _mm_setzero_si128();
			((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(Wanted)))), ...);
			const int mask = _mm_movemask_epi8(hits);
			if (mask != 0)
				return i + size_t(std::countr_zero(unsigned(mask)));
			i += 16;
		}
#endif
		if constexpr (std::endian::native == std::endian::little)
		{
			constexpr uint64_t ones = 0x0101010101010101ull;
			constexpr uint64_t highs = 0x8080808080808080ull;
			while (size - i >= 8)
			{
				uint64_t word;
				std::memcpy(&word, data + i, 8);
				uint64_t found = 0;
				((found |= ((word ^ (ones * uint8_t(Wanted))) - ones) & ~(word ^ (ones * uint8_t(Wanted)))), ...);
				found &= highs;
				if (found)
					return i + size_t(std::countr_zero(found) / 8);
				i += 8;
			}
		}
		while (i < size && ((data[i] != Wanted) && ...))
			i++;
		return i;
	}

	// The end of the line from i on (its first CR or LF, or the text's size)
	// and its first "=" (npos when it has none), in one pass over the line:
	// 16 bytes at a time, then byte by byte over the last bytes of the text.
	size_t ScanLine(const char* data, size_t size, size_t i, size_t& equals)
	{
		equals = std::string_view::npos;
#if defined(__SSE2__)
		while (size - i >= 16)
		{
			const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
			const unsigned ends = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\n')))));
			if (equals == std::string_view::npos)
			{
				// Only an "=" before the line's end counts.
				const unsigned signs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('=')))) & ((ends & (0u - ends)) - 1);
				if (signs != 0)
					equals = i + size_t(std::countr_zero(signs));
			}
			if (ends != 0)
				return i + size_t(std::countr_zero(ends));
			i += 16;
		}
#endif
		for (; i < size && data[i] != '\r' && data[i] != '\n'; i++)
		{
			if (data[i] == '=' && equals == std::string_view::npos)
				equals = i;
		}
		return i;
	}

	// The position of the first CR or LF from i on, or the text's size.
	size_t LineEnd(std::string_view text, size_t i)
	{
		return FindFirstOf<'\r', '\n'>(text.data(), text.size(), i);
	}

	// A section of up to this many keys is walked rather than indexed.
	constexpr uint64_t ShortSection = 8;
}

namespace
{
	uint32_t RotateLeft(uint32_t x, int r)
	{
		return (x << r) | (x >> (32 - r));
	}

	uint32_t MixBlock(uint32_t k)
	{
		k *= 0xcc9e2d51;
		k = RotateLeft(k, 15);
		return k * 0x1b873593;
	}

	// Four little-endian bytes with 'A'..'Z' lowered: a byte's high bit after
	// adding 0x3F (0x25) to its low seven bits tells it is at least 'A' (above
	// 'Z'); bytes of 0x80 and above are left alone.
	uint32_t LoweredBlock(const char* bytes)
	{
		const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes);
		uint32_t word = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
		uint32_t low7 = word & 0x7F7F7F7Fu;
		uint32_t upper = (low7 + 0x3F3F3F3Fu) & ~(low7 + 0x25252525u) & ~word & 0x80808080u;
		return word | (upper >> 2);
	}

	char LoweredByte(char c)
	{
		return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
	}

	// One block of four name bytes into the hash.
	uint32_t MixIntoHash(uint32_t h, const char* block)
	{
		h ^= MixBlock(LoweredBlock(block));
		h = RotateLeft(h, 13);
		return h * 5 + 0xe6546b64;
	}

	// The hash of a name of the length, from the hash of its whole blocks and
	// its last length % 4 bytes.
	uint32_t FinishHash(uint32_t h, const char* tail, uint32_t length)
	{
		uint32_t k = 0;
		switch (length & 3)
		{
		case 3:
			k ^= (uint32_t)(uint8_t)LoweredByte(tail[2]) << 16;
			[[fallthrough]];
		case 2:
			k ^= (uint32_t)(uint8_t)LoweredByte(tail[1]) << 8;
			[[fallthrough]];
		case 1:
			k ^= (uint32_t)(uint8_t)LoweredByte(tail[0]);
			h ^= MixBlock(k);
			break;
		default:
			break;
		}
		h ^= length;
		h ^= h >> 16;
		h *= 0x85ebca6b;
		h ^= h >> 13;
		h *= 0xc2b2ae35;
		h ^= h >> 16;
		return h;
	}
}

uint32_t IniNameHash(std::string_view name)
{
	// MurmurHash3 x86 32-bit over the lowered bytes, lowered as they are read.
	const uint32_t length = name.size() > (size_t)INT32_MAX ? (uint32_t)INT32_MAX : (uint32_t)name.size();
	const char* bytes = name.data();
	const uint32_t blocks = length / 4;
	uint32_t h = 0;
	for (uint32_t i = 0; i < blocks; i++)
		h = MixIntoHash(h, bytes + 4 * i);
	return FinishHash(h, bytes + 4 * blocks, length);
}

void IniNameHasher::Add(std::string_view piece)
{
	// As IniNameHash, only the first INT32_MAX bytes of the joined name count.
	const uint32_t room = (uint32_t)INT32_MAX - length;
	if (piece.size() > room)
		piece = piece.substr(0, room);
	if (piece.empty())
		return;
	length += (uint32_t)piece.size();
	const char* bytes = piece.data();
	const char* const end = bytes + piece.size();
	// Byte by byte while the bytes left over from the pieces before begin a
	// block: the pieces after the first are short.
	while (pendingCount != 0 && bytes != end)
	{
		pending[pendingCount++] = *bytes++;
		if (pendingCount == 4)
		{
			hash = MixIntoHash(hash, pending);
			pendingCount = 0;
		}
	}
	for (; end - bytes >= 4; bytes += 4)
		hash = MixIntoHash(hash, bytes);
	while (bytes != end)
		pending[pendingCount++] = *bytes++;
}

uint32_t IniNameHasher::Finish() const
{
	return FinishHash(hash, pending, length);
}

bool IsWellFormedUtf8(std::string_view text)
{
	const uint8_t* data = reinterpret_cast<const uint8_t*>(text.data());
	size_t size = text.size();
	size_t i = 0;
	while (i < size)
	{
		// Runs of ASCII 64, 16 and 8 bytes at a time.
#if defined(__SSE2__)
		while (size - i >= 64)
		{
			const __m128i* block = reinterpret_cast<const __m128i*>(data + i);
			const __m128i high = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(block), _mm_loadu_si128(block + 1)),
				_mm_or_si128(_mm_loadu_si128(block + 2), _mm_loadu_si128(block + 3)));
			if (_mm_movemask_epi8(high) != 0)
				break;
			i += 64;
		}
		while (size - i >= 16 && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i))) == 0)
			i += 16;
#endif
		uint64_t word;
		while (size - i >= 8 && (std::memcpy(&word, data + i, 8), (word & 0x8080808080808080ull) == 0))
			i += 8;
		if (i >= size)
			break;
		uint8_t lead = data[i];
		if (lead < 0x80)
		{
			i++;
			continue;
		}
		size_t count;
		uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
		if (lead >= 0xC2 && lead <= 0xDF)
			count = 1;
		else if (lead >= 0xE0 && lead <= 0xEF)
		{
			count = 2;
			if (lead == 0xE0)
				low = 0xA0; // overlong
			else if (lead == 0xED)
				high = 0x9F; // surrogates
		}
		else if (lead >= 0xF0 && lead <= 0xF4)
		{
			count = 3;
			if (lead == 0xF0)
				low = 0x90; // overlong
			else if (lead == 0xF4)
				high = 0x8F; // above U+10FFFF
		}
		else
			return false;
		if (size - i - 1 < count)
			return false;
		if (data[i + 1] < low || data[i + 1] > high)
			return false;
		for (size_t k = 2; k <= count; k++)
		{
			if ((data[i + k] & 0xC0) != 0x80)
				return false;
		}
		i += count + 1;
	}
	return true;
}

namespace
{
	// DecodeIniText's rules, the first that applies.
	enum class IniTextEncoding
	{
		Utf16,
		MarkedUtf8,
		Utf8,
		Windows1252,
	};

	IniTextEncoding EncodingOf(std::string_view bytes)
	{
		const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
		if (bytes.size() > 1 && data[0] == 0xFF && data[1] == 0xFE)
			return IniTextEncoding::Utf16;
		if (bytes.size() > 2 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
			return IniTextEncoding::MarkedUtf8;
		return IsWellFormedUtf8(bytes) ? IniTextEncoding::Utf8 : IniTextEncoding::Windows1252;
	}
}

std::string DecodeIniText(std::string bytes)
{
	const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
	switch (EncodingOf(bytes))
	{
	case IniTextEncoding::Utf16:
	{
		std::u16string units((bytes.size() - 2) / 2, u'\0');
		for (size_t i = 0; i < units.size(); i++)
			units[i] = (char16_t)(data[2 + 2 * i] | (data[3 + 2 * i] << 8));
		return ToUtf8(units);
	}
	case IniTextEncoding::MarkedUtf8:
		bytes.erase(0, 3);
		return bytes;
	case IniTextEncoding::Utf8:
		return bytes;
	case IniTextEncoding::Windows1252:
		break;
	}
	return Windows1252ToUtf8(bytes);
}

bool IniReadLine(std::string_view text, size_t& position, std::string_view& line)
{
	size_t i = position;
	while (i < text.size() && IsLineBlank(text[i]))
		i++;
	if (i >= text.size())
	{
		position = text.size();
		return false;
	}
	size_t start = i;
	i = LineEnd(text, i);
	size_t end = i;
	while (end > start && IsSpaceOrTab(text[end - 1]))
		end--;
	while (i < text.size() && (text[i] == '\r' || text[i] == '\n'))
		i++;
	position = i;
	line = text.substr(start, end - start);
	return true;
}

int32_t IniValueToInt(const std::string& text)
{
	// strtol's rules for base 10, with the range of a 32-bit long.
	const char* p = text.c_str();
	while (IsCSpace(*p))
		p++;
	bool negative = false;
	if (*p == '+' || *p == '-')
	{
		negative = *p == '-';
		p++;
	}
	if (*p < '0' || *p > '9')
		ThrowConversionError("invalid stoi argument", text);
	int64_t magnitude = 0;
	bool overflow = false;
	for (; *p >= '0' && *p <= '9'; p++)
	{
		magnitude = magnitude * 10 + (*p - '0');
		if (magnitude > (int64_t)INT32_MAX + 1)
		{
			overflow = true;
			magnitude = (int64_t)INT32_MAX + 1;
		}
	}
	int64_t value = negative ? -magnitude : magnitude;
	if (overflow || value > INT32_MAX || value < INT32_MIN)
		ThrowConversionError("stoi argument out of range", text);
	return (int32_t)value;
}

float IniValueToFloat(const std::string& text)
{
	// strtof in the "C" locale, whatever locale the process is in.
	static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
	const char* begin = text.c_str();
	char* end = nullptr;
	errno = 0;
	float value = strtof_l(begin, &end, cLocale);
	if (end == begin)
		ThrowConversionError("invalid stof argument", text);
	if (errno == ERANGE)
		ThrowConversionError("stof argument out of range", text);
	return value;
}

bool IniValueToBool(const std::string& text)
{
	if (text == "True" || text == "true" || text == "1")
		return true;
	if (text == "False" || text == "false" || text == "0")
		return false;
	ThrowError("Encountered a non-boolean value: " + text);
}

int32_t IniValueToFrequency(const std::string& text)
{
	size_t hz = text.find("Hz");
	if (text.size() > 1 && hz != std::string::npos)
		return IniValueToInt(text.substr(0, hz));
	ThrowError("Invalid value '" + text + "' for changing frequency. The value must be a number that ends with 'Hz'.");
}

std::string IniSingleLineValue(const std::string& value)
{
	std::string result;
	result.reserve(value.size());
	for (char c : value)
	{
		if (c != '\r' && c != '\n')
			result.push_back(c);
	}
	return result;
}

namespace
{
	// The length of the well-formed UTF-8 sequence at the start of the bytes,
	// or 0 when they do not begin one (IsWellFormedUtf8's rules).
	size_t Utf8SequenceLength(const uint8_t* data, size_t size)
	{
		const uint8_t lead = data[0];
		if (lead < 0x80)
			return 1;
		size_t count;
		uint8_t low = 0x80, high = 0xBF;
		if (lead >= 0xC2 && lead <= 0xDF)
			count = 1;
		else if (lead >= 0xE0 && lead <= 0xEF)
		{
			count = 2;
			low = lead == 0xE0 ? 0xA0 : 0x80;
			high = lead == 0xED ? 0x9F : 0xBF;
		}
		else if (lead >= 0xF0 && lead <= 0xF4)
		{
			count = 3;
			low = lead == 0xF0 ? 0x90 : 0x80;
			high = lead == 0xF4 ? 0x8F : 0xBF;
		}
		else
			return 0;
		if (size - 1 < count || data[1] < low || data[1] > high)
			return 0;
		for (size_t k = 2; k <= count; k++)
		{
			if ((data[k] & 0xC0) != 0x80)
				return 0;
		}
		return count + 1;
	}

	bool IsEscapedValueText(std::string_view text)
	{
		return text.size() >= 3 && text[0] == '\\' && text[1] == '"' && text.back() == '"';
	}

	// The text of a file to write. Read back, a text that begins with UTF-8's
	// byte order mark would lose it, and one that is not well-formed UTF-8
	// (only names read from a file that began with the mark can make it so)
	// would be read as Windows-1252: such a text gets the mark first, after
	// which the reader takes the bytes as they are.
	std::string MarkedWhereNeeded(std::string text)
	{
		if (text.starts_with("\xEF\xBB\xBF") || !IsWellFormedUtf8(text))
			text.insert(0, "\xEF\xBB\xBF");
		return text;
	}

	// A name for a log line: CR and LF shown as \r and \n.
	std::string ShownName(std::string_view name)
	{
		std::string shown;
		for (char c : name)
		{
			if (c == '\r')
				shown += "\\r";
			else if (c == '\n')
				shown += "\\n";
			else
				shown += c;
		}
		return shown;
	}
}

std::string IniValueLineText(std::string_view value, std::string_view key)
{
	const bool escaped = value.find_first_of("\r\n") != std::string_view::npos || (!value.empty() && (IsSpaceOrTab(value.front()) || IsSpaceOrTab(value.back()))) ||
		value.starts_with("\\\"") || (key.starts_with('[') && value.ends_with(']')) || !IsWellFormedUtf8(value);
	if (!escaped)
		return std::string(value);
	static const char digits[] = "0123456789ABCDEF";
	std::string text = "\\\"";
	text.reserve(value.size() + 8);
	const uint8_t* data = reinterpret_cast<const uint8_t*>(value.data());
	for (size_t i = 0; i < value.size();)
	{
		const char c = value[i];
		if (c == '\\')
			text += "\\\\";
		else if (c == '\r')
			text += "\\r";
		else if (c == '\n')
			text += "\\n";
		else
		{
			const size_t length = Utf8SequenceLength(data + i, value.size() - i);
			if (length == 0)
			{
				text += "\\x";
				text += digits[data[i] >> 4];
				text += digits[data[i] & 15];
				i++;
			}
			else
			{
				text.append(value.data() + i, length);
				i += length;
			}
			continue;
		}
		i++;
	}
	text += '"';
	return text;
}

std::string IniValueFromLineText(std::string_view text)
{
	if (!IsEscapedValueText(text))
		return std::string(text);
	const std::string_view inside = text.substr(2, text.size() - 3);
	std::string value;
	value.reserve(inside.size());
	for (size_t i = 0; i < inside.size(); i++)
	{
		const char c = inside[i];
		if (c != '\\' || i + 1 >= inside.size())
		{
			value += c;
			continue;
		}
		const char next = inside[i + 1];
		if (next == '\\')
		{
			value += '\\';
			i++;
		}
		else if (next == 'r')
		{
			value += '\r';
			i++;
		}
		else if (next == 'n')
		{
			value += '\n';
			i++;
		}
		else if (next == 'x' && i + 3 < inside.size() && HexDigitValue(inside[i + 2]) >= 0 && HexDigitValue(inside[i + 3]) >= 0)
		{
			value += char(HexDigitValue(inside[i + 2]) * 16 + HexDigitValue(inside[i + 3]));
			i += 3;
		}
		else
			value += c;
	}
	return value;
}

bool IsWritableIniSectionName(std::string_view name)
{
	return name.find_first_of("\r\n]") == std::string_view::npos && IsWellFormedUtf8(name);
}

bool IsWritableIniKeyName(std::string_view name)
{
	if (name.empty() || name.find_first_of("\r\n=") != std::string_view::npos)
		return false;
	if (IsSpaceOrTab(name.front()) || IsSpaceOrTab(name.back()))
		return false;
	if (name.front() == ';' || name.front() == '[' || name.starts_with("//"))
		return false;
	return IsWellFormedUtf8(name);
}

std::string IniIntToString(int32_t value)
{
	return std::to_string(value);
}

std::string IniByteToString(uint8_t value)
{
	return std::to_string((unsigned)value);
}

std::string IniFloatToString(float value)
{
	// printf "%f" of the value (promoted to double), independent of the locale.
	char buffer[128];
	auto result = std::to_chars(buffer, buffer + sizeof(buffer), (double)value, std::chars_format::fixed, 6);
	if (result.ec != std::errc())
		return "0.000000";
	return std::string(buffer, result.ptr);
}

std::string IniBoolToString(bool value)
{
	return value ? "True" : "False";
}

std::string IniFrequencyToString(int32_t value)
{
	return std::to_string(value) + "Hz";
}

void IniKey::SetValue(const std::string& value, int index)
{
	if (index < 0)
	{
		values.Add(value);
		return;
	}
	if ((uint64_t)index >= values.Count)
		values.Resize((uint64_t)index + 1);
	if (values[index] != value)
		values[index] = value;
}

const IniKey* IniSection::FindKey(uint32_t hash) const
{
	int index = FindKeyIndex(hash);
	return index < 0 ? nullptr : &keys[index];
}

int IniSection::FindKeyIndex(uint32_t hash) const
{
	if (keySlots.IsEmpty())
	{
		for (uint64_t i = 0; i < keys.Count; i++)
		{
			if (keys[i].nameHash == hash)
				return (int)i;
		}
		return -1;
	}
	const uint64_t mask = keySlots.Count - 1;
	for (uint64_t slot = hash & mask;; slot = (slot + 1) & mask)
	{
		const uint64_t entry = keySlots[slot];
		if (entry == 0)
			return -1;
		if (uint32_t(entry >> 32) == hash)
			return int(uint32_t(entry) - 1);
	}
}

void IniSection::ReserveKeyIndex(uint64_t count)
{
	if (count > ShortSection && count * 2 > keySlots.Count)
		RebuildKeyIndex(count);
}

void IniSection::IndexLastKey()
{
	const uint64_t count = keys.Count;
	if (count * 2 <= keySlots.Count)
		EnterKey(count - 1);
	else if (count > ShortSection)
		RebuildKeyIndex(count); // enters every key, the last one too
}

void IniSection::RebuildKeyIndex(uint64_t count)
{
	Array<uint64_t> slots;
	slots.Resize(std::max<uint64_t>(32, std::bit_ceil(count * 2))); // zeroed: every slot empty
	keySlots = std::move(slots);
	for (uint64_t i = 0; i < keys.Count; i++)
		EnterKey(i);
}

void IniSection::EnterKey(uint64_t index)
{
	const uint32_t hash = keys[index].nameHash;
	const uint64_t mask = keySlots.Count - 1;
	uint64_t slot = hash & mask;
	while (keySlots[slot] != 0)
		slot = (slot + 1) & mask;
	keySlots[slot] = (uint64_t(hash) << 32) | (index + 1);
}

IniFile::IniFile(const std::string& path)
{
	// Read into the kept text without zeroing it first; only text in another
	// encoding is decoded into a string and copied over.
	int64_t size = 0;
	auto file = File::OpenExisting(path, size);
	pendingText.ResizeForOverwrite(uint64_t(size));
	if (!pendingText.IsEmpty())
		file->Read(pendingText.Data, pendingText.Count);
	file.reset();
	if (EncodingOf(std::string_view(pendingText.Data, pendingText.Count)) != IniTextEncoding::Utf8)
	{
		std::string decoded = DecodeIniText(std::string(pendingText.Data, pendingText.Count));
		pendingText.ResizeForOverwrite(decoded.size());
		if (!decoded.empty())
			std::memcpy(pendingText.Data, decoded.data(), decoded.size());
	}
	Parse();
	fileName = path;
	modified = false;
}

IniFile::IniFile(const IniFile& other) : fileName(other.fileName), sections((other.MakeAllKeys(), other.sections)), sectionSlots(other.sectionSlots)
{
	for (IniSection& section : sections)
		section.keysAdded = false;
}

IniFile& IniFile::operator=(const IniFile& other)
{
	if (this != &other)
	{
		IniFile copy(other);
		*this = std::move(copy);
	}
	return *this;
}

void IniFile::Parse()
{
	// One pass over the text finds the headers and the key lines; a section is
	// made at its header's first key line, and its key lines are chained to it
	// as places in the text. The keys themselves are made when the section is
	// first looked at.
	const char* data = pendingText.Data;
	const size_t size = pendingText.Count;
	// Room for a key line every 16 bytes: the games' files have key lines of
	// little more than that, and a list that grows copies every line so far.
	pendingLines.Reserve(size / 16 + 1);

	std::string_view currentName;
	uint32_t currentHash = IniNameHash("");
	int current = -1; // the section of the current header, once a key line needed it
	size_t i = 0;
	while (true)
	{
		while (i < size && IsLineBlank(data[i]))
			i++;
		if (i >= size)
			break;
		const size_t start = i;
		size_t equals;
		i = ScanLine(data, size, i, equals);
		size_t end = i;
		while (end > start && IsSpaceOrTab(data[end - 1]))
			end--;
		// The line is data[start, end): not empty, without blanks at either end.
		const char first = data[start];
		if (first == ';' || (first == '/' && end - start >= 2 && data[start + 1] == '/'))
			continue;
		if (first == '[' && end - start >= 2 && data[end - 1] == ']')
		{
			currentName = std::string_view(data + start + 1, end - start - 2);
			currentHash = IniNameHash(currentName);
			current = -1;
			continue;
		}
		// The line starts with no blank: its key is empty only when the = is first.
		if (equals == std::string_view::npos || equals == start)
			continue;

		if (current < 0)
		{
			current = (int)(&FindOrAddSection(currentName, currentHash) - sections.Data);
			if (pendingSections.Count < sections.Count)
			{
				pendingSections.Reserve(sections.Capacity);
				pendingSections.Resize(sections.Count); // zeroed: no lines
			}
		}
		PendingSection& section = pendingSections[uint64_t(current)];
		const uint64_t index = pendingLines.Count;
		pendingLines.Add(PendingLine{ start, equals, end, NoLine });
		if (section.lines == 0)
		{
			section.first = index;
			sectionsPending++;
			sections[uint64_t(current)].keysAdded = true;
		}
		else
			pendingLines[section.last].next = index;
		section.last = index;
		section.lines++;
	}
	if (pendingLines.IsEmpty())
	{
		pendingText = Array<char>();
		return;
	}
	structureChanged = true;
}

void IniFile::MakeKeys(uint64_t index) const
{
	PendingSection& pending = pendingSections[index];
	if (pending.lines == 0)
		return;
	IniSection& section = sections[index];
	// Arrays and index sized for every line of the section: no key is moved
	// and the index is not made anew while the lines are read.
	section.keys.Reserve(section.keys.Count + pending.lines);
	section.ReserveKeyIndex(section.keys.Count + pending.lines);
	const char* data = pendingText.Data;
	for (uint64_t at = pending.first; at != NoLine; at = pendingLines[at].next)
	{
		const PendingLine& line = pendingLines[at];
		// Blanks around the = are no part of the name or the value.
		size_t nameEnd = line.equals;
		while (IsSpaceOrTab(data[nameEnd - 1]))
			nameEnd--;
		size_t valueStart = line.equals + 1;
		while (valueStart < line.end && IsSpaceOrTab(data[valueStart]))
			valueStart++;
		const std::string_view name(data + line.start, nameEnd - line.start);
		const uint32_t nameHash = IniNameHash(name);
		int key = section.FindKeyIndex(nameHash);
		if (key < 0)
		{
			key = (int)section.keys.Count;
			section.keys.Add(IniKey{ std::string(name), nameHash, {} });
			// Most keys have one value.
			section.keys.Last().values.Reserve(1);
			section.IndexLastKey();
		}
		const std::string_view value(data + valueStart, line.end - valueStart);
		if (IsEscapedValueText(value))
			section.keys[uint64_t(key)].values.Add(IniValueFromLineText(value));
		else
			section.keys[uint64_t(key)].values.Add(std::string(value));
	}
	pending.lines = 0;
	if (--sectionsPending == 0)
	{
		pendingText = Array<char>();
		pendingLines = Array<PendingLine>();
		pendingSections = Array<PendingSection>();
	}
}

void IniFile::MakeAllPendingKeys() const
{
	for (uint64_t i = 0; i < pendingSections.Count && sectionsPending != 0; i++)
		MakeKeys(i);
}

IniSection& IniFile::FindOrAddSection(std::string_view name, uint32_t hash)
{
	const int index = SectionIndexOf(hash);
	if (index >= 0)
		return sections[uint64_t(index)];
	IniSection section;
	section.name = std::string(name);
	section.nameHash = hash;
	sections.Add(std::move(section));
	structureChanged = true;

	// The new section goes into the index, which grows (and takes every
	// section anew) when it would be more than half full.
	if (sections.Count * 2 > sectionSlots.Count)
	{
		Array<uint32_t> slots;
		slots.Resize(std::max<uint64_t>(16, sectionSlots.Count * 2)); // zeroed: every slot empty
		sectionSlots = std::move(slots);
		for (uint64_t i = 0; i + 1 < sections.Count; i++)
			IndexSection(i);
	}
	IndexSection(sections.Count - 1);
	return sections.Last();
}

void IniFile::IndexSection(uint64_t index)
{
	const uint64_t mask = sectionSlots.Count - 1;
	uint64_t slot = sections[index].nameHash & mask;
	while (sectionSlots[slot] != 0)
		slot = (slot + 1) & mask;
	sectionSlots[slot] = uint32_t(index + 1);
}

int IniFile::SectionIndexOf(uint32_t hash) const
{
	if (sectionSlots.Count == 0)
		return -1;
	const uint64_t mask = sectionSlots.Count - 1;
	for (uint64_t slot = hash & mask; sectionSlots[slot] != 0; slot = (slot + 1) & mask)
	{
		const uint32_t index = sectionSlots[slot] - 1;
		if (sections[index].nameHash == hash)
			return int(index);
	}
	return -1;
}

const IniSection* IniFile::FindSection(uint32_t hash) const
{
	const int index = SectionIndexOf(hash);
	if (index < 0)
		return nullptr;
	// Most look-ups find the keys made: the call is spared for them.
	if (uint64_t(index) < pendingSections.Count && pendingSections[uint64_t(index)].lines != 0)
		MakeKeys(uint64_t(index));
	return &sections[uint64_t(index)];
}

IniSection& IniFile::SectionToChange(std::string_view name, uint32_t hash)
{
	IniSection& section = FindOrAddSection(name, hash);
	const uint64_t index = uint64_t(&section - sections.Data);
	if (index < pendingSections.Count)
		MakeKeys(index);
	return section;
}

std::string IniFile::GetValueByHash(uint32_t sectionHash, uint32_t keyHash, const std::string& defaultValue, int index) const
{
	const IniSection* section = FindSection(sectionHash);
	if (!section)
		return defaultValue;
	const IniKey* key = section->FindKey(keyHash);
	if (!key || index < 0 || (uint64_t)index >= key->values.Count || key->values[index].empty())
		return defaultValue;
	return key->values[index];
}

std::string IniFile::GetValue(NameString section, NameString key, const std::string& defaultValue, int index) const
{
	return GetValueByHash(IniNameHash(section.ToString()), IniNameHash(key.ToString()), defaultValue, index);
}

Array<std::string> IniFile::GetValues(NameString section, NameString key, const Array<std::string>& defaultValues) const
{
	const IniSection* found = FindSection(IniNameHash(section.ToString()));
	if (!found)
		return defaultValues;
	const IniKey* foundKey = found->FindKey(IniNameHash(key.ToString()));
	if (!foundKey)
		return defaultValues;
	return foundKey->values;
}

const IniKey* IniFile::FindKey(NameString section, NameString key) const
{
	const IniSection* found = FindSection(IniNameHash(section.ToString()));
	return found ? found->FindKey(IniNameHash(key.ToString())) : nullptr;
}

bool IniFile::RefusesNames(const std::string& section, const std::string& key) const
{
	const bool sectionWritable = IsWritableIniSectionName(section);
	if (sectionWritable && IsWritableIniKeyName(key))
		return false;
	// Logged once for each file, section and key: a script may ask again and
	// again.
	static std::mutex mutex;
	static std::set<std::string> logged;
	std::string what = fileName;
	what += '\0';
	what += section;
	what += '\0';
	what += key;
	std::lock_guard<std::mutex> lock(mutex);
	if (logged.insert(std::move(what)).second)
	{
		LogMessage("Did not write [" + ShownName(section) + "] " + ShownName(key) + " to the ini file " + (fileName.empty() ? std::string("(new)") : fileName) + ": " +
			(sectionWritable ? "a key name cannot hold a line break or '=', begin or end with a blank, begin with ';', '//' or '[', or be empty or malformed UTF-8"
							 : "a section name cannot hold a line break or ']' or be malformed UTF-8"));
	}
	return true;
}

bool IniFile::SetValues(NameString section, NameString key, const Array<std::string>& values)
{
	// Copies: the name table's texts move when a name is added.
	std::string sectionName = section.ToString();
	std::string keyName = key.ToString();
	if (RefusesNames(sectionName, keyName))
		return structureChanged;

	IniSection& found = SectionToChange(sectionName, IniNameHash(sectionName));
	uint32_t keyHash = IniNameHash(keyName);
	int keyIndex = found.FindKeyIndex(keyHash);
	if (keyIndex < 0)
	{
		IniKey created;
		created.name = keyName;
		created.nameHash = keyHash;
		created.values = values;
		found.keys.Add(std::move(created));
		found.IndexLastKey();
		found.keysAdded = true;
	}
	else
	{
		found.keys[keyIndex].values = values;
	}
	modified = true;
	structureChanged = structureChanged || found.keysAdded;
	return structureChanged;
}

bool IniFile::SetValue(NameString section, NameString key, const std::string& value, int index)
{
	// Copies: the name table's texts move when a name is added.
	std::string sectionName = section.ToString();
	std::string keyName = key.ToString();
	if (RefusesNames(sectionName, keyName))
		return structureChanged;

	IniSection& found = SectionToChange(sectionName, IniNameHash(sectionName));
	uint32_t keyHash = IniNameHash(keyName);
	int keyIndex = found.FindKeyIndex(keyHash);
	if (keyIndex < 0)
	{
		IniKey created;
		created.name = keyName;
		created.nameHash = keyHash;
		created.SetValue(value, index);
		found.keys.Add(std::move(created));
		found.IndexLastKey();
		found.keysAdded = true;
	}
	else
	{
		found.keys[keyIndex].SetValue(value, index);
	}
	modified = true;
	structureChanged = structureChanged || found.keysAdded;
	return structureChanged;
}

std::string IniFile::GetString(NameString section, NameString key, const std::string& defaultValue, int index) const
{
	return GetValue(section, key, defaultValue, index);
}

int32_t IniFile::GetInt(NameString section, NameString key, int32_t defaultValue, int index) const
{
	return IniValueToInt(GetValue(section, key, IniIntToString(defaultValue), index));
}

uint8_t IniFile::GetByte(NameString section, NameString key, uint8_t defaultValue, int index) const
{
	return (uint8_t)(IniValueToInt(GetValue(section, key, IniByteToString(defaultValue), index)) & 0xFF);
}

float IniFile::GetFloat(NameString section, NameString key, float defaultValue, int index) const
{
	return IniValueToFloat(GetValue(section, key, IniFloatToString(defaultValue), index));
}

bool IniFile::GetBool(NameString section, NameString key, bool defaultValue, int index) const
{
	return IniValueToBool(GetValue(section, key, IniBoolToString(defaultValue), index));
}

int32_t IniFile::GetFrequency(NameString section, NameString key, int32_t defaultValue, int index) const
{
	return IniValueToFrequency(GetValue(section, key, IniFrequencyToString(defaultValue), index));
}

void IniFile::Save()
{
	MergeInto(fileName);
}

void IniFile::SaveAs(const std::string& path)
{
	bool exists = false;
	std::error_code ec;
	if (std::filesystem::is_regular_file(path, ec))
	{
		std::ifstream probe(path, std::ios::binary);
		exists = probe.is_open();
	}
	if (exists && !structureChanged)
		MergeInto(path);
	else
		WriteAnew(path);
	structureChanged = false;
}

void IniFile::WriteAnew(const std::string& path)
{
	if (!NeedsWrite(path))
		return;
	MakeAllKeys();
	std::string text;
	for (const IniSection& section : sections)
	{
		text += '[';
		text += section.name;
		text += "]\n";
		for (const IniKey& key : section.keys)
		{
			for (const std::string& value : key.values)
			{
				text += key.name;
				text += '=';
				text += IniValueLineText(value, key.name);
				text += '\n';
			}
		}
		text += '\n';
	}
	File::WriteAllText(path, MarkedWhereNeeded(std::move(text)));
	for (IniSection& section : sections)
		section.keysAdded = false;
	fileName = path;
	modified = false;
}

void IniFile::MergeInto(const std::string& path)
{
	if (!NeedsWrite(path))
		return;
	MakeAllKeys();
	std::string existing = DecodeIniText(File::ReadAllText(path));
	File::WriteAllText(path, MarkedWhereNeeded(BuildMergedText(existing)));
	fileName = path;
	modified = false;
}

// The existing text is cut into the lines that loading sees: at every LF, and
// after every CR that no LF follows. Each line keeps its bytes (a CR before
// an LF included) so that an unchanged line is written back as it was read.
// Lines are matched to the model's sections by their headers; key lines
// before the first header belong to the section with the empty name, and a
// section whose header appears twice is one section, as when loading. The
// n-th line of a key in a section stands for the key's value n.
std::string IniFile::BuildMergedText(std::string_view existing) const
{
	struct TextLine
	{
		std::string_view raw;
		bool lineFeed = true; // ended by LF, or the last line, which gets one
		IniLine parsed;
		int section = -1; // model section of a key line
		uint32_t keyHash = 0;
		uint32_t occurrence = 0;
	};
	std::vector<TextLine> lines;
	lines.reserve((size_t)std::count(existing.begin(), existing.end(), '\n') + 1);
	size_t start = 0;
	while (start < existing.size())
	{
		size_t end = existing.find('\n', start);
		if (end == std::string_view::npos)
			end = existing.size();
		// A CR with no LF after it ends a line of its own.
		std::string_view piece = existing.substr(start, end - start);
		size_t cr = piece.find('\r');
		while (cr != std::string_view::npos && cr + 1 < piece.size())
		{
			lines.push_back({ piece.substr(0, cr + 1), false, {}, -1, 0, 0 });
			piece.remove_prefix(cr + 1);
			cr = piece.find('\r');
		}
		lines.push_back({ piece, true, {}, -1, 0, 0 });
		start = end + 1;
	}

	struct SectionInText
	{
		bool present = false;
		int64_t lastHeader = -1;
		int64_t lastKeyLine = -1;
		std::unordered_map<uint32_t, uint32_t> lineCounts; // by key hash
	};
	std::vector<SectionInText> inText(sections.Count);

	int current = SectionIndexOf(IniNameHash(""));
	for (size_t i = 0; i < lines.size(); i++)
	{
		TextLine& line = lines[i];
		line.parsed = ClassifyLine(TrimLine(line.raw));
		if (line.parsed.kind == IniLine::Header)
		{
			current = SectionIndexOf(IniNameHash(line.parsed.name));
			if (current >= 0)
			{
				inText[current].present = true;
				inText[current].lastHeader = (int64_t)i;
			}
		}
		else if (line.parsed.kind == IniLine::Key && current >= 0)
		{
			line.section = current;
			line.keyHash = IniNameHash(line.parsed.name);
			line.occurrence = inText[current].lineCounts[line.keyHash]++;
			inText[current].present = true;
			inText[current].lastKeyLine = (int64_t)i;
		}
	}

	// Where each section's missing values go: after its last key line, else
	// after its last header.
	std::vector<int> insertAfter(lines.size(), -1);
	for (size_t s = 0; s < sections.Count; s++)
	{
		int64_t at = inText[s].lastKeyLine >= 0 ? inText[s].lastKeyLine : inText[s].lastHeader;
		if (inText[s].present && at >= 0)
			insertAfter[(size_t)at] = (int)s;
	}

	auto appendMissingValues = [&](std::string& out, size_t s) {
		const IniSection& section = sections[s];
		for (const IniKey& key : section.keys)
		{
			auto seen = inText[s].lineCounts.find(key.nameHash);
			uint64_t first = seen == inText[s].lineCounts.end() ? 0 : seen->second;
			for (uint64_t v = first; v < key.values.Count; v++)
			{
				out += key.name;
				out += '=';
				out += IniValueLineText(key.values[v], key.name);
				out += '\n';
			}
		}
	};

	std::string out;
	out.reserve(existing.size() + existing.size() / 8 + 64);
	bool lastLineBlank = true;
	for (size_t i = 0; i < lines.size(); i++)
	{
		const TextLine& line = lines[i];
		bool keep = true;
		bool dropped = false;
		std::string modelValue;
		if (line.section >= 0)
		{
			// GetValue with an empty default, in the section the line is in.
			const IniKey* key = sections[line.section].FindKey(line.keyHash);
			if (key && line.occurrence < key->values.Count)
				modelValue = key->values[line.occurrence];
			// A key whose list was shortened loses its lines beyond the list.
			dropped = key && line.occurrence >= key->values.Count;
			keep = IsEscapedValueText(line.parsed.value) ? modelValue == IniValueFromLineText(line.parsed.value) : modelValue == line.parsed.value;
		}
		if (keep && !dropped)
		{
			out += line.raw;
			if (line.lineFeed)
				out += '\n';
		}
		else if (!dropped)
		{
			out += line.parsed.name;
			out += '=';
			out += IniValueLineText(modelValue, line.parsed.name);
			out += '\n';
		}
		if (!dropped)
			lastLineBlank = TrimLine(line.raw).empty();
		if (insertAfter[i] >= 0)
		{
			size_t before = out.size();
			appendMissingValues(out, (size_t)insertAfter[i]);
			if (out.size() != before)
				lastLineBlank = false;
		}
	}

	// Sections added since the text was written go at its end.
	for (size_t s = 0; s < sections.Count; s++)
	{
		bool hasValues = false;
		for (const IniKey& key : sections[s].keys)
			hasValues = hasValues || !key.values.IsEmpty();
		if (inText[s].present || !hasValues)
			continue;
		if (!out.empty() && !lastLineBlank)
			out += '\n';
		out += '[';
		out += sections[s].name;
		out += "]\n";
		appendMissingValues(out, s);
		lastLineBlank = false;
	}
	return out;
}
