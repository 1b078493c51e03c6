/*
 * Converts between the script machine's numbers, vectors, rotators, names and text. Float
 * conversions funnel through ScriptFloatToInt, and the text parsers cut their input with
 * SplitThree before reading each piece with ScriptAtof or ScriptAtoi. The functions keep no state
 * between calls except the locale object that ScriptAtof creates once.
 */
#include "vm/scriptconversions.h"

#include "core/coords.h"
#include "core/namestring.h"
#include "core/numbertext.h"
#include "package/uobject.h"
#include "package/package.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

// The range test is negated so that NaN, which fails both comparisons, also takes the early
// return; casting such a value directly would be undefined behaviour.
int32_t ScriptFloatToInt(float value)
{
	// Every float in [-2^31, 2^31) truncates to an int; 2^31 itself does not.
	if (!(value >= -2147483648.0f && value < 2147483648.0f))
		return std::numeric_limits<int32_t>::min();
	return static_cast<int32_t>(value);
}

uint8_t ScriptFloatToByte(float value)
{
	// Going through uint32_t keeps the two's complement bits, so -2.0 gives 254. An out-of-range
	// value becomes 0x80000000, whose low byte is 0.
	return static_cast<uint8_t>(static_cast<uint32_t>(ScriptFloatToInt(value)) & 0xff);
}

int32_t ScriptAtoi(const std::string& text)
{
	const char* p = text.c_str();
	while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
		p++;

	bool negative = false;
	if (*p == '+' || *p == '-')
	{
		negative = *p == '-';
		p++;
	}

	// Accumulate the magnitude, stopping once it is past the int range: the
	// result clamps there however many digits follow.
	const int64_t limit = negative ? int64_t(2147483648) : int64_t(2147483647);
	int64_t magnitude = 0;
	while (*p >= '0' && *p <= '9')
	{
		// The test comes before the multiplication, so the magnitude never exceeds about ten times
		// the limit and cannot overflow 64 bits.
		if (magnitude <= limit)
			magnitude = magnitude * 10 + (*p - '0');
		p++;
	}
	if (magnitude > limit)
		magnitude = limit;
	return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

float ScriptAtof(const std::string& text)
{
	static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
	double value = cLocale ? strtod_l(text.c_str(), nullptr, cLocale) : std::strtod(text.c_str(), nullptr);
	return static_cast<float>(value);
}

namespace
{
	// The three pieces of a text cut at its first two commas; false when it has
	// fewer than two.
	bool SplitThree(const std::string& text, std::string& a, std::string& b, std::string& c)
	{
		size_t first = text.find(',');
		if (first == std::string::npos)
			return false;
		size_t second = text.find(',', first + 1);
		if (second == std::string::npos)
			return false;
		a = text.substr(0, first);
		b = text.substr(first + 1, second - first - 1);
		// Later commas stay in the third piece: "1,2,3,4" leaves "3,4", which the number readers
		// stop reading at the comma, giving 3.
		c = text.substr(second + 1);
		return true;
	}
}

vec3 StringToVector(const std::string& text)
{
	std::string x, y, z;
	if (!SplitThree(text, x, y, z))
		return vec3(0.0f, 0.0f, 0.0f);
	return vec3(ScriptAtof(x), ScriptAtof(y), ScriptAtof(z));
}

Rotator StringToRotator(const std::string& text)
{
	std::string pitch, yaw, roll;
	if (!SplitThree(text, pitch, yaw, roll))
		return Rotator(0, 0, 0);
	return Rotator(ScriptAtoi(pitch), ScriptAtoi(yaw), ScriptAtoi(roll));
}

bool VectorToBool(const vec3& value)
{
	return !(value.x == 0.0f && value.y == 0.0f && value.z == 0.0f);
}

Rotator VectorToRotator(const vec3& value)
{
	// This is 65536 / (2 x pi), since a full turn is 65536 units; a vector along +Y has a yaw of
	// pi/2, about 16384 units before truncation.
	const float unitsPerRadian = 10430.378f;
	float yaw = std::atan2(value.y, value.x) * unitsPerRadian;
	float pitch = std::atan2(value.z, std::sqrt(value.x * value.x + value.y * value.y)) * unitsPerRadian;
	return Rotator(ScriptFloatToInt(pitch), ScriptFloatToInt(yaw), 0);
}

vec3 RotatorToVector(const Rotator& value)
{
	return Coords::FromRotator(value).XAxis;
}

bool RotatorsEqual(const Rotator& a, const Rotator& b)
{
	// The unsigned cast and mask make equal directions match whatever their sign or turn count: -1
	// and 65535 both become 65535.
	auto low = [](int32_t v) { return static_cast<uint32_t>(v) & 0xffff; };
	return low(a.Pitch) == low(b.Pitch) && low(a.Yaw) == low(b.Yaw) && low(a.Roll) == low(b.Roll);
}

bool RotatorToBool(const Rotator& value)
{
	return !RotatorsEqual(value, Rotator(0, 0, 0));
}

std::string FloatToScriptString(float value)
{
	return FixedText(value);
}

std::string VectorToScriptString(const vec3& value)
{
	std::string text;
	AppendFixedText(text, value.x);
	text += ',';
	AppendFixedText(text, value.y);
	text += ',';
	AppendFixedText(text, value.z);
	return text;
}

std::string RotatorToScriptString(const Rotator& value)
{
	// Negative components print as their positive equivalent, so -16384 becomes "49152".
	auto low = [](int32_t v) { return std::to_string(static_cast<uint32_t>(v) & 0xffff); };
	return low(value.Pitch) + "," + low(value.Yaw) + "," + low(value.Roll);
}

std::string ObjectToScriptString(UObject* object)
{
	if (!object)
		return "None";
	// An object without a package gets the text of a default NameString before the dot.
	std::string packageName = object->Package ? object->Package->GetPackageName().ToString() : NameString().ToString();
	return packageName + "." + object->Name.ToString();
}

std::string UnicodeToScriptString(const std::u16string& text)
{
	std::string result;
	result.reserve(text.size());
	// Surrogate pairs are not combined, so a character outside the basic plane yields two question
	// marks.
	for (char16_t unit : text)
		result += unit < 0x80 ? static_cast<char>(unit) : '?';
	return result;
}
