/*
 * Fills the process-wide table gl through a lookup callback and notes which known extensions the
 * context reports. ogl_LoadFunctions clears the table, fetches just enough entry points to read
 * the extension list, passes each name to NoteExtension, then expands QE_GL_FUNCTIONS to load
 * every field. FindMissingGLEntryPoint expands the same list over the result, so it is meaningful
 * only after a load.
 */
#include "render/opengl/glfunctions.h"

#include <cstring>

GLFunctionTable gl;

namespace
{
	struct KnownExtension
	{
		const char* Name;
		bool GLFunctionTable::*Flag;
	};

	const KnownExtension KnownExtensions[] = {
		{ "GL_ARB_buffer_storage", &GLFunctionTable::ARB_buffer_storage },
		{ "GL_ARB_shader_storage_buffer_object", &GLFunctionTable::ARB_shader_storage_buffer_object },
		{ "GL_ARB_texture_compression", &GLFunctionTable::ARB_texture_compression },
		{ "GL_ARB_texture_rectangle", &GLFunctionTable::ARB_texture_rectangle },
		{ "GL_EXT_framebuffer_object", &GLFunctionTable::EXT_framebuffer_object },
		{ "GL_EXT_texture_compression_s3tc", &GLFunctionTable::EXT_texture_compression_s3tc },
		{ "GL_EXT_texture_filter_anisotropic", &GLFunctionTable::EXT_texture_filter_anisotropic },
		{ "GL_EXT_texture_sRGB", &GLFunctionTable::EXT_texture_sRGB },
		{ "GL_KHR_debug", &GLFunctionTable::KHR_debug },
		{ "GL_ARB_invalidate_subdata", &GLFunctionTable::ARB_invalidate_subdata },
	};

	void NoteExtension(const char* name, size_t length)
	{
		for (const KnownExtension& known : KnownExtensions)
		{
			// Names from the space-separated list are not null-terminated, so the length decides
			// first. The match is exact: GL_EXT_texture_sRGB_decode does not set the flag of
			// GL_EXT_texture_sRGB.
			if (std::strlen(known.Name) == length && std::memcmp(known.Name, name, length) == 0)
				gl.*known.Flag = true;
		}
	}

	// The space-separated list of glGetString; a name longer than 255
	// characters ends the scan.
	void ScanExtensionString(const char* text)
	{
		if (!text)
			return;
		const char* p = text;
		while (*p)
		{
			while (*p == ' ')
				p++;
			const char* start = p;
			while (*p && *p != ' ')
				p++;
			const size_t length = static_cast<size_t>(p - start);
			if (length > 255)
				return;
			if (length > 0)
				NoteExtension(start, length);
		}
	}

	template<typename T>
	T Look(const GLProcLookup& lookup, const char* name)
	{
		return reinterpret_cast<T>(lookup(name));
	}
}

int ogl_LoadFunctions(const GLProcLookup& lookup)
{
	// NoteExtension only ever sets flags, so without this reset the flags of an earlier context
	// would survive a second load.
	gl = GLFunctionTable();

	gl.GetIntegerv = Look<PFNGLGETINTEGERVPROC>(lookup, "glGetIntegerv");
	if (!gl.GetIntegerv)
		return 0;

	gl.GetStringi = Look<PFNGLGETSTRINGIPROC>(lookup, "glGetStringi");
	GLint extensionCount = 0;
	if (gl.GetStringi)
		gl.GetIntegerv(GL_NUM_EXTENSIONS, &extensionCount);
	if (gl.GetStringi && extensionCount > 0)
	{
		for (GLint i = 0; i < extensionCount; i++)
		{
			const char* name = reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
			if (name)
				NoteExtension(name, std::strlen(name));
		}
	}
	else
	{
		gl.GetString = Look<PFNGLGETSTRINGPROC>(lookup, "glGetString");
		if (!gl.GetString)
			return 0;
		ScanExtensionString(reinterpret_cast<const char*>(gl.GetString(GL_EXTENSIONS)));
	}

	// Optional entry points count here too, so a result above 1 does not by itself mean that the
	// device cannot run.
	int missing = 0;
#define QE_GL_LOAD(field, type, name, required) \
	gl.field = Look<type>(lookup, name); \
	missing += gl.field ? 0 : 1;
	QE_GL_FUNCTIONS(QE_GL_LOAD)
#undef QE_GL_LOAD
	return 1 + missing;
}

std::string FindMissingGLEntryPoint()
{
// The checks run in list order, and the first required null field decides the name returned.
#define QE_GL_CHECK(field, type, name, required) \
	if (required && !gl.field) \
		return name;
	QE_GL_FUNCTIONS(QE_GL_CHECK)
#undef QE_GL_CHECK
	return {};
}
