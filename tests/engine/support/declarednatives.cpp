/*
 * Compares the native functions a class declares with the bodies registered in NativeFunctions.
 * CheckDeclaredNatives takes a positive index as the lookup key and otherwise falls back to the
 * name and owner, for the body and its thunk alike. A native without a body is listed as missing
 * and not compared further. ListedLines turns either list into text for a message.
 */
#include "declarednatives.h"

#include "core/namestring.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "vm/nativefunctions.h"

namespace enginetest
{
	namespace
	{
		size_t ParameterValues(UFunction* function)
		{
			size_t count = 0;
			for (UProperty* property : function->Properties)
				count += (property->PropertyFlags & PropertyFlag::Parm) != 0;
			return count;
		}
	}

	DeclaredNatives CheckDeclaredNatives(UClass* cls, const char* className, const std::set<std::string>& knownDifferences, bool ownOnly)
	{
		DeclaredNatives found;
		const NameString owner(className);
		for (const auto& [name, function] : cls->ClassFunctions)
		{
			if (!function || !(function->FunctionFlags & FunctionFlag::Native))
				continue;
			if (ownOnly && function->NativeOwner != cls)
				continue;
			found.Count++;
			const std::string text = name.ToString() + " (" + std::to_string(function->NativeIndex) + ")";
			const bool byIndex = function->NativeIndex > 0;
			const NativeFunc* body = byIndex ? NativeFunctions::FindNative(function->NativeIndex) : NativeFunctions::FindNative(name, owner);
			if (!body || !*body)
			{
				found.Missing.push_back(text);
				continue;
			}
			const NativeThunk* thunk = byIndex ? NativeFunctions::FindThunk(function->NativeIndex) : NativeFunctions::FindThunk(name, owner);
			const size_t parameters = ParameterValues(function);
			// A body without a usable thunk has no value count to compare, so it counts as found
			// and is not listed as mismatched.
			if (thunk && *thunk && thunk->ValueCount != parameters && !knownDifferences.count(name.ToString()))
				found.Mismatched.push_back(text + ": " + std::to_string(thunk->ValueCount) + " values, " + std::to_string(parameters) + " parameters");
		}
		return found;
	}

	std::string ListedLines(const std::vector<std::string>& entries)
	{
		std::string text;
		for (const std::string& entry : entries)
			text += "\n  " + entry;
		return text;
	}
}
