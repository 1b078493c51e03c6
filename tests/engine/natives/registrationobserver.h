#pragma once

// Sees every native registration of a test program: which class and function
// name went in under which native index, through the native table's
// registration observer, installed when the program starts.

#include "core/namestring.h"
#include "vm/nativefunctions.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace natives_test
{
	struct ObservedRegistration
	{
		std::string ClassName;
		std::string FunctionName;
		int32_t Index = 0;
	};

	// The registrations entered since the last Clear, in order.
	inline std::vector<ObservedRegistration>& ObservedRegistrations()
	{
		static std::vector<ObservedRegistration> registrations;
		return registrations;
	}

	// Empties the native tables and the record.
	inline void ClearRegistrations()
	{
		NativeFunctions::ClearNativeTables();
		ObservedRegistrations().clear();
	}

	// Records what the native table enters from the program's start on.
	inline const bool ObserverInstalled = [] {
		NativeFunctions::SetRegistrationObserver([](const NameString& className, const NameString& funcName, int32_t index) {
			ObservedRegistrations().push_back({ className.ToString(), funcName.ToString(), index });
		});
		return true;
	}();
}
