// SPDX-License-Identifier: MIT
// The audio thread's side of the speaker: plays each block at its frame on
// the audio clock, silence in between. A block that comes too late for its
// frame plays at once, whole, and the blocks that follow it keep their
// places after it.
class PcSpeaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];  // {frame, samples (16-bit), played}, in order
    this.port.onmessage = (e) => {
      for (const block of e.data) this.queue.push({...block, played: 0});
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    out.fill(0);
    let i = 0;
    while (this.queue.length > 0 && i < out.length) {
      const block = this.queue[0];
      if (block.played === 0 && block.frame < currentFrame + i) block.frame = currentFrame + i;
      const at = block.frame + block.played - currentFrame;
      if (at >= out.length) break;
      i = Math.max(i, at);
      const n = Math.min(out.length - i, block.samples.length - block.played);
      for (let k = 0; k < n; ++k) out[i + k] = block.samples[block.played + k] / 32768;
      block.played += n;
      i += n;
      if (block.played === block.samples.length) this.queue.shift();
    }
    return true;
  }
}

registerProcessor('pc-speaker', PcSpeaker);
