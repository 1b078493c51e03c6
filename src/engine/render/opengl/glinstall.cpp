/*
 * Registers a factory that builds a GLRenderDevice for a window under RenderAPI::OpenGL.
 */
#include "render/opengl/glinstall.h"

#include "render/opengl/glrenderdevice.h"

void InstallOpenGLRenderDevice()
{
	RenderDevice::InstallFactory(RenderAPI::OpenGL, [](Widget* window) -> std::unique_ptr<RenderDevice> { return std::make_unique<GLRenderDevice>(window); });
}
