#include "core/json.h"

#include "core/errors.h"
#include "core/numbertext.h"
#include "core/utf8reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <stdlib.h>

namespace
{
	// Arrays and objects nested deeper than this are refused: the reader and
	// the writer recurse once per level, and a hostile file must not be able to
	// run the native stack out.
	constexpr int MaxNestingDepth = 512;

	const char* const UnexpectedEnd = "Unexpected end of JSON data";
	const char* const UnexpectedCharacter = "Unexpected character in JSON data";
	const char* const InvalidUnicodeEscape = "Invalid unicode escape";
	const char* const NestedTooDeeply = "JSON data nested too deeply";

	// The character that stands for a surrogate escape without its other half.
	constexpr uint32_t ReplacementCharacter = 0xFFFD;

	// Decimal conversion that the process locale cannot change: "1.5" is one
	// and a half whatever LC_NUMERIC says. The text is a number of the grammar.
	double ParseDecimal(const char* begin, const char* end)
	{
		double value = 0.0;
		auto result = std::from_chars(begin, end, value, std::chars_format::general);
		if (result.ec == std::errc())
			return value;
		if (result.ec != std::errc::result_out_of_range)
			return 0.0;

		// Out of range: the C library's rule (infinity on overflow, the nearest
		// tiny value or zero on underflow), in the "C" locale.
		static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
		std::string digits(begin, end);
		if (!cLocale)
			return std::strtod(digits.c_str(), nullptr);
		return strtod_l(digits.c_str(), nullptr, cLocale);
	}

	// Reads JSON as RFC 8259 has it: one value with nothing but whitespace
	// around it, no trailing commas, numbers, literals and escapes of the
	// grammar only, and no raw control character inside a string. Every error
	// gives the offset of the byte at fault (the length of the text when it
	// ends too soon). Bytes of 0x80 and above inside strings are kept as they
	// are. A surrogate pair of escapes (\ud83d\ude00) gives its one character
	// as UTF-8; a surrogate escape without its other half is valid JSON by the
	// grammar but no character, and reads as U+FFFD, so that a document with
	// one stray escape (a log line, a folder name) is still read whole.
	class JsonReader
	{
	public:
		JsonReader(const std::string& text) : data(text.data()), size(text.size()) {}

		JsonValue ReadDocument()
		{
			JsonValue value = ReadValue(0);
			SkipWhitespace();
			if (pos < size)
				Fail(UnexpectedCharacter);
			return value;
		}

	private:
		[[noreturn]] void Fail(const char* message, size_t at) const
		{
			ThrowError(std::string(message) + " at offset " + std::to_string(at));
		}

		// At the current position: the end of the text, when it is there, else
		// the message given.
		[[noreturn]] void Fail(const char* message) const
		{
			Fail(pos >= size ? UnexpectedEnd : message, pos);
		}

		JsonValue ReadValue(int depth)
		{
			SkipWhitespace();
			if (pos >= size)
				Fail(UnexpectedEnd);
			switch (data[pos])
			{
			case '"':
				return JsonValue::MakeString(ReadString());
			case '-':
			case '0': case '1': case '2': case '3': case '4':
			case '5': case '6': case '7': case '8': case '9':
				return JsonValue::MakeNumber(ReadNumber());
			case '[':
				return ReadArray(depth + 1);
			case '{':
				return ReadObject(depth + 1);
			case 't':
				ExpectWord("true");
				return JsonValue::MakeBoolean(true);
			case 'f':
				ExpectWord("false");
				return JsonValue::MakeBoolean(false);
			case 'n':
				ExpectWord("null");
				return JsonValue::MakeNull();
			default:
				Fail(UnexpectedCharacter);
			}
		}

		static bool IsWhitespace(char c)
		{
			return c == ' ' || c == '\r' || c == '\n' || c == '\t';
		}

		static bool IsDigit(char c)
		{
			return c >= '0' && c <= '9';
		}

		void SkipWhitespace()
		{
			while (pos < size && IsWhitespace(data[pos]))
				pos++;
		}

		void ExpectWord(const char* word)
		{
			for (const char* c = word; *c; c++, pos++)
			{
				if (pos >= size || data[pos] != *c)
					Fail(UnexpectedCharacter);
			}
		}

		// The four hexadecimal digits of a \u escape, at pos.
		uint32_t ReadHex4()
		{
			uint32_t unit = 0;
			for (int i = 0; i < 4; i++, pos++)
			{
				if (pos >= size)
					Fail(UnexpectedEnd);
				int digit = HexDigitValue(data[pos]);
				if (digit < 0)
					Fail(InvalidUnicodeEscape);
				unit = (unit << 4) | static_cast<uint32_t>(digit);
			}
			return unit;
		}

		// A \u escape, pos after its 'u'; a high surrogate takes the low one
		// that follows it as a second escape.
		uint32_t ReadUnicodeEscape()
		{
			uint32_t unit = ReadHex4();
			if (unit >= 0xDC00 && unit <= 0xDFFF)
				return ReplacementCharacter;
			if (unit < 0xD800 || unit > 0xDBFF)
				return unit;
			if (size - pos < 2 || data[pos] != '\\' || data[pos + 1] != 'u')
				return ReplacementCharacter;
			size_t second = pos;
			pos += 2;
			uint32_t low = ReadHex4();
			if (low < 0xDC00 || low > 0xDFFF)
			{
				// Not the other half: the high surrogate stands alone, and the
				// escape after it is read on its own.
				pos = second;
				return ReplacementCharacter;
			}
			return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
		}

		// The character at pos is the opening quote.
		std::string ReadString()
		{
			pos++;
			std::string result;
			while (true)
			{
				// Copy the run up to the next quote, backslash or control
				// character in one piece.
				size_t start = pos;
				while (pos < size && data[pos] != '"' && data[pos] != '\\' && static_cast<uint8_t>(data[pos]) >= 0x20)
					pos++;
				result.append(data + start, pos - start);
				if (pos >= size)
					Fail(UnexpectedEnd);

				if (data[pos] == '"')
				{
					pos++;
					return result;
				}
				if (data[pos] != '\\')
					Fail(UnexpectedCharacter); // a raw control character

				// A backslash: the character after it decides.
				pos++;
				if (pos >= size)
					Fail(UnexpectedEnd);
				char c = data[pos];
				switch (c)
				{
				case '"': case '/': case '\\': result.push_back(c); break;
				case 'b': result.push_back('\b'); break;
				case 'f': result.push_back('\f'); break;
				case 'n': result.push_back('\n'); break;
				case 'r': result.push_back('\r'); break;
				case 't': result.push_back('\t'); break;
				case 'u':
					pos++;
					result += EncodeUtf8(ReadUnicodeEscape());
					continue;
				default:
					Fail(UnexpectedCharacter);
				}
				pos++;
			}
		}

		// At least one digit at pos, else the fault is there.
		void ReadDigits()
		{
			if (pos >= size || !IsDigit(data[pos]))
				Fail(UnexpectedCharacter);
			while (pos < size && IsDigit(data[pos]))
				pos++;
		}

		double ReadNumber()
		{
			size_t start = pos;
			if (data[pos] == '-')
				pos++;
			// The integer part: 0 alone, or digits that start with 1 to 9.
			if (pos < size && data[pos] == '0')
				pos++;
			else
				ReadDigits();
			if (pos < size && data[pos] == '.')
			{
				pos++;
				ReadDigits();
			}
			if (pos < size && (data[pos] == 'e' || data[pos] == 'E'))
			{
				pos++;
				if (pos < size && (data[pos] == '+' || data[pos] == '-'))
					pos++;
				ReadDigits();
			}
			return ParseDecimal(data + start, data + pos);
		}

		JsonValue ReadArray(int depth)
		{
			if (depth > MaxNestingDepth)
				Fail(NestedTooDeeply);

			JsonValue value = JsonValue::MakeArray();
			Array<JsonValue>& items = value.Items();
			pos++;
			SkipWhitespace();
			if (pos < size && data[pos] == ']')
			{
				pos++;
				return value;
			}
			while (true)
			{
				items.Add(ReadValue(depth));
				SkipWhitespace();
				if (pos >= size)
					Fail(UnexpectedEnd);
				if (data[pos] == ']')
				{
					pos++;
					return value;
				}
				if (data[pos] != ',')
					Fail(UnexpectedCharacter);
				pos++;
			}
		}

		JsonValue ReadObject(int depth)
		{
			if (depth > MaxNestingDepth)
				Fail(NestedTooDeeply);

			JsonValue value = JsonValue::MakeObject();
			JsonMembers& members = value.Members();
			pos++;
			SkipWhitespace();
			if (pos < size && data[pos] == '}')
			{
				pos++;
				return value;
			}
			while (true)
			{
				SkipWhitespace();
				if (pos >= size || data[pos] != '"')
					Fail(UnexpectedCharacter);
				std::string key = ReadString();
				SkipWhitespace();
				if (pos >= size || data[pos] != ':')
					Fail(UnexpectedCharacter);
				pos++;

				members.insert_or_assign(std::move(key), ReadValue(depth));

				SkipWhitespace();
				if (pos >= size)
					Fail(UnexpectedEnd);
				if (data[pos] == '}')
				{
					pos++;
					return value;
				}
				if (data[pos] != ',')
					Fail(UnexpectedCharacter);
				pos++;
			}
		}

		const char* data;
		size_t size;
		size_t pos = 0;
	};

	// About the size of a value's text, from a walk over the values that looks
	// at no character: strings as their bytes and quotes, numbers at a typical
	// width. Text reserved at this size (and a quarter more) seldom has to grow,
	// so that writing a large document costs one allocation, not a chain of
	// ever larger copies.
	size_t EstimateSize(const JsonValue& value, bool indented, size_t level)
	{
		switch (value.Type())
		{
		case JsonNull:
		case JsonBoolean: return 5;
		case JsonNumber: return 12;
		case JsonString: return value.StringSize() + 2;
		case JsonArray:
		{
			size_t size = 2;
			for (const JsonValue& item : value.Items())
				size += 2 + EstimateSize(item, indented, level);
			return size;
		}
		case JsonObject:
		{
			size_t size = 2 + (indented ? level + 2 : 0);
			for (const auto& [key, member] : value.Members())
				size += key.size() + 5 + (indented ? level + 4 : 0) + EstimateSize(member, indented, level + 2);
			return size;
		}
		default: return 0;
		}
	}

	class JsonWriter
	{
	public:
		explicit JsonWriter(bool indented) : indented(indented) {}

		void WriteValue(const JsonValue& value, int level)
		{
			switch (value.Type())
			{
			case JsonNull: Put("null", 4); break;
			case JsonBoolean: value.Boolean() ? Put("true", 4) : Put("false", 5); break;
			case JsonNumber: WriteNumber(value.Number()); break;
			case JsonString: WriteString(value.String()); break;
			case JsonArray: WriteArray(value, level); break;
			case JsonObject: WriteObject(value, level); break;
			default: break; // JsonUndefined writes nothing
			}
		}

		std::string out;

	private:
		void Put(const char* text, size_t length) { out.append(text, length); }
		void Put(char c) { out.push_back(c); }

		void Put(const char* text) { Put(text, std::strlen(text)); }

		void WriteNumber(double number)
		{
			if (!std::isfinite(number))
			{
				Put("null", 4);
				return;
			}

			if (number >= -2147483648.0 && number <= 2147483647.0 && number == static_cast<double>(static_cast<int32_t>(number)))
			{
				char digits[16];
				auto result = std::to_chars(digits, digits + sizeof(digits), static_cast<int32_t>(number));
				Put(digits, size_t(result.ptr - digits));
			}
			else
			{
				// Text reused from number to number.
				numberText.clear();
				AppendFixedText(numberText, number);
				Put(numberText.data(), numberText.size());
			}
		}

		void WriteEscapedCodepoint(uint32_t c)
		{
			static const char hex[] = "0123456789abcdef";
			char escape[6] = { '\\', 'u', hex[(c >> 12) & 15], hex[(c >> 8) & 15], hex[(c >> 4) & 15], hex[c & 15] };
			Put(escape, 6);
		}

		void WriteString(const std::string& text)
		{
			Put('"');
			UTF8Reader reader(text.data(), text.size());
			while (!reader.IsEnd())
			{
				uint8_t byte = reader.Data[reader.Position];
				if (byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\')
				{
					// Plain ASCII runs are copied in one piece.
					uint64_t start = reader.Position;
					uint64_t end = start + 1;
					while (end < reader.Size)
					{
						uint8_t c = reader.Data[end];
						if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
							break;
						end++;
					}
					Put(text.data() + start, size_t(end - start));
					reader.SetPosition(end);
					continue;
				}

				uint32_t c = reader.Character();
				reader.Next();
				switch (c)
				{
				case '"': Put("\\\"", 2); break;
				case '\\': Put("\\\\"); break;
				case '\b': Put("\\b"); break;
				case '\f': Put("\\f"); break;
				case '\n': Put("\\n"); break;
				case '\r': Put("\\r"); break;
				case '\t': Put("\\t"); break;
				default:
					if (c < 0x20 || (c >= 0x80 && c <= 0xFFFF))
					{
						WriteEscapedCodepoint(c);
					}
					else if (c > 0xFFFF && c <= 0x10FFFF)
					{
						WriteEscapedCodepoint(0xD800 + ((c - 0x10000) >> 10));
						WriteEscapedCodepoint(0xDC00 + ((c - 0x10000) & 0x3FF));
					}
					else if (c > 0x10FFFF)
					{
						// Five- and six-byte forms and four-byte forms past U+10FFFF
						// have no UTF-16 form: they are as malformed as a stray byte.
						Put('?');
					}
					else
					{
						Put(static_cast<char>(c));
					}
					break;
				}
			}
			Put('"');
		}

		void NewLine(int level)
		{
			Put("\r\n", 2);
			out.append(size_t(level), ' ');
		}

		void WriteArray(const JsonValue& value, int level)
		{
			Put('[');
			bool first = true;
			for (const JsonValue& item : value.Items())
			{
				if (item.Type() == JsonUndefined)
					continue;
				if (!first)
					indented ? Put(", ", 2) : Put(',');
				first = false;
				WriteValue(item, level);
			}
			Put(']');
		}

		void WriteObject(const JsonValue& value, int level)
		{
			Put('{');
			bool first = true;
			for (const auto& [key, member] : value.Members())
			{
				if (member.Type() == JsonUndefined)
					continue;
				if (!first)
					Put(',');
				first = false;
				if (indented)
					NewLine(level + 2);
				WriteString(key);
				indented ? Put(": ", 2) : Put(':');
				WriteValue(member, level + 2);
			}
			if (indented)
				NewLine(level);
			Put('}');
		}

		bool indented;
		std::string numberText;
	};
}

namespace
{
	const std::string EmptyString;
	const Array<JsonValue> EmptyItems;
	const JsonMembers EmptyMembers;
}

JsonValue::JsonValue(const Array<std::string>& strings)
{
	Kind = JsonArray;
	new (&ItemArray) Array<JsonValue>();
	ItemArray.Reserve(strings.Count);
	for (const std::string& text : strings)
		ItemArray.Add(MakeString(text));
}

JsonValue JsonValue::MakeNull()
{
	JsonValue value;
	value.Kind = JsonNull;
	return value;
}

JsonValue JsonValue::MakeObject()
{
	JsonValue value;
	value.Kind = JsonObject;
	value.MemberTable = nullptr;
	return value;
}

JsonValue JsonValue::MakeArray()
{
	JsonValue value;
	value.Kind = JsonArray;
	new (&value.ItemArray) Array<JsonValue>();
	return value;
}

JsonValue JsonValue::MakeNumber(double number)
{
	JsonValue value;
	value.Kind = JsonNumber;
	value.NumberValue = number;
	return value;
}

JsonValue JsonValue::MakeBoolean(bool boolean)
{
	JsonValue value;
	value.Kind = JsonBoolean;
	value.BooleanValue = boolean;
	return value;
}

JsonValue JsonValue::MakeString(std::string text)
{
	JsonValue value;
	value.Kind = JsonString;
	value.TextSize = (uint32_t)std::min<size_t>(text.size(), UINT32_MAX);
	value.Text = text.empty() ? nullptr : new std::string(std::move(text));
	return value;
}

const std::string& JsonValue::String() const
{
	return Kind == JsonString && Text ? *Text : EmptyString;
}

const Array<JsonValue>& JsonValue::Items() const
{
	return Kind == JsonArray ? ItemArray : EmptyItems;
}

const JsonMembers& JsonValue::Members() const
{
	return Kind == JsonObject && MemberTable ? *MemberTable : EmptyMembers;
}

Array<JsonValue>& JsonValue::Items()
{
	if (Kind == JsonArray)
		return ItemArray;
	thread_local Array<JsonValue> scratch;
	scratch.Clear();
	return scratch;
}

JsonMembers& JsonValue::Members()
{
	if (Kind == JsonObject)
	{
		if (!MemberTable)
			MemberTable = new JsonMembers();
		return *MemberTable;
	}
	thread_local JsonMembers scratch;
	scratch.clear();
	return scratch;
}

void JsonValue::TakeFrom(JsonValue& other) noexcept
{
	// This value holds nothing yet. The source keeps its type, number and
	// boolean; its containers are left empty.
	Kind = other.Kind;
	BooleanValue = other.BooleanValue;
	switch (Kind)
	{
	case JsonArray:
		new (&ItemArray) Array<JsonValue>(std::move(other.ItemArray));
		break;
	case JsonString:
		Text = other.Text;
		TextSize = other.TextSize;
		other.Text = nullptr;
		other.TextSize = 0;
		break;
	case JsonObject:
		MemberTable = other.MemberTable;
		other.MemberTable = nullptr;
		break;
	default:
		NumberValue = other.NumberValue;
		break;
	}
}

void JsonValue::Release() noexcept
{
	switch (Kind)
	{
	case JsonArray: ItemArray.~Array(); break;
	case JsonString:
		delete Text;
		TextSize = 0;
		break;
	case JsonObject: delete MemberTable; break;
	default: break;
	}
	Kind = JsonUndefined;
	NumberValue = 0.0;
}

void JsonValue::MoveAssign(JsonValue& other) noexcept
{
	if (this == &other)
		return;
	// Take everything out of the source first: it may live inside this value
	// (value = std::move(value["child"])), and releasing our contents frees it.
	JsonValue taken(std::move(other));
	Release();
	TakeFrom(taken);
}

JsonValue JsonValue::Parse(const std::string& text)
{
	JsonReader reader(text);
	return reader.ReadDocument();
}

std::string JsonValue::ToJson(bool indented) const
{
	JsonWriter writer(indented);
	size_t estimate = EstimateSize(*this, indented, 0);
	writer.out.reserve(estimate + estimate / 4);
	writer.WriteValue(*this, 0);
	return std::move(writer.out);
}
