// SPDX-License-Identifier: MIT
// The timeline's checkpoints (see checkpoint.h). A checkpoint is taken at
// the end of a tick the program waits through in a retrace wait or a key
// read, on its own stack (run/program_stack.h): there its frames hold plain
// values only, so the copied stack, put back with the machine, video
// memory, the state record and the heap blocks' contents at their fixed
// addresses, goes on exactly as the program did. In real time a checkpoint
// is taken only while the run has kept step with the virtual clock (every
// tick waited for where the virtual clock would have handled it), so that
// what it goes on to is what a run from tick 0 shows.
#include "run/checkpoint.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if DEMOS_HAVE_ZLIB
#include <zlib.h>
#endif

#include "demolib/vga.h"
#include "machine/machine.h"
#include "run/program_stack.h"
#include "run/state.h"
#include "run/timeline.h"

namespace demolib::detail {
namespace {

// The nearest checkpoints are 2 s of program time apart; farther from
// where the run stands (or is seeking to) a 16th of the distance, so that
// an hour keeps about 200 of them (a few megabytes) and a step back costs
// at most 2 s of the program's work, however long the run.
constexpr int64_t kNearest = 140;
constexpr int64_t kThinning = 16;

int64_t Spacing(int64_t distance) { return std::max(kNearest, distance / kThinning); }

// The machine's values of the moment (the heap's blocks are in the blob).
struct MachineFields {
  Vga vga;
  TextScreen text;
  Keyboard keyboard;
  Time now = 0;
  uint16_t tone_hz = 0;
  uint32_t rand_seed = 0;
  size_t heap_blocks = 0, heap_used = 0;
  uint64_t heap_digest = 0;  // the blocks' addresses and sizes
  uint16_t heap_allocations = 0;
  uint16_t file_opens = 0, file_reads = 0, file_closes = 0;
  Machine::Wait wait = Machine::Wait::None;
  int64_t wait_tick = 0;
};

// The run's values of the moment (Run::moment: what the program's next
// calls depend on) and the keys given up to it. Everything else of the run
// (its outputs, the timeline, the keys to come) stays as the seek finds it.
struct MomentKept {
  RunMoment run;
  size_t keys_given = 0;  // the log's length
  uint64_t keys_digest = 0;
};

template <typename T>
void Exchange(T& live, T& kept, bool save) {
  if (save)
    kept = live;
  else
    live = kept;
}

// Every value a checkpoint keeps of the machine and the run, saved or put
// back: the one list to extend when either gains one.
void ExchangeMoment(MachineFields& m, MomentKept& r, bool save) {
  Machine& machine = M();
  Exchange(machine.vga, m.vga, save);
  Exchange(machine.text, m.text, save);
  Exchange(machine.keyboard, m.keyboard, save);
  Exchange(machine.now, m.now, save);
  Exchange(machine.tone_hz, m.tone_hz, save);
  Exchange(machine.rand_seed, m.rand_seed, save);
  Exchange(machine.heap.used, m.heap_used, save);
  Exchange(machine.heap.allocations, m.heap_allocations, save);
  Exchange(machine.file_opens, m.file_opens, save);
  Exchange(machine.file_reads, m.file_reads, save);
  Exchange(machine.file_closes, m.file_closes, save);
  Exchange(machine.wait, m.wait, save);
  Exchange(machine.wait_tick, m.wait_tick, save);
  Run& run = R();
  Exchange(run.moment, r.run, save);
  // The heap's block count and the keys given (and with them next_key) are
  // put back by the caller, which checks them first.
}

struct Checkpoint {
  int64_t tick = 0;
  MachineFields machine;
  MomentKept moment;
  // Video memory, the state record, the heap blocks and the stack's bytes,
  // compressed (zlib, else without runs of zeros).
  std::vector<uint8_t> blob;
  bool packed = false;
  size_t raw_size = 0;
  std::vector<uint8_t> context;
  uintptr_t stack_low = 0;
  size_t stack_size = 0;

  size_t Bytes() const { return sizeof *this + blob.size() + context.size(); }
};

struct Store {
  uint8_t* state = nullptr;
  size_t state_size = 0;
  std::vector<std::unique_ptr<Checkpoint>> list;  // by tick
  // Whether the program stands where a run from tick 0 would: false once a
  // run in real time has gone its own way (a tick handled late).
  bool in_step = true;
  // Whether the virtual clock has run from tick 0 or a checkpoint since
  // the run was last in real time.
  bool clean = true;
  // The stack as captured, and as put back.
  StackImage image;
  bool resuming = false;
  bool pending = false;  // put back, not yet resumed
  int64_t taken = 0, restored = 0;
};

Store& C() {
  static Store checkpoints;
  return checkpoints;
}

// The keys in order: those given (the log), then those to come.
const ScheduledKey* KeyAt(size_t i) {
  const Run& run = R();
  const std::vector<ScheduledKey>& log = run.log.keys;
  if (i < log.size()) return &log[i];
  const size_t at = run.moment.next_key + (i - log.size());
  return at < run.options.keys.size() ? &run.options.keys[at] : nullptr;
}

uint64_t Digest(uint64_t h, uint64_t v) {
  // FNV-1a over the value's bytes.
  for (int i = 0; i < 8; ++i) {
    h ^= (v >> (8 * i)) & 0xFF;
    h *= 1099511628211ULL;
  }
  return h;
}

uint64_t KeysDigest(size_t count) {
  uint64_t h = 14695981039346656037ULL;
  for (size_t i = 0; i < count; ++i) {
    const ScheduledKey* key = KeyAt(i);
    if (!key) return 0;
    h = Digest(h, static_cast<uint64_t>(key->tick));
    h = Digest(h, key->word | uint64_t{key->ctrl_break} << 16 |
                      uint64_t{static_cast<uint8_t>(key->capture)} << 24);
  }
  return h;
}

// The heap's first count blocks: where they are and how large. A block
// taken anew after a seek back lands elsewhere, and a checkpoint that
// points to the one before must not be put back over it.
uint64_t HeapDigest(size_t count) {
  const Heap& heap = M().heap;
  uint64_t h = 14695981039346656037ULL;
  for (size_t i = 0; i < count && i < heap.blocks.size(); ++i) {
    h = Digest(h, reinterpret_cast<uintptr_t>(heap.blocks[i].get()));
    h = Digest(h, heap.sizes[i]);
  }
  return h;
}

// Whether the keys as they stand lead to the checkpoint: the same keys
// given up to it, and none more at or before its tick.
bool KeysLeadTo(const Checkpoint& checkpoint) {
  const size_t given = checkpoint.moment.keys_given;
  if (given > 0 && !KeyAt(given - 1)) return false;
  if (KeysDigest(given) != checkpoint.moment.keys_digest) return false;
  const ScheduledKey* next = KeyAt(given);
  return !next || next->tick > checkpoint.tick;
}

// The bytes a checkpoint keeps beyond its fields, in one order.
template <typename Each>
void EachRegion(const Store& c, Each&& each) {
  each(FrameBuffer.data(), FrameBuffer.size());
  each(c.state, c.state_size);
  const Heap& heap = M().heap;
  for (size_t i = 0; i < heap.blocks.size(); ++i)
    each(static_cast<uint8_t*>(heap.blocks[i].get()), heap.sizes[i]);
}

#if !DEMOS_HAVE_ZLIB
// Without zlib (the web page), runs of zeros are left out: video memory
// and the state records are mostly zeros. Pieces of a literal length, the
// literal bytes and a count of zeros, the lengths as base-128 numbers.
void PutLength(std::vector<uint8_t>& out, size_t n) {
  for (; n >= 0x80; n >>= 7) out.push_back(static_cast<uint8_t>(n | 0x80));
  out.push_back(static_cast<uint8_t>(n));
}

bool GetLength(const std::vector<uint8_t>& in, size_t& at, size_t& n) {
  n = 0;
  for (int shift = 0; at < in.size() && shift < 63; shift += 7) {
    const uint8_t byte = in[at++];
    n |= size_t{byte & 0x7Fu} << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}
#endif

// The blob as kept: compressed where that gains (packed), else as it is.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& raw, bool& packed) {
  std::vector<uint8_t> out;
#if DEMOS_HAVE_ZLIB
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  out.resize(size);
  packed = compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 1) == Z_OK;
  out.resize(size);
#else
  constexpr size_t kRun = 8;  // zeros worth leaving out
  size_t at = 0;
  while (at < raw.size()) {
    size_t literal_end = at;
    size_t zeros = 0;
    while (literal_end < raw.size()) {
      zeros = 0;
      while (literal_end + zeros < raw.size() && raw[literal_end + zeros] == 0) ++zeros;
      if (zeros >= kRun || literal_end + zeros == raw.size()) break;
      literal_end += zeros + 1;
    }
    PutLength(out, literal_end - at);
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(literal_end));
    PutLength(out, zeros);
    at = literal_end + zeros;
  }
  packed = true;
#endif
  if (!packed || out.size() >= raw.size()) {
    packed = false;
    return raw;
  }
  out.shrink_to_fit();
  return out;
}

bool Unpack(const Checkpoint& checkpoint, std::vector<uint8_t>& raw) {
  raw.resize(checkpoint.raw_size);
  const std::vector<uint8_t>& blob = checkpoint.blob;
  if (!checkpoint.packed) {
    if (blob.size() != raw.size()) return false;
    std::memcpy(raw.data(), blob.data(), raw.size());
    return true;
  }
#if DEMOS_HAVE_ZLIB
  uLongf size = static_cast<uLongf>(raw.size());
  return uncompress(raw.data(), &size, blob.data(), static_cast<uLong>(blob.size())) == Z_OK &&
         size == raw.size();
#else
  size_t in = 0, out = 0, literal = 0, zeros = 0;
  while (in < blob.size()) {
    if (!GetLength(blob, in, literal) || literal > blob.size() - in || literal > raw.size() - out)
      return false;
    std::memcpy(raw.data() + out, blob.data() + in, literal);
    in += literal;
    out += literal;
    if (!GetLength(blob, in, zeros) || zeros > raw.size() - out) return false;
    std::memset(raw.data() + out, 0, zeros);
    out += zeros;
  }
  return out == raw.size();
#endif
}

// Where the run stands for the thinning: the seek's target while seeking.
int64_t Reference(int64_t n) { return Seeking() ? R().timeline.seek_target : n; }

// Drops checkpoints whose neighbours already lie within the spacing their
// distance asks for, and those the keys no longer lead to.
void Thin(int64_t reference) {
  auto& list = C().list;
  std::erase_if(list, [](const auto& checkpoint) {
    return checkpoint->tick > R().moment.tick && !KeysLeadTo(*checkpoint);
  });
  for (size_t i = 1; i + 1 < list.size();) {
    const int64_t distance = std::abs(list[i]->tick - reference);
    if (list[i + 1]->tick - list[i - 1]->tick <= Spacing(distance))
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
}

bool Due(int64_t n) {
  Store& c = C();
  const Run& run = R();
  // Only a run with a timeline seeks back.
  if (!c.state || !run.out.display || !run.out.display->RealTime() || !OnProgramStack() ||
      !ProgramStackCaptures())
    return false;
  const Machine& m = M();
  const bool still = (m.wait == Machine::Wait::KeyRead ||
                      (m.wait == Machine::Wait::Retrace && m.wait_tick == n)) &&
                     m.open_files == 0;
  // A seek back repeats the run on the virtual clock with the writer's
  // flight steps paced as in real time. A tick handled elsewhere than such
  // a seek would handle it leaves the run its own way until the next seek
  // back: in real time a late frame or a delay; on the virtual clock after
  // real time (a step forward, which starts the clock from the pause's
  // real time, a little after the tick) a delay or a flight step, whose
  // ends that moves.
  if (!still && (run.real_time || !run.repeats_real_time || !c.clean)) c.in_step = false;
  if (run.real_time) c.clean = false;
  if (!still || !c.in_step) return false;
  const int64_t spacing = Spacing(std::abs(Reference(n) - n));
  for (const auto& checkpoint : c.list)
    if (std::abs(checkpoint->tick - n) < spacing) return false;
  return true;
}

// Kept out of line: its frame is on the copied stack, and holds nothing
// but plain values at the capture.
[[gnu::noinline]] void Take(int64_t n) {
  Store& c = C();
  CaptureProgramStack(c.image);
  if (c.resuming) {
    // A seek put this checkpoint back: the program goes on from here.
    c.resuming = false;
    return;
  }
  auto checkpoint = std::make_unique<Checkpoint>();
  checkpoint->tick = n;
  ExchangeMoment(checkpoint->machine, checkpoint->moment, true);
  // Where the virtual clock stands at the end of a tick, also when the run
  // is in real time.
  checkpoint->machine.now = n * kUnitsPerTick;
  checkpoint->machine.heap_blocks = M().heap.blocks.size();
  checkpoint->machine.heap_digest = HeapDigest(M().heap.blocks.size());
  checkpoint->moment.keys_given = R().log.keys.size();
  checkpoint->moment.keys_digest = KeysDigest(R().log.keys.size());
  std::vector<uint8_t> raw;
  EachRegion(c, [&](const uint8_t* p, size_t size) { raw.insert(raw.end(), p, p + size); });
  raw.insert(raw.end(), c.image.bytes.begin(), c.image.bytes.end());
  checkpoint->raw_size = raw.size();
  checkpoint->blob = Pack(raw, checkpoint->packed);
  checkpoint->context = std::move(c.image.context);
  checkpoint->stack_low = c.image.low;
  checkpoint->stack_size = c.image.bytes.size();
  c.image = {};
  auto& list = c.list;
  const auto at = std::lower_bound(list.begin(), list.end(), n,
                                   [](const auto& cp, int64_t tick) { return cp->tick < tick; });
  list.insert(at, std::move(checkpoint));
  ++c.taken;
  Thin(Reference(n));
}

bool Restore(Checkpoint& checkpoint) {
  Store& c = C();
  Machine& m = M();
  if (checkpoint.machine.heap_blocks > m.heap.blocks.size() ||
      HeapDigest(checkpoint.machine.heap_blocks) != checkpoint.machine.heap_digest ||
      !KeysLeadTo(checkpoint))
    return false;
  std::vector<uint8_t> raw;
  if (!Unpack(checkpoint, raw)) return false;
  // Blocks taken after the checkpoint go; the program never saw them.
  m.heap.blocks.resize(checkpoint.machine.heap_blocks);
  m.heap.sizes.resize(checkpoint.machine.heap_blocks);
  size_t at = 0;
  EachRegion(c, [&](uint8_t* p, size_t size) {
    std::memcpy(p, raw.data() + at, size);
    at += size;
  });
  c.image.low = checkpoint.stack_low;
  c.image.bytes.assign(raw.begin() + static_cast<std::ptrdiff_t>(at), raw.end());
  c.image.context = checkpoint.context;
  MachineFields machine = checkpoint.machine;
  MomentKept moment = checkpoint.moment;
  ExchangeMoment(machine, moment, false);
  Run& run = R();
  run.log.keys.assign(run.options.keys.begin(),
                      run.options.keys.begin() + static_cast<std::ptrdiff_t>(moment.keys_given));
  run.moment.next_key = moment.keys_given;
  // The next call notes itself afresh.
  RaiseAttention();
  c.in_step = c.clean = true;
  c.pending = true;
  ++c.restored;
  return true;
}

}  // namespace

void ResetCheckpoints(void* state, size_t size) {
  Store& c = C();
  c.list.clear();
  c.state = static_cast<uint8_t*>(state);
  c.state_size = state ? size : 0;
  c.in_step = c.clean = true;
  c.image = {};
  c.resuming = false;
  c.pending = false;
  c.taken = c.restored = 0;
}

void NoteTickForCheckpoint(int64_t n) {
  if (Due(n)) Take(n);
}

bool RestoreCheckpoint(int64_t target) {
  Store& c = C();
  c.pending = false;
  auto& list = c.list;
  // The run's keys are the keys to come now: none given yet.
  for (size_t i = list.size(); i-- > 0;) {
    if (list[i]->tick >= target) continue;
    if (Restore(*list[i])) return true;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  }
  list.clear();
  c.in_step = c.clean = true;
  return false;
}

void ResumeFromCheckpoint() {
  Store& c = C();
  c.pending = false;
  c.resuming = true;
  StackImage image = std::move(c.image);
  c.image = {};
  ResumeProgramStack(image);
}

bool CheckpointRestored() { return C().pending; }

CheckpointFigures Checkpoints() {
  const auto& c = C();
  CheckpointFigures figures;
  figures.count = c.list.size();
  for (const auto& checkpoint : c.list) figures.bytes += checkpoint->Bytes();
  figures.taken = c.taken;
  figures.restored = c.restored;
  figures.newest = c.list.empty() ? -1 : c.list.back()->tick;
  return figures;
}

}  // namespace demolib::detail
