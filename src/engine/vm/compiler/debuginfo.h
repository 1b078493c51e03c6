#pragma once

#include "core/namestring.h"
#include "vm/compiler/ast.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TypeTable;

// What kind of bytecode statement a line entry stands for. The control-flow
// kinds carry the value of their bytecode token; Expression stands for every
// statement that is an expression. Only Return and Stop are ever compared.
enum class LineEntryOpcode : uint8_t
{
	Return = 4,
	Switch = 5,
	Jump = 6,
	JumpIfNot = 7,
	Stop = 8,
	Case = 10,
	Expression = 24,
	Iterator = 47,
	IteratorPop = 48,
	IteratorNext = 49
};

struct LineEntry
{
	LineEntryOpcode Opcode = LineEntryOpcode::Expression;
	int32_t Line = 0; // from 1

	bool operator==(const LineEntry& other) const = default;
};

// The source line of each bytecode statement of one function or of one state's
// code: entry i stands for statement i.
struct FunctionDebugInfo
{
	std::vector<LineEntry> Entries;
};

// The line tables of one class's functions and states. A function of the
// class and a state's code are found under their own name, a function of a
// state under the state's name, "." and the function's name.
class ClassDebugInfo
{
public:
	// The table under the key; null when there is none.
	const FunctionDebugInfo* Find(const NameString& key) const;

	NameString ClassName;
	std::map<NameString, FunctionDebugInfo> Functions;
};

// Builds the line tables of one class from its syntax tree.
std::unique_ptr<ClassDebugInfo> BuildClassDebugInfo(const std::shared_ptr<AstCompilationUnit>& unit);

// Fills a class's tables from its functions and states; other declarations
// give nothing.
class ClassDebugInfoBuilder : public AstNameVisitor
{
public:
	explicit ClassDebugInfoBuilder(ClassDebugInfo* info) : info(info) {}
	virtual ~ClassDebugInfoBuilder() = default;

	void VisitState(AstStateDeclaration* node) override;
	void VisitMethod(AstMethodDeclaration* node) override;
	void VisitField(AstFieldDeclaration*) override {}
	void VisitConstant(AstConstantDeclaration*) override {}
	void VisitEnumValue(AstEnumValueDeclaration*) override {}
	void VisitEnum(AstEnumDeclaration*) override {}
	void VisitStruct(AstStructDeclaration*) override {}
	void VisitClass(AstClassDeclaration*) override {}

private:
	// The statements' entries, then the closing statement that the script
	// compiler puts after every function's code (a return, even after a return
	// statement) and every state's code (a stop) on the declaration's line.
	static FunctionDebugInfo BuildTable(AstBlockStatement* body, LineEntryOpcode closing, int32_t declarationLine);

	ClassDebugInfo* info;
	std::string statePrefix;
};

// Appends the entries of the bytecode statements that each statement becomes,
// in the order they are emitted.
class FunctionDebugInfoBuilder : public AstStatementVisitor
{
public:
	explicit FunctionDebugInfoBuilder(std::vector<LineEntry>* entries) : entries(entries) {}
	virtual ~FunctionDebugInfoBuilder() = default;

	void VisitReturn(AstReturnStatement* node) override;
	void VisitGoto(AstGotoStatement* node) override;
	void VisitContinue(AstContinueStatement* node) override;
	void VisitBreak(AstBreakStatement* node) override;
	void VisitForeach(AstForeachStatement* node) override;
	void VisitFor(AstForStatement* node) override;
	void VisitDo(AstDoStatement* node) override;
	void VisitWhile(AstWhileStatement* node) override;
	void VisitSwitch(AstSwitchStatement* node) override;
	void VisitIf(AstIfStatement* node) override;
	void VisitExpressionStatement(AstExpressionStatement* node) override;
	void VisitEmptyStatement(AstEmptyStatement*) override {}
	void VisitBlock(AstBlockStatement* node) override;
	void VisitVariableDeclarationStatement(AstVariableDeclarationStatement* node) override;
	void VisitConstantDeclarationStatement(AstConstantDeclarationStatement*) override {}
	void VisitLabeledStatement(AstLabeledStatement*) override {}

private:
	void Add(LineEntryOpcode opcode, int32_t line) { entries->push_back(LineEntry{ opcode, line }); }
	void AddInitializers(AstLocalVariableDeclaration* declaration);
	void VisitLoopBody(AstStatement* body, bool isForeach);

	std::vector<LineEntry>* entries;
	// The loops around the statement being visited, innermost last: true for
	// a foreach. A return leaves every foreach around it and a continue steps
	// the iterator of its own, each with a statement of its own.
	std::vector<bool> loops;
};

// The tables of every source of one successful compile, in source order.
class CompiledDebugInfo
{
public:
	explicit CompiledDebugInfo(const TypeTable* types) : types(types) {}

	// Builds the tables of every unit in order and lets the units go.
	void Generate(std::vector<std::shared_ptr<AstCompilationUnit>>&& units);

	std::vector<std::unique_ptr<ClassDebugInfo>> classes;
	const TypeTable* types = nullptr;
};
