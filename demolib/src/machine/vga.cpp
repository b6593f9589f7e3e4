// VGA registers and ports, as vga_ports.h names and documents them.
#include "demolib/vga.h"

#include "machine/machine.h"

namespace demolib {

std::array<uint8_t, 65536> FrameBuffer{};

namespace detail {
namespace {

// Standard register values of the two BIOS modes the programs use.
constexpr std::array<uint8_t, 5> kSeqMode13{0x03, 0x01, 0x0F, 0x00, 0x0E};
constexpr std::array<uint8_t, 25> kCrtcMode13{0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                              0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                              0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::array<uint8_t, 9> kGcMode13{0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
constexpr std::array<uint8_t, 5> kSeqMode3{0x03, 0x00, 0x03, 0x00, 0x02};
constexpr std::array<uint8_t, 25> kCrtcMode3{0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                             0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                             0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::array<uint8_t, 9> kGcMode3{0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};

std::array<Rgb6, 256> BuildDefaultPalette() {
  std::array<Rgb6, 256> p{};
  // 0..15: the text colours.
  constexpr uint8_t kText[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                    {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) p[i] = {kText[i][0], kText[i][1], kText[i][2]};
  // 16..31: the grey ramp from black to white.
  constexpr uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {kGrey[i], kGrey[i], kGrey[i]};
  // 32..247: a 24-step hue wheel at three intensities and three saturations;
  // each block uses five component levels, low to high.
  constexpr uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  constexpr uint8_t kR[24] = {0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4,
                              4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  constexpr uint8_t kG[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3,
                              4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 2, 1};
  constexpr uint8_t kB[24] = {4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
  for (int block = 0; block < 9; ++block)
    for (int h = 0; h < 24; ++h)
      p[32 + block * 24 + h] = {kLevels[block][kR[h]], kLevels[block][kG[h]],
                                kLevels[block][kB[h]]};
  // 248..255 stay black.
  return p;
}

bool InRetrace(Time t) {
  Time phase = t % kUnitsPerTick;
  if (phase < 0) phase += kUnitsPerTick;
  return phase >= kUnitsPerTick - kRetraceUnits;
}

}  // namespace

const std::array<Rgb6, 256>& DefaultPalette() {
  static const std::array<Rgb6, 256> palette = BuildDefaultPalette();
  return palette;
}

void LoadModeRegisters(Vga& vga, uint8_t mode) {
  vga.seq.fill(0);
  vga.crtc.fill(0);
  vga.gc.fill(0);
  const bool graphics = mode == 0x13;
  const auto& seq = graphics ? kSeqMode13 : kSeqMode3;
  const auto& crtc = graphics ? kCrtcMode13 : kCrtcMode3;
  const auto& gc = graphics ? kGcMode13 : kGcMode3;
  for (size_t i = 0; i < seq.size(); ++i) vga.seq[i] = seq[i];
  vga.crtc = crtc;
  vga.gc = gc;
}

}  // namespace detail

using detail::M;

void SetVideoMode(uint8_t mode) {
  detail::TheRun().CheckInterrupt();
  detail::NoteCall(false);
  auto& vga = M().vga;
  // Only the two modes the programs use exist; any other number selects the
  // text mode, as an unsupported BIOS mode would leave a text display.
  vga.mode = mode == 0x13 ? 0x13 : 0x03;
  detail::LoadModeRegisters(vga, vga.mode);
  vga.dac = detail::DefaultPalette();
  vga.dac_write_phase = vga.dac_read_phase = 0;
  if (vga.mode == 0x13) {
    FrameBuffer.fill(0);
  } else {
    auto& text = M().text;
    text.cells.fill(0x0720);
    text.cursor_x = text.cursor_y = 0;
  }
}

void WaitRetrace() {
  detail::TheRun().CheckInterrupt();
  detail::NoteCall(false);
  const detail::Time now = detail::TheRun().Now();
  detail::TheRun().AdvanceTo((detail::TickAtOrBefore(now) + 1) * detail::kUnitsPerTick);
}

namespace detail {

Vga& g_vga = M().vga;

void PortOutOther(uint16_t port, uint8_t value) {
  auto& vga = M().vga;
  switch (port) {
    case kSequencerIndex: vga.seq_index = value; break;
    case kSequencerData:
      if (vga.seq_index < vga.seq.size()) vga.seq[vga.seq_index] = value;
      break;
    case kGraphicsIndex: vga.gc_index = value; break;
    case kGraphicsData:
      if (vga.gc_index < vga.gc.size()) vga.gc[vga.gc_index] = value;
      break;
    case kCrtcIndex: vga.crtc_index = value; break;
    case kCrtcData:
      if (vga.crtc_index < vga.crtc.size()) vga.crtc[vga.crtc_index] = value;
      break;
    case kDacReadIndex:
      vga.dac_read_index = value;
      vga.dac_read_phase = 0;
      break;
    default: break;  // nothing else is decoded; the DAC's write ports are inline
  }
}

}  // namespace detail

void PortOutWord(uint16_t port, uint16_t value) {
  PortOut(port, static_cast<uint8_t>(value & 0xFF));
  PortOut(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t PortIn(uint16_t port) {
  auto& vga = M().vga;
  switch (port) {
    case kSequencerIndex: return vga.seq_index;
    case kSequencerData: return vga.seq_index < vga.seq.size() ? vga.seq[vga.seq_index] : 0xFF;
    case kGraphicsIndex: return vga.gc_index;
    case kGraphicsData: return vga.gc_index < vga.gc.size() ? vga.gc[vga.gc_index] : 0xFF;
    case kCrtcIndex: return vga.crtc_index;
    case kCrtcData: return vga.crtc_index < vga.crtc.size() ? vga.crtc[vga.crtc_index] : 0xFF;
    case kDacWriteIndex: return vga.dac_write_index;
    case kDacData: {
      const detail::Rgb6& c = vga.dac[vga.dac_read_index];
      const uint8_t v = vga.dac_read_phase == 0 ? c.r : vga.dac_read_phase == 1 ? c.g : c.b;
      if (++vga.dac_read_phase == 3) {
        ++vga.dac_read_index;
        vga.dac_read_phase = 0;
      }
      return v;
    }
    case kInputStatus1: {
      const bool retrace = detail::InRetrace(detail::TheRun().Now());
      return retrace ? kStatusRetrace | kStatusDisplayDisabled : 0x00;
    }
    default: return 0xFF;
  }
}

}  // namespace demolib
