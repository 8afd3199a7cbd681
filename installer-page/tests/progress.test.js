import { describe, expect, it } from 'vitest';
import {
  FINISH_DELAY_MS,
  PROGRESS_CAP,
  PROGRESS_FLOOR,
  PROGRESS_MIN_MS,
  fillWidth,
  percentText,
  progressStep,
  startProgressRun,
} from '../src/progress.js';

const FRAME_MS = 1000 / 60;

// Replays a run frame by frame. `events(t)` gives { target, succeeded } at time t (ms after
// the start); returns every frame's { t, value } up to the first frame that reaches 100.
function simulate(events, { frames = 400, frameMs = FRAME_MS, firstFrame = frameMs } = {}) {
  let value = 0;
  const out = [];
  for (let i = 0; i < frames; i++) {
    const t = firstFrame + i * frameMs;
    const { target, succeeded } = events(t);
    const step = progressStep(value, t, target, succeeded);
    value = step.value;
    out.push({ t, value, finished: step.finished });
    if (step.finished) break;
  }
  return out;
}

describe('progress animation step', () => {
  it('climbs towards the floor of 12 before any report and never passes it', () => {
    const run = simulate(() => ({ target: 0, succeeded: false }));
    expect(Math.max(...run.map((f) => f.value))).toBeLessThanOrEqual(PROGRESS_FLOOR);
    expect(run.at(-1).value).toBeCloseTo(PROGRESS_FLOOR, 6);
    expect(run.some((f) => f.finished)).toBe(false);
    // it starts moving at once, from the first frames
    expect(run[2].value).toBeGreaterThan(0);
  });

  it('holds a reported 50 and follows the curve below it', () => {
    const run = simulate(() => ({ target: 50, succeeded: false }));
    expect(run.at(-1).value).toBeCloseTo(50, 6);
    for (const f of run) {
      const curve = (1 - (1 - Math.min(f.t / PROGRESS_MIN_MS, 1)) ** 3) * 100;
      expect(f.value).toBeLessThanOrEqual(Math.max(curve, 0) + 1e-9);
    }
  });

  it.each([94, 95, 100])('stays at or below the cap of 94 with a report of %i but no success', (target) => {
    const run = simulate(() => ({ target, succeeded: false }), { frames: 600 });
    expect(Math.max(...run.map((f) => f.value))).toBeLessThanOrEqual(PROGRESS_CAP);
    expect(run.at(-1).value).toBeCloseTo(PROGRESS_CAP, 6);
  });

  it.each([
    ['60 frames per second', 1000 / 60],
    ['144 frames per second', 1000 / 144],
    ['30 frames per second', 1000 / 30],
  ])('never reaches 100 before 1150 ms, even with success at once (%s)', (_n, frameMs) => {
    const run = simulate(() => ({ target: 100, succeeded: true }), { frameMs, frames: 2000 });
    const first100 = run.find((f) => f.value >= 100);
    expect(first100).toBeDefined();
    expect(first100.t).toBeGreaterThanOrEqual(PROGRESS_MIN_MS);
    expect(first100.value).toBe(100);
    expect(run.filter((f) => f.t < PROGRESS_MIN_MS).every((f) => f.value < 100)).toBe(true);
  });

  it('takes 11 frames from 94 to exactly 100 for a success after the curve has completed', () => {
    let value = PROGRESS_CAP;
    const values = [];
    for (let i = 0; i < 20 && value < 100; i++) {
      value = progressStep(value, 5000 + i * FRAME_MS, 100, true).value;
      values.push(value);
    }
    expect(values).toHaveLength(11);
    expect(values.at(-1)).toBe(100);
    expect(values.at(-2)).toBeLessThan(100);
  });

  it('reads 100 % a few frames before the value is exactly 100', () => {
    const run = simulate(() => ({ target: 100, succeeded: true }), { frames: 2000 });
    const shows100 = run.findIndex((f) => percentText(f.value) === '100%');
    const is100 = run.findIndex((f) => f.value === 100);
    expect(shows100).toBeGreaterThanOrEqual(0);
    expect(shows100).toBeLessThan(is100);
    expect(run[shows100].value).toBeGreaterThanOrEqual(99.5);
  });

  it('treats a frame stamped before the start as the start', () => {
    // The frame that follows the press may carry a timestamp from before it.
    const { value } = progressStep(0, -40, 0, false);
    expect(value).toBe(0);
    expect(percentText(value)).toBe('0%');
  });
});

describe('display of the value', () => {
  it.each([
    [0, '0%', '0%'],
    [12.4, '12%', '12.4%'],
    [12.5, '13%', '12.5%'],
    [99.5, '100%', '99.5%'],
    [100, '100%', '100%'],
    [-3, '-3%', '0%'],
    [130, '130%', '100%'],
  ])('%f shows %s with a fill of %s', (value, text, width) => {
    expect(percentText(value)).toBe(text);
    expect(fillWidth(value)).toBe(width);
  });
});

// A clock whose frames and timers run only when the test says so.
function fakeClock() {
  let now = 0;
  let nextId = 1;
  const frames = new Map();
  const timers = new Map();
  return {
    performance: { now: () => now },
    requestAnimationFrame(fn) {
      const id = nextId++;
      frames.set(id, fn);
      return id;
    },
    cancelAnimationFrame: (id) => frames.delete(id),
    setTimeout(fn, ms) {
      const id = nextId++;
      timers.set(id, { fn, at: now + ms });
      return id;
    },
    clearTimeout: (id) => timers.delete(id),
    advance(ms) {
      const end = now + ms;
      while (now < end) {
        now = Math.min(end, now + FRAME_MS);
        const due = [...frames.values()];
        frames.clear();
        due.forEach((fn) => fn(now));
        for (const [id, t] of [...timers]) {
          if (t.at <= now) {
            timers.delete(id);
            t.fn();
          }
        }
      }
    },
    pending: () => frames.size + timers.size,
  };
}

describe('a run of the animation', () => {
  function run(clock, state) {
    const seen = { values: [], finishedAt: null };
    const stop = startProgressRun({
      clock,
      read: () => state,
      onValue: (v) => seen.values.push(v),
      onFinished: () => {
        seen.finishedAt = clock.performance.now();
      },
    });
    return { seen, stop };
  }

  it('moves to the finished screen 220 ms after 100, never before 1370 ms', () => {
    const clock = fakeClock();
    const state = { targetPercent: 100, succeeded: true };
    const { seen } = run(clock, state);
    clock.advance(3000);
    expect(seen.finishedAt).not.toBeNull();
    expect(seen.finishedAt).toBeGreaterThanOrEqual(PROGRESS_MIN_MS + FINISH_DELAY_MS);
    expect(seen.values.at(-1)).toBe(100);
    // no frame after the value reached 100
    expect(seen.values.indexOf(100)).toBe(seen.values.length - 1);
    expect(clock.pending()).toBe(0);
  });

  it('never finishes without a success and keeps following later reports', () => {
    const clock = fakeClock();
    const state = { targetPercent: 0, succeeded: false };
    const { seen } = run(clock, state);
    clock.advance(2000);
    expect(seen.values.at(-1)).toBeCloseTo(12, 3);
    state.targetPercent = 60;
    clock.advance(2000);
    expect(seen.values.at(-1)).toBeCloseTo(60, 3);
    state.succeeded = true;
    clock.advance(1000);
    expect(seen.finishedAt).not.toBeNull();
  });

  it('stops cleanly: in the following phase and during the pause at 100', () => {
    const following = fakeClock();
    const a = run(following, { targetPercent: 30, succeeded: false });
    following.advance(200);
    a.stop();
    const count = a.seen.values.length;
    following.advance(1000);
    expect(a.seen.values).toHaveLength(count);
    expect(following.pending()).toBe(0);

    const pausing = fakeClock();
    const b = run(pausing, { targetPercent: 100, succeeded: true });
    while (b.seen.values.at(-1) !== 100) pausing.advance(FRAME_MS);
    b.stop();
    pausing.advance(1000);
    expect(b.seen.finishedAt).toBeNull();
    expect(pausing.pending()).toBe(0);
  });
});
