// The Direct3D 9 render backend under the shared render core. The frame is
// the device's back buffer, presented stretched onto the render area: the
// given window itself when the frame is to cover its whole client area (the
// way the saver opens it), or else a child window placed inside it.
// Presenting straight into the window spares a child that some systems
// (Wine) never show Direct3D output in. d3d9.dll is loaded at run time:
// without it, or without a device, no surface opens and the saver runs on
// without a picture.
//
// Sprites are A8R8G8B8 textures of their image's exact size in the managed
// pool, so they survive a device reset. Quads are two triangles of
// pre-transformed vertices on the corners the core computes, moved by half a
// pixel because Direct3D 9 puts pixel centres on integer coordinates. Blits
// are the same kind of quad at the sprite's size, point-sampled with blending
// off.
#include <windows.h>
#include <d3d9.h>

#include <cstring>

#include "platform/render_backend.h"
#include "platform/win32/d3d9_render.h"

namespace velmora {

namespace {

constexpr const char* RenderAreaClassName = "VelmoraRenderArea";

struct Vertex {
  float x, y, z, rhw;
  DWORD colour;
  float u, v;
};
constexpr DWORD VertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

using CreateFunction = IDirect3D9*(WINAPI*)(UINT);

struct Renderer {
  HINSTANCE instance = nullptr;
  HMODULE library = nullptr;
  IDirect3D9* direct3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  D3DPRESENT_PARAMETERS parameters{};

  HWND area = nullptr;        // the device's window
  HWND areaParent = nullptr;  // the window the surface was opened in
  bool ownArea = false;       // the area is a child window of our own
  bool stretch = false;
  int32_t areaX = 0;
  int32_t areaY = 0;
  int32_t rightOffset = 0;
  int32_t bottomOffset = 0;

  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  bool lost = false;
  bool sceneOpen = false;
};

Renderer R;

// The frame has no alpha channel, so destination alpha reads as one: the
// factor pairs that name it are given to the device as one and zero.
DWORD DeviceBlend(int32_t code) {
  if (code == BlendDestAlpha) return D3DBLEND_ONE;
  if (code == BlendInvDestAlpha) return D3DBLEND_ZERO;
  return static_cast<DWORD>(code);
}

// Fixed device state; set after creation and after every reset.
void ApplyDeviceState() {
  IDirect3DDevice9* d = R.device;
  d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_DITHERENABLE, FALSE);
  d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  d->SetFVF(VertexFormat);
}

void ClearTarget() {
  R.device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
}

// Checks the device before presenting: a lost device is reset when it can
// be, and otherwise skipped, so the loop never waits for it.
bool DeviceReady() {
  const HRESULT state = R.device->TestCooperativeLevel();
  if (state == D3D_OK) {
    R.lost = false;
    return true;
  }
  if (state == D3DERR_DEVICENOTRESET) {
    D3DPRESENT_PARAMETERS parameters = R.parameters;
    if (SUCCEEDED(R.device->Reset(&parameters))) {
      ApplyDeviceState();
      ClearTarget();
      R.lost = false;
      return true;
    }
  }
  R.lost = true;
  return false;
}

bool EnsureScene() {
  if (R.device == nullptr || R.lost) return false;
  if (R.sceneOpen) return true;
  if (FAILED(R.device->BeginScene())) return false;
  R.sceneOpen = true;
  return true;
}

void CloseScene() {
  if (!R.sceneOpen) return;
  R.device->EndScene();
  R.sceneOpen = false;
}

// Draws the texture over the four corners (top-left, top-right, bottom-left,
// bottom-right, already in device coordinates).
void DrawTexturedCorners(IDirect3DTexture9* texture, const float (&x)[4], const float (&y)[4],
                         DWORD colour, bool blend, bool linear, int32_t sourceFactor = 0,
                         int32_t destinationFactor = 0) {
  IDirect3DDevice9* d = R.device;
  const DWORD filter = linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
  d->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, blend ? TRUE : FALSE);
  if (blend) {
    d->SetRenderState(D3DRS_SRCBLEND, DeviceBlend(sourceFactor));
    d->SetRenderState(D3DRS_DESTBLEND, DeviceBlend(destinationFactor));
  }
  const float u[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  const float v[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  Vertex vertices[4];
  for (int k = 0; k < 4; ++k) vertices[k] = Vertex{x[k], y[k], 0.0f, 1.0f, colour, u[k], v[k]};
  d->SetTexture(0, texture);
  d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(Vertex));
}

void PlaceRenderArea() {
  if (R.area == nullptr) return;
  if (!R.ownArea) {
    // The window itself: presenting stretches onto its new client area.
    InvalidateRect(R.area, nullptr, FALSE);
    return;
  }
  int32_t width = R.frameWidth;
  int32_t height = R.frameHeight;
  if (R.stretch) {
    RECT client{};
    GetClientRect(R.areaParent, &client);
    width = client.right - R.areaX - R.rightOffset;
    height = client.bottom - R.areaY - R.bottomOffset;
  }
  MoveWindow(R.area, R.areaX, R.areaY, width > 0 ? width : 0, height > 0 ? height : 0, TRUE);
}

// The last frame again, for a repaint; a copy swap keeps the back buffer.
void PresentAgain() {
  if (R.device == nullptr || R.lost || R.sceneOpen) return;
  if (R.device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST) R.lost = true;
}

LRESULT CALLBACK RenderAreaProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      if (PaintRenderArea(hwnd)) return 0;
      break;
    case WM_ERASEBKGND:
      return 1;  // the device paints every pixel
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

bool LoadDirect3D() {
  if (R.direct3d != nullptr) return true;
  if (R.library == nullptr) R.library = LoadLibraryA("d3d9.dll");
  if (R.library == nullptr) return false;
  auto create = reinterpret_cast<CreateFunction>(
      reinterpret_cast<void*>(GetProcAddress(R.library, "Direct3DCreate9")));
  if (create == nullptr) return false;
  R.direct3d = create(D3D_SDK_VERSION);
  return R.direct3d != nullptr;
}

}  // namespace

// --- Win32 side --------------------------------------------------------------

void PrepareRenderArea(HINSTANCE instance) {
  R.instance = instance;
  WNDCLASSEXA areaClass{};
  areaClass.cbSize = sizeof areaClass;
  areaClass.style = CS_DBLCLKS;
  areaClass.lpfnWndProc = RenderAreaProc;
  areaClass.hInstance = instance;
  areaClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  areaClass.lpszClassName = RenderAreaClassName;
  RegisterClassExA(&areaClass);
}

bool IsRenderArea(HWND window) { return window != nullptr && window == R.area; }

bool PaintRenderArea(HWND window) {
  if (!IsRenderArea(window)) return false;
  PAINTSTRUCT paint;
  BeginPaint(window, &paint);
  EndPaint(window, &paint);
  PresentAgain();
  return true;
}

void FollowRenderAreaParent(HWND parent) {
  if (R.area != nullptr && parent == R.areaParent && R.stretch) PlaceRenderArea();
}

void ReleaseRenderLibrary() {
  if (R.direct3d != nullptr) {
    R.direct3d->Release();
    R.direct3d = nullptr;
  }
  if (R.library != nullptr) {
    FreeLibrary(R.library);
    R.library = nullptr;
  }
}

bool ReadFramePixels(Image& out) {
  if (R.device == nullptr || R.lost) return false;
  CloseScene();
  IDirect3DSurface9* target = nullptr;
  if (FAILED(R.device->GetRenderTarget(0, &target))) return false;
  D3DSURFACE_DESC desc;
  target->GetDesc(&desc);
  bool ok = false;
  IDirect3DSurface9* copy = nullptr;
  if ((desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8) &&
      SUCCEEDED(R.device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                      D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
      SUCCEEDED(R.device->GetRenderTargetData(target, copy))) {
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      out.width = static_cast<int32_t>(desc.Width);
      out.height = static_cast<int32_t>(desc.Height);
      out.pixels.resize(static_cast<size_t>(desc.Width) * desc.Height);
      for (UINT row = 0; row < desc.Height; ++row) {
        const auto* source = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch);
        uint32_t* destination = out.pixels.data() + static_cast<size_t>(row) * desc.Width;
        for (UINT column = 0; column < desc.Width; ++column) {
          destination[column] = source[column] | 0xFF000000u;
        }
      }
      copy->UnlockRect();
      ok = true;
    }
  }
  if (copy != nullptr) copy->Release();
  target->Release();
  return ok;
}

// --- the backend -------------------------------------------------------------

namespace backend {

struct Texture {
  IDirect3DTexture9* texture = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

void CloseSurface() {
  if (R.device != nullptr) {
    CloseScene();
    R.device->Release();
    R.device = nullptr;
  }
  if (R.area != nullptr && R.ownArea) DestroyWindow(R.area);
  R.area = nullptr;
  R.ownArea = false;
  R.areaParent = nullptr;
  R.frameWidth = 0;
  R.frameHeight = 0;
  R.lost = false;
  R.sceneOpen = false;
}

bool OpenSurface(NativeWindow window, int32_t x, int32_t y, int32_t width, int32_t height,
                 bool stretch, int32_t rightOffset, int32_t bottomOffset) {
  HWND parent = reinterpret_cast<HWND>(window);
  if (parent == nullptr || !IsWindow(parent)) return false;

  R.areaParent = parent;
  R.stretch = stretch;
  R.areaX = x;
  R.areaY = y;
  R.rightOffset = rightOffset;
  R.bottomOffset = bottomOffset;
  R.frameWidth = width;
  R.frameHeight = height;
  R.ownArea = !(stretch && x == 0 && y == 0 && rightOffset == 0 && bottomOffset == 0);
  R.area = R.ownArea ? CreateWindowExA(0, RenderAreaClassName, "", WS_CHILD | WS_VISIBLE, x, y,
                                       width, height, parent, nullptr, R.instance, nullptr)
                     : parent;
  if (R.area == nullptr || !LoadDirect3D()) {
    CloseSurface();
    return false;
  }
  PlaceRenderArea();

  D3DDISPLAYMODE mode{};
  D3DFORMAT format = D3DFMT_X8R8G8B8;
  if (SUCCEEDED(R.direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)) &&
      mode.Format != D3DFMT_UNKNOWN) {
    format = mode.Format;
  }
  D3DPRESENT_PARAMETERS& p = R.parameters;
  p = D3DPRESENT_PARAMETERS{};
  p.BackBufferWidth = static_cast<UINT>(width);
  p.BackBufferHeight = static_cast<UINT>(height);
  p.BackBufferFormat = format;
  p.BackBufferCount = 1;
  p.MultiSampleType = D3DMULTISAMPLE_NONE;
  p.SwapEffect = D3DSWAPEFFECT_COPY;  // presenting keeps the frame
  p.hDeviceWindow = R.area;
  p.Windowed = TRUE;
  p.EnableAutoDepthStencil = FALSE;
  p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;  // in step with the vertical blank
  D3DPRESENT_PARAMETERS requested = p;
  // FPU_PRESERVE: the battle's float bits must not depend on the device.
  if (FAILED(R.direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, R.area,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE,
                                      &requested, &R.device))) {
    R.device = nullptr;
    CloseSurface();
    return false;
  }
  ApplyDeviceState();
  ClearTarget();
  return true;
}

bool BeginDrawing() { return EnsureScene(); }

void Present() {
  CloseScene();
  if (!DeviceReady()) return;
  if (R.device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST) R.lost = true;
}

Texture* MakeTexture(const Image& image, bool, bool) {
  if (R.device == nullptr) return nullptr;
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(R.device->CreateTexture(static_cast<UINT>(image.width),
                                     static_cast<UINT>(image.height), 1, 0, D3DFMT_A8R8G8B8,
                                     D3DPOOL_MANAGED, &texture, nullptr))) {
    return nullptr;
  }
  D3DLOCKED_RECT locked;
  if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
    texture->Release();
    return nullptr;
  }
  // A8R8G8B8 in memory is exactly a little-endian 0xAARRGGBB word.
  for (int32_t row = 0; row < image.height; ++row) {
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch,
                image.pixels.data() + static_cast<size_t>(row) * image.width,
                static_cast<size_t>(image.width) * sizeof(uint32_t));
  }
  texture->UnlockRect(0);
  return new Texture{texture, image.width, image.height};
}

void FreeTexture(Texture* texture) {
  if (texture == nullptr) return;
  if (texture->texture != nullptr) texture->texture->Release();
  delete texture;
}

void Blit(const Texture& texture, int32_t x, int32_t y) {
  // Texel (i, j) lands on pixel (x + i, y + j); the viewport clips the rest.
  const float left = static_cast<float>(x) - 0.5f;
  const float top = static_cast<float>(y) - 0.5f;
  const float right = left + static_cast<float>(texture.width);
  const float bottom = top + static_cast<float>(texture.height);
  const float xs[4] = {left, right, left, right};
  const float ys[4] = {top, top, bottom, bottom};
  DrawTexturedCorners(texture.texture, xs, ys, 0xFFFFFFFFu, false, false);
}

void Clear() { ClearTarget(); }

void DrawQuad(const Texture& texture, const float cornerX[4], const float cornerY[4],
              const QuadShading& shading) {
  float xs[4];
  float ys[4];
  for (int k = 0; k < 4; ++k) {
    xs[k] = cornerX[k] - 0.5f;
    ys[k] = cornerY[k] - 0.5f;
  }
  const DWORD alpha = static_cast<DWORD>(shading.alpha) & 255u;
  DrawTexturedCorners(texture.texture, xs, ys, (alpha << 24) | 0x00FFFFFFu, true,
                      shading.bilinear, shading.sourceFactor, shading.destinationFactor);
}

}  // namespace backend

}  // namespace velmora
