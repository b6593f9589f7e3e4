// SPDX-License-Identifier: MIT
// The blob program: start-up, the blobs' motion, the frame loop with its
// timeline (filling, steady, winding down after a key) and the ending.
#include "glowblobs.h"

#include "demolib/console.h"
#include "demolib/keyboard.h"
#include "demolib/runtime.h"
#include "demolib/trig.h"
#include "demolib/vga.h"
#include "demolib/writer.h"

namespace glowblobs {

State G{};

using namespace demolib;

namespace {

// The phase arithmetic is modulo 2^32; signed overflow is avoided by doing
// it unsigned and converting back.
int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

void InitBlob(Blob& B, int32_t Phase, int32_t Step, uint16_t RadiusX, uint16_t RadiusY,
              uint8_t MultX, uint8_t MultY) {
  B.Phase = Phase;
  B.Step = Step;
  B.RadiusX = RadiusX;
  B.RadiusY = RadiusY;
  B.MultX = MultX;
  B.MultY = MultY;
}

void PhasePosition(const Blob& B, int32_t Phase, uint16_t& X, uint16_t& Y) {
  // A negative phase (the eraser's in the first frames) gives the bits of
  // its two's-complement form.
  const uint32_t n = (static_cast<uint32_t>(Phase) >> 16) & 0xFF;
  const int32_t cx = CosTab[static_cast<uint8_t>(n * B.MultX)];
  const int32_t sy = SinTab[static_cast<uint8_t>(n * B.MultY)];
  // Division, not a shift: it truncates toward zero, so -255 * 120 gives -119.
  X = static_cast<uint16_t>(160 + B.RadiusX * cx / 256);
  Y = static_cast<uint16_t>(100 + B.RadiusY * sy / 256);
}

void MoveBlob(Blob& B) {
  B.Phase = WrapAdd(B.Phase, B.Step);
  B.EraserPhase =
      WrapSub(B.Phase, static_cast<int32_t>(static_cast<uint32_t>(B.Step) * TrailFrames));
  PhasePosition(B, B.Phase, B.X, B.Y);
  // Computed every frame, also while the eraser does not draw yet.
  PhasePosition(B, B.EraserPhase, B.EraserX, B.EraserY);
}

void StartUp() {
  // Ctrl-Break only queues a key (code 3) that ends the animation.
  SetBreakCheck(false);
  G.FrameCount = 0;
  G.Stopping = false;
  SetVideoMode(0x13);
  SetBlobPalette();
  InitBlob(G.Blobs[1], 0, 50000, 120, 80, 3, 4);
  InitBlob(G.Blobs[2], 0, 35000, 100, 83, 5, 2);
  InitBlob(G.Blobs[3], 50, 37444, 148, 91, 3, 7);
  InitBlob(G.Blobs[4], 50, 50536, 132, 89, 3, 5);
  G.KeyFrame = 0;
}

bool RunFrame() {
  G.FrameCount = WrapAdd(G.FrameCount, 1);

  // A key pending in the first TrailFrames frames stays queued until the
  // trails are full; every later key moves the end on.
  if (KeyPressed() && G.FrameCount > TrailFrames) {
    G.KeyFrame = G.FrameCount;
    G.Stopping = true;
    ReadKey();
  }

  for (int b = 1; b <= BlobCount; ++b) MoveBlob(G.Blobs[b]);

  WaitRetrace();

  for (int b = 1; b <= BlobCount; ++b) {
    const Blob& B = G.Blobs[b];
    const uint8_t amount = static_cast<uint8_t>(3 * b);
    if (!G.Stopping) AddStamp(B.X, B.Y, amount);
    if (G.FrameCount > TrailFrames) SubStamp(B.EraserX, B.EraserY, amount);
  }

  return G.Stopping && G.FrameCount == WrapAdd(G.KeyFrame, TrailFrames);
}

void Ending() {
  TextMode();
  GlowblobsEndScreen();
  ExitProgram(0);
}

void Main() {
  StartUp();
  while (!RunFrame()) {}
  Ending();
}

}  // namespace glowblobs
