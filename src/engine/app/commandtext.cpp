// Command text: cutting binding and console lines into commands and words,
// and calling the exec functions of the player actor and the console.

#include "app/engine.h"
#include "app/commandtext.h"

#include "core/logger.h"
#include "level/scriptevents.h"
#include "app/engineclasses.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "vm/functionlookup.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace
{
	// Decimal text to int as the C library reads it: leading blanks, a sign,
	// digits; no number gives 0 and a number out of range the nearest end.
	int32_t WordToInt(const std::string& word)
	{
		long value = std::strtol(word.c_str(), nullptr, 10);
		if (value > INT32_MAX)
			return INT32_MAX;
		if (value < INT32_MIN)
			return INT32_MIN;
		return int32_t(value);
	}

	// The argument of one parameter from its word (or from no word), or None
	// with false for a type that no word can give.
	bool ExecArgument(UProperty* parameter, const std::string* word, ExpressionValue& out)
	{
		ExpressionValueType type = ExpressionValue::TypeOfProperty(parameter);
		if (!word && (parameter->PropertyFlags & PropertyFlag::OptionalParm))
		{
			out = ExpressionValue();
			return true;
		}
		static const std::string empty;
		const std::string& text = word ? *word : empty;
		switch (type)
		{
		case ExpressionValueType::None: out = ExpressionValue(); return true;
		case ExpressionValueType::Byte: out = ExpressionValue::FromByte(uint8_t(WordToInt(text))); return true;
		case ExpressionValueType::Int: out = ExpressionValue::FromInt(WordToInt(text)); return true;
		case ExpressionValueType::Bool: out = ExpressionValue::FromBool(text == "1" || text == "true"); return true;
		case ExpressionValueType::Float: out = ExpressionValue::FromFloat(float(std::strtod(text.c_str(), nullptr))); return true;
		case ExpressionValueType::String: out = ExpressionValue::FromString(std::string(text)); return true;
		case ExpressionValueType::Name: out = ExpressionValue::FromName(NameString(text)); return true;
		default: return false;
		}
	}
}

Array<std::string> Engine::SplitCommands(const std::string& text)
{
	Array<std::string> pieces;
	ForEachCommand(text, [&](std::string_view piece) { pieces.Add(std::string(piece)); });
	return pieces;
}

Array<std::string> Engine::SplitWords(const std::string& text)
{
	Array<std::string> words;
	ForEachWord(text, [&](std::string_view word) { words.Add(std::string(word)); });
	return words;
}

bool Engine::ExecCommand(const Array<std::string>& words)
{
	if (words.Count == 0)
		return false;
	NameString name(words[0]);
	UObject* candidates[] = { Viewport ? Viewport->Actor() : nullptr, Console };
	UObject* target = nullptr;
	UFunction* function = nullptr;
	for (UObject* candidate : candidates)
	{
		if (!candidate)
			continue;
		UFunction* found = FindVirtualFunction(candidate, name);
		if (found && (found->FunctionFlags & FunctionFlag::Exec))
		{
			target = candidate;
			function = found;
			break;
		}
	}
	if (!function)
		return false;

	Array<ExpressionValue> args;
	size_t wordIndex = 1;
	for (UProperty* parameter : function->Properties)
	{
		if ((parameter->PropertyFlags & (PropertyFlag::Parm | PropertyFlag::ReturnParm)) != PropertyFlag::Parm)
			continue;
		const std::string* word = wordIndex < words.Count ? &words[wordIndex] : nullptr;
		wordIndex++;
		ExpressionValue value;
		if (!ExecArgument(parameter, word, value))
		{
			LogMessage("Unsupported value type found in Engine.ExecCommand");
			return false;
		}
		args.Add(std::move(value));
	}
	CallEventByName(target, name, std::move(args));
	return true;
}
