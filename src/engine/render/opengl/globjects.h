#pragma once

#include "render/opengl/glfunctions.h"

#include <cstdint>
#include <memory>

// The wrappers of the GL objects the device makes. Each holds one GL name
// (0 when none), made with its object, and deletes the object when the last
// shared pointer to it goes. They need the device's context current then.

class GLBuffer
{
public:
	GLBuffer() { gl.GenBuffers(1, &name); }
	~GLBuffer() { if (name) gl.DeleteBuffers(1, &name); name = 0; }
	GLBuffer(const GLBuffer&) = delete;
	GLBuffer& operator=(const GLBuffer&) = delete;
	GLuint name = 0;
	// The bytes of its store and the usage it was specified with.
	GLsizeiptr size = 0;
	GLenum usage = 0;
};

class GLTexture
{
public:
	GLTexture() { gl.GenTextures(1, &name); }
	~GLTexture() { if (name) gl.DeleteTextures(1, &name); name = 0; }
	GLTexture(const GLTexture&) = delete;
	GLTexture& operator=(const GLTexture&) = delete;
	GLuint name = 0;
};

class GLFramebuffer
{
public:
	GLFramebuffer() { gl.GenFramebuffers(1, &name); }
	~GLFramebuffer() { if (name) gl.DeleteFramebuffers(1, &name); name = 0; }
	GLFramebuffer(const GLFramebuffer&) = delete;
	GLFramebuffer& operator=(const GLFramebuffer&) = delete;
	GLuint name = 0;
};

class GLInputLayout
{
public:
	GLInputLayout() { gl.GenVertexArrays(1, &name); }
	~GLInputLayout() { if (name) gl.DeleteVertexArrays(1, &name); name = 0; }
	GLInputLayout(const GLInputLayout&) = delete;
	GLInputLayout& operator=(const GLInputLayout&) = delete;
	GLuint name = 0;
};

class GLSampler
{
public:
	GLSampler() { gl.GenSamplers(1, &name); }
	~GLSampler() { if (name) gl.DeleteSamplers(1, &name); name = 0; }
	GLSampler(const GLSampler&) = delete;
	GLSampler& operator=(const GLSampler&) = delete;
	GLuint name = 0;
};

class GLProgram
{
public:
	GLProgram() { name = gl.CreateProgram(); }
	~GLProgram() { if (name) gl.DeleteProgram(name); name = 0; }
	GLProgram(const GLProgram&) = delete;
	GLProgram& operator=(const GLProgram&) = delete;
	GLuint name = 0;
};

class GLShader
{
public:
	explicit GLShader(GLenum type) { name = gl.CreateShader(type); }
	~GLShader() { if (name) gl.DeleteShader(name); name = 0; }
	GLShader(const GLShader&) = delete;
	GLShader& operator=(const GLShader&) = delete;
	GLuint name = 0;
};

class GLVertexShader : public GLShader
{
public:
	GLVertexShader() : GLShader(GL_VERTEX_SHADER) {}
};

class GLFragmentShader : public GLShader
{
public:
	GLFragmentShader() : GLShader(GL_FRAGMENT_SHADER) {}
};

// The state records of a pipeline; they own no GL object.

struct GLRenderTargetBlend
{
	bool ColorWrite = true;
	bool BlendEnable = false;
	GLenum ColorOp = GL_FUNC_ADD;
	GLenum AlphaOp = GL_FUNC_ADD;
	GLenum SrcColor = GL_ONE;
	GLenum SrcAlpha = GL_ONE;
	GLenum DestColor = GL_ZERO;
	GLenum DestAlpha = GL_ZERO;
};

struct GLBlendState
{
	bool IndependentBlend = false;
	GLRenderTargetBlend RenderTarget[2];
};

struct GLDepthStencilState
{
	bool DepthTestEnable = false;
	GLenum DepthFunc = GL_ALWAYS;
	bool DepthWriteEnable = false;
};

struct GLRasterizerState
{
	bool CullEnable = false;
	// False clockwise, true counter-clockwise.
	bool FrontCounterClockwise = false;
	bool DepthClampEnable = false;
	bool MultisampleEnable = false;
	int32_t DepthBias = 0;
	float SlopeScaledDepthBias = 0.0f;
};

struct GLViewport
{
	float X = 0.0f;
	float Y = 0.0f;
	float Width = 0.0f;
	float Height = 0.0f;
	float MinDepth = 0.0f;
	float MaxDepth = 1.0f;
};
