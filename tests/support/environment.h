#pragma once

// Environment variables set for a test's scope and put back as they were.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace qetest
{
	// Sets the variable while the object lives; restores the old value, or
	// removes the variable when it had none.
	class ScopedEnvironment
	{
	public:
		ScopedEnvironment(std::string name, const std::string& value) : name(std::move(name))
		{
			if (const char* old = std::getenv(this->name.c_str()))
				previous = old;
			setenv(this->name.c_str(), value.c_str(), 1);
		}
		~ScopedEnvironment()
		{
			if (previous)
				setenv(name.c_str(), previous->c_str(), 1);
			else
				unsetenv(name.c_str());
		}

		ScopedEnvironment(const ScopedEnvironment&) = delete;
		ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

	private:
		std::string name;
		std::optional<std::string> previous;
	};

	// The user's data folder (XDG_DATA_HOME) pointed at a folder of the test's
	// own while the object lives.
	class ScopedDataHome : public ScopedEnvironment
	{
	public:
		explicit ScopedDataHome(const std::filesystem::path& folder) : ScopedEnvironment("XDG_DATA_HOME", folder.string()) {}
	};
}
