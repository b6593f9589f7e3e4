// SPDX-License-Identifier: MIT
// The VGA as the programs use it: the mode set, the retrace wait and the
// ports, as vga_ports.h names and documents them.
#include "demolib/vga.h"

#include "machine/machine.h"

namespace demolib {

std::array<uint8_t, 65536> FrameBuffer{};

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
  detail::Machine& m = M();
  m.wait = detail::Machine::Wait::Retrace;
  m.wait_tick = detail::TickAtOrBefore(now) + 1;
  detail::TheRun().AdvanceTo(m.wait_tick * detail::kUnitsPerTick);
  m.wait = detail::Machine::Wait::None;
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
