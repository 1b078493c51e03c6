#pragma once

// The few string and int natives of Object that the URL option functions of
// the real Engine.GameInfo (ParseOption, HasOption, GetIntOption, GrabOption,
// GetKeyValue) call, bound by name at their indices in the real Core.Object:
// for the tests and benchmarks that run those functions on the script machine
// alone, without the engine's natives library.

#include "core/logger.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/propertyoffset.h"
#include "package/ufield.h"
#include "vm/nativebinding.h"

#include "realgame.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace enginetest
{
	namespace optionnatives
	{
		inline std::string Lower(std::string s)
		{
			std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
			return s;
		}
		inline void EqualEqual(const std::string& a, const std::string& b, BitfieldBool& r) { r = a == b; }
		inline void NotEqual(const std::string& a, const std::string& b, BitfieldBool& r) { r = a != b; }
		inline void ComplementEqual(const std::string& a, const std::string& b, BitfieldBool& r) { r = Lower(a) == Lower(b); }
		inline void GreaterEqual(int32_t a, int32_t b, BitfieldBool& r) { r = a >= b; }
		inline void Add(int32_t a, int32_t b, int32_t& r) { r = int32_t(uint32_t(a) + uint32_t(b)); }
		inline void At(const std::string& a, const std::string& b, std::string& r) { r = a + " " + b; }
		inline void InStr(const std::string& s, const std::string& t, int32_t& r)
		{
			size_t at = s.find(t);
			r = at == std::string::npos ? -1 : int32_t(at);
		}
		inline void Left(const std::string& s, int32_t n, std::string& r) { r = s.substr(0, size_t(std::clamp<int64_t>(n, 0, int64_t(s.size())))); }
		inline void Mid(const std::string& s, int32_t start, std::optional<int32_t> count, std::string& r)
		{
			int64_t from = std::clamp<int64_t>(start, 0, int64_t(s.size()));
			int64_t length = count ? std::clamp<int64_t>(*count, 0, int64_t(s.size()) - from) : int64_t(s.size()) - from;
			r = s.substr(size_t(from), size_t(length));
		}
		inline void Log(const std::string& text, std::optional<NameString>) { LogMessage(text); }
	}

	// Binds them at the native indices that the class Object (the real
	// Core.Object) gives its functions of those names (0 where it has none).
	inline void BindOptionNatives(UClass* object)
	{
		using namespace optionnatives;
		auto index = [&](const char* name) {
			UFunction* function = object ? object->ClassFunctions[NameString(name)] : nullptr;
			return function ? int32_t(function->NativeIndex) : 0;
		};
		RegisterVMNativeFunc_3("Object", "EqualEqual_StrStr", &EqualEqual, index("EqualEqual_StrStr"));
		RegisterVMNativeFunc_3("Object", "NotEqual_StrStr", &NotEqual, index("NotEqual_StrStr"));
		RegisterVMNativeFunc_3("Object", "ComplementEqual_StrStr", &ComplementEqual, index("ComplementEqual_StrStr"));
		RegisterVMNativeFunc_3("Object", "GreaterEqual_IntInt", &GreaterEqual, index("GreaterEqual_IntInt"));
		RegisterVMNativeFunc_3("Object", "Add_IntInt", &Add, index("Add_IntInt"));
		RegisterVMNativeFunc_3("Object", "At_StrStr", &At, index("At_StrStr"));
		RegisterVMNativeFunc_3("Object", "InStr", &InStr, index("InStr"));
		RegisterVMNativeFunc_3("Object", "Left", &Left, index("Left"));
		RegisterVMNativeFunc_4("Object", "Mid", &Mid, index("Mid"));
		RegisterVMNativeFunc_2("Object", "Log", &Log, index("Log"));
	}

	// The real game started with these natives bound, and its Engine.GameInfo.
	struct OptionFunctions
	{
		std::unique_ptr<RealGame> Real;
		UClass* GameInfo = nullptr;
	};

	// Null without the game data.
	inline std::unique_ptr<OptionFunctions> StartOptionFunctions()
	{
		std::unique_ptr<RealGame> real = RealGame::FromGameData();
		if (!real)
			return nullptr;
		auto loaded = std::make_unique<OptionFunctions>();
		loaded->Real = std::move(real);
		PackageManager& manager = loaded->Real->Start();
		BindOptionNatives(manager.GetPackage(NameString("Core"), NameString())->GetUClass("Object"));
		loaded->GameInfo = manager.GetPackage(NameString("Engine"), NameString())->GetUClass("GameInfo");
		return loaded;
	}
}
