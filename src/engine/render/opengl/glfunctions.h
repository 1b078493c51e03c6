#pragma once

#include <GL/glcorearb.h>

#include <functional>
#include <string>

// The OpenGL entry points the device calls, one field each, named as the
// entry point without its "gl" prefix. The table is process-wide: it is
// filled once by ogl_LoadFunctions with the current context's addresses and
// read by every GL call of the device. A test may put a wrapper of its own
// into a field between creating and destroying a device.
//
// Each line: the field, its function type, the entry point's name, and
// whether the device cannot run without it (a missing one fails creation).
#define QE_GL_FUNCTIONS(F) \
	F(GetIntegerv, PFNGLGETINTEGERVPROC, "glGetIntegerv", true) \
	F(GetString, PFNGLGETSTRINGPROC, "glGetString", false) \
	F(GetStringi, PFNGLGETSTRINGIPROC, "glGetStringi", false) \
	F(GetError, PFNGLGETERRORPROC, "glGetError", true) \
	F(Enable, PFNGLENABLEPROC, "glEnable", true) \
	F(Disable, PFNGLDISABLEPROC, "glDisable", true) \
	F(Enablei, PFNGLENABLEIPROC, "glEnablei", true) \
	F(Disablei, PFNGLDISABLEIPROC, "glDisablei", true) \
	F(Viewport, PFNGLVIEWPORTPROC, "glViewport", true) \
	F(DepthRange, PFNGLDEPTHRANGEPROC, "glDepthRange", true) \
	F(ClearBufferfv, PFNGLCLEARBUFFERFVPROC, "glClearBufferfv", true) \
	F(ClearBufferuiv, PFNGLCLEARBUFFERUIVPROC, "glClearBufferuiv", true) \
	F(DepthMask, PFNGLDEPTHMASKPROC, "glDepthMask", true) \
	F(DepthFunc, PFNGLDEPTHFUNCPROC, "glDepthFunc", true) \
	F(ColorMask, PFNGLCOLORMASKPROC, "glColorMask", true) \
	F(ColorMaski, PFNGLCOLORMASKIPROC, "glColorMaski", true) \
	F(BlendEquationSeparate, PFNGLBLENDEQUATIONSEPARATEPROC, "glBlendEquationSeparate", true) \
	F(BlendEquationSeparatei, PFNGLBLENDEQUATIONSEPARATEIPROC, "glBlendEquationSeparatei", true) \
	F(BlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC, "glBlendFuncSeparate", true) \
	F(BlendFuncSeparatei, PFNGLBLENDFUNCSEPARATEIPROC, "glBlendFuncSeparatei", true) \
	F(BlendColor, PFNGLBLENDCOLORPROC, "glBlendColor", true) \
	F(FrontFace, PFNGLFRONTFACEPROC, "glFrontFace", true) \
	F(PolygonOffset, PFNGLPOLYGONOFFSETPROC, "glPolygonOffset", true) \
	F(GenBuffers, PFNGLGENBUFFERSPROC, "glGenBuffers", true) \
	F(DeleteBuffers, PFNGLDELETEBUFFERSPROC, "glDeleteBuffers", true) \
	F(BindBuffer, PFNGLBINDBUFFERPROC, "glBindBuffer", true) \
	F(BufferData, PFNGLBUFFERDATAPROC, "glBufferData", true) \
	F(BindBufferBase, PFNGLBINDBUFFERBASEPROC, "glBindBufferBase", true) \
	F(MapBufferRange, PFNGLMAPBUFFERRANGEPROC, "glMapBufferRange", true) \
	F(UnmapBuffer, PFNGLUNMAPBUFFERPROC, "glUnmapBuffer", true) \
	F(GenTextures, PFNGLGENTEXTURESPROC, "glGenTextures", true) \
	F(DeleteTextures, PFNGLDELETETEXTURESPROC, "glDeleteTextures", true) \
	F(BindTexture, PFNGLBINDTEXTUREPROC, "glBindTexture", true) \
	F(ActiveTexture, PFNGLACTIVETEXTUREPROC, "glActiveTexture", true) \
	F(TexImage2D, PFNGLTEXIMAGE2DPROC, "glTexImage2D", true) \
	F(TexSubImage2D, PFNGLTEXSUBIMAGE2DPROC, "glTexSubImage2D", true) \
	F(CompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC, "glCompressedTexImage2D", true) \
	F(CompressedTexSubImage2D, PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, "glCompressedTexSubImage2D", true) \
	F(TexParameteri, PFNGLTEXPARAMETERIPROC, "glTexParameteri", true) \
	F(TexStorage2DMultisample, PFNGLTEXSTORAGE2DMULTISAMPLEPROC, "glTexStorage2DMultisample", true) \
	F(PixelStorei, PFNGLPIXELSTOREIPROC, "glPixelStorei", true) \
	F(GenFramebuffers, PFNGLGENFRAMEBUFFERSPROC, "glGenFramebuffers", true) \
	F(DeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC, "glDeleteFramebuffers", true) \
	F(BindFramebuffer, PFNGLBINDFRAMEBUFFERPROC, "glBindFramebuffer", true) \
	F(FramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC, "glFramebufferTexture2D", true) \
	F(CheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC, "glCheckFramebufferStatus", true) \
	F(DrawBuffers, PFNGLDRAWBUFFERSPROC, "glDrawBuffers", true) \
	F(DrawBuffer, PFNGLDRAWBUFFERPROC, "glDrawBuffer", true) \
	F(ReadBuffer, PFNGLREADBUFFERPROC, "glReadBuffer", true) \
	F(BlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC, "glBlitFramebuffer", true) \
	F(ReadPixels, PFNGLREADPIXELSPROC, "glReadPixels", true) \
	F(GenVertexArrays, PFNGLGENVERTEXARRAYSPROC, "glGenVertexArrays", true) \
	F(DeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC, "glDeleteVertexArrays", true) \
	F(BindVertexArray, PFNGLBINDVERTEXARRAYPROC, "glBindVertexArray", true) \
	F(EnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC, "glEnableVertexAttribArray", true) \
	F(VertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC, "glVertexAttribPointer", true) \
	F(VertexAttribIPointer, PFNGLVERTEXATTRIBIPOINTERPROC, "glVertexAttribIPointer", true) \
	F(GenSamplers, PFNGLGENSAMPLERSPROC, "glGenSamplers", true) \
	F(DeleteSamplers, PFNGLDELETESAMPLERSPROC, "glDeleteSamplers", true) \
	F(BindSampler, PFNGLBINDSAMPLERPROC, "glBindSampler", true) \
	F(SamplerParameteri, PFNGLSAMPLERPARAMETERIPROC, "glSamplerParameteri", true) \
	F(SamplerParameterf, PFNGLSAMPLERPARAMETERFPROC, "glSamplerParameterf", true) \
	F(CreateShader, PFNGLCREATESHADERPROC, "glCreateShader", true) \
	F(DeleteShader, PFNGLDELETESHADERPROC, "glDeleteShader", true) \
	F(ShaderSource, PFNGLSHADERSOURCEPROC, "glShaderSource", true) \
	F(CompileShader, PFNGLCOMPILESHADERPROC, "glCompileShader", true) \
	F(GetShaderiv, PFNGLGETSHADERIVPROC, "glGetShaderiv", true) \
	F(GetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC, "glGetShaderInfoLog", true) \
	F(CreateProgram, PFNGLCREATEPROGRAMPROC, "glCreateProgram", true) \
	F(DeleteProgram, PFNGLDELETEPROGRAMPROC, "glDeleteProgram", true) \
	F(AttachShader, PFNGLATTACHSHADERPROC, "glAttachShader", true) \
	F(LinkProgram, PFNGLLINKPROGRAMPROC, "glLinkProgram", true) \
	F(GetProgramiv, PFNGLGETPROGRAMIVPROC, "glGetProgramiv", true) \
	F(GetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC, "glGetProgramInfoLog", true) \
	F(UseProgram, PFNGLUSEPROGRAMPROC, "glUseProgram", true) \
	F(DrawElements, PFNGLDRAWELEMENTSPROC, "glDrawElements", true) \
	F(DrawArrays, PFNGLDRAWARRAYSPROC, "glDrawArrays", true) \
	F(ObjectLabel, PFNGLOBJECTLABELPROC, "glObjectLabel", false) \
	F(GetObjectLabel, PFNGLGETOBJECTLABELPROC, "glGetObjectLabel", false) \
	F(DebugMessageCallback, PFNGLDEBUGMESSAGECALLBACKPROC, "glDebugMessageCallback", false) \
	F(DebugMessageControl, PFNGLDEBUGMESSAGECONTROLPROC, "glDebugMessageControl", false) \
	F(GetTexLevelParameteriv, PFNGLGETTEXLEVELPARAMETERIVPROC, "glGetTexLevelParameteriv", false) \
	F(GetTexParameteriv, PFNGLGETTEXPARAMETERIVPROC, "glGetTexParameteriv", false) \
	F(GetSamplerParameteriv, PFNGLGETSAMPLERPARAMETERIVPROC, "glGetSamplerParameteriv", false) \
	F(GetSamplerParameterfv, PFNGLGETSAMPLERPARAMETERFVPROC, "glGetSamplerParameterfv", false) \
	F(GetTexImage, PFNGLGETTEXIMAGEPROC, "glGetTexImage", false) \
	F(IsEnabled, PFNGLISENABLEDPROC, "glIsEnabled", false) \
	F(GetFloatv, PFNGLGETFLOATVPROC, "glGetFloatv", false)

struct GLFunctionTable
{
#define QE_GL_FIELD(field, type, name, required) type field = nullptr;
	QE_GL_FUNCTIONS(QE_GL_FIELD)
#undef QE_GL_FIELD

	// The presence flags of the extensions the loader knows.
	bool ARB_buffer_storage = false;
	bool ARB_shader_storage_buffer_object = false;
	bool ARB_texture_compression = false;
	bool ARB_texture_rectangle = false;
	bool EXT_framebuffer_object = false;
	bool EXT_texture_compression_s3tc = false;
	bool EXT_texture_filter_anisotropic = false;
	bool EXT_texture_sRGB = false;
	bool KHR_debug = false;
	bool ARB_invalidate_subdata = false;
};

// The process-wide table.
extern GLFunctionTable gl;

// Looks an entry point up by name; null when the context does not know it.
using GLProcLookup = std::function<void*(const char* name)>;

// Fills the table through the lookup, which the current context answers:
// first glGetIntegerv, then the extension list (through glGetStringi when
// the context has it and names any extension, else the space-separated
// glGetString text), then every entry point of the table. 0 when
// glGetIntegerv is missing, or when the list must come from glGetString and
// that is missing; otherwise 1 plus the number of entry points not found.
int ogl_LoadFunctions(const GLProcLookup& lookup);

// The name of the first entry point the device cannot run without that the
// last load did not find; empty when all were found.
std::string FindMissingGLEntryPoint();
