// SPDX-License-Identifier: MIT
// The PC speaker in the page: blocks of the 48 kHz signal rendered by the
// program's module, each stamped with its first sample on the run's clock,
// placed on the audio clock a fixed latency after that time. Browsers only
// start sound after a user gesture, so start() is called from one.
const kRate = 48000;
// How far behind its stamp a block plays: the module sends a block up to a
// frame and its settling time (12 ms) after its time, some 30 ms at 60
// frames a second, so 50 ms leaves room for a late frame.
const kLatency = 50 * kRate / 1000;
// The mapping from the run's clock to the audio clock is kept while it stays
// within this of where it should be, and set anew (only at the start of a
// sound, never inside one) when it has moved further: a new run, a tab that
// was hidden.
const kTolerance = 10 * kRate / 1000;

export class Speaker {
  constructor(workletUrl) {
    this.workletUrl = workletUrl;
    this.context = null;
    this.node = null;
    this.offset = null;  // audio frame minus run sample
    this.end = -1;       // the sample after the last block sent
    // Tests set this to an array to see the blocks as they are sent.
    this.log = null;
    this.failed = false;
    // The blocks of the task under way, sent in one message at its end.
    this.pending = [];
    // Muted, blocks are dropped (their place on the clock kept).
    this.muted = false;
  }

  start() {
    if (this.failed) return;
    if (this.context) {
      if (this.context.state === 'suspended') this.context.resume();
      return;
    }
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return;
    try {
      this.context = new AudioContextClass({sampleRate: kRate, latencyHint: 'interactive'});
    } catch (e) {
      console.warn('no sound: ' + e.message);
      this.failed = true;
      return;
    }
    this.context.audioWorklet.addModule(this.workletUrl).then(() => {
      this.node = new AudioWorkletNode(this.context, 'pc-speaker',
          {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1]});
      this.node.connect(this.context.destination);
    }, (e) => console.warn('no sound: ' + e.message));
  }

  ready() {
    return this.node !== null && this.context.state === 'running';
  }

  // first and now: run-clock samples; samples: an Int16Array of its own,
  // which the audio thread then owns.
  block(first, now, samples) {
    if (this.muted) {
      this.end = first + samples.length;
      return;
    }
    const want = Math.round(this.context.currentTime * kRate) + kLatency - now;
    if (this.offset === null || (first !== this.end && Math.abs(want - this.offset) > kTolerance))
      this.offset = want;
    this.end = first + samples.length;
    if (this.log) this.log.push({first, samples: Array.from(samples)});
    if (this.pending.length === 0) queueMicrotask(() => this.send());
    this.pending.push({frame: first + this.offset, samples});
  }

  send() {
    const blocks = this.pending;
    this.pending = [];
    this.node.port.postMessage(blocks, blocks.map((b) => b.samples.buffer));
  }
}
