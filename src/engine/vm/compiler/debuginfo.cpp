/*
 * Builds line tables that pair each bytecode statement of a function or state with its source
 * line, without looking at the bytecode. Generate takes the syntax trees one by one,
 * ClassDebugInfoBuilder picks out functions and states, and FunctionDebugInfoBuilder appends
 * entries while it walks their statements. Entries are matched to statements by index alone, so
 * the number and order of Add calls must follow what the script compiler emits; one extra or
 * missing entry shifts all later lines.
 */
#include "vm/compiler/debuginfo.h"

const FunctionDebugInfo* ClassDebugInfo::Find(const NameString& key) const
{
	// A lookup with find adds nothing for an unknown key, where operator[] would insert an empty
	// table.
	auto it = Functions.find(key);
	return it != Functions.end() ? &it->second : nullptr;
}

std::unique_ptr<ClassDebugInfo> BuildClassDebugInfo(const std::shared_ptr<AstCompilationUnit>& unit)
{
	auto info = std::make_unique<ClassDebugInfo>();
	AstClassDeclaration* decl = unit->Class;
	info->ClassName = NameString(decl->Name);
	ClassDebugInfoBuilder builder(info.get());
	for (AstNode* member : decl->Members)
		member->Accept(static_cast<AstNameVisitor*>(&builder));
	return info;
}

FunctionDebugInfo ClassDebugInfoBuilder::BuildTable(AstBlockStatement* body, LineEntryOpcode closing, int32_t declarationLine)
{
	FunctionDebugInfo table;
	FunctionDebugInfoBuilder builder(&table.Entries);
	// A function without a body still gets a table, holding just the closing entry.
	if (body)
	{
		for (AstStatement* statement : body->Statements)
			statement->Accept(static_cast<AstStatementVisitor*>(&builder));
	}
	table.Entries.push_back(LineEntry{ closing, declarationLine });
	return table;
}

void ClassDebugInfoBuilder::VisitMethod(AstMethodDeclaration* node)
{
	// Function "Fire" in state "Active" is stored as "Active.Fire", so it doesn't replace a class
	// function "Fire". A repeated key overwrites the earlier table.
	std::string key = statePrefix.empty() ? node->Name : statePrefix + "." + node->Name;
	info->Functions[NameString(key)] = BuildTable(node->Body, LineEntryOpcode::Return, node->Position.Line);
}

void ClassDebugInfoBuilder::VisitState(AstStateDeclaration* node)
{
	if (!node->Body)
		return;
	info->Functions[NameString(node->Name)] = BuildTable(node->Body, LineEntryOpcode::Stop, node->Position.Line);

	statePrefix = node->Name;
	for (AstMethodDeclaration* function : node->Body->Functions)
		VisitMethod(function);
	// Cleared so that class functions declared after this state get plain keys again.
	statePrefix.clear();
}

void FunctionDebugInfoBuilder::VisitLoopBody(AstStatement* body, bool isForeach)
{
	// The entry is on the stack only while the body is walked, so a loop's own condition and
	// update never count as inside it.
	loops.push_back(isForeach);
	body->Accept(static_cast<AstStatementVisitor*>(this));
	loops.pop_back();
}

void FunctionDebugInfoBuilder::VisitReturn(AstReturnStatement* node)
{
	// A return inside two nested foreach loops gives IteratorPop, IteratorPop, Return; other loops
	// add nothing.
	for (bool isForeach : loops)
	{
		if (isForeach)
			Add(LineEntryOpcode::IteratorPop, node->Position.Line);
	}
	Add(LineEntryOpcode::Return, node->Position.Line);
}

void FunctionDebugInfoBuilder::VisitGoto(AstGotoStatement* node)
{
	Add(LineEntryOpcode::Jump, node->Position.Line);
}

void FunctionDebugInfoBuilder::VisitContinue(AstContinueStatement* node)
{
	// Only the innermost loop counts. A switch pushes nothing, so a continue within one still
	// belongs to the loop around it.
	if (!loops.empty() && loops.back())
		Add(LineEntryOpcode::IteratorNext, node->Position.Line);
	Add(LineEntryOpcode::Jump, node->Position.Line);
}

void FunctionDebugInfoBuilder::VisitBreak(AstBreakStatement* node)
{
	Add(LineEntryOpcode::Jump, node->Position.Line);
}

void FunctionDebugInfoBuilder::VisitForeach(AstForeachStatement* node)
{
	int32_t line = node->Position.Line;
	Add(LineEntryOpcode::Iterator, line);
	VisitLoopBody(node->Body, true);
	// Both entries follow the body once, on the line of the foreach itself. A break adds just its
	// jump.
	Add(LineEntryOpcode::IteratorNext, line);
	Add(LineEntryOpcode::IteratorPop, line);
}

void FunctionDebugInfoBuilder::AddInitializers(AstLocalVariableDeclaration* declaration)
{
	for (AstLocalVariableDeclarator* declarator : declaration->Declarators)
	{
		if (declarator->Initializer)
			Add(LineEntryOpcode::Expression, declarator->Initializer->Position.Line);
	}
}

void FunctionDebugInfoBuilder::VisitFor(AstForStatement* node)
{
	int32_t line = node->Position.Line;
	if (node->Declaration)
		AddInitializers(node->Declaration);
	// "for (i = 0; i < 3; i++)" gives Expression, JumpIfNot, the body's entries, Expression, Jump.
	// Without a condition the JumpIfNot is left out.
	for (size_t i = 0; i < node->Init.size(); i++)
		Add(LineEntryOpcode::Expression, line);
	if (node->Condition)
		Add(LineEntryOpcode::JumpIfNot, node->Condition->Position.Line);
	VisitLoopBody(node->Body, false);
	for (AstExpression* update : node->Update)
		Add(LineEntryOpcode::Expression, update->Position.Line);
	Add(LineEntryOpcode::Jump, line);
}

void FunctionDebugInfoBuilder::VisitDo(AstDoStatement* node)
{
	VisitLoopBody(node->Body, false);
	// The test comes after the body but is listed under the position of the do node.
	Add(LineEntryOpcode::JumpIfNot, node->Position.Line);
}

void FunctionDebugInfoBuilder::VisitWhile(AstWhileStatement* node)
{
	int32_t line = node->Position.Line;
	Add(LineEntryOpcode::JumpIfNot, line);
	VisitLoopBody(node->Body, false);
	Add(LineEntryOpcode::Jump, line);
}

void FunctionDebugInfoBuilder::VisitSwitch(AstSwitchStatement* node)
{
	Add(LineEntryOpcode::Switch, node->Position.Line);
	bool hasDefault = false;
	for (AstSwitchSection* section : node->Sections)
	{
		for (AstSwitchLabel* label : section->Labels)
		{
			Add(LineEntryOpcode::Case, label->Position.Line);
			// A label without a value is the default.
			hasDefault = hasDefault || !label->Value;
		}
		for (AstStatement* statement : section->Statements)
			statement->Accept(static_cast<AstStatementVisitor*>(this));
	}
	// Without a default the code ends in a case that marks the end.
	if (!hasDefault)
		Add(LineEntryOpcode::Case, node->Position.Line);
}

void FunctionDebugInfoBuilder::VisitIf(AstIfStatement* node)
{
	// A chain of "else if" is walked in a loop, however long it is.
	for (;;)
	{
		int32_t line = node->Position.Line;
		Add(LineEntryOpcode::JumpIfNot, line);
		node->Then->Accept(static_cast<AstStatementVisitor*>(this));
		if (!node->Else)
			return;
		Add(LineEntryOpcode::Jump, line);
		// An if with "else if" and "else" gives JumpIfNot, first body, Jump, JumpIfNot, second
		// body, Jump, last body.
		auto* elseIf = dynamic_cast<AstIfStatement*>(node->Else);
		if (!elseIf)
		{
			node->Else->Accept(static_cast<AstStatementVisitor*>(this));
			return;
		}
		node = elseIf;
	}
}

void FunctionDebugInfoBuilder::VisitExpressionStatement(AstExpressionStatement* node)
{
	Add(LineEntryOpcode::Expression, node->Position.Line);
}

void FunctionDebugInfoBuilder::VisitBlock(AstBlockStatement* node)
{
	for (AstStatement* statement : node->Statements)
		statement->Accept(static_cast<AstStatementVisitor*>(this));
}

void FunctionDebugInfoBuilder::VisitVariableDeclarationStatement(AstVariableDeclarationStatement* node)
{
	AddInitializers(node->Declaration);
}

void CompiledDebugInfo::Generate(std::vector<std::shared_ptr<AstCompilationUnit>>&& units)
{
	for (const std::shared_ptr<AstCompilationUnit>& unit : units)
		classes.push_back(BuildClassDebugInfo(unit));
	// The tables hold names and line numbers but no tree pointers, so the trees can be released
	// here.
	units.clear();
}
