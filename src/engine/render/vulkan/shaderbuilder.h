#pragma once

#include <string>
#include <utility>
#include <vector>

// Collects the GLSL sources of one shader stage for compilation.
class ShaderBuilder
{
public:
	// The GLSL compiler's process-wide initialisation and finalisation; the
	// compiler counts them.
	static void Init();
	static void Deinit();

	// Stages, numbered as the shader types.
	enum Stage
	{
		Vertex = 0,
		TessControl = 1,
		TessEvaluation = 2,
		Geometry = 3,
		Fragment = 4,
		Compute = 5
	};

	// Appends a named source; sources compile in the order added.
	ShaderBuilder& AddSource(const std::string& name, const std::string& code);
	// Sets the stage from a shader type 0 to 5; any other value changes nothing.
	ShaderBuilder& Type(int type);

	std::vector<std::pair<std::string, std::string>> Sources;
	int ShaderStage = Vertex;
};
