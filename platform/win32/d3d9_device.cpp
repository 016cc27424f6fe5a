// The Direct3D 9 path of the Windows render backend. The frame is the
// device's back buffer, presented stretched onto the device's window.
//
// Sprites are A8R8G8B8 textures of their image's exact size in the managed
// pool, so they survive a device reset. Quads are two triangles of
// pre-transformed vertices on the corners the core computes, moved by half a
// pixel because Direct3D 9 puts pixel centres on integer coordinates. Blits
// are the same kind of quad at the sprite's size, point-sampled with blending
// off.
#include "platform/win32/d3d9_device.h"

#include <cstring>

#include "platform/win32/renderer_choice.h"

namespace velmora::d3d9 {

namespace {

// Field order matches VertexFormat's order: position already in pixels (rhw 1, z unused with depth
// off), the diffuse colour whose top byte carries a quad's alpha, then one texture coordinate.
struct Vertex {
  float x, y, z, rhw;
  DWORD colour;
  float u, v;
};
constexpr DWORD VertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

using CreateFunction = IDirect3D9*(WINAPI*)(UINT);

// The single device the backend draws with. `lost` is set when Present or TestCooperativeLevel
// reports the device lost and blocks drawing until CheckDevice restores it; `sceneOpen` pairs
// BeginScene with EndScene.
struct Device {
  HMODULE library = nullptr;
  IDirect3D9* direct3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  D3DPRESENT_PARAMETERS parameters{};
  bool lost = false;
  bool sceneOpen = false;
};

// One device per process: every function here works on this record.
Device D;

// The frame has no alpha channel, so destination alpha reads as one: the
// factor pairs that name it are given to the device as one and zero.
DWORD DeviceBlend(int32_t code) {
  if (code == BlendDestAlpha) return D3DBLEND_ONE;
  if (code == BlendInvDestAlpha) return D3DBLEND_ZERO;
  // Any other code passes through unchanged, so callers give the device's own D3DBLEND values.
  return static_cast<DWORD>(code);
}

// Fixed device state; set after creation and after every reset.
void ApplyDeviceState() {
  IDirect3DDevice9* d = D.device;
  d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_DITHERENABLE, FALSE);
  d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
  // Colour comes from the texture alone; alpha is texture alpha times the vertex colour's alpha,
  // which is how DrawQuad's shading.alpha fades a sprite.
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  // Clamped addressing keeps bilinear samples at a sprite's edge from reaching the opposite edge.
  d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  d->SetFVF(VertexFormat);
}

void ClearTarget() {
  D.device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
}

// Does nothing without an open scene, so Present, CheckDevice, CloseDevice and ReadBackBuffer can
// call it unconditionally.
void EndScene() {
  if (!D.sceneOpen) return;
  D.device->EndScene();
  D.sceneOpen = false;
}

// Draws the texture over the four corners (top-left, top-right, bottom-left,
// bottom-right, already in device coordinates).
void DrawTexturedCorners(IDirect3DTexture9* texture, const float (&x)[4], const float (&y)[4],
                         DWORD colour, bool blend, bool linear, int32_t sourceFactor = 0,
                         int32_t destinationFactor = 0) {
  IDirect3DDevice9* d = D.device;
  const DWORD filter = linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
  d->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, blend ? TRUE : FALSE);
  if (blend) {
    d->SetRenderState(D3DRS_SRCBLEND, DeviceBlend(sourceFactor));
    d->SetRenderState(D3DRS_DESTBLEND, DeviceBlend(destinationFactor));
  }
  // Texture corners in the same order as x and y, so the two-triangle strip maps the whole texture
  // onto the quad.
  const float u[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  const float v[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  Vertex vertices[4];
  for (int k = 0; k < 4; ++k) vertices[k] = Vertex{x[k], y[k], 0.0f, 1.0f, colour, u[k], v[k]};
  d->SetTexture(0, texture);
  d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(Vertex));
}

bool LoadDirect3D() {
  if (D.direct3d != nullptr) return true;
  // The library stays loaded across devices; only UnloadLibrary frees it.
  if (D.library == nullptr) D.library = LoadLibraryA("d3d9.dll");
  if (D.library == nullptr) return false;
  auto create = reinterpret_cast<CreateFunction>(
      reinterpret_cast<void*>(GetProcAddress(D.library, "Direct3DCreate9")));
  if (create == nullptr) return false;
  D.direct3d = create(D3D_SDK_VERSION);
  return D.direct3d != nullptr;
}

// The CPU time the whole process has used, all threads (a device's own
// workers among them), in microseconds.
int64_t ProcessCpuMicros() {
  FILETIME created, ended, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
  const auto ticks = [](const FILETIME& t) {
    // FILETIME counts 100 ns units, so the sum is divided by 10: 15,000,000 units become 1,500,000
    // µs.
    return (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return (ticks(kernel) + ticks(user)) / 10;
}

// Draws the trial frames (TrialFrames after one that is not counted) into
// the open device's back buffer, each waited for; the process's CPU time
// they took, or -1 when they could not be drawn.
int64_t TrialFramesCpuMicros() {
  // A small 64×64 texture, stretched over the whole back buffer with linear filtering.
  constexpr UINT Side = 64;
  const int32_t quadsPerFrame =
      TrialQuadsPerFrame(static_cast<int32_t>(D.parameters.BackBufferWidth),
                         static_cast<int32_t>(D.parameters.BackBufferHeight));
  // Waiting on one frame gives up after about 2000 one-millisecond sleeps; that frame still
  // counts.
  constexpr int WaitLimit = 2000;  // 1 ms waits
  IDirect3DTexture9* texture = nullptr;
  IDirect3DQuery9* done = nullptr;
  int64_t micros = -1;
  D3DLOCKED_RECT locked;
  if (SUCCEEDED(D.device->CreateTexture(Side, Side, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                        &texture, nullptr)) &&
      SUCCEEDED(D.device->CreateQuery(D3DQUERYTYPE_EVENT, &done)) &&
      SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
    for (UINT row = 0; row < Side; ++row) {
      auto* pixels = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                 static_cast<size_t>(row) * locked.Pitch);
      for (UINT column = 0; column < Side; ++column) {
        // Half alpha, red rising with the column and green with the row; column 63 gives 252,
        // which still fits its byte.
        pixels[column] = 0x80000000u | (column * 4u << 16) | (row * 4u << 8);
      }
    }
    texture->UnlockRect(0);
    // Corners half a pixel outside, so the quad covers every pixel of the back buffer.
    const float right = static_cast<float>(D.parameters.BackBufferWidth) - 0.5f;
    const float bottom = static_cast<float>(D.parameters.BackBufferHeight) - 0.5f;
    const float xs[4] = {-0.5f, right, -0.5f, right};
    const float ys[4] = {-0.5f, -0.5f, bottom, bottom};
    int64_t start = ProcessCpuMicros();
    bool drawn = true;
    // The loop runs TrialFrames + 1 frames; restarting the clock at frame 1 leaves the first
    // frame's setup out of the measure.
    for (int frame = 0; frame <= TrialFrames && drawn; ++frame) {
      if (frame == 1) start = ProcessCpuMicros();
      ClearTarget();
      drawn = SUCCEEDED(D.device->BeginScene());
      if (!drawn) break;
      for (int32_t quad = 0; quad < quadsPerFrame; ++quad) {
        // Additive blending (source alpha, one), so every quad does full blending work.
        DrawTexturedCorners(texture, xs, ys, 0xFFFFFFFFu, true, true, D3DBLEND_SRCALPHA,
                            D3DBLEND_ONE);
      }
      D.device->EndScene();
      // The event query ends when the device has finished the frame, so the frame's work falls
      // inside the measured interval instead of being queued past it.
      done->Issue(D3DISSUE_END);
      int waits = 0;
      while (done->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE && waits++ < WaitLimit) {
        Sleep(1);
      }
    }
    // Only when every frame's BeginScene succeeded; otherwise -1.
    if (drawn) micros = ProcessCpuMicros() - start;
  }
  // The texture is unbound before it is released.
  D.device->SetTexture(0, nullptr);
  if (done != nullptr) done->Release();
  if (texture != nullptr) texture->Release();
  return micros;
}

}  // namespace

bool DrawsOnProcessor(int32_t width, int32_t height) {
  // With a device already open this answers false without testing, since the trial would close
  // that device through OpenDevice.
  if (D.device != nullptr || !LoadDirect3D()) return false;
  D3DADAPTER_IDENTIFIER9 id{};
  // An adapter whose identity is already known to draw on the processor needs no trial.
  if (SUCCEEDED(D.direct3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &id)) &&
      AdapterDrawsOnProcessor(
          AdapterIdentity{id.VendorId, id.DeviceId, id.Description, id.Driver})) {
    return true;
  }
  // A window that is never shown serves as the trial device's window, at the size asked about.
  HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (window == nullptr) return false;
  int64_t micros = -1;
  // The trial device is closed whether or not it opened or drew; the loaded library is kept.
  if (OpenDevice(window, width, height)) micros = TrialFramesCpuMicros();
  CloseDevice();
  DestroyWindow(window);
  return micros >= 0 && TrialFramesDrawOnProcessor(micros);
}

bool OpenDevice(HWND window, int32_t width, int32_t height) {
  // One device at a time: any earlier device is released first.
  CloseDevice();
  if (!LoadDirect3D()) return false;
  D3DDISPLAYMODE mode{};
  // Windowed, the back buffer takes the desktop's format; X8R8G8B8 when that cannot be read.
  D3DFORMAT format = D3DFMT_X8R8G8B8;
  if (SUCCEEDED(D.direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)) &&
      mode.Format != D3DFMT_UNKNOWN) {
    format = mode.Format;
  }
  D3DPRESENT_PARAMETERS& p = D.parameters;
  p = D3DPRESENT_PARAMETERS{};
  p.BackBufferWidth = static_cast<UINT>(width);
  p.BackBufferHeight = static_cast<UINT>(height);
  p.BackBufferFormat = format;
  p.BackBufferCount = 1;
  p.MultiSampleType = D3DMULTISAMPLE_NONE;
  p.SwapEffect = D3DSWAPEFFECT_COPY;  // presenting keeps the frame
  p.hDeviceWindow = window;
  p.Windowed = TRUE;
  p.EnableAutoDepthStencil = FALSE;
  p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;  // in step with the vertical blank
  // CreateDevice gets a copy, so D.parameters keeps exactly what was asked for and is what Reset
  // is given later.
  D3DPRESENT_PARAMETERS requested = p;
  // FPU_PRESERVE: the battle's float bits must not depend on the device.
  if (FAILED(D.direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE,
                                      &requested, &D.device))) {
    D.device = nullptr;
    return false;
  }
  ApplyDeviceState();
  ClearTarget();
  return true;
}

bool CloseDevice() {
  if (D.device == nullptr) return true;
  EndScene();
  // Release returns the references left; true only when this was the last.
  const ULONG left = D.device->Release();
  D.device = nullptr;
  D.lost = false;
  return left == 0;
}

void UnloadLibrary() {
  if (D.direct3d != nullptr) {
    D.direct3d->Release();
    D.direct3d = nullptr;
  }
  if (D.library != nullptr) {
    FreeLibrary(D.library);
    D.library = nullptr;
  }
}

// Ready when usable, Lost while a reset cannot yet be done (the caller checks again later), Gone
// when there is no device or the reset failed.
DeviceState CheckDevice() {
  if (D.device == nullptr) return DeviceState::Gone;
  // Any open scene is ended, so after a check the next draw must begin a scene again.
  EndScene();
  const HRESULT state = D.device->TestCooperativeLevel();
  if (state == D3D_OK) {
    D.lost = false;
    return DeviceState::Ready;
  }
  D.lost = true;
  if (state == D3DERR_DEVICELOST) return DeviceState::Lost;
  if (state == D3DERR_DEVICENOTRESET) {
    D3DPRESENT_PARAMETERS parameters = D.parameters;
    // Managed-pool textures survive the reset; the fixed state is set again and the target cleared
    // to black, because Reset does not keep them.
    if (SUCCEEDED(D.device->Reset(&parameters))) {
      ApplyDeviceState();
      ClearTarget();
      D.lost = false;
      return DeviceState::Ready;
    }
  }
  return DeviceState::Gone;
}

bool BeginScene() {
  // Drawing is refused while the device is lost, until CheckDevice reports it ready.
  if (D.device == nullptr || D.lost) return false;
  // Calling again inside an open scene just succeeds, so callers need not track the scene.
  if (D.sceneOpen) return true;
  if (FAILED(D.device->BeginScene())) return false;
  D.sceneOpen = true;
  return true;
}

void Present() {
  EndScene();
  if (D.device == nullptr || D.lost) return;
  // Only a lost device is recorded; other Present failures are ignored.
  if (D.device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST) D.lost = true;
}

void PresentAgain() {
  // With D3DSWAPEFFECT_COPY the back buffer survives a present, so this shows the last frame
  // again; never while a scene is open, which could show a half-drawn frame.
  if (D.device == nullptr || D.lost || D.sceneOpen) return;
  if (D.device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST) D.lost = true;
}

// A texture exactly the image's size; null without a device or when creation or locking fails.
// image.pixels must hold width × height words.
IDirect3DTexture9* MakeTexture(const Image& image) {
  if (D.device == nullptr) return nullptr;
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(D.device->CreateTexture(static_cast<UINT>(image.width),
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
    // Row by row, because the locked pitch may exceed width × 4 bytes.
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch,
                image.pixels.data() + static_cast<size_t>(row) * image.width,
                static_cast<size_t>(image.width) * sizeof(uint32_t));
  }
  texture->UnlockRect(0);
  return texture;
}

void FreeTexture(IDirect3DTexture9* texture) {
  if (texture != nullptr) texture->Release();
}

void Blit(IDirect3DTexture9* texture, int32_t width, int32_t height, int32_t x, int32_t y) {
  // Texel (i, j) lands on pixel (x + i, y + j); the viewport clips the rest.
  const float left = static_cast<float>(x) - 0.5f;
  const float top = static_cast<float>(y) - 0.5f;
  const float right = left + static_cast<float>(width);
  const float bottom = top + static_cast<float>(height);
  const float xs[4] = {left, right, left, right};
  const float ys[4] = {top, top, bottom, bottom};
  // White vertex colour, blending off and point sampling copy texels unchanged.
  DrawTexturedCorners(texture, xs, ys, 0xFFFFFFFFu, false, false);
}

void Clear() { ClearTarget(); }

void DrawQuad(IDirect3DTexture9* texture, const float cornerX[4], const float cornerY[4],
              const backend::QuadShading& shading) {
  float xs[4];
  float ys[4];
  for (int k = 0; k < 4; ++k) {
    xs[k] = cornerX[k] - 0.5f;
    ys[k] = cornerY[k] - 0.5f;
  }
  // Only the low byte is kept: 300 becomes 44. The white RGB leaves colour to the texture.
  const DWORD alpha = static_cast<DWORD>(shading.alpha) & 255u;
  DrawTexturedCorners(texture, xs, ys, (alpha << 24) | 0x00FFFFFFu, true, shading.bilinear,
                      shading.sourceFactor, shading.destinationFactor);
}

// The render target is copied into a system-memory surface and read from there. False without a
// device, while lost, or for a back buffer in any format other than the two 32-bit ones.
bool ReadBackBuffer(Image& out) {
  if (D.device == nullptr || D.lost) return false;
  EndScene();
  IDirect3DSurface9* target = nullptr;
  if (FAILED(D.device->GetRenderTarget(0, &target))) return false;
  D3DSURFACE_DESC desc;
  target->GetDesc(&desc);
  bool ok = false;
  IDirect3DSurface9* copy = nullptr;
  if ((desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8) &&
      SUCCEEDED(D.device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                      D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
      SUCCEEDED(D.device->GetRenderTargetData(target, copy))) {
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
          // The X8 format's top byte carries no alpha, so it is forced to 255.
          destination[column] = source[column] | 0xFF000000u;
        }
      }
      copy->UnlockRect();
      ok = true;
    }
  }
  // Both surfaces are released on every path, whether the read succeeded or not.
  if (copy != nullptr) copy->Release();
  target->Release();
  return ok;
}

}  // namespace velmora::d3d9
