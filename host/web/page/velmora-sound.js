// The page's sound on the browser's audio thread (an AudioWorklet): plays the
// frames the page's main thread renders (velmora-page.js, through the same
// renderer as the desktop) from a queue, and asks for the next block whenever
// what it holds and has asked for falls below the lead. It never waits: with
// the queue empty it plays silence and counts it.
"use strict";

class VelmoraSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const given = (options && options.processorOptions) || {};
    this.block = given.block || 512;  // frames per request
    this.lead = given.lead || 4096;  // frames held or asked for, at least
    this.queue = [];  // Float32Arrays of interleaved stereo frames
    this.offset = 0;  // frames of queue[0] already played
    this.held = 0;  // frames in the queue not yet played
    this.asked = 0;  // frames asked for and not yet received
    this.played = 0;  // frames played from the queue
    this.starved = 0;  // frames of silence for want of frames
    this.port.onmessage = (event) => {
      const data = event.data;
      if (data.frames) {
        const count = data.frames.length / 2;
        this.queue.push(data.frames);
        this.held += count;
        this.asked = Math.max(0, this.asked - count);
      }
    };
    this.ask();
  }

  ask() {
    while (this.held + this.asked < this.lead) {
      this.port.postMessage({ need: this.block, played: this.played, starved: this.starved });
      this.asked += this.block;
    }
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0], right = out[1] || out[0];
    let i = 0;
    while (i < left.length && this.queue.length) {
      const frames = this.queue[0];
      const n = Math.min(left.length - i, frames.length / 2 - this.offset);
      for (let k = 0; k < n; ++k) {
        left[i + k] = frames[2 * (this.offset + k)];
        right[i + k] = frames[2 * (this.offset + k) + 1];
      }
      i += n;
      this.offset += n;
      this.held -= n;
      this.played += n;
      if (this.offset * 2 === frames.length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    if (i < left.length) {
      left.fill(0, i);
      right.fill(0, i);
      this.starved += left.length - i;
    }
    this.ask();
    return true;
  }
}

registerProcessor("velmora-sound", VelmoraSound);
