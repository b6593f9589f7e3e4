// SPDX-License-Identifier: MIT
// The audio thread's side of the speaker: plays each block at its frame on
// the audio clock, silence in between. A block that comes too late for its
// frame plays at once, whole, and the blocks that follow it keep their
// places after it.
class PcSpeaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];  // {frame, samples, played}, in order
    this.port.onmessage = (e) => this.queue.push({...e.data, played: 0});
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
      out.set(block.samples.subarray(block.played, block.played + n), i);
      block.played += n;
      i += n;
      if (block.played === block.samples.length) this.queue.shift();
    }
    return true;
  }
}

registerProcessor('pc-speaker', PcSpeaker);
