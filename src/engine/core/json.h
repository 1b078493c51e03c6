#pragma once

#include "core/array.h"

#include <cstdint>
#include <map>
#include <string>

enum JsonType
{
	JsonUndefined = 0,
	JsonNull = 1,
	JsonObject = 2,
	JsonArray = 3,
	JsonNumber = 4,
	JsonBoolean = 5,
	JsonString = 6
};

class JsonValue;
using JsonMembers = std::map<std::string, JsonValue>;

// A JSON document value. Objects keep their members ordered by key.
//
// A value holds only what its type needs: the number, the boolean, the items
// in place, or one pointer to the string or the member table (none while
// they are empty), so that the values of a large document stay small.
// Reading the items, members, string, number or boolean of a value of
// another type gives an empty container, an empty string, 0 or false.
class JsonValue
{
public:
	JsonValue() noexcept {}
	JsonValue(JsonValue&& other) noexcept { TakeFrom(other); }
	JsonValue& operator=(JsonValue&& other) noexcept
	{
		MoveAssign(other);
		return *this;
	}
	JsonValue(const JsonValue&) = delete;
	JsonValue& operator=(const JsonValue&) = delete;
	~JsonValue() { Release(); }

	// A JsonArray of JsonString items.
	explicit JsonValue(const Array<std::string>& strings);

	static JsonValue MakeNull();
	static JsonValue MakeObject();
	static JsonValue MakeArray();
	static JsonValue MakeNumber(double value);
	static JsonValue MakeBoolean(bool value);
	static JsonValue MakeString(std::string value);

	// Takes over the source's items, members and string, and copies its type,
	// number and boolean; the source keeps its type, number and boolean with
	// empty items, members and string. The source may live inside this value
	// (value = std::move(value["child"])).
	void MoveAssign(JsonValue& other) noexcept;

	// Reads a JSON text: one value, with only whitespace before and after it.
	// Raises "Unexpected end of JSON data", "Unexpected character in JSON
	// data" or "Invalid unicode escape", and "JSON data nested too deeply"
	// past 512 levels of arrays and objects, each followed by " at offset "
	// and the byte offset of the fault. A surrogate pair of \u escapes gives
	// its character in UTF-8, a lone surrogate escape U+FFFD, and \u0000 the
	// bytes C0 80; other bytes of strings are kept as they are.
	static JsonValue Parse(const std::string& text);

	// Writes the value compact (no whitespace) or indented. Undefined members and
	// items are left out; NaN and infinities are written as null.
	std::string ToJson(bool indented = false) const;

	int Type() const { return Kind; }
	// The length of String(), read without reaching the string.
	size_t StringSize() const { return Kind != JsonString ? 0 : TextSize < UINT32_MAX ? TextSize : String().size(); }
	double Number() const { return Kind == JsonNumber ? NumberValue : 0.0; }
	bool Boolean() const { return Kind == JsonBoolean && BooleanValue; }
	const std::string& String() const;
	const Array<JsonValue>& Items() const;
	const JsonMembers& Members() const;

	// The items of an array and the members of an object, to change. On a
	// value of another type these reach a scratch container that is emptied
	// on every call: what goes in is dropped, as the writer would leave it out.
	Array<JsonValue>& Items();
	JsonMembers& Members();

	// The member with that key; a JsonUndefined member is inserted when missing.
	// Not checked to be an object: on other values it is an undefined value
	// that reads as empty, and what is stored there is dropped.
	JsonValue& operator[](const char* key) { return Members()[key]; }

private:
	void TakeFrom(JsonValue& other) noexcept;
	void Release() noexcept;

	uint8_t Kind = JsonUndefined;
	bool BooleanValue = false;
	// The string's length beside its pointer (the string never changes), so
	// that sizing a document for writing reads no string. At most UINT32_MAX:
	// longer strings are measured where they are.
	uint32_t TextSize = 0;
	union
	{
		double NumberValue = 0.0;
		Array<JsonValue> ItemArray;
		std::string* Text; // null while empty
		JsonMembers* MemberTable; // null while empty
	};
};

static_assert(sizeof(JsonValue) <= 32, "a JSON value is at most 32 bytes");
