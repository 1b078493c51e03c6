#pragma once

#include "core/array.h"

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

// A JSON document value. Objects keep their members ordered by key. Every value
// has all fields; only the one its Type names is meaningful.
class JsonValue
{
public:
	JsonValue() = default;
	JsonValue(JsonValue&& other) noexcept { MoveAssign(other); }
	JsonValue& operator=(JsonValue&& other) noexcept
	{
		if (this != &other)
			MoveAssign(other);
		return *this;
	}
	JsonValue(const JsonValue&) = delete;
	JsonValue& operator=(const JsonValue&) = delete;

	// A JsonArray of JsonString items.
	explicit JsonValue(const Array<std::string>& strings);

	static JsonValue MakeNull();
	static JsonValue MakeObject();
	static JsonValue MakeArray();
	static JsonValue MakeNumber(double value);
	static JsonValue MakeBoolean(bool value);
	static JsonValue MakeString(std::string value);

	void MoveAssign(JsonValue& other);

	// Reads one value; whatever follows it is ignored. Raises "Unexpected end of
	// JSON data", "Unexpected character in JSON data" or "Invalid unicode escape",
	// and "JSON data nested too deeply" past 512 levels of arrays and objects.
	static JsonValue Parse(const std::string& text);

	// Writes the value compact (no whitespace) or indented. Undefined members and
	// items are left out; NaN and infinities are written as null.
	std::string ToJson(bool indented = false) const;

	// The member with that key; a JsonUndefined member is inserted when missing.
	JsonValue& operator[](const char* key) { return Members[key]; }

	int Type = JsonUndefined;
	Array<JsonValue> Items;
	std::map<std::string, JsonValue> Members;
	std::string String;
	double Number = 0.0;
	bool Boolean = false;
};
