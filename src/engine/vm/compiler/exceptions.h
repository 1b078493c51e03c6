#pragma once

#include "vm/compiler/sourceposition.h"

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

// The errors of the script compiler. The lexer and the parser report problems
// only by throwing these; ScriptCompiler::Compile is the one place that catches
// them and turns them into compiler messages.
class CompilerException : public std::exception
{
public:
	explicit CompilerException(std::string message) : Message(std::move(message)) {}
	const char* what() const noexcept override { return Message.c_str(); }

	std::string Message;
};

// A syntax error at a place in one source.
class ParseException : public CompilerException
{
public:
	ParseException(std::string message, int32_t sourceIndex, int32_t line, int32_t column)
		: CompilerException(std::move(message)), Position{ sourceIndex, line, column }
	{
	}

	SourcePosition Position;
};

// Text that one of the compiler's text conversions cannot convert.
class TextException : public CompilerException
{
public:
	using CompilerException::CompilerException;
};
